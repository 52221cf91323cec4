#!/usr/bin/env bash
# The dependencies point one way: engine <- processor <- kit <- editor. Every project header is
# included by its path from the repository root, so each rule is one grep.
set -uo pipefail
cd "$(dirname "$0")/.."

fail=0
rule() { # folder, pattern, what it must not include
    local hits
    hits=$(grep -rnE "#include\s*[<\"]($2)" "$1" 2>/dev/null)
    if [ -n "$hits" ]; then
        echo "$1 must not include $3:"
        echo "$hits"
        fail=1
    fi
}
rule engine 'juce|processor/|ui/' 'the framework, the processor or the interface'
rule processor 'ui/' 'the interface'
[ -d ui/kit ] && rule ui/kit 'ui/editor/' 'the editor'
[ $fail -eq 0 ] && echo "Include directions: engine <- processor <- kit <- editor hold."
exit $fail

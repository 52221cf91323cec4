#!/usr/bin/env bash
# The Standalone app started without a display it can use: it must say so on stderr and end
# with status 1 (it read a screen that was not there and crashed). Once with DISPLAY unset,
# once naming a display where no X server answers.
#
# Usage: without-display.sh <Standalone app> <home folder for the app>
set -uo pipefail
app=$1
export HOME=$2
mkdir -p "$HOME"
unset XDG_CONFIG_HOME

failures=0
expect() { # what, command...
    local what=$1
    shift
    local err status
    err=$("$@" 2>&1 >/dev/null)
    status=$?
    if [ "$status" -eq 1 ] && grep -q "no display" <<<"$err"; then
        echo "  ok    $what: status 1, \"$err\""
    else
        echo "  FAIL  $what: status $status (1 wanted), stderr \"$err\" (a message on the missing display wanted)"
        failures=$((failures + 1))
    fi
}

expect "DISPLAY unset" env -u DISPLAY "$app"
# A display number no server of this machine takes: there is no socket for it.
expect "DISPLAY naming no server" env DISPLAY=:65000 "$app"
exit $((failures > 0))

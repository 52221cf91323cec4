#!/usr/bin/env bash
# The Standalone app on a desktop whose settings program (gsettings) answers late, as on a busy
# machine: the framework asks it about the desktop's scale and theme as the window opens and
# waits 200 ms. The app must leave no dead (<defunct>) gsettings behind; a late one used to stay
# so for the rest of the app's life. A gsettings that answers after a second is bound over
# /usr/bin/gsettings in a mount namespace of the app's own (unshare), which the framework runs
# by that path; the machine's own is left alone.
#
# Usage (on an X display): late-settings-program.sh <Standalone app> <scratch folder>
set -uo pipefail
app=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/home"
export HOME=$scratch/home
unset XDG_CONFIG_HOME

late=$scratch/gsettings
printf '#!/bin/sh\nsleep 1\necho "uint32 0"\n' >"$late"
chmod +x "$late"
if ! unshare -rm --propagation private true 2>/dev/null; then
    echo "  FAIL  a mount namespace of the app's own (unshare -rm) is refused here"
    exit 1
fi

# The app is this namespace's process: `exec` keeps the pid unshare was started with.
unshare -rm --propagation private sh -c 'mount --bind "$1" /usr/bin/gsettings && exec "$2"' sh "$late" "$app" \
    >"$scratch/app.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT

failures=0
check() { # ok what
    if [ "$1" -eq 0 ]; then echo "  ok    $2"; else echo "  FAIL  $2"; failures=$((failures + 1)); fi
}
deadSettingsPrograms() {
    local dead=0 stat
    for stat in /proc/[0-9]*/stat; do
        # "pid (name) state ppid ..."
        read -r line 2>/dev/null <"$stat" || continue
        local name=${line#*\(}
        name=${name%)*}
        local rest=(${line##*) })
        if [ "$name" = gsettings ]; then
            [ "${rest[0]}" = Z ] && [ "${rest[1]}" = "$pid" ] && dead=$((dead + 1))
        fi
    done
    echo "$dead"
}

shown=1
for _ in $(seq 100); do
    if xdotool search --onlyvisible --name '^Vesk$' >/dev/null 2>&1; then
        shown=0
        break
    fi
    sleep 0.2
done
check $shown "the app's window shows"
# The late answer comes a second after each ask; every ask has ended well before this.
sleep 3
dead=$(deadSettingsPrograms)
check $((dead != 0)) "no dead settings program is left in the app ($dead)"
exit $((failures > 0))

#!/usr/bin/env bash
# Runs a command on a real X server of two screens of different sizes side by side (Xorg with
# its dummy video driver and Xinerama, see two-screens.xorg.conf), started for it on the first
# free display number from <first display> up, and stopped after it; the server's log is kept
# in <work folder>. Exits with the command's status.
#
# Usage: on-two-screens.sh <first display> <work folder> <command> [arguments...]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
number=$1
work=$2
shift 2
mkdir -p "$work/config.d"
# The server reads this folder instead of the system's own snippets; it must hold a file.
echo "# nothing more than two-screens.xorg.conf" > "$work/config.d/00-nothing.conf"

server=""
stop_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
}
trap stop_server EXIT
trap 'exit 143' TERM INT

started=""
for _ in $(seq 1 50); do
    if [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; then
        number=$((number + 1))
        continue
    fi
    log="$work/Xorg.$number.log"
    /usr/lib/xorg/Xorg ":$number" -noreset -nolisten tcp -config "$here/two-screens.xorg.conf" \
        -configdir "$work/config.d" -logfile "$log" </dev/null >"$work/Xorg.$number.out" 2>&1 &
    server=$!
    for _ in $(seq 1 200); do
        kill -0 "$server" 2>/dev/null || break
        if xdpyinfo -display ":$number" >/dev/null 2>&1; then
            started=yes
            break
        fi
        sleep 0.05
    done
    [ -n "$started" ] && break
    stop_server
    server=""
    # Another server took the number between the look and the start: the next one.
    if grep -q "Server is already active for display" "$work/Xorg.$number.out" 2>/dev/null; then
        number=$((number + 1))
        continue
    fi
    echo "Xorg did not start on :$number; its log: $log" >&2
    tail -n 30 "$log" >&2
    exit 1
done
[ -n "$started" ] || { echo "No free display number for Xorg." >&2; exit 1; }

export DISPLAY=":$number"
heads=$(xdpyinfo -ext XINERAMA | grep -c "head #")
if [ "$heads" != 2 ]; then
    echo "Xorg on $DISPLAY shows $heads screens instead of two; its log: $log" >&2
    exit 1
fi
# Until the pointer has once crossed onto the second screen by a move of its own, the server
# keeps a pointer that is placed there (xdotool mousemove) inside the first screen's size.
xdotool mousemove 1300 100 mousemove_relative 200 0 mousemove 684 384

"$@"

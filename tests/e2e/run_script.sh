#!/usr/bin/env bash
# scripts/run as a desktop launcher or the journal starts it: standard output
# and error on a Unix socket, standard input empty. The window must come up
# (with the simulated device, as there is no USB adapter in the test), and Esc
# must end the program, the simulator and the script with status 0.
#   run_script.sh <build dir> <on_socket> <output dir>
# The build folder is the test's own (TARVESSA_BUILD_DIR), so the script's
# build step is an up-to-date check, not a build. Exit 77 (skipped) without X.
set -euo pipefail
build=$1 on_socket=$2 out=$3
mkdir -p "$out"
repo=$(cd "$(dirname "$0")/../.." && pwd)
started=$SECONDS

source "$repo/tools/xsession.sh"
require_tools 77 run_script Xvfb xdotool

fail() {
    echo "run_script: FAILED: $*" >&2
    echo "--- what scripts/run wrote to the socket:" >&2
    cat "$out/run.log" >&2 2>/dev/null || true
    exit 1
}

x_session "$out" || fail "no X display"
unset TARVESSA_PORTS TARVESSA_HEADLESS

TARVESSA_BUILD_DIR=$build "$on_socket" "$out/run.log" "$repo/scripts/run" </dev/null &
run_pid=$!
pids+=("$run_pid")

# Up to a minute: scripts/deps and an up-to-date build come first.
window=
window_or_end() {
    window=$(xdotool search --onlyvisible --name '^Tarvessa$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || ! kill -0 "$run_pid" 2>/dev/null
}
within 600 window_or_end || true
[ -n "$window" ] || fail "the window did not appear"

shopt -s nullglob
usb=(/dev/ttyUSB* /dev/ttyACM*)
shopt -u nullglob
if [ ${#usb[@]} -eq 0 ]; then
    grep -q 'COM1 is a simulated device on /dev/' "$out/run.log" ||
        fail "scripts/run did not say that COM1 is the simulator"
fi

xdotool mousemove --window "$window" 300 104 click 1 # the background: keys go to the window
xdotool key Escape
# The socket closes when the script, the program and the simulator have all ended.
within 100 bash -c "! kill -0 $run_pid 2>/dev/null" ||
    fail "scripts/run (or the program, or the simulator) did not end after Esc"
status=0
wait "$run_pid" || status=$?
[ "$status" -eq 0 ] || fail "scripts/run ended with status $status"
! grep -q 'No such device or address' "$out/run.log" || fail "a stream was reopened by name"

echo "run_script: passed in $((SECONDS - started)) s (scripts/run on a socket showed the window" \
    "and ended on Esc)"

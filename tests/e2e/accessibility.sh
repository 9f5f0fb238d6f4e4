#!/usr/bin/env bash
# The real program as a screen reader meets it, over AT-SPI on a private
# D-Bus session: the Send and Receive areas', Close COM's and the chart's
# menus list our items at every opening, and the receive history reads as text (see
# accessibility.py).
#   accessibility.sh <tarvessa> <tarvessa-sim> <output dir>
set -euo pipefail
app=$1 sim=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3 # the system's, which has pyatspi
launcher=/usr/libexec/at-spi-bus-launcher

skip() {
    echo "e2e-a11y: $* (scripts/deps installs it)" >&2
    exit 77
}
command -v dbus-run-session >/dev/null || skip "dbus-run-session is missing"
[ -x "$launcher" ] || skip "$launcher (at-spi2-core) is missing"
"$python" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is missing"
# A session bus of its own, so the test neither needs nor disturbs the user's.
if [ -z "${TARVESSA_A11Y_SESSION:-}" ]; then
    exec env TARVESSA_A11Y_SESSION=1 dbus-run-session -- bash "$0" "$@" 2> >(
        grep -v 'Failed to set fd limit' >&2)
fi

mkdir -p "$out"
source "$here/../../tools/xsession.sh"
require_tools 77 e2e-a11y xdotool
fail() {
    echo "e2e-a11y: FAILED: $*" >&2
    echo "--- program output:" >&2
    cat "$out/app.log" >&2 2>/dev/null || true
    exit 1
}
x_session "$out" || fail "no X display"
"$launcher" --launch-immediately >"$out/bus.log" 2>&1 &
pids+=("$!")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
open_on_echo "$app" "$sim" "$out" || fail "the program did not open the simulator's device"
"$python" "$here/accessibility.py" "$w" || fail "see above"
echo "e2e-a11y: passed"

#!/usr/bin/env bash
# The other wires through the real window, traced: the program runs under
# `strace -e trace=ioctl` against the simulator's pseudo-terminal. From Close
# COM's context menu: DTR, a reset pulse, a break and RTS/CTS flow control.
# Each request must show in the trace as its ioctl; the pseudo-terminal has
# no modem lines, so DTR and the pulse end in a notice "注意！", with the port
# still open and a send after them reaching the device whole.
#   port_lines.sh <tarvessa> <tarvessa-sim> <output dir>
set -euo pipefail
app=$1 sim=$2 out=$3
mkdir -p "$out"
started=$SECONDS

source "$(dirname "$0")/../../tools/xsession.sh"
require_tools 77 e2e-lines xdotool xprop strace

fail() {
    echo "e2e-lines: FAILED: $*" >&2
    echo "--- program output:" >&2
    cat "$out/app.log" >&2 2>/dev/null || true
    echo "--- traced ioctls on the port:" >&2
    grep -E 'TIOCM|BRK|TCSETS' "$out/ioctl.trace" >&2 2>/dev/null || true
    exit 1
}
x_session "$out" || fail "no X display"

: >"$out/sim-received.log"
"$sim" --log "$out/sim-received.log" echo >"$out/sim.out" &
pids+=($!)
within 200 test -s "$out/sim.out" || fail "the simulator did not start"
device=$(head -n 1 "$out/sim.out")

TARVESSA_PORTS=$device strace -f -qq -e trace=ioctl -o "$out/ioctl.trace" "$app" \
    >"$out/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tarvessa$' | head -n 1) ||
    fail "the window did not appear"

click() { xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"; }
notice_shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# Waits for the notice with the title, then presses its OK.
expect_notice() {
    within 200 notice_shown "$1" || fail "no notice \"$1\" after $2"
    local notice
    notice=$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)
    xdotool mousemove --window "$notice" 139 62 click 1
    within 200 bash -c "! xdotool search --onlyvisible --name '^$1\$' >/dev/null" ||
        fail "OK did not hide the notice after $2"
}
# Right-clicks Close COM and walks its menu with the keys given.
menu() {
    click 138 260 3
    sleep 0.3
    xdotool key --delay 80 "$@"
}
# The opening already raised DTR and RTS: a request counts only when the
# trace has more of its lines than before it.
count() { grep -cE "$1" "$out/ioctl.trace" || true; }
more_than() { [ "$(count "$2")" -gt "$1" ]; }
traced() { within 100 more_than "$1" "$2"; }

click 48 260 # Open COM
expect_notice "成功！" "Open COM"

n=$(count 'TIOCMBIS.*TIOCM_DTR.*ENOTTY')
menu Down Return # DTR: ticked on, TIOCMBIS, refused
traced "$n" 'TIOCMBIS.*TIOCM_DTR.*ENOTTY' || fail "DTR did not reach the device as TIOCMBIS"
expect_notice "注意！" "DTR on a pseudo-terminal"

n=$(count 'TIOCMBIC.*TIOCM_DTR.*ENOTTY')
menu Down Down Down Return # "Reset pulse…": the dialog, OK with Return
within 100 xdotool search --onlyvisible --name '^Reset pulse$' >/dev/null ||
    fail "no pulse dialog"
xdotool key Return
traced "$n" 'TIOCMBIC.*TIOCM_DTR.*ENOTTY' || fail "the pulse did not reach the device as TIOCMBIC"
expect_notice "注意！" "a pulse on a pseudo-terminal"

menu Down Down Down Down Return # "Send break": the kernel takes it
traced 0 'TIOCSBRK\)\s+= 0' || fail "the break did not reach the device as TIOCSBRK"
traced 0 'TIOCCBRK\)\s+= 0' || fail "the break was not taken off with TIOCCBRK"

menu Down Down Down Down Down Right Down Return # Flow control ▸ RTS/CTS
traced 0 'TCSETS2.*CRTSCTS' || fail "RTS/CTS did not reach the device's settings"

# Nothing lost: the port is open, and a send goes through whole.
click 200 132 # the Send area
xdotool type --delay 20 "AT"
click 227 260 # Send Data
within 200 grep -q 'AT' "$out/sim-received.log" || fail "\"AT\" did not reach the device"
[ "$(cat "$out/sim-received.log")" = "AT" ] || fail "the device received '$(cat "$out/sim-received.log")'"
notice_shown "错误！" && fail "a send was refused"

echo "e2e-lines: the requests as traced:"
grep -E 'TIOCMBIS|TIOCMBIC|TIOCMGET|TIOCSBRK|TIOCCBRK|CRTSCTS' "$out/ioctl.trace" | sed 's/^/    /' | head -20
click 300 104
xdotool key Escape
within 200 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "Esc did not end the program"
echo "e2e-lines: passed in $((SECONDS - started)) s"

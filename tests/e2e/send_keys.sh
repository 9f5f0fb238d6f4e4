#!/usr/bin/env bash
# The Send area's keys in the real program under X, against the echoing
# device simulator: Ctrl+Return sends, Up recalls a text sent before, plain
# Return stays the calculator's "Sum" and sends nothing.
#   send_keys.sh <tarvessa> <tarvessa-sim> <output dir>
set -euo pipefail
app=$1 sim=$2 out=$3
mkdir -p "$out"
started=$SECONDS

source "$(dirname "$0")/../../tools/xsession.sh"
require_tools 77 e2e xdotool xclip

fail() {
    echo "e2e: FAILED: $*" >&2
    echo "--- bytes the simulator received: '$(cat "$out/sim-received.log" 2>/dev/null || true)'" >&2
    echo "--- program output:" >&2
    cat "$out/app.log" >&2 2>/dev/null || true
    exit 1
}
x_session "$out" || fail "no X display"

: >"$out/sim-received.log"
"$sim" --log "$out/sim-received.log" echo >"$out/sim.out" &
pids+=("$!")
within 50 test -s "$out/sim.out" || fail "the simulator did not start"
device=$(head -n 1 "$out/sim.out")

TARVESSA_PORTS=$device "$app" >"$out/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tarvessa$' | head -n 1) ||
    fail "the window did not appear"

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
# A field's text, read through the clipboard.
field() {
    click "$1" "$2"
    xdotool key --clearmodifiers ctrl+a ctrl+c
    sleep 0.1
    xclip -o -selection clipboard 2>/dev/null || true
}
shows() { [ "$(field "$1" "$2")" = "$3" ]; }
received() { cat "$out/sim-received.log"; }

# Open COM. A window that has only just appeared may not take a click yet:
# click again until the notice comes ("注意！" says the port was already
# open).
opened() { xdotool search --onlyvisible --name '^(成功|注意)！$' >/dev/null; }
for _ in 1 2 3 4 5; do
    click 48 260
    within 20 opened && break
done
opened || fail "the port did not open"
notice=$(xdotool search --onlyvisible --name '^(成功|注意)！$' | head -n 1)
xdotool mousemove --window "$notice" 139 62 click 1
within 50 bash -c "! xdotool search --onlyvisible --name '^(成功|注意)！$' >/dev/null" ||
    fail "OK did not hide the notice"

click 200 132 # the Send area
xdotool type --delay 20 "AT"
xdotool key ctrl+Return
within 50 bash -c "[ \"\$(cat '$out/sim-received.log')\" = AT ]" ||
    fail "Ctrl+Return did not send \"AT\""
within 30 shows 200 180 AT || fail "no echo in the Receive area"

click 200 132
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "ATI"
xdotool key ctrl+Return
within 50 bash -c "[ \"\$(cat '$out/sim-received.log')\" = ATATI ]" ||
    fail "the second Ctrl+Return did not send \"ATI\" ('$(received)')"

# Up twice: the text sent before the last one.
click 200 132
xdotool key Up Up
shows 200 132 AT || fail "Up Up did not recall \"AT\""
xdotool key ctrl+Return
within 50 bash -c "[ \"\$(cat '$out/sim-received.log')\" = ATATIAT ]" ||
    fail "the recalled text did not go out ('$(received)')"

# Plain Return in the Send area is "Sum": field 1 goes to R, nothing is sent.
click 100 20 # field 1
xdotool type --delay 20 "5"
click 200 132
xdotool key Return
within 30 shows 100 84 5 || fail "Return in the Send area did not run Sum"
sleep 0.3
[ "$(received)" = ATATIAT ] || fail "Return in the Send area sent something ('$(received)')"

click 300 104 # the window's background
xdotool key Escape
within 50 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "Esc did not end the program"
status=0
wait "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"

echo "e2e: passed in $((SECONDS - started)) s (Ctrl+Return sent twice, Up recalled a text," \
    "Return ran Sum and sent nothing)"

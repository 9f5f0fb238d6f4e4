#!/usr/bin/env bash
# The window "Receive history" of the real program under Xvfb, after a few
# commands came back from the echoing device simulator, with a search hit:
#   tools/history_screenshot.sh <build dir> <output dir>
# writes receive-history.png. Uses $DISPLAY when set, otherwise an Xvfb of its own.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
screenshot_setup history_screenshot "$@"

x_session "$work" || fail "no X display"

open_on_echo "$app" "$sim" "$work" || fail "the window was not opened on the simulator"
click() { xdotool mousemove --window "$w" "$1" "$2" click "${3:-1}"; }
click 329 84 # COM-10 -> COM-16: the Send area is read as hexadecimal pairs
# AT+CSQ, AT+CREG?, ATI, each with CR LF; the echo comes back as one block each.
for hex in 41542B4353510D0A 41542B435245473F0D0A 4154490D0A 41542B4353510D0A; do
    click 200 132 # the Send area
    xdotool key ctrl+a BackSpace
    xdotool type --delay 10 "$hex"
    click 227 260 # Send Data
    sleep 0.4
done
xdotool key --window "$w" ctrl+h
h=$(timeout 20 xdotool search --sync --onlyvisible --name '^Receive history$' | head -n 1) ||
    fail "the history did not open"
xdotool windowsize "$h" 720 360
sleep 0.3
xdotool key --window "$h" ctrl+f
xdotool type --delay 10 "CSQ"
xdotool key Return
sleep 0.5
import -window "$h" "$out/receive-history.png" || fail "no screenshot"
echo "$out/receive-history.png"

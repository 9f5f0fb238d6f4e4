#!/usr/bin/env bash
# The Receive area's context menu in the real window under Xvfb, after "AT"
# came back from the echoing device simulator:
#   tools/capture_screenshot.sh <build dir> <output dir>
# writes capture-menu.png. Uses $DISPLAY when set, otherwise an Xvfb of its own.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
screenshot_setup capture_screenshot "$@"

x_session "$work" || fail "no X display"

open_on_echo "$app" "$sim" "$work" || fail "the window was not opened on the simulator"
click() { xdotool mousemove --window "$w" "$1" "$2" click "${3:-1}"; }
click 200 132 # the Send area
xdotool type --delay 20 "AT+CSQ"
click 227 260 # Send Data
sleep 0.5
click 120 180 3 # the Receive area, right button
sleep 0.5
read -r x y < <(xdotool getwindowgeometry --shell "$w" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}')
# The menu is a window of its own over the main one: take the screen there.
import -window root -crop "454x462+$x+$y" "$out/capture-menu.png" || fail "no screenshot"
echo "$out/capture-menu.png"

#!/usr/bin/env bash
# The chart plotting numbers from text lines in the real window under Xvfb:
# the simulator prints "sin:…,cos:…" lines, the chart's menu picks
# "Plot ▸ Numbers in text lines":
#   tools/plotter_screenshot.sh <build dir> <output dir>
# writes chart-lines.png (the window) and chart-plot-menu.png (the menu over
# it). Uses $DISPLAY when set, otherwise an Xvfb of its own.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
screenshot_setup plotter_screenshot "$@"

x_session "$work" || fail "no X display"

"$sim" pattern --kind lines --burst 40 --gap 20 >"$work/sim.out" &
pids+=("$!")
within 50 test -s "$work/sim.out" || fail "the simulator did not start"
TARVESSA_PORTS=$(head -n 1 "$work/sim.out") "$app" >"$work/app.log" 2>&1 &
pids+=("$!")
w=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tarvessa$' | head -n 1) ||
    fail "the window did not appear"
click() { xdotool mousemove --window "$w" "$1" "$2" click "${3:-1}"; }
sleep 1.2 # past the start-up timer
click 48 260 # Open COM
within 50 xdotool search --onlyvisible --name '^成功！$' >/dev/null || fail "no notice"
notice=$(xdotool search --onlyvisible --name '^成功！$' | head -n 1)
xdotool mousemove --window "$notice" 139 62 click 1 # its OK
sleep 0.3

# The chart's menu, its last item: Plot ▸ Each block, Rolling, Numbers in
# text lines (Up from no selection; greyed items are passed over).
click 150 360 3
sleep 0.4
xdotool key --delay 80 Up Right Down Down Return
xdotool mousemove --window "$w" 300 104 # out of the way
sleep 4 # a few hundred lines: the window of 500 rolls
import -window "$w" "$out/chart-lines.png" || fail "no screenshot"
echo "$out/chart-lines.png"

click 150 360 3
sleep 0.4
xdotool key --delay 80 Up Right
sleep 0.5
read -r x y < <(xdotool getwindowgeometry --shell "$w" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}')
import -window root -crop "640x500+$x+$((y + 230))" +repage "$out/chart-plot-menu.png" ||
    fail "no screenshot"
echo "$out/chart-plot-menu.png"
xdotool key Escape Escape

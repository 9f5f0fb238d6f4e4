#!/usr/bin/env bash
# Screenshots of the real window under Xvfb, fed by the device simulator:
#   tools/screenshots.sh <build dir> <output dir>
# screenshot-window.png (at start, port closed), notice-window.png (the notice
# after Open COM), waveform-mode0.png ("单字节自动", a sine of single bytes),
# waveform-mode2-s3.png ("单字节0-255" dealt over three series), waveform-mode4.png
# ("双字节自选", a sine of 16-bit pairs, default range), chart-menu.png (the
# chart's context menu on a frozen chart zoomed in), close-com-tooltip.png (what
# is open, on "Close COM"). Uses $DISPLAY when set,
# otherwise an Xvfb of its own. QT_SCALE_FACTOR=2 takes them at twice the size.
set -euo pipefail
source "$(dirname "$0")/xsession.sh"
screenshot_setup screenshots "$@"

# Clicks go to device pixels: window coordinates times the scale factor.
scale=${QT_SCALE_FACTOR:-1}
px() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s + 0.5 }'; }

x_session "$work" "$(px 1024)x$(px 768)x24" || fail "no X display"

notice_shown() { xdotool search --onlyvisible --name '^成功！$' >/dev/null 2>&1; }

# shot <file> <waveform entry, or -1 for the port left closed> <clicks on S>
#      <simulator options...>
# With $then set, that function takes the pictures instead, given the window.
shot() {
    local file=$1 mode=$2 sclicks=$3
    shift 3
    "$sim" "$@" >"$work/sim.out" &
    local sim_pid=$!
    within 50 test -s "$work/sim.out" || fail "the simulator did not start"
    TARVESSA_PORTS=$(head -n 1 "$work/sim.out") "$app" >"$work/app.log" 2>&1 &
    local app_pid=$!
    pids+=("$sim_pid" "$app_pid")
    local w
    w=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tarvessa$' | head -n 1) ||
        fail "the window did not appear"
    # Clicks at a point of the window's client area (button 1 unless given).
    click() { xdotool mousemove --window "$w" "$(px "$1")" "$(px "$2")" click "${3:-1}"; }
    sleep 1.2 # past the start-up timer, so the window has settled
    if [ "$mode" -ge 0 ]; then
        click 48 260 # Open COM
        within 50 notice_shown || fail "$file: no notice after Open COM"
        local notice
        notice=$(xdotool search --onlyvisible --name '^成功！$' | head -n 1)
        if [ "$file" = waveform-mode0.png ]; then
            sleep 0.3
            import -window "$notice" "$out/notice-window.png" || fail "no notice screenshot"
            echo "$out/notice-window.png"
        fi
        xdotool mousemove --window "$notice" "$(px 139)" "$(px 62)" click 1 # its OK
        within 50 bash -c '! xdotool search --onlyvisible --name "^成功！$" >/dev/null 2>&1' ||
            fail "$file: the notice stayed"
        for _ in $(seq "$sclicks"); do
            click 420 440 # cxButton2 ("S1"), at 400,152 in the chart
            sleep 0.1
        done
        # Typed text would leave the box without a selected entry: pick the
        # entry from the drop-down list, which opens on its first entry.
        click 440 260 # the drop-down button of ComboBox6
        sleep 0.4
        local keys=()
        for _ in $(seq "$mode"); do keys+=(Down); done
        xdotool key --delay 60 "${keys[@]}" Return
        xdotool mousemove --window "$w" "$(px 300)" "$(px 104)" # out of the way
        sleep 1.5                               # a few bursts, 200 ms apart
    fi
    if [ -n "${then:-}" ]; then
        "$then" "$w"
    else
        import -window "$w" "$out/$file" || fail "$file: no screenshot"
        echo "$out/$file"
    fi
    kill "$app_pid" "$sim_pid" 2>/dev/null || true
    wait "$app_pid" "$sim_pid" 2>/dev/null || true
}

# Menus and tooltips are windows of their own: these pictures are cut from the
# screen where the main window stands.
grab() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$2" ||
        fail "$2: no screenshot"
    echo "$out/$2"
}

# Close COM's tooltip; then the chart frozen ("Freeze", the first item of its
# menu), zoomed in with the wheel, and its menu open again.
chart_menu() {
    local w=$1
    xdotool mousemove --window "$w" "$(px 130)" "$(px 258)" # over Close COM
    sleep 1.5
    grab "$w" close-com-tooltip.png
    click 150 360 3
    sleep 0.4
    xdotool key Down Return
    sleep 0.3
    xdotool mousemove --window "$w" "$(px 200)" "$(px 370)" click 4 click 4
    sleep 0.3
    click 200 370 3
    sleep 0.5
    grab "$w" chart-menu.png
    xdotool key Escape
}

# 512 bytes per burst, one block each: four periods of 128 single-byte
# samples, or four of 64 pair samples.
sine8=(pattern --kind sine8 --burst 512 --period 128 --gap 200)
sine16=(pattern --kind sine16 --burst 512 --period 64 --gap 200)
shot screenshot-window.png -1 0 "${sine8[@]}"
shot waveform-mode0.png 0 0 "${sine8[@]}"
shot waveform-mode2-s3.png 2 2 "${sine8[@]}"
shot waveform-mode4.png 4 0 "${sine16[@]}"
then=chart_menu shot chart-menu.png 0 0 "${sine8[@]}"

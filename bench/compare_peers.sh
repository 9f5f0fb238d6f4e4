#!/usr/bin/env bash
# Tarvessa beside other serial tools, in one run, on pseudo-terminals: CPU time
# of each tool's process (all threads, /proc/<pid>/stat) per MB of a flood, CPU
# share at a paced 3 Mbaud (300 000 bytes a second), wake-ups on an idle open
# port, resident memory before and after a flood, and how soon Tarvessa
# answers a click, Esc and the close button during a flood. Run by hand, never
# by the test suite:
#
#   bench/compare_peers.sh [--mb N] [--paced-seconds S] [--idle-seconds S]
#                          [--rate BYTES_PER_SECOND] [--build DIR]
#                          [--tools tarvessa,picocom,cutecom,floor] [--shots DIR]
#                          [--modes 0,1,2,3,4,5,6]
#
# Defaults: 50 MB floods (1 MB = 10^6 bytes), 10 s paced at 300000 B/s, 10 s
# idle, the programs of build/ (built first with scripts/build). Takes about
# ten minutes, most of it CuteCom's hex flood. --shots DIR keeps a screenshot
# of each window at the end of each measurement, to check what was shown.
# --modes lists the waveform entries Tarvessa is measured in, each in a hex
# flood and paced (none: an empty list). The end prints Tarvessa's figures as
# ratios: paced to picocom's CPU, floods to the read loop's CPU per MB.
#
# The tools, each on its own pseudo-terminal fed by build/bench/peer_feed:
#   Tarvessa  the real window under Xvfb, driven with xdotool as a user would:
#             "Open COM", OK, "COM-10" -> "COM-16" for hex, the waveform mode
#             picked from its list (none unless stated).
#   picocom   output to /dev/null; hex: --imap with every byte mapped to hex.
#   CuteCom   under Xvfb with a session file naming the device; "Hex output"
#             ticked for hex, then "Open". On a pseudo-terminal CuteCom reports
#             "Inappropriate ioctl for device" (modem lines) in a modal box and
#             closes the port when it is dismissed: the box is left up, the
#             port stays open and the window keeps drawing.
#   floor     a plain read(2048) loop on the raw device (its own CPU time); it
#             also checks the flood's checksum.
# Peers missing from the machine are installed with apt-get when run as root;
# otherwise the line to run is printed and those columns stay empty.
set -Eeuo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

mb=50 paced=10 idle=10 rate=300000 build= tools=tarvessa,picocom,cutecom,floor shots=
modes=0,1,2,3,4,5,6
while [ $# -gt 0 ]; do
    case "$1" in
        --mb) mb=$2 ;;
        --paced-seconds) paced=$2 ;;
        --idle-seconds) idle=$2 ;;
        --rate) rate=$2 ;;
        --build) build=$2 ;;
        --tools) tools=$2 ;;
        --modes) modes=$2 ;;
        --shots) shots=$2 && mkdir -p "$shots" ;;
        -h | --help) sed -n '2,30p' "$0" | sed 's/^# \{0,1\}//' && exit 0 ;;
        *) echo "compare_peers: unknown option $1 (see --help)" >&2 && exit 2 ;;
    esac
    shift 2
done
bytes=$((mb * 1000000))
has() { [[ ",$tools," == *",$1,"* ]]; }

# --- what the run needs ------------------------------------------------------
missing=()
for p in picocom cutecom; do
    has "$p" || continue
    command -v "$p" >/dev/null || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "compare_peers: installing ${missing[*]}" >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            "${missing[@]}" >/dev/null
    else
        echo "compare_peers: missing ${missing[*]}; to compare with them run:" >&2
        echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        for p in "${missing[@]}"; do tools=${tools//$p/}; done
    fi
fi
if [ -z "$build" ]; then
    scripts/build normal tarvessa peer_feed >/dev/null
    scripts/build normal wm_close >/dev/null 2>&1 || true # needs libxcb1-dev
    build=build
fi
app="$build/app/tarvessa"
feed="$build/bench/peer_feed"
[ -x "$app" ] && [ -x "$feed" ] || { echo "compare_peers: $app or $feed missing" >&2 && exit 1; }

work=$(mktemp -d)
source "$repo/tools/xsession.sh"
scratch=$work
trap 'echo "compare_peers: stopped by a failure at line $LINENO" >&2' ERR
trap 'exit 130' INT
trap 'exit 143' TERM

unset DISPLAY WAYLAND_DISPLAY
require_tools 1 compare_peers Xvfb xdotool
x_session "$work" || { echo "compare_peers: no X display" >&2 && exit 1; }
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

tick=$(getconf CLK_TCK)
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# --- measuring a process ----------------------------------------------------
# CPU time of the whole process (all its threads), in clock ticks.
cpu_ticks() {
    local stat
    stat=$(cat "/proc/$1/stat") || return 1
    stat=${stat##*) }
    # shellcheck disable=SC2086
    set -- $stat
    echo $((${12} + ${13}))
}
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
# Context switches of all threads: every one is a wake-up of some thread.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(non)?voluntary_ctxt_switches:/ {n += $2} END {print n + 0}'
}
holds() { # holds <pid> <device>: the process has the device open
    local fd
    for fd in /proc/"$1"/fd/*; do
        [ "$(readlink "$fd" 2>/dev/null)" = "$2" ] && return 0
    done
    return 1
}
# Waits until the process has used no more than 2 % of a core for a second.
wait_quiet() {
    local pid=$1 limit=$2 before now
    before=$(cpu_ticks "$pid")
    for _ in $(seq "$limit"); do
        sleep 1
        now=$(cpu_ticks "$pid") || return 1
        [ $((now - before)) -le $((tick / 50)) ] && return 0
        before=$now
    done
    return 1
}

# --- the source ---------------------------------------------------------------
src_pid= device=
start_source() { # start_source <peer_feed source options...>
    rm -f "$work/source.out"
    "$feed" source "$@" >"$work/source.out" &
    src_pid=$!
    pids+=("$src_pid")
    within 50 grep -q '^/dev/' "$work/source.out" 2>/dev/null ||
        { echo "compare_peers: no source" >&2 && exit 1; }
    device=$(head -n 1 "$work/source.out")
}
stop() { kill "$@" 2>/dev/null || true; wait "$@" 2>/dev/null || true; }
shot() { # shot <name>: the tool's window, when --shots was given
    [ -n "$shots" ] && [ -n "$window" ] || return 0
    import -window "$window" "$shots/$1.png" 2>/dev/null || true
}

# --- the tools ----------------------------------------------------------------
tool_pid= window=
start_tarvessa() { # start_tarvessa hex|text <waveform entry or -1>
    TARVESSA_PORTS=$device "$app" >"$work/tarvessa.log" 2>&1 &
    tool_pid=$!
    pids+=("$tool_pid")
    local w
    w=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tarvessa$' | head -n 1) || return 1
    window=$w
    click() { xdotool mousemove --window "$w" "$1" "$2" click 1; }
    sleep 1.2 # past the start-up timer
    click 48 260 # Open COM
    within 50 xdotool search --onlyvisible --name '^成功！$' >/dev/null 2>&1 || return 1
    xdotool mousemove --window "$(xdotool search --onlyvisible --name '^成功！$' | head -n 1)" \
        139 62 click 1 # its OK
    sleep 0.3
    [ "$1" = hex ] && click 330 84 # COM-10 -> COM-16
    if [ "$2" -ge 0 ]; then
        click 436 260 # the waveform box's list opens on its first entry
        sleep 0.4
        local keys=()
        for _ in $(seq "$2"); do keys+=(Down); done
        xdotool key --delay 60 "${keys[@]}" Return
    fi
    xdotool mousemove --window "$w" 300 104
}
start_picocom() { # start_picocom hex|text
    local map=()
    [ "$1" = hex ] && map=(--imap spchex,tabhex,crhex,lfhex,8bithex,nrmhex)
    # Its keyboard is a pipe that never ends (on end of input it would quit).
    rm -f "$work/keys" && mkfifo "$work/keys"
    exec 7<>"$work/keys"
    # A session of its own: when it ends, picocom signals its whole process group.
    setsid picocom -q "${map[@]}" "$device" <&7 >/dev/null 2>"$work/picocom.log" &
    tool_pid=$!
    pids+=("$tool_pid")
}
start_cutecom() { # start_cutecom hex|text
    local home="$work/cutecom"
    rm -rf "$home" && mkdir -p "$home/.config/CuteCom"
    printf '%s\n' '[sessions]' '1\BaudRate=115200' '1\DataBits=8' "1\\Device=$device" \
        '1\FlowControl=0' '1\OpenMode=3' '1\Parity=0' '1\StopBits=1' \
        '1\autoReconnect=false' '1\name=Default' '1\showCtrlCharacters=false' \
        '1\showTimestamp=false' 'size=1' >"$home/.config/CuteCom/CuteCom5.conf"
    HOME=$home XDG_CONFIG_HOME=$home/.config cutecom >"$work/cutecom.log" 2>&1 &
    tool_pid=$!
    pids+=("$tool_pid")
    local w
    w=$(timeout 30 xdotool search --sync --onlyvisible --pid "$tool_pid" --name '^CuteCom' |
        head -n 1) || return 1
    window=$w
    sleep 1
    [ "$1" = hex ] && xdotool mousemove --window "$w" 103 641 click 1 # Hex output
    sleep 0.3
    xdotool mousemove --window "$w" 50 43 click 1 # Open
    xdotool mousemove --window "$w" 300 400
}
start_tool() { # start_tool <tool> hex|text <waveform entry>
    window=
    case "$1" in
        tarvessa) start_tarvessa "$2" "$3" ;;
        picocom) start_picocom "$2" ;;
        cutecom) start_cutecom "$2" ;;
    esac
    within 100 holds "$tool_pid" "$device" || return 1
    sleep 1 # settle
}

# --- the figures ------------------------------------------------------------
declare -A fig
note() { echo "compare_peers: $*" >&2; }

# flood <tool> hex|text [<waveform entry> <label>]: CPU ms per MB, RSS before
# and after, seconds to quiet.
flood() {
    local tool=$1 view=$2 mode=${3:--1} label=${4:-$2} kind=random
    [ "$view" = text ] && kind=text
    note "$tool: $mb MB flood, $label"
    start_source --kind "$kind" --bytes "$bytes"
    if [ "$tool" = floor ]; then
        "$feed" floor "$device" --bytes "$bytes" >"$work/floor.out" &
        local floor_pid=$!
        within 50 holds "$floor_pid" "$device"
        kill -USR1 "$src_pid"
        wait "$floor_pid"
        local cpu_ms sum
        cpu_ms=$(sed -n 's/.*cpu_ms=\([0-9.]*\).*/\1/p' "$work/floor.out")
        sum=$(sed -n 's/.*fnv1a64=\([0-9a-f]*\).*/\1/p' "$work/floor.out")
        grep -q "fnv1a64=$sum" "$work/source.out" || note "floor: CHECKSUM DIFFERS"
        fig[flood-$view-$tool]=$(awk -v c="$cpu_ms" -v m="$mb" 'BEGIN {printf "%.1f", c / m}')
        stop "$src_pid"
        return
    fi
    if ! start_tool "$tool" "$view" "$mode"; then
        note "$tool did not open the port"
        stop "$tool_pid" "$src_pid"
        return
    fi
    local rss0 cpu0 cpu1 t0
    rss0=$(rss_kb "$tool_pid")
    cpu0=$(cpu_ticks "$tool_pid")
    t0=$(date +%s.%N)
    kill -USR1 "$src_pid"
    within 6000 grep -q '^drained' "$work/source.out" || note "$tool: the line was not drained"
    wait_quiet "$tool_pid" 600 || note "$tool did not go quiet"
    cpu1=$(cpu_ticks "$tool_pid")
    fig[flood-$label-$tool]=$(awk -v c=$((cpu1 - cpu0)) -v t="$tick" -v m="$mb" \
        'BEGIN {printf "%.1f", c * 1000 / t / m}')
    [ "$label" = "$view" ] || { stop "$tool_pid" "$src_pid" && return; }
    fig[rss-$view-$tool]=$(awk -v a="$rss0" -v b="$(rss_kb "$tool_pid")" \
        'BEGIN {printf "%.1f -> %.1f", a / 1024, b / 1024}')
    # Less the second of quiet that ended the wait.
    fig[time-$view-$tool]=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a - 1}')
    shot "$tool-flood-$view"
    stop "$tool_pid" "$src_pid"
}

# paced <tool> hex|text <waveform entry> <label>: CPU % of a core.
paced() {
    local tool=$1 view=$2 mode=$3 label=$4 kind=sine8
    [ "$view" = text ] && kind=text
    note "$tool: paced $rate B/s for $paced s, $label"
    start_source --kind "$kind" --seconds "$paced" --rate "$rate"
    if [ "$tool" = floor ]; then
        "$feed" floor "$device" --bytes $((paced * rate)) >"$work/floor.out" &
        local floor_pid=$!
        within 50 holds "$floor_pid" "$device"
        kill -USR1 "$src_pid"
        wait "$floor_pid"
        fig[paced-$label-$tool]=$(awk -v c="$(sed -n 's/.*cpu_ms=\([0-9.]*\).*/\1/p' \
            "$work/floor.out")" -v s="$paced" 'BEGIN {printf "%.1f", c / 10 / s}')
        stop "$src_pid"
        return
    fi
    if ! start_tool "$tool" "$view" "$mode"; then
        note "$tool did not open the port"
        stop "$tool_pid" "$src_pid"
        return
    fi
    local cpu0 cpu1 t0
    cpu0=$(cpu_ticks "$tool_pid")
    t0=$(date +%s.%N)
    kill -USR1 "$src_pid"
    within $((paced * 10 + 600)) grep -q '^sent' "$work/source.out"
    cpu1=$(cpu_ticks "$tool_pid")
    local took
    took=$(sed -n 's/^sent.*seconds=\([0-9.]*\).*/\1/p' "$work/source.out")
    awk -v t="$took" -v s="$paced" 'BEGIN {exit !(t > s * 1.05)}' &&
        note "$tool: the line fell behind the pace ($took s for $paced s of bytes)"
    fig[paced-$label-$tool]=$(awk -v c=$((cpu1 - cpu0)) -v t="$tick" -v a="$t0" \
        -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", c * 100 / t / (b - a)}')
    shot "$tool-paced-$label"
    stop "$tool_pid" "$src_pid"
}

# idle <tool>: wake-ups per second and CPU % with the port open and silent.
idle_port() {
    local tool=$1
    note "$tool: idle port for $idle s"
    start_source --kind random --bytes 1
    if ! start_tool "$tool" hex -1; then
        note "$tool did not open the port"
        stop "$tool_pid" "$src_pid"
        return
    fi
    local s0 s1 c0 c1
    s0=$(switches "$tool_pid")
    c0=$(cpu_ticks "$tool_pid")
    sleep "$idle"
    s1=$(switches "$tool_pid")
    c1=$(cpu_ticks "$tool_pid")
    fig[idle-$tool]=$(awk -v s=$((s1 - s0)) -v t="$idle" 'BEGIN {printf "%.1f", s / t}')
    fig[idlecpu-$tool]=$(awk -v c=$((c1 - c0)) -v k="$tick" -v t="$idle" \
        'BEGIN {printf "%.2f", c * 100 / k / t}')
    stop "$tool_pid" "$src_pid"
}

# user <action>: milliseconds from the user's action to its visible effect,
# while a hex flood runs at full speed with the waveform in mode 0.
#   click: "Close COM" is clicked; done when the tool no longer holds the port.
#   esc / close: Esc, or the window manager's close button (wm_close); done
#   when the process has ended.
alive() { # a process that has ended but not been waited for is a zombie
    local pid_ comm state
    read -r pid_ comm state _ 2>/dev/null <"/proc/$1/stat" || return 1
    [ "$state" != Z ]
}
user() {
    local action=$1 w t0
    note "tarvessa: $action during a flood"
    [ "$action" != close ] || [ -x "$build/bench/wm_close" ] ||
        { note "no wm_close (libxcb1-dev): close button not measured" && return; }
    start_source --kind random --bytes 4000000000
    if ! start_tool tarvessa hex 0; then
        note "tarvessa did not open the port"
        stop "$tool_pid" "$src_pid"
        return
    fi
    w=$(xdotool search --onlyvisible --pid "$tool_pid" --name '^Tarvessa$' | head -n 1)
    # The box "成功！" is modal: a click that missed it would leave the window
    # deaf to the close button.
    local box
    for _ in $(seq 20); do
        box=$(xdotool search --onlyvisible --name '^成功！$' | head -n 1) || break
        xdotool mousemove --window "$box" 139 62 click 1
        sleep 0.3
    done
    kill -USR1 "$src_pid"
    sleep 3 # well into the flood
    t0=$(date +%s%N)
    case "$action" in
        click)
            xdotool mousemove --window "$w" 138 260 click 1 & # lingers after the click
            # The descriptor found once; then a test without a fork (-ef
            # compares device and inode). The waits sleep: a busy loop would
            # lose its turns to the tool on a loaded machine.
            local fd
            for fd in /proc/"$tool_pid"/fd/*; do [[ $fd -ef $device ]] && break; done
            while [[ $fd -ef $device ]]; do sleep 0.002; done
            ;;
        esc)
            xdotool windowfocus --sync "$w"
            t0=$(date +%s%N)
            xdotool key Escape &
            while alive "$tool_pid"; do sleep 0.002; done
            ;;
        close)
            # Without a window manager a Qt window leaves about one such
            # message in ten unanswered (CuteCom too): a run that waits
            # 3 s is reported as "lost", not as a figure.
            "$build/bench/wm_close" "$w"
            while alive "$tool_pid" && [ $(($(date +%s%N) - t0)) -lt 3000000000 ]; do
                sleep 0.002
            done
            ;;
    esac
    fig[user-$action-tarvessa]=$(( ($(date +%s%N) - t0) / 1000000 ))
    if [ "$action" != click ] && alive "$tool_pid"; then fig[user-$action-tarvessa]=lost; fi
    stop "$tool_pid" "$src_pid"
}

for tool in floor tarvessa picocom cutecom; do
    has "$tool" || continue
    flood "$tool" hex
    flood "$tool" text
    if [ "$tool" = tarvessa ]; then
        for m in ${modes//,/ }; do flood tarvessa hex "$m" "mode$m"; done
        paced tarvessa hex -1 hex
        paced tarvessa text -1 text
        paced tarvessa text 0 text-mode0
        for m in ${modes//,/ }; do paced tarvessa hex "$m" "mode$m"; done
        user click
        user esc
        user close
    elif [ "$tool" = floor ]; then
        paced floor hex -1 hex
    else
        paced "$tool" hex -1 hex
        paced "$tool" text -1 text
    fi
    [ "$tool" = floor ] || idle_port "$tool"
done

# --- the table ----------------------------------------------------------------
load_end=$(cut -d' ' -f1-3 /proc/loadavg)
row() { # row <label> <key prefix>
    printf '| %-46s |' "$1"
    for tool in tarvessa picocom cutecom floor; do
        printf ' %-15s |' "${fig[$2-$tool]:--}"
    done
    printf '\n'
}
echo
echo "Side by side on pseudo-terminals, $(nproc) cores, load average $load_start at start," \
    "$load_end at end"
echo "(1 MB = 10^6 bytes; CPU of each tool's whole process; hex: random bytes, text: printable"
echo "lines of 80 bytes with CR LF; paced: $rate B/s for $paced s, the sine for hex and waveform)"
echo
printf '| %-46s | %-15s | %-15s | %-15s | %-15s |\n' figure Tarvessa picocom CuteCom "read(2048)"
dashes() { printf -- '-%.0s' $(seq "$1"); }
printf '|%s|%s|%s|%s|%s|\n' "$(dashes 48)" "$(dashes 17)" "$(dashes 17)" "$(dashes 17)" "$(dashes 17)"
row "$mb MB flood, hex view, CPU ms per MB" flood-hex
row "$mb MB flood, text view, CPU ms per MB" flood-text
row "  hex flood: seconds until the tool is quiet" time-hex
row "  text flood: seconds until the tool is quiet" time-text
row "paced, hex view, CPU % of a core" paced-hex
row "paced, text view, CPU % of a core" paced-text
row "paced, text + waveform mode 0, CPU % of a core" paced-text-mode0
for m in ${modes//,/ }; do row "paced, hex + waveform mode $m, CPU % of a core" "paced-mode$m"; done
for m in ${modes//,/ }; do row "$mb MB flood, hex + waveform mode $m, CPU ms per MB" "flood-mode$m"; done
row "idle open port, wake-ups per second" idle
row "idle open port, CPU % of a core" idlecpu
row "RSS MB at start -> after the hex flood" rss-hex
row "RSS MB at start -> after the text flood" rss-text
row "during a flood: Close COM click answered, ms" user-click
row "during a flood: Esc to the end, ms" user-esc
row "during a flood: close button to the end, ms" user-close

# Tarvessa's figures over the peer's: paced CPU over picocom's in the same
# view, flood CPU per MB over the read loop's on the same bytes.
ratio() { # ratio <label> <Tarvessa's key> <the other's key>
    local r
    r=$(awk -v a="${fig[$2]:-}" -v b="${fig[$3]:-}" \
        'BEGIN {if (a == "" || b == "" || b + 0 == 0) print "-"; else printf "%.2f", a / b}')
    printf '| %-46s | %-9s |\n' "$1" "$r"
}
echo
printf '| %-46s | %-9s |\n' "Tarvessa over the peer" ratio
printf '|%s|%s|\n' "$(dashes 48)" "$(dashes 11)"
ratio "paced hex / picocom hex" paced-hex-tarvessa paced-hex-picocom
ratio "paced text / picocom text" paced-text-tarvessa paced-text-picocom
ratio "paced text + mode 0 / picocom text" paced-text-mode0-tarvessa paced-text-picocom
for m in ${modes//,/ }; do
    ratio "paced hex + mode $m / picocom hex" "paced-mode$m-tarvessa" paced-hex-picocom
done
ratio "flood hex / read loop" flood-hex-tarvessa flood-hex-floor
ratio "flood text / read loop" flood-text-tarvessa flood-text-floor
for m in ${modes//,/ }; do
    ratio "flood hex + mode $m / read loop" "flood-mode$m-tarvessa" flood-hex-floor
done

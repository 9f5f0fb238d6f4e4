# Shared by the end-to-end tests, the screenshot scripts and the peer
# comparison (sourced, not run): background jobs ended on exit, the tools
# checked, bounded waits, and an X display of their own when none is given.

# Background jobs go into `pids`; end_started, set as the EXIT trap here, ends
# them and then removes $scratch when the caller set it.
pids=()
scratch=""
end_started() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -n "$scratch" ]; then rm -rf "$scratch"; fi
}
trap end_started EXIT

# require_tools <status> <who> <tool...>: ends the script with <status> when a
# tool is missing (Xvfb too when no DISPLAY is given). Tests pass 77, which
# CTest reports as skipped.
require_tools() {
    local status=$1 who=$2 tool
    shift 2
    [ -n "${DISPLAY:-}" ] || set -- "$@" Xvfb
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "$who: $tool is missing (scripts/deps installs it)" >&2
            exit "$status"
        fi
    done
}

# Waits up to $1 tenths of a second for the command that follows to succeed.
within() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# own_display <dir> [WxHxD]: unless DISPLAY is set, starts Xvfb (which picks a
# free display number itself, so parallel runs do not race for one) with a
# screen of 1024x768x24 or the size given, adds its pid to the caller's array
# `pids` and exports DISPLAY. Non-zero when it cannot. -noreset: by default the
# server resets when its last client leaves, and a tool that connects during
# the reset (the next program, or xdotool, right after one ended) is refused.
own_display() {
    [ -n "${DISPLAY:-}" ] && return 0
    command -v Xvfb >/dev/null || { echo "no DISPLAY and no Xvfb" >&2 && return 1; }
    : >"$1/xvfb.display"
    Xvfb -displayfd 3 -screen 0 "${2:-1024x768x24}" -nolisten tcp -noreset 3>"$1/xvfb.display" \
        >"$1/xvfb.log" 2>&1 &
    pids+=("$!")
    within 100 grep -q '^[0-9]' "$1/xvfb.display" || { cat "$1/xvfb.log" >&2 && return 1; }
    DISPLAY=":$(head -n 1 "$1/xvfb.display")"
    export DISPLAY
    within 50 xdotool getmouselocation >/dev/null 2>&1
}

# x_session <dir> [WxHxD]: own_display, and Qt on X rather than offscreen.
x_session() {
    own_display "$@" || return 1
    unset QT_QPA_PLATFORM
}

# open_on_echo <app> <sim> <dir>: the echoing simulator and the program on
# its device, "Open COM" clicked and the notice's OK; the window's id in `w`.
# Non-zero, with the reason on stderr, when a step does not come.
open_on_echo() {
    local app=$1 sim=$2 dir=$3 notice
    "$sim" echo >"$dir/sim.out" &
    pids+=("$!")
    within 50 test -s "$dir/sim.out" || { echo "the simulator did not start" >&2 && return 1; }
    TARVESSA_PORTS=$(head -n 1 "$dir/sim.out") "$app" >"$dir/app.log" 2>&1 &
    pids+=("$!")
    w=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tarvessa$' | head -n 1) ||
        { echo "the window did not appear" >&2 && return 1; }
    sleep 1.2 # past the start-up timer
    xdotool mousemove --window "$w" 48 260 click 1 # Open COM
    within 50 xdotool search --onlyvisible --name '^成功！$' >/dev/null ||
        { echo "no notice" >&2 && return 1; }
    notice=$(xdotool search --onlyvisible --name '^成功！$' | head -n 1)
    xdotool mousemove --window "$notice" 139 62 click 1 # its OK
}

# screenshot_setup <who> "$@": the start every screenshot script shares.
# Takes <build dir> <output dir> from the arguments; sets build, out, app,
# sim and work (removed on exit), checks the tools and defines fail().
screenshot_setup() {
    who=$1
    shift
    [ $# -eq 2 ] || {
        echo "usage: $0 <build dir> <output dir>" >&2
        exit 2
    }
    build=$1 out=$2
    app="$build/app/tarvessa" sim="$build/tools/tarvessa-sim"
    mkdir -p "$out"
    work=$(mktemp -d)
    scratch=$work
    fail() {
        echo "$who: $*" >&2
        exit 1
    }
    require_tools 1 "$who" xdotool import
}

#!/usr/bin/env bash
# The real program with --capture under X, against the device simulator: open
# "COM1" with a click, let a whole flood arrive, end the program with a signal
# (as a logout or Ctrl+C would), and compare the file's checksum with the one
# the simulator printed. Once for each of SIGTERM, SIGINT and SIGHUP; the file
# held something before, which stays in front. Then a log of three blocks.
#   capture_flood.sh <tarvessa> <tarvessa-sim> <output dir>
set -euo pipefail
app=$1 sim=$2 out=$3
mkdir -p "$out"
started=$SECONDS

source "$(dirname "$0")/../../tools/xsession.sh"
require_tools 77 "capture e2e" xdotool python3

fail() {
    echo "capture e2e: FAILED: $*" >&2
    echo "--- simulator stdout:" >&2
    cat "$out/sim.out" >&2 2>/dev/null || true
    echo "--- program output:" >&2
    cat "$out/app.log" >&2 2>/dev/null || true
    exit 1
}
x_session "$out" || fail "no X display"

# FNV-1a 64 and length of a file from byte $2 on: "<16 hex> <bytes>".
fnv1a64() {
    python3 - "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()[int(sys.argv[2]):]
h = 0xCBF29CE484222325
for b in data:
    h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
print(f"{h:016x} {len(data)}")
PY
}

size() { stat -c %s "$1"; }
# Conditions for `within`, looked at anew on every try.
has_bytes() { [ "$(size "$1")" -ge "$2" ]; }
has_lines() { [ "$(wc -l <"$1")" -ge "$2" ]; }

# start_both <capture file> <simulator arguments...>: sets sim_pid, app_pid.
start_both() {
    local file=$1
    shift
    "$sim" "$@" >"$out/sim.out" &
    sim_pid=$!
    pids+=("$sim_pid")
    within 50 test -s "$out/sim.out" || fail "the simulator did not start"
    # A script's background job would ignore SIGINT (and the program keeps
    # an ignored signal ignored, as under nohup): the defaults, as from a
    # terminal.
    TARVESSA_PORTS=$(head -n 1 "$out/sim.out") env --default-signal=INT,HUP,TERM \
        "$app" --capture "$file" >"$out/app.log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    local window
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tarvessa$' | head -n 1) ||
        fail "the window did not appear"
    # A click before the start-up timer has run can be lost; then again.
    local device
    device=$(head -n 1 "$out/sim.out")
    for _ in 1 2 3; do
        sleep 1.2
        xdotool mousemove --window "$window" 48 260 click 1 # Open COM
        within 50 holds "$app_pid" "$device" && return 0
    done
    fail "Open COM did not open the port"
}
holds() { # holds <pid> <device>: the process has the device open
    local fd
    for fd in /proc/"$1"/fd/*; do
        [[ $fd -ef $2 ]] && return 0
    done
    return 1
}

# end_both <signal>: the program ends with status 0, and with it the port:
# a simulator whose flood or pattern is done ends once the port is closed.
end_both() {
    kill -"$1" "$app_pid"
    within 100 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "SIG$1 did not end the program"
    local status=0
    wait "$app_pid" || status=$?
    [ "$status" -eq 0 ] || fail "SIG$1 ended the program with status $status"
    within 100 bash -c "! kill -0 $sim_pid 2>/dev/null" || fail "the port stayed open after SIG$1"
    status=0
    wait "$sim_pid" || status=$?
    [ "$status" -eq 0 ] || fail "the simulator ended with status $status"
}

bytes=2097152
for signal in TERM INT HUP; do
    file="$out/capture-$signal.bin"
    printf 'held' >"$file"
    start_both "$file" flood --bytes "$bytes"
    within 300 grep -q '^flood ' "$out/sim.out" || fail "SIG$signal round: the flood did not end"
    read -r _ sent_bytes sent_sum < <(sed -n 's/^flood bytes=\([0-9]*\) fnv1a64=\([0-9a-f]*\)$/x \1 \2/p' "$out/sim.out")
    [ "$sent_bytes" -eq "$bytes" ] || fail "the simulator sent $sent_bytes bytes"
    within 300 has_bytes "$file" $((bytes + 4)) ||
        fail "SIG$signal round: the file has $(size "$file") bytes, not $((bytes + 4))"
    end_both "$signal"
    [ "$(head -c 4 "$file")" = held ] || fail "what the file held before is gone"
    read -r sum got < <(fnv1a64 "$file" 4)
    [ "$got" -eq "$bytes" ] || fail "SIG$signal round: $got bytes captured, $bytes sent"
    [ "$sum" = "$sent_sum" ] || fail "SIG$signal round: fnv1a64 $sum captured, $sent_sum sent"
    echo "capture e2e: SIG$signal: $bytes bytes captured, fnv1a64 $sum as sent"
done

# A log: three bursts of a counter, one line each, ended by the program's
# end. The first burst starts with byte 0, so its text is empty.
file="$out/capture.log"
rm -f "$file"
start_both "$file" pattern --kind counter --burst 16 --gap 300 --count 3
within 100 has_lines "$file" 3 || fail "the log has $(wc -l <"$file") lines, not 3"
end_both TERM
python3 - "$file" <<'PY' || fail "the log is not as expected: $(cat "$file")"
import re, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
assert len(lines) == 4 and lines[3] == "", lines
def hexes(first):
    return " ".join(f"{b:02X}" for b in range(first, first + 16))
texts = ["", "".join(chr(0x2400 + b) for b in range(16, 32)), " !\"#$%&'()*+,-./"]
for i, line in enumerate(lines[:3]):
    fields = line.split("\t")
    assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}", fields[0]), line
    assert fields[1:] == ["16", hexes(16 * i), texts[i]], line
PY
echo "capture e2e: passed in $((SECONDS - started)) s (three floods captured whole and ended by" \
    "SIGTERM, SIGINT, SIGHUP; a log of three blocks)"

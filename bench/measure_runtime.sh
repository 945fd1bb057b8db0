#!/usr/bin/env bash
# Runtime figures of an already built warmtrace under a private Xvfb: CPU time, context
# switches and peak memory while idle, and the lag behind a burst of pointer motion.
# Usage: bench/measure_runtime.sh BUILD_DIR [IDLE_SECONDS]   (IDLE_SECONDS defaults to 30)
set -euo pipefail

build=${1:?usage: measure_runtime.sh BUILD_DIR [IDLE_SECONDS]}
idle_seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
bin="$build/monitor/warmtrace"
lag_bench="$build/bench/bench_motion_lag"
[[ -x "$bin" ]] || { echo "measure_runtime: $bin not built" >&2; exit 1; }

workdir=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$workdir"
}
trap cleanup EXIT

read -r xvfb_pid display < <("$here/../scripts/xvfb-start")
pids+=("$xvfb_pid")
export DISPLAY="$display"
tck=$(getconf CLK_TCK)

# utime+stime in clock ticks (fields 14 and 15; the command may hold spaces).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
status_field() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }

# Starts warmtrace with the given options; waits for its first output line, which
# comes after the widgets exist and the first sampling run has drawn the window.
# Leaves the process id in started_pid.
start_warmtrace() {
    local name=$1
    shift
    "$bin" "$@" >"$workdir/$name.out" 2>"$workdir/$name.err" &
    local pid=$!
    pids+=("$pid")
    for _ in $(seq 1 200); do
        [[ -s "$workdir/$name.out" ]] && break
        kill -0 "$pid" 2>/dev/null || { echo "measure_runtime: warmtrace $* ended early" >&2; exit 1; }
        sleep 0.05
    done
    started_pid=$pid
}

echo "warmtrace runtime figures ($bin, Xvfb $display, $(nproc) cores)"
echo
echo "== idle: no active run, ${idle_seconds} s =="
start_warmtrace plain
plain_pid=$started_pid
start_warmtrace nord --theme nord
nord_pid=$started_pid
declare -A cpu0 vol0 invol0
for p in "$plain_pid" "$nord_pid" "$xvfb_pid"; do
    cpu0[$p]=$(cpu_ticks "$p")
    vol0[$p]=$(status_field "$p" voluntary_ctxt_switches)
    invol0[$p]=$(status_field "$p" nonvoluntary_ctxt_switches)
done
sleep "$idle_seconds"
report_idle() {
    local label=$1 p=$2
    local cpu=$(($(cpu_ticks "$p") - cpu0[$p]))
    local vol=$(($(status_field "$p" voluntary_ctxt_switches) - vol0[$p]))
    local invol=$(($(status_field "$p" nonvoluntary_ctxt_switches) - invol0[$p]))
    printf '%-22s cpu %6.3f s (%d ticks)  voluntary switches %4d  involuntary %3d  VmHWM %6s KiB  VmRSS %6s KiB\n' \
        "$label" "$(awk -v t="$cpu" -v h="$tck" 'BEGIN {print t / h}')" "$cpu" "$vol" "$invol" \
        "$(status_field "$p" VmHWM)" "$(status_field "$p" VmRSS)"
}
report_idle "warmtrace (plain)" "$plain_pid"
report_idle "warmtrace --theme nord" "$nord_pid"
report_idle "Xvfb (both clients)" "$xvfb_pid"
for p in "$plain_pid" "$nord_pid"; do
    kill "$p"
    wait "$p" 2>/dev/null || true
done

echo
echo "== motion burst: 1000 MotionNotify, then a click on \"Run selftest\" =="
if [[ -x "$lag_bench" ]]; then
    "$lag_bench" --benchmark_repetitions="${LAG_REPETITIONS:-3}" "$bin"
else
    echo "measure_runtime: $lag_bench not built (Google Benchmark missing?)" >&2
    exit 1
fi

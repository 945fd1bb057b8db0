#!/usr/bin/env bash
# Runtime figures of an already built warmtrace under private Xvfbs (1280x1024x24): CPU
# time, context switches and peak memory while idle; the same per minute for a live run
# at 1 Hz on a fixture sensor whose reading changes every second, with the X server's
# CPU time, in the plain and the rounded (--theme nord) look and for the same run of a
# minimal Xlib applet (bench/reference_applet) as a yardstick; and the lag behind a burst
# of 1000 pointer motions over the graph. Sensor runs see a fake sysfs tree in a private
# mount namespace (a tmpfs over /sys/class), as the end-to-end tests do.
# Last, a live run of every sensor (the Zone filter "*") at 1 Hz on fixtures of 1, 4, 16
# and 32 thermal zones side by side, each on an Xvfb of its own, beside the default run of
# one sensor: client and X server CPU per minute, peak memory, and the ratios to "*" on
# one sensor; then the peak memory of a run of 3600 samples of every sensor at once.
# Usage: bench/measure_runtime.sh [--sensors] BUILD_DIR [IDLE_SECONDS]   (IDLE_SECONDS
# defaults to 30); --sensors measures only the runs of every sensor. SENSOR_COUNTS sets
# the fixtures' sizes ("1 4 16 32"; the first is the yardstick of the ratios).
# LIVE_REPETITIONS (2) and LAG_REPETITIONS (3) set how often each is measured;
# MEASURE_SCREEN the Xvfbs' screen (1280x1024x24) and MEASURE_GEOMETRY the window's size
# (960x680 by default), e.g. 3840x2160x24 and 3800x2100.
set -euo pipefail

only_sensors=false
if [[ ${1:-} == --sensors ]]; then
    only_sensors=true
    shift
fi
build=${1:?usage: measure_runtime.sh [--sensors] BUILD_DIR [IDLE_SECONDS]}
idle_seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
bin="$build/monitor/warmtrace"
lag_bench="$build/bench/bench_motion_lag"
live_bench="$build/bench/bench_live_run"
for b in "$bin" "$lag_bench" "$live_bench" "$build/bench/reference_applet"; do
    [[ -x "$b" ]] || { echo "measure_runtime: $b not built (Google Benchmark missing?)" >&2; exit 1; }
done

# shellcheck source=support/measure_common.sh
source "$here/support/measure_common.sh"

screen=${MEASURE_SCREEN:-1280x1024x24}
geometry_args=()
if [[ -n ${MEASURE_GEOMETRY:-} ]]; then
    geometry_args=(--geometry "$MEASURE_GEOMETRY")
    export WARMTRACE_EXTRA_ARGS="--geometry $MEASURE_GEOMETRY"
fi
read -r xvfb_pid display < <("$here/../scripts/xvfb-start" "$screen")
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

echo "warmtrace runtime figures ($bin, Xvfb $display $screen, window ${MEASURE_GEOMETRY:-960x680}, $(nproc) cores)"
if ! $only_sensors; then
echo
echo "== idle: no active run, ${idle_seconds} s =="
start_warmtrace plain "${geometry_args[@]}"
plain_pid=$started_pid
start_warmtrace nord --theme nord "${geometry_args[@]}"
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
fi


# The fixture sensor: one thermal zone whose reading a writer outside the namespace
# replaces every second (write and rename, so a read never sees half a file).
sysfs="$workdir/sysfs"
mkdir -p "$sysfs/class/thermal/thermal_zone0" "$sysfs/class/hwmon" "$sysfs/class/power_supply"
echo x86_pkg_temp >"$sysfs/class/thermal/thermal_zone0/type"
echo 45000 >"$sysfs/class/thermal/thermal_zone0/temp"
(
    i=0
    while :; do
        echo $((45000 + (i * 700) % 9000)) >"$sysfs/class/thermal/.temp.new"
        mv "$sysfs/class/thermal/.temp.new" "$sysfs/class/thermal/thermal_zone0/temp"
        i=$((i + 1))
        sleep 1
    done
) &
pids+=("$!")
in_fixture() { in_tree "$sysfs" "$@"; }

if ! $only_sensors; then

echo
echo "== live run at 1 Hz on the fixture sensor, per minute; each look, and the reference applet, on an Xvfb of its own =="
live_reps=${LIVE_REPETITIONS:-2}
live_pids=()
for look in Plain Nord ReferenceApplet; do
    read -r look_xvfb look_display < <("$here/../scripts/xvfb-start" "$screen")
    pids+=("$look_xvfb")
    DISPLAY="$look_display" WARMTRACE_XVFB_PID="$look_xvfb" in_fixture "$live_bench" \
        --benchmark_filter="BM_LiveRun_$look" --benchmark_repetitions="$live_reps" \
        --benchmark_counters_tabular=true "$bin" >"$workdir/live-$look.txt" 2>&1 &
    live_pids+=("$!")
done
live_status=0
for p in "${live_pids[@]}"; do wait "$p" || live_status=1; done
cat "$workdir/live-Plain.txt" "$workdir/live-Nord.txt" "$workdir/live-ReferenceApplet.txt"
[[ $live_status -eq 0 ]] || { echo "measure_runtime: a live run failed" >&2; exit 1; }

echo
echo "== a full run of 3600 samples at interval 0 on the fixture sensor: peak memory =="
WARMTRACE_XVFB_PID="$xvfb_pid" in_fixture "$live_bench" --benchmark_filter=BM_FullRunAtIntervalZero \
    --benchmark_counters_tabular=true "$bin"

echo
echo "== motion burst: 1000 MotionNotify over the graph during a live run, then a click on \"Run selftest\" =="
in_fixture "$lag_bench" --benchmark_repetitions="${LAG_REPETITIONS:-3}" --benchmark_counters_tabular=true "$bin"
fi

# Fixtures of N thermal zones, zone0 .. zoneN-1, whose readings a writer outside the
# namespace all replaces every second, each differently. They live on a tmpfs, as sysfs
# lives in memory: on a disk's file system every read of a file just replaced would also
# write its access time, a cost no sysfs read has (SENSOR_TREES_DIR chooses another place).
echo
counts=(${SENSOR_COUNTS:-1 4 16 32})
trees=$(mktemp -d "${SENSOR_TREES_DIR:-/dev/shm}/warmtrace-sensors-XXXXXX")
echo "(sensor trees in $trees, $(stat -f -c %T "$trees"))"
echo "== live run of every sensor (\"*\") at 1 Hz, per minute, on ${counts[*]} sensors side by side, each on an Xvfb of its own =="
sensor_runs=()
for n in "${counts[@]}"; do
    tree="$trees/sensors-$n"
    make_zones_tree "$tree" "$n"
    (
        k=0
        while :; do
            for ((i = 0; i < n; i++)); do
                echo $((40000 + (i * 700 + k * 1300) % 20000)) >"$tree/class/thermal/.temp.new"
                mv "$tree/class/thermal/.temp.new" "$tree/class/thermal/thermal_zone$i/temp"
            done
            k=$((k + 1))
            sleep 1
        done
    ) &
    pids+=("$!")
    sensor_runs+=("every-$n:$tree:BM_LiveRun_EverySensor")
done
# The default run (an empty filter: the hottest of them) on the first fixture, for comparison.
sensor_runs+=("default-${counts[0]}:$trees/sensors-${counts[0]}:BM_LiveRun_Plain")
run_pids=()
for run in "${sensor_runs[@]}"; do
    IFS=: read -r name tree filter <<<"$run"
    read -r run_xvfb run_display < <("$here/../scripts/xvfb-start" "$screen")
    pids+=("$run_xvfb")
    DISPLAY="$run_display" WARMTRACE_XVFB_PID="$run_xvfb" in_tree "$tree" "$live_bench" \
        --benchmark_filter="^$filter/" --benchmark_out="$workdir/$name.json" --benchmark_out_format=json \
        "$bin" >"$workdir/$name.txt" 2>&1 &
    run_pids+=("$!")
done
run_status=0
for p in "${run_pids[@]}"; do wait "$p" || run_status=1; done
# A counter of a benchmark's JSON result.
counter() { grep -o "\"$2\": [-0-9.e+]*" "$workdir/$1.json" | head -n 1 | awk '{print $2}'; }
printf '%-12s %16s %12s %14s %14s %16s\n' run client_ms/min x_ms/min peak_rss_KiB "client vs 1" "X server vs 1"
base="every-${counts[0]}"
for run in "${sensor_runs[@]}"; do
    name=${run%%:*}
    if [[ ! -s "$workdir/$name.json" ]] || [[ -z $(counter "$name" client_cpu_ms_min) ]]; then
        echo "$name: no figures"
        cat "$workdir/$name.txt"
        run_status=1
        continue
    fi
    c=$(counter "$name" client_cpu_ms_min)
    x=$(counter "$name" x_cpu_ms_min)
    m=$(counter "$name" peak_rss_kib)
    printf '%-12s %16.1f %12.1f %14.0f %14s %16s\n' "$name" "$c" "$x" "$m" \
        "$(awk -v a="$c" -v b="$(counter "$base" client_cpu_ms_min)" 'BEGIN {printf "%.2fx", a / b}')" \
        "$(awk -v a="$x" -v b="$(counter "$base" x_cpu_ms_min)" 'BEGIN {printf "%.2fx", a / b}')"
done
[[ $run_status -eq 0 ]] || { echo "measure_runtime: a run of every sensor failed" >&2; exit 1; }

echo
echo "== a full run of 3600 samples at interval 0 of every sensor (\"*\"): peak memory, on ${counts[*]} sensors =="
for n in "${counts[@]}"; do
    echo "-- $n sensors"
    WARMTRACE_XVFB_PID="$xvfb_pid" in_tree "$trees/sensors-$n" "$live_bench" \
        --benchmark_filter=BM_FullRunAtIntervalZero_EverySensor --benchmark_counters_tabular=true "$bin" 2>&1 |
        grep -E "^BM_|peak"
done

#!/usr/bin/env bash
# Whether a sample's cost grows with the run, for an already built warmtrace: a live run
# of 3600 samples at interval 1, with its monotonic clock sped up 50 times by an LD_PRELOAD
# shim (build/bench/libwarmtrace_fast_clock.so, over clock_gettime, select and poll) so
# that it takes about a minute on the program's own schedule, through
# build/bench/bench_long_run. The client's and the X server's CPU time per sample over
# samples 100-1000 and 2600-3590 (read when those lines come out of its standard output)
# and their ratio, in the plain look, the rounded look (--theme nord) on one fixture
# sensor, and for a run of every sensor (the Zone filter "*") on 16 thermal zones; each
# on an Xvfb of its own (1280x1024x24) beside the others, with a fixture tree over
# /sys/class in a private mount namespace whose readings change every sample. Prints
# each repetition and, last, the median and the range of the repetitions, of the CPU per
# sample over each stretch and of the median over its 10-sample windows.
# Usage: bench/measure_long_run.sh BUILD_DIR. LONG_RUN_REPETITIONS (5) sets how often each
# is measured, LONG_RUN_SPEEDUP (50) the clock's factor; MEASURE_SCREEN and
# MEASURE_GEOMETRY as for measure_runtime.sh. LONG_RUN_FOLLOW=1 measures runs with
# --follow instead, over 36,000 samples (early 4000-10000, late 30000-36000), one sensor
# and every sensor on 16 zones, each plain and with --theme nord, and the client's
# resident memory at sample 4000 and its peak.
set -euo pipefail

build=${1:?usage: measure_long_run.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
bin="$build/monitor/warmtrace"
bench="$build/bench/bench_long_run"
for b in "$bin" "$bench"; do
    [[ -x "$b" ]] || { echo "measure_long_run: $b not built (Google Benchmark missing?)" >&2; exit 1; }
done
[[ -f "$build/bench/libwarmtrace_fast_clock.so" ]] || { echo "measure_long_run: the clock shim is not built" >&2; exit 1; }

# shellcheck source=support/measure_common.sh
source "$here/support/measure_common.sh"

screen=${MEASURE_SCREEN:-1280x1024x24}
[[ -z ${MEASURE_GEOMETRY:-} ]] || export WARMTRACE_EXTRA_ARGS="--geometry $MEASURE_GEOMETRY"
reps=${LONG_RUN_REPETITIONS:-5}
export WARMTRACE_CLOCK_SPEEDUP=${LONG_RUN_SPEEDUP:-50}

# One fixture tree per run, as the benchmark rewrites its readings: N thermal zones on a
# tmpfs (sysfs lives in memory; on a disk every read of a replaced file writes its atime).
trees=$(mktemp -d "${SENSOR_TREES_DIR:-/dev/shm}/warmtrace-long-run-XXXXXX")

echo "warmtrace long-run growth ($bin, clock ${WARMTRACE_CLOCK_SPEEDUP}x, $reps repetitions, Xvfb $screen, window ${MEASURE_GEOMETRY:-960x680}, $(nproc) cores)"
echo "(fixture trees in $trees, $(stat -f -c %T "$trees"); CPU in microseconds per sample)"
runs=("plain:1:BM_LongRun_Plain" "nord:1:BM_LongRun_Nord" "every-16:16:BM_LongRun_EverySensor")
stretches="samples 100-1000 (early) and 2600-3590 (late)"
if [[ ${LONG_RUN_FOLLOW:-0} == 1 ]]; then
    runs=("follow-plain:1:BM_FollowRun_Plain" "follow-nord:1:BM_FollowRun_Nord"
          "follow-every-16:16:BM_FollowRun_EverySensor" "follow-every-16-nord:16:BM_FollowRun_EverySensorNord")
    stretches="samples 4000-10000 (early) and 30000-36000 (late)"
fi
run_pids=()
for run in "${runs[@]}"; do
    IFS=: read -r name zones filter <<<"$run"
    make_zones_tree "$trees/$name" "$zones"
    read -r run_xvfb run_display < <("$here/../scripts/xvfb-start" "$screen")
    pids+=("$run_xvfb")
    DISPLAY="$run_display" WARMTRACE_XVFB_PID="$run_xvfb" WARMTRACE_FIXTURE_TREE="$trees/$name" \
        in_tree "$trees/$name" "$bench" \
        --benchmark_filter="^$filter/" --benchmark_repetitions="$reps" --benchmark_counters_tabular=true \
        --benchmark_out="$workdir/$name.json" --benchmark_out_format=json "$bin" >"$workdir/$name.txt" 2>&1 &
    run_pids+=("$!")
done
status=0
for p in "${run_pids[@]}"; do wait "$p" || status=1; done
for run in "${runs[@]}"; do
    echo
    echo "== ${run%%:*} =="
    cat "$workdir/${run%%:*}.txt"
done

# A counter of a benchmark's JSON result: its median, min and max over the repetitions
# (the one measurement's value when there was one).
stat_of() {
    awk -v want="$2" '
        /"run_type": "iteration"/ { agg = "one" }
        /"aggregate_name":/ { agg = $2; gsub(/[",]/, "", agg) }
        $1 == "\"" want "\":" { v = $2; sub(/,$/, "", v); value[agg] = v }
        END {
            if ("median" in value) printf "%.2f %.2f %.2f", value["median"], value["min"], value["max"]
            else if ("one" in value) printf "%.2f %.2f %.2f", value["one"], value["one"], value["one"]
        }' "$workdir/$1.json"
}
# A table of each run's medians [min-max] over the repetitions: a title, then the
# counters as NAME:PRINTF_FORMAT.
table() {
    local title=$1
    shift
    echo
    echo "== $title =="
    local columns='%-21s' c
    for c in "$@"; do columns+=' %-18s'; done
    printf "$columns\n" run "${@%%:*}"
    for run in "${runs[@]}"; do
        name=${run%%:*}
        if [[ ! -s "$workdir/$name.json" ]] || [[ -z $(stat_of "$name" client_growth) ]]; then
            echo "$name: no figures"
            status=1
            continue
        fi
        cells=()
        for c in "$@"; do
            read -r m lo hi <<<"$(stat_of "$name" "${c%%:*}")"
            cells+=("$(cell "$m" "$lo" "$hi" "${c#*:}")")
        done
        printf "$columns\n" "$name" "${cells[@]}"
    done
}
cell() { awk -v m="$1" -v lo="$2" -v hi="$3" -v f="$4" 'BEGIN {printf f " [" f "-" f "]", m, lo, hi}'; }
table "medians [min-max] of $reps: CPU per sample (us) over $stretches" \
    client_us_early:%.0f client_us_late:%.0f client_growth:%.2f x_us_early:%.0f x_us_late:%.0f x_growth:%.2f \
    schedule:%.2f
table "the same of the median over 10-sample windows in each stretch (less moved by short bursts of other load)" \
    client_us_early_w:%.0f client_us_late_w:%.0f client_growth_w:%.2f x_us_early_w:%.0f x_us_late_w:%.0f \
    x_growth_w:%.2f
table "the client's resident memory (KiB) at the early stretch's start and its peak" \
    rss_first_kib:%.0f peak_rss_kib:%.0f rss_growth:%.3f
echo "(growth: late over early, per repetition; schedule: real time over the sped-up schedule's, 1 = on time)"
[[ $status -eq 0 ]] || { echo "measure_long_run: a run failed" >&2; exit 1; }

// How far a running warmtrace falls behind a burst of pointer motion: 1000 synthetic
// MotionNotify events over the graph, then a click on "Run selftest"; the time from the
// last motion until "selftest: ok" appears on its standard output. Needs DISPLAY; the
// program is argv[1] after the benchmark flags, or $WARMTRACE_BIN, or ../monitor/warmtrace.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/event_burst.h"

namespace {

constexpr int motion_events = 1000;
constexpr WindowRow graph_row = window_row("graph");
constexpr auto burst_timeout = std::chrono::seconds(120);

std::string warmtrace_path;

void motion_lag(benchmark::State& state, const std::vector<std::string>& args) {
    const auto burst = [](Display* d, Window w) {
        for (int i = 0; i < motion_events; ++i) {
            XEvent e = pointer_event(d, w, MotionNotify, graph_row.x + 10 + (i * 7) % (graph_row.width - 20),
                                     graph_row.y + 20 + (i * 3) % (graph_row.height - 35));
            send_event(d, w, e);
        }
    };
    BurstTimes t;
    if (!time_event_bursts(state, warmtrace_path, args, burst, burst_timeout, t)) return;
    state.counters["lag_ms"] = t.drain_ms;
    state.counters["send_ms"] = t.send_ms;
    // CPU time warmtrace spent on the burst, per motion event (about one redraw each).
    state.counters["cpu_ms_per_motion"] = t.cpu_ms / motion_events;
}

void BM_MotionLag_Plain(benchmark::State& s) { motion_lag(s, {}); }
void BM_MotionLag_Nord(benchmark::State& s) { motion_lag(s, {"--theme", "nord"}); }

}  // namespace

BENCHMARK(BM_MotionLag_Plain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionLag_Nord)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    warmtrace_path = warmtrace_under_test(argc, argv, "bench_motion_lag");
    if (warmtrace_path.empty()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

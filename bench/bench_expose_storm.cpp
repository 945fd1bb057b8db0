// How long a running warmtrace takes to drain a storm of exposures: 10,000 synthetic
// Expose events (one series, counts 9999 down to 0, tiling the window) queued at once,
// then a click on "Run selftest"; the time from the last Expose until "selftest: ok"
// appears on its standard output, in each render mode. Needs DISPLAY; the program is
// argv[1] after the benchmark flags, or $WARMTRACE_BIN, or ../monitor/warmtrace.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/event_burst.h"

namespace {

constexpr int expose_events = 10000;
constexpr auto storm_timeout = std::chrono::seconds(300);

std::string warmtrace_path;

void expose_storm(benchmark::State& state, const std::vector<std::string>& args) {
    const auto storm = [](Display* d, Window w) {
        for (int i = 0; i < expose_events; ++i) {
            XEvent e = expose_event(d, w, (i % 20) * 48, (i / 20 % 20) * 34, 48, 34, expose_events - 1 - i);
            send_event(d, w, e);
        }
    };
    BurstTimes t;
    if (!time_event_bursts(state, warmtrace_path, args, storm, storm_timeout, t)) return;
    state.counters["drain_ms"] = t.drain_ms;
    // CPU time warmtrace spent on the storm (receiving it and its frames).
    state.counters["cpu_ms"] = t.cpu_ms;
}

void BM_ExposeStorm_Immediate_Plain(benchmark::State& s) { expose_storm(s, {"--render-mode", "immediate"}); }
void BM_ExposeStorm_Immediate_Nord(benchmark::State& s) {
    expose_storm(s, {"--render-mode", "immediate", "--theme", "nord"});
}
void BM_ExposeStorm_Dirty_Nord(benchmark::State& s) { expose_storm(s, {"--render-mode", "dirty", "--theme", "nord"}); }
void BM_ExposeStorm_Retained_Nord(benchmark::State& s) {
    expose_storm(s, {"--render-mode", "retained", "--theme", "nord"});
}

}  // namespace

BENCHMARK(BM_ExposeStorm_Immediate_Plain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExposeStorm_Immediate_Nord)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExposeStorm_Dirty_Nord)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExposeStorm_Retained_Nord)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    warmtrace_path = warmtrace_under_test(argc, argv, "bench_expose_storm");
    if (warmtrace_path.empty()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

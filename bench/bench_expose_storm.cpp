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

#include "monitor/window_content.h"
#include "support/running_warmtrace.h"

namespace {

constexpr int expose_events = 10000;
constexpr WindowRow selftest_row = window_row("selftest_button");
constexpr auto startup_timeout = std::chrono::seconds(20);
constexpr auto storm_timeout = std::chrono::seconds(300);

std::string warmtrace_path;

void expose_storm(benchmark::State& state, const std::vector<std::string>& args) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        state.SkipWithError("cannot open DISPLAY");
        return;
    }
    double drain_ms = 0, cpu_ms = 0;
    for (auto _ : state) {
        Child child;
        const Window w = start_warmtrace_window(child, d, warmtrace_path, args, startup_timeout);
        if (!w) {
            state.SkipWithError("warmtrace did not start, or its window or first output line did not appear");
            break;
        }
        const double cpu_before = process_cpu_seconds(child.pid);
        for (int i = 0; i < expose_events; ++i) {
            XEvent e = expose_event(d, w, (i % 20) * 48, (i / 20 % 20) * 34, 48, 34, expose_events - 1 - i);
            send_event(d, w, e);
        }
        // Once the server has queued the storm for warmtrace, it is "sent".
        XSync(d, False);
        const auto last_expose = BenchClock::now();
        send_click(d, w, selftest_row.mid_x(), selftest_row.mid_y());
        XFlush(d);
        const bool seen = wait_for_text(child, "selftest: ok", BenchClock::now() + storm_timeout);
        const auto done = BenchClock::now();
        const double cpu_after = process_cpu_seconds(child.pid);
        stop_child(child);
        if (!seen) {
            state.SkipWithError("\"selftest: ok\" did not appear");
            break;
        }
        const double drain = std::chrono::duration<double>(done - last_expose).count();
        state.SetIterationTime(drain);
        drain_ms += drain * 1000;
        cpu_ms += (cpu_after - cpu_before) * 1000;
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0) {
        state.counters["drain_ms"] = drain_ms / n;
        // CPU time warmtrace spent on the storm (receiving it and its frames).
        state.counters["cpu_ms"] = cpu_ms / n;
    }
    XCloseDisplay(d);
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

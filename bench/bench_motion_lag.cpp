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

#include "monitor/window_content.h"
#include "support/running_warmtrace.h"

namespace {

constexpr int motion_events = 1000;
constexpr WindowRow graph_row = window_row("graph"), selftest_row = window_row("selftest_button");
constexpr auto startup_timeout = std::chrono::seconds(20);
constexpr auto burst_timeout = std::chrono::seconds(120);

std::string warmtrace_path;

void motion_lag(benchmark::State& state, const std::vector<std::string>& args) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        state.SkipWithError("cannot open DISPLAY");
        return;
    }
    double lag_ms = 0, send_ms = 0, cpu_ms = 0;
    for (auto _ : state) {
        Child child;
        const Window w = start_warmtrace_window(child, d, warmtrace_path, args, startup_timeout);
        if (!w) {
            state.SkipWithError("warmtrace did not start, or its window or first output line did not appear");
            break;
        }
        const double cpu_before = process_cpu_seconds(child.pid);
        const auto burst_start = BenchClock::now();
        for (int i = 0; i < motion_events; ++i) {
            XEvent e = pointer_event(d, w, MotionNotify, graph_row.x + 10 + (i * 7) % (graph_row.width - 20),
                                     graph_row.y + 20 + (i * 3) % (graph_row.height - 35));
            send_event(d, w, e);
        }
        // Once the server has queued the burst for warmtrace, it is "sent".
        XSync(d, False);
        const auto last_motion = BenchClock::now();
        send_click(d, w, selftest_row.mid_x(), selftest_row.mid_y());
        XFlush(d);
        const bool seen = wait_for_text(child, "selftest: ok", BenchClock::now() + burst_timeout);
        const auto done = BenchClock::now();
        const double cpu_after = process_cpu_seconds(child.pid);
        stop_child(child);
        if (!seen) {
            state.SkipWithError("\"selftest: ok\" did not appear");
            break;
        }
        const double lag = std::chrono::duration<double>(done - last_motion).count();
        state.SetIterationTime(lag);
        lag_ms += lag * 1000;
        send_ms += std::chrono::duration<double, std::milli>(last_motion - burst_start).count();
        cpu_ms += (cpu_after - cpu_before) * 1000;
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0) {
        state.counters["lag_ms"] = lag_ms / n;
        state.counters["send_ms"] = send_ms / n;
        // CPU time warmtrace spent on the burst, per motion event (about one redraw each).
        state.counters["cpu_ms_per_motion"] = cpu_ms / n / motion_events;
    }
    XCloseDisplay(d);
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

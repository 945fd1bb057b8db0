// A burst of synthetic events timed on a running warmtrace: the burst is queued on its
// window, then "Run selftest" is clicked, and the burst counts as drained once
// "selftest: ok" appears on warmtrace's standard output.
#pragma once
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "monitor/window_content.h"
#include "support/running_warmtrace.h"

struct BurstTimes {
    double send_ms = 0;   // sending the burst until the server has queued it
    double drain_ms = 0;  // from then until "selftest: ok"
    double cpu_ms = 0;    // warmtrace's CPU time over both
};

// Each of state's iterations starts program with args, lets send queue the burst on its
// window and takes the drain as the iteration's (manual) time. The means over the
// iterations; false, with the error given to state, when none could be measured.
inline bool time_event_bursts(benchmark::State& state, const std::string& program,
                              const std::vector<std::string>& args,
                              const std::function<void(Display*, Window)>& send, BenchClock::duration timeout,
                              BurstTimes& means) {
    constexpr WindowRow selftest_row = window_row("selftest_button");
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        state.SkipWithError("cannot open DISPLAY");
        return false;
    }
    BurstTimes sum;
    for (auto _ : state) {
        Child child;
        const Window w = start_warmtrace_window(child, d, program, args, std::chrono::seconds(20));
        if (!w) {
            state.SkipWithError("warmtrace did not start, or its window or first output line did not appear");
            break;
        }
        const double cpu_before = process_cpu_seconds(child.pid);
        const auto start = BenchClock::now();
        send(d, w);
        // Once the server has queued the burst for warmtrace, it is "sent".
        XSync(d, False);
        const auto sent = BenchClock::now();
        send_click(d, w, selftest_row.mid_x(), selftest_row.mid_y());
        XFlush(d);
        const bool seen = wait_for_text(child, "selftest: ok", BenchClock::now() + timeout);
        const auto done = BenchClock::now();
        const double cpu_after = process_cpu_seconds(child.pid);
        stop_child(child);
        if (!seen) {
            state.SkipWithError("\"selftest: ok\" did not appear");
            break;
        }
        const double drain = std::chrono::duration<double>(done - sent).count();
        state.SetIterationTime(drain);
        sum.drain_ms += drain * 1000;
        sum.send_ms += std::chrono::duration<double, std::milli>(sent - start).count();
        sum.cpu_ms += (cpu_after - cpu_before) * 1000;
    }
    XCloseDisplay(d);
    const double n = static_cast<double>(state.iterations());
    if (n <= 0 || state.error_occurred()) return false;
    means = BurstTimes{sum.send_ms / n, sum.drain_ms / n, sum.cpu_ms / n};
    return true;
}

// What a live run costs while nobody touches the window: warmtrace samples a sensor
// once a second for a minute (the Count entry set to 90, then "Sample now"), and the
// figures per minute are its CPU time (all threads, from its CPU-time clock), its context
// switches (all threads), the X server's CPU time and context switches, and its peak
// resident memory. Needs DISPLAY, a readable sensor (run it in a fixture namespace, see
// measure_runtime.sh) and $WARMTRACE_XVFB_PID, the process id of the X server; the
// program is argv[1] after the benchmark flags, or $WARMTRACE_BIN, or ../monitor/warmtrace.
// $WARMTRACE_LIVE_SECONDS overrides the 60 s measured. BM_LiveRun_ReferenceApplet: the
// same figures for reference_applet on the same sensor. BM_LiveRun_EverySensor: the same
// run with the Zone filter "*", every sensor of the fixture at once.
// BM_FullRunAtIntervalZero: the peak memory of a 3600-sample run taken at once, and
// BM_FullRunAtIntervalZero_EverySensor of such a run of every sensor.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "monitor/window_content.h"
#include "support/retype_entry.h"
#include "support/running_warmtrace.h"

namespace {

constexpr auto startup_timeout = std::chrono::seconds(20);
constexpr WindowRow count_entry_row = window_row("count_entry"), sample_row = window_row("sample_button");

std::string warmtrace_path;
pid_t xserver_pid = -1;
int live_seconds = 60;

// The sample values ("t=  3s   48.5 C ...": the number after the time) in out from offset on.
std::set<std::string> sample_values(const std::string& out, size_t from) {
    std::set<std::string> values;
    for (size_t p = out.find("\nt=", from); p != std::string::npos; p = out.find("\nt=", p + 1)) {
        const size_t s = out.find("s ", p);
        const size_t c = out.find(" C", p);
        if (s != std::string::npos && c != std::string::npos && s < c) values.insert(out.substr(s + 1, c - s - 1));
    }
    return values;
}

// Starts warmtrace and waits for its window and its first line, which must say that a
// live run on a sensor started. The window, or 0 with the benchmark marked skipped.
Window start_live_run(benchmark::State& state, Child& child, Display* d, const std::vector<std::string>& args) {
    const Window w = start_warmtrace_window(child, d, warmtrace_path, args, startup_timeout);
    if (!w || child.out.find("warmtrace: tracking ") != 0) {
        if (w) stop_child(child);
        state.SkipWithError("warmtrace did not start a live run (no window, or no sensor)");
        return 0;
    }
    return w;
}

// Measures a running sampler over live_seconds from its "t=  1s" line (at or after
// run_start) on, and stops it: CPU time and context switches per minute of the program
// and of the X server, peak memory, and how many readings differed. False, with the
// benchmark marked skipped, when it ended early or did not sample once a second.
bool measure_live_seconds(benchmark::State& state, Child& child, size_t run_start) {
    const size_t measured_from = child.out.find("\nt=  1s", run_start);
    const double cpu0 = process_cpu_seconds(child.pid);
    const long switches0 = process_context_switches(child.pid);
    const double xcpu0 = process_cpu_seconds(xserver_pid);
    const long xswitches0 = process_context_switches(xserver_pid);
    const auto t0 = BenchClock::now();
    // No such text: this only drains the output until the time is up.
    wait_for_text(child, "\x01", t0 + std::chrono::seconds(live_seconds));
    const auto t1 = BenchClock::now();
    const double cpu1 = process_cpu_seconds(child.pid);
    const long switches1 = process_context_switches(child.pid);
    const double xcpu1 = process_cpu_seconds(xserver_pid);
    const long xswitches1 = process_context_switches(xserver_pid);
    const long peak_kib = process_status_kib(child.pid, "VmHWM");
    drain_output(child);
    const bool alive = waitpid(child.pid, nullptr, WNOHANG) == 0;
    const std::string last = "\nt=" + std::string(live_seconds < 10 ? "  " : " ") + std::to_string(live_seconds) + "s";
    const bool all_taken = child.out.find(last, measured_from) != std::string::npos;
    const size_t distinct = sample_values(child.out, measured_from).size();
    const std::string child_out = child.out;
    stop_child(child);
    if (!alive || cpu0 < 0 || cpu1 < 0 || xcpu0 < 0 || xcpu1 < 0 || switches0 < 0 || xswitches0 < 0) {
        state.SkipWithError("the program or the X server could not be measured (ended early?)");
        return false;
    }
    if (!all_taken || distinct < 2) {
        std::fprintf(stderr, "bench_live_run: its output from the second sample on:\n%s\n",
                     child_out.substr(measured_from).c_str());
        state.SkipWithError("the run did not sample once a second with changing readings");
        return false;
    }
    const double minutes = std::chrono::duration<double>(t1 - t0).count() / 60.0;
    state.SetIterationTime(minutes * 60.0);
    state.counters["client_cpu_ms_min"] = (cpu1 - cpu0) * 1000 / minutes;
    state.counters["client_switches_min"] = static_cast<double>(switches1 - switches0) / minutes;
    state.counters["x_cpu_ms_min"] = (xcpu1 - xcpu0) * 1000 / minutes;
    state.counters["x_switches_min"] = static_cast<double>(xswitches1 - xswitches0) / minutes;
    state.counters["peak_rss_kib"] = static_cast<double>(peak_kib);
    state.counters["distinct_readings"] = static_cast<double>(distinct);
    return true;
}

// zone: the Zone entry's text for the measured run ("*": every sensor).
void live_run(benchmark::State& state, const std::vector<std::string>& args, const std::string& zone = "") {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        state.SkipWithError("cannot open DISPLAY");
        return;
    }
    for (auto _ : state) {
        Child child;
        const Window w = start_live_run(state, child, d, args);
        if (!w) break;
        // Count "90" typed into the Count entry (a click gives it the keys), then "Sample now".
        retype(d, w, count_entry_row, 4, "90");
        if (!zone.empty()) retype(d, w, window_row("zone_entry"), 0, zone);
        const size_t run_start = child.out.size();
        send_click(d, w, sample_row.mid_x(), sample_row.mid_y());
        XSync(d, False);
        // Measured from the second sample of the new run on, past its first frames.
        if (!wait_for_text(child, "warmtrace: tracking ", BenchClock::now() + startup_timeout, run_start) ||
            !wait_for_text(child, "\nt=  1s", BenchClock::now() + startup_timeout, run_start)) {
            stop_child(child);
            state.SkipWithError("the 90-sample run did not start");
            break;
        }
        if (!measure_live_seconds(state, child, run_start)) break;
    }
    XCloseDisplay(d);
}

// The peak memory of the largest run, 3600 samples taken at once (Interval 0), and the
// CPU time it takes; with zone "*" of every sensor.
void full_run(benchmark::State& state, const std::string& zone) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        state.SkipWithError("cannot open DISPLAY");
        return;
    }
    for (auto _ : state) {
        Child child;
        const Window w = start_live_run(state, child, d, {});
        if (!w) break;
        const long peak0 = process_status_kib(child.pid, "VmHWM");
        const double cpu0 = process_cpu_seconds(child.pid);
        retype(d, w, count_entry_row, 4, "3600");
        retype(d, w, window_row("interval_entry"), 4, "0");
        if (!zone.empty()) retype(d, w, window_row("zone_entry"), 0, zone);
        const size_t run_start = child.out.size();
        send_click(d, w, sample_row.mid_x(), sample_row.mid_y());
        XSync(d, False);
        const bool done =
            wait_for_text(child, "samples: 3600 ", BenchClock::now() + std::chrono::seconds(120), run_start);
        const long peak1 = process_status_kib(child.pid, "VmHWM");
        const double cpu1 = process_cpu_seconds(child.pid);
        stop_child(child);
        if (!done || peak0 < 0 || peak1 < 0 || cpu0 < 0 || cpu1 < 0) {
            state.SkipWithError("the 3600-sample run did not finish or could not be measured");
            break;
        }
        state.counters["peak_rss_kib_at_start"] = static_cast<double>(peak0);
        state.counters["peak_rss_kib"] = static_cast<double>(peak1);
        state.counters["cpu_ms"] = (cpu1 - cpu0) * 1000;
    }
    XCloseDisplay(d);
}

// The yardstick: reference_applet (built beside this benchmark), the lightest 1 Hz
// applet Xlib allows, sampling the same sensor, measured the same way.
void BM_LiveRun_ReferenceApplet(benchmark::State& state) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string applet = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    applet = applet.substr(0, applet.rfind('/') + 1) + "reference_applet";
    for (auto _ : state) {
        Child child;
        if (!start_child(child, applet, {})) {
            state.SkipWithError("cannot start reference_applet beside bench_live_run");
            break;
        }
        if (!wait_for_text(child, "\nt=  1s", BenchClock::now() + startup_timeout)) {
            stop_child(child);
            state.SkipWithError("reference_applet did not sample (no sensor?)");
            break;
        }
        if (!measure_live_seconds(state, child, 0)) break;
    }
}

void BM_FullRunAtIntervalZero(benchmark::State& s) { full_run(s, ""); }
void BM_FullRunAtIntervalZero_EverySensor(benchmark::State& s) { full_run(s, "*"); }
void BM_LiveRun_Plain(benchmark::State& s) { live_run(s, {}); }
// Every sensor of the fixture at once (the Zone filter "*"), in the plain look.
void BM_LiveRun_EverySensor(benchmark::State& s) { live_run(s, {}, "*"); }
void BM_LiveRun_Nord(benchmark::State& s) { live_run(s, {"--theme", "nord"}); }

}  // namespace

BENCHMARK(BM_LiveRun_Plain)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LiveRun_Nord)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LiveRun_EverySensor)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LiveRun_ReferenceApplet)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FullRunAtIntervalZero)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRunAtIntervalZero_EverySensor)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    warmtrace_path = warmtrace_under_test(argc, argv, "bench_live_run");
    if (warmtrace_path.empty()) return 1;
    xserver_pid = xserver_under_test("bench_live_run");
    if (xserver_pid <= 0) return 1;
    if (const char* s = std::getenv("WARMTRACE_LIVE_SECONDS"); s && std::atoi(s) > 0) live_seconds = std::atoi(s);
    if (live_seconds > 85) {
        std::fprintf(stderr, "bench_live_run: at most 85 s fit in the 90-sample run\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Whether a sample costs more late in a long run than early: warmtrace takes a live run
// of 3600 samples at interval 1 (Count typed into its window, then "Sample now") with its
// monotonic clock sped up by the fast_clock shim (LD_PRELOAD; $WARMTRACE_CLOCK_SPEEDUP,
// default 50), so the run takes about a minute on its own unchanged schedule. When the
// lines of samples 100, 1000, 2600 and 3590 come out of its standard output, the CPU time
// of the program and of the X server is read (each one's CPU-time clock: utime plus
// stime of all its threads, in nanoseconds rather than ticks), and so is every 10th
// sample's between them. The counters: CPU per sample in microseconds over 100-1000
// ("early") and 2600-3590 ("late") and their ratio ("growth"), and the same of the
// median over 10-sample windows ("_w": less moved by short bursts); "schedule", the real
// time between the marks over the sped-up schedule's (above 1 it fell behind); "changed",
// the share of samples whose reading differed from the one before. Samples 20 ms apart
// find warmer caches than samples a second apart: the ratios are the figures to compare,
// the absolute ones only with each other.
// After each sample line every thermal zone of the fixture tree $WARMTRACE_FIXTURE_TREE
// gets a new reading (written beside it and renamed over it).
// Needs DISPLAY, that fixture bound over /sys/class in a private mount namespace (see
// measure_long_run.sh) and $WARMTRACE_XVFB_PID, the X server's process id; the program
// is argv[1] after the benchmark flags, or $WARMTRACE_BIN, or ../monitor/warmtrace.
// BM_LongRun_Plain, BM_LongRun_Nord (--theme nord, the rounded look) and
// BM_LongRun_EverySensor (the Zone filter "*": every zone of the fixture at once).
// BM_FollowRun_Plain, _Nord, _EverySensor and _EverySensorNord: the same with --follow,
// a run that goes on past its 3600 samples, marked at samples 4000, 10000, 30000 and
// 36000 (early: 4000-10000, the kept samples full; late: 30000-36000), with the resident
// memory at the first mark ("rss_first_kib") and its peak ("peak_rss_kib") beside it.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "monitor/window_content.h"
#include "support/retype_entry.h"
#include "support/running_warmtrace.h"

namespace {

constexpr auto startup_timeout = std::chrono::seconds(20);
constexpr int run_samples = 3600;
// The samples whose lines are the marks: early is [0] to [1], late [2] to [3]. Every
// window-th sample between them is read as well, for the median of windows. Set by the
// benchmark: a run of Count samples, or one that follows.
constexpr int count_marks[] = {100, 1000, 2600, 3590};
constexpr int follow_marks[] = {4000, 10000, 30000, 36000};
constexpr int mark_count = 4;
int marks[mark_count] = {100, 1000, 2600, 3590};
constexpr int window = 10;

std::string warmtrace_path;
std::string shim_path;
std::string fixture_tree;
pid_t xserver_pid = -1;
long speedup = 50;

// The fixture's thermal zones, each given a new reading per sample.
struct FixtureWriter {
    std::vector<std::string> temps;  // class/thermal/thermal_zoneN/temp, by N
    std::string scratch;             // written, then renamed over a temp

    bool open(const std::string& tree) {
        const std::string thermal = tree + "/class/thermal";
        scratch = thermal + "/.temp.new";
        DIR* dir = opendir(thermal.c_str());
        if (!dir) return false;
        std::vector<int> zones;
        while (dirent* e = readdir(dir))
            if (std::strncmp(e->d_name, "thermal_zone", 12) == 0) zones.push_back(std::atoi(e->d_name + 12));
        closedir(dir);
        std::sort(zones.begin(), zones.end());
        for (int z : zones) temps.push_back(thermal + "/thermal_zone" + std::to_string(z) + "/temp");
        return !temps.empty();
    }

    // Zone i's reading for sample k: 40.0 to 59.9 C, a different one each sample.
    bool write(int k) const {
        for (size_t i = 0; i < temps.size(); ++i) {
            const long milli = 40000 + (static_cast<long>(i) * 700 + static_cast<long>(k) * 1300) % 20000;
            FILE* f = std::fopen(scratch.c_str(), "w");
            if (!f) return false;
            std::fprintf(f, "%ld\n", milli);
            if (std::fclose(f) != 0 || std::rename(scratch.c_str(), temps[i].c_str()) != 0) return false;
        }
        return true;
    }
};

// What was read at one mark.
struct MarkReading {
    double client_cpu = -1, x_cpu = -1;  // seconds
    BenchClock::time_point at;
    long rss_kib = -1;  // the client's resident memory, read at the first mark only
};

// Reads the run's standard output line by line (the run's lines are short, and only the
// line being read is kept), answering each sample line. Ends at the last mark; false with
// the reason in failure when the run ended, stalled or skipped a sample first.
struct RunReader {
    Child& child;
    const FixtureWriter& fixture;
    std::string pending;  // bytes after the last complete line
    bool tracking = false;
    int last_sample = -1;
    std::string last_value;
    int value_changes = 0;
    std::vector<MarkReading> readings;  // at samples marks[0], + window, ... marks[3]
    std::string failure;

    RunReader(Child& c, const FixtureWriter& f, std::string start) : child(c), fixture(f), pending(std::move(start)) {}

    // One complete line; false once the run is measured or has failed.
    bool line(const std::string& text) {
        if (!tracking) {
            tracking = text.rfind("warmtrace: tracking ", 0) == 0;
            return true;
        }
        if (text.find("stopped responding") != std::string::npos) {
            failure = "a sensor stopped responding: " + text;
            return false;
        }
        if (text.rfind("t=", 0) != 0) return true;
        const int k = std::atoi(text.c_str() + 2);
        if (k != last_sample + 1) {
            failure = "sample " + std::to_string(last_sample + 1) + " expected, got: " + text;
            return false;
        }
        last_sample = k;
        const size_t s = text.find("s "), c = text.find(" C");
        const std::string value = s < c && c != std::string::npos ? text.substr(s + 1, c - s - 1) : std::string();
        if (k > 0 && value != last_value) ++value_changes;
        last_value = value;
        if (k >= marks[0] && (k - marks[0]) % window == 0) {
            readings.push_back({process_cpu_seconds(child.pid), process_cpu_seconds(xserver_pid), BenchClock::now(),
                                k == marks[0] ? process_status_kib(child.pid, "VmRSS") : -1});
            if (k == marks[mark_count - 1]) return false;
        }
        if (!fixture.write(k + 1)) {
            failure = "cannot write the fixture's readings: " + std::string(std::strerror(errno));
            return false;
        }
        return true;
    }

    // Takes the complete lines off pending; false once the run is measured or has failed.
    bool take_lines() {
        size_t start = 0;
        for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
            if (!line(pending.substr(start, nl - start))) return false;
        pending.erase(0, start);
        return true;
    }

    bool run(BenchClock::time_point deadline) {
        char buf[65536];
        while (take_lines()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BenchClock::now()).count();
            if (left <= 0) {
                failure = "the run did not reach sample " + std::to_string(marks[mark_count - 1]) + " in time (last " +
                          std::to_string(last_sample) + ")";
                return false;
            }
            pollfd p{child.out_fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR) {
                failure = "poll failed";
                return false;
            }
            const ssize_t n = read(child.out_fd, buf, sizeof buf);
            if (n == 0) {
                failure = "warmtrace ended at sample " + std::to_string(last_sample);
                return false;
            }
            if (n > 0) pending.append(buf, static_cast<size_t>(n));
        }
        return failure.empty();
    }
};

// The reading at sample k, a mark or a window's end.
const MarkReading& reading_at(const std::vector<MarkReading>& r, int k) {
    return r[static_cast<size_t>((k - marks[0]) / window)];
}

// Microseconds of CPU per sample from sample a to sample b, of the client or the X server.
double per_sample_us(const std::vector<MarkReading>& r, int a, int b, double MarkReading::*cpu) {
    return (reading_at(r, b).*cpu - reading_at(r, a).*cpu) / (b - a) * 1e6;
}

// The median over the windows from a to b of their CPU per sample: another program's
// burst on a busy machine moves it less than the mean over the whole stretch.
double window_median_us(const std::vector<MarkReading>& r, int a, int b, double MarkReading::*cpu) {
    std::vector<double> costs;
    for (int k = a; k < b; k += window) costs.push_back(per_sample_us(r, k, k + window, cpu));
    std::sort(costs.begin(), costs.end());
    const size_t n = costs.size();
    return n % 2 ? costs[n / 2] : (costs[n / 2 - 1] + costs[n / 2]) / 2;
}

// Starts warmtrace with the shim preloaded; the benchmark's own environment stays as it was.
Window start_sped_up(Child& child, Display* d, const std::vector<std::string>& args) {
    const char* before = std::getenv("LD_PRELOAD");
    const std::string kept = before ? before : "";
    setenv("LD_PRELOAD", shim_path.c_str(), 1);
    setenv("WARMTRACE_CLOCK_SPEEDUP", std::to_string(speedup).c_str(), 1);
    const Window w = start_warmtrace_window(child, d, warmtrace_path, args, startup_timeout);
    if (before)
        setenv("LD_PRELOAD", kept.c_str(), 1);
    else
        unsetenv("LD_PRELOAD");
    return w;
}

// zone: the Zone entry's text for the measured run ("*": every sensor); follow: with
// --follow, marked past its Count.
void long_run(benchmark::State& state, std::vector<std::string> args, const std::string& zone, bool follow = false) {
    std::copy(std::begin(follow ? follow_marks : count_marks), std::end(follow ? follow_marks : count_marks), marks);
    if (follow) args.push_back("--follow");
    FixtureWriter fixture;
    if (!fixture.open(fixture_tree)) {
        state.SkipWithError("no thermal zones under $WARMTRACE_FIXTURE_TREE/class/thermal");
        return;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        state.SkipWithError("cannot open DISPLAY");
        return;
    }
    for (auto _ : state) {
        Child child;
        if (!fixture.write(0)) {
            state.SkipWithError("cannot write the fixture's readings");
            break;
        }
        const Window w = start_sped_up(child, d, args);
        if (!w || child.out.find("warmtrace: tracking ") != 0) {
            if (w) stop_child(child);
            state.SkipWithError("warmtrace did not start a live run (no window, or no sensor)");
            break;
        }
        retype(d, w, window_row("count_entry"), 4, std::to_string(run_samples));
        if (!zone.empty()) retype(d, w, window_row("zone_entry"), 0, zone);
        drain_output(child);
        // Lines of the start-up run until then are passed over: the run starts at its tracking line.
        RunReader reader{child, fixture, child.out.substr(child.out.rfind('\n') + 1)};
        constexpr WindowRow sample_row = window_row("sample_button");
        send_click(d, w, sample_row.mid_x(), sample_row.mid_y());
        XSync(d, False);
        const double nominal_s = static_cast<double>(marks[mark_count - 1]) / static_cast<double>(speedup);
        const bool measured = reader.run(BenchClock::now() + std::chrono::seconds(120) +
                                         std::chrono::duration_cast<BenchClock::duration>(
                                             std::chrono::duration<double>(nominal_s * 4)));
        const long peak_kib = process_status_kib(child.pid, "VmHWM");
        stop_child(child);
        const std::vector<MarkReading>& r = reader.readings;
        bool readable = true;
        for (const MarkReading& m : r) readable = readable && m.client_cpu >= 0 && m.x_cpu >= 0;
        if (!measured || !readable) {
            std::fprintf(stderr, "bench_long_run: %s\n",
                         reader.failure.empty() ? "the program or the X server could not be measured"
                                                : reader.failure.c_str());
            state.SkipWithError("the long run could not be measured");
            break;
        }
        for (const auto& [who, cpu] : {std::pair{"client", &MarkReading::client_cpu}, {"x", &MarkReading::x_cpu}}) {
            const std::string name = who;
            const double early = per_sample_us(r, marks[0], marks[1], cpu), late = per_sample_us(r, marks[2], marks[3], cpu);
            state.counters[name + "_us_early"] = early;
            state.counters[name + "_us_late"] = late;
            state.counters[name + "_growth"] = late / early;
            const double early_w = window_median_us(r, marks[0], marks[1], cpu);
            const double late_w = window_median_us(r, marks[2], marks[3], cpu);
            state.counters[name + "_us_early_w"] = early_w;
            state.counters[name + "_us_late_w"] = late_w;
            state.counters[name + "_growth_w"] = late_w / early_w;
        }
        const double wall = std::chrono::duration<double>(reading_at(r, marks[3]).at - r.front().at).count();
        state.SetIterationTime(wall);
        state.counters["schedule"] = wall / (static_cast<double>(marks[3] - marks[0]) / static_cast<double>(speedup));
        state.counters["changed"] = static_cast<double>(reader.value_changes) / marks[3];
        state.counters["peak_rss_kib"] = static_cast<double>(peak_kib);
        state.counters["rss_first_kib"] = static_cast<double>(r.front().rss_kib);
        state.counters["rss_growth"] = static_cast<double>(peak_kib) / static_cast<double>(r.front().rss_kib);
    }
    XCloseDisplay(d);
}

double min_of(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double max_of(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void BM_LongRun_Plain(benchmark::State& s) { long_run(s, {}, ""); }
void BM_LongRun_Nord(benchmark::State& s) { long_run(s, {"--theme", "nord"}, ""); }
void BM_LongRun_EverySensor(benchmark::State& s) { long_run(s, {}, "*"); }
void BM_FollowRun_Plain(benchmark::State& s) { long_run(s, {}, "", true); }
void BM_FollowRun_Nord(benchmark::State& s) { long_run(s, {"--theme", "nord"}, "", true); }
void BM_FollowRun_EverySensor(benchmark::State& s) { long_run(s, {}, "*", true); }
void BM_FollowRun_EverySensorNord(benchmark::State& s) { long_run(s, {"--theme", "nord"}, "*", true); }

}  // namespace

// The spread of the repetitions beside Google Benchmark's mean, median and deviation.
BENCHMARK(BM_LongRun_Plain)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond)
    ->ComputeStatistics("min", min_of)->ComputeStatistics("max", max_of);
BENCHMARK(BM_LongRun_Nord)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond)
    ->ComputeStatistics("min", min_of)->ComputeStatistics("max", max_of);
BENCHMARK(BM_LongRun_EverySensor)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond)
    ->ComputeStatistics("min", min_of)->ComputeStatistics("max", max_of);
BENCHMARK(BM_FollowRun_Plain)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond)
    ->ComputeStatistics("min", min_of)->ComputeStatistics("max", max_of);
BENCHMARK(BM_FollowRun_Nord)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond)
    ->ComputeStatistics("min", min_of)->ComputeStatistics("max", max_of);
BENCHMARK(BM_FollowRun_EverySensor)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond)
    ->ComputeStatistics("min", min_of)->ComputeStatistics("max", max_of);
BENCHMARK(BM_FollowRun_EverySensorNord)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond)
    ->ComputeStatistics("min", min_of)->ComputeStatistics("max", max_of);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    warmtrace_path = warmtrace_under_test(argc, argv, "bench_long_run");
    if (warmtrace_path.empty()) return 1;
    xserver_pid = xserver_under_test("bench_long_run");
    if (xserver_pid <= 0) return 1;
    const char* tree = std::getenv("WARMTRACE_FIXTURE_TREE");
    if (!tree || !*tree) {
        std::fprintf(stderr, "bench_long_run: set WARMTRACE_FIXTURE_TREE to the fixture bound over /sys/class\n");
        return 1;
    }
    fixture_tree = tree;
    if (const char* s = std::getenv("WARMTRACE_CLOCK_SPEEDUP"); s && std::atol(s) > 0) speedup = std::atol(s);
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    shim_path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    shim_path = shim_path.substr(0, shim_path.rfind('/') + 1) + "libwarmtrace_fast_clock.so";
    if (access(shim_path.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "bench_long_run: %s is not built beside it\n", shim_path.c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

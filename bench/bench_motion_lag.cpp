// How far a running warmtrace falls behind a burst of pointer motion: 1000 synthetic
// MotionNotify events, then a click on "Run selftest"; the time from the last motion
// until "selftest: ok" appears on its standard output. Needs DISPLAY; the program is
// argv[1] after the benchmark flags, or $WARMTRACE_BIN, or ../monitor/warmtrace.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int motion_events = 1000;
constexpr const char* window_title = "warmtrace - kestrelkit";
constexpr auto startup_timeout = std::chrono::seconds(20);
constexpr auto burst_timeout = std::chrono::seconds(120);

std::string warmtrace_path;

struct Child {
    pid_t pid = -1;
    int out_fd = -1;
    std::string out;
};

bool start_child(Child& child, const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    child.pid = fork();
    if (child.pid < 0) return false;
    if (child.pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        const int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(warmtrace_path.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    child.out_fd = fds[0];
    fcntl(child.out_fd, F_SETFL, O_NONBLOCK);
    return true;
}

// Reads the child's output until `text` appears or the deadline passes.
bool wait_for_text(Child& child, const char* text, Clock::time_point deadline) {
    while (child.out.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{child.out_fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
        char buf[4096];
        const ssize_t n = read(child.out_fd, buf, sizeof buf);
        if (n == 0) return false;  // the child has gone
        if (n > 0) child.out.append(buf, static_cast<size_t>(n));
    }
    return true;
}

void stop_child(Child& child) {
    if (child.pid > 0) {
        kill(child.pid, SIGTERM);
        waitpid(child.pid, nullptr, 0);
    }
    if (child.out_fd >= 0) close(child.out_fd);
    child = Child{};
}

Window find_window_by_title(Display* d) {
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            if (std::strcmp(name, window_title) == 0) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// utime + stime of a process in seconds, or -1 when unreadable.
double cpu_seconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char line[1024];
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!got) return -1;
    const char* p = std::strrchr(line, ')');
    if (!p) return -1;
    unsigned long utime = 0, stime = 0;
    // After the command: state and fields 4..13, then utime (14) and stime (15).
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

XEvent pointer_event(Display* d, Window w, int type, int x, int y) {
    XEvent e{};
    e.type = type;
    e.xany.display = d;
    e.xany.window = w;
    if (type == MotionNotify) {
        e.xmotion.root = DefaultRootWindow(d);
        e.xmotion.x = x;
        e.xmotion.y = y;
        e.xmotion.same_screen = True;
        e.xmotion.time = CurrentTime;
    } else {
        e.xbutton.root = DefaultRootWindow(d);
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.button = Button1;
        e.xbutton.same_screen = True;
        e.xbutton.time = CurrentTime;
        if (type == ButtonRelease) e.xbutton.state = Button1Mask;
    }
    return e;
}

void motion_lag(benchmark::State& state, const std::vector<std::string>& args) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        state.SkipWithError("cannot open DISPLAY");
        return;
    }
    double lag_ms = 0, send_ms = 0, cpu_ms = 0;
    for (auto _ : state) {
        Child child;
        if (!start_child(child, args)) {
            state.SkipWithError("cannot start warmtrace");
            break;
        }
        // The first line comes from the first sampling run, after the widgets exist.
        const auto deadline = Clock::now() + startup_timeout;
        Window w = 0;
        while (Clock::now() < deadline && !(w = find_window_by_title(d))) usleep(10000);
        if (!w || !wait_for_text(child, "\n", deadline)) {
            stop_child(child);
            state.SkipWithError("warmtrace window or first output line did not appear");
            break;
        }
        const double cpu_before = cpu_seconds(child.pid);
        const auto burst_start = Clock::now();
        for (int i = 0; i < motion_events; ++i) {
            XEvent e = pointer_event(d, w, MotionNotify, 30 + (i * 7) % 900, 120 + (i * 3) % 140);
            XSendEvent(d, w, False, PointerMotionMask, &e);
        }
        // Once the server has queued the burst for warmtrace, it is "sent".
        XSync(d, False);
        const auto last_motion = Clock::now();
        XEvent press = pointer_event(d, w, ButtonPress, 700, 562);
        XEvent release = pointer_event(d, w, ButtonRelease, 700, 562);
        XSendEvent(d, w, False, ButtonPressMask, &press);
        XSendEvent(d, w, False, ButtonReleaseMask, &release);
        XFlush(d);
        const bool seen = wait_for_text(child, "selftest: ok", Clock::now() + burst_timeout);
        const auto done = Clock::now();
        const double cpu_after = cpu_seconds(child.pid);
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
    if (argc > 2) {
        std::fprintf(stderr, "usage: bench_motion_lag [benchmark flags] [path/to/warmtrace]\n");
        return 1;
    }
    if (argc == 2) {
        warmtrace_path = argv[1];
    } else if (const char* bin = std::getenv("WARMTRACE_BIN"); bin && *bin) {
        warmtrace_path = bin;
    } else {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) {
            std::fprintf(stderr, "bench_motion_lag: cannot locate warmtrace; give its path\n");
            return 1;
        }
        self[n] = '\0';
        std::string dir(self);
        dir.erase(dir.rfind('/'));
        warmtrace_path = dir + "/../monitor/warmtrace";
    }
    if (access(warmtrace_path.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "bench_motion_lag: %s is not an executable\n", warmtrace_path.c_str());
        return 1;
    }
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) {
        std::fprintf(stderr, "bench_motion_lag: cannot open DISPLAY (start an Xvfb and set DISPLAY)\n");
        return 1;
    }
    XCloseDisplay(probe);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

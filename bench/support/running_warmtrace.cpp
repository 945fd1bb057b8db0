// Benchmark bed: child processes, their windows, synthetic input and /proc figures.
#include "support/running_warmtrace.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Launches a warmtrace process with its output on a pipe, finds its window, sends it input and
// reads its CPU and status figures from the kernel. start_warmtrace_window chains the first steps:
// fork and exec, a repeated title search, then a wait for the first output line. A Child carries
// the pid, the pipe's read end and the collected text from call to call until stop_child resets
// it. The last functions choose the executable and check the display and X server.
bool start_child(Child& child, const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    child.pid = fork();
    if (child.pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child.pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        const int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent. start_child has still returned true, so the caller sees the failure as
        // end of file on the pipe.
        _exit(127);
    }
    // While the parent held this write end, read could never return 0, and wait_for_text would sit
    // out its deadline after the child had gone.
    close(fds[1]);
    child.out_fd = fds[0];
    fcntl(child.out_fd, F_SETFL, O_NONBLOCK);
    return true;
}

bool wait_for_text(Child& child, const char* text, BenchClock::time_point deadline, size_t from) {
    // The whole collected text is searched again after each read, so a match split across two
    // reads is found, and text that came in earlier needs no read.
    while (child.out.find(text, from) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BenchClock::now()).count();
        if (left <= 0) return false;
        pollfd p{child.out_fd, POLLIN, 0};
        // A timeout or EINTR falls through to the read, which returns -1 on the empty non-blocking
        // pipe; the loop then checks the deadline again.
        if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
        char buf[4096];
        const ssize_t n = read(child.out_fd, buf, sizeof buf);
        if (n == 0) return false;  // the child has gone
        if (n > 0) child.out.append(buf, static_cast<size_t>(n));
    }
    return true;
}

void drain_output(Child& child) {
    char buf[4096];
    ssize_t n;
    while ((n = read(child.out_fd, buf, sizeof buf)) > 0) child.out.append(buf, static_cast<size_t>(n));
}

void stop_child(Child& child) {
    if (child.pid > 0) {
        kill(child.pid, SIGTERM);
        // Reaps the child, waiting as long as its exit takes.
        waitpid(child.pid, nullptr, 0);
    }
    if (child.out_fd >= 0) close(child.out_fd);
    // Drops the collected text too, and with both numbers back at -1 a second stop_child does
    // nothing.
    child = Child{};
}

Window find_window_by_title(Display* d, const char* title) {
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    // Lists only the root's direct children, where a top-level window sits unless a window manager
    // reparents it.
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            if (std::strcmp(name, title) == 0) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

Window start_warmtrace_window(Child& child, Display* d, const std::string& program,
                              const std::vector<std::string>& args, BenchClock::duration timeout) {
    std::vector<std::string> all = args;
    if (const char* extra = std::getenv("WARMTRACE_EXTRA_ARGS")) {
        // Splits on whitespace alone, quotes included: --a 'b c' becomes three words.
        std::istringstream words(extra);
        for (std::string w; words >> w;) all.push_back(w);
    }
    if (!start_child(child, program, all)) return 0;
    // One deadline covers both waits: if the window takes 3 s of 20, the first line has 17 left.
    const auto deadline = BenchClock::now() + timeout;
    Window w = 0;
    while (BenchClock::now() < deadline && !(w = find_window_by_title(d, "warmtrace - kestrelkit"))) usleep(10000);
    if (!w || !wait_for_text(child, "\n", deadline)) {
        stop_child(child);
        return 0;
    }
    return w;
}

void send_click(Display* d, Window w, int x, int y) {
    XEvent press = pointer_event(d, w, ButtonPress, x, y);
    XEvent release = pointer_event(d, w, ButtonRelease, x, y);
    send_event(d, w, press);
    send_event(d, w, release);
}

void send_key(Display* d, Window w, KeySym keysym) {
    XEvent e = key_event(d, w, keysym);
    send_event(d, w, e);
}

double process_cpu_seconds(pid_t pid) {
    clockid_t clock;
    timespec t{};
    // Needs a pid not yet reaped, so callers read it before stop_child.
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

namespace {

// A numeric "Name:  value" field of a status file; -1 when absent.
long status_value(const std::string& path, const char* field) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    const size_t len = std::strlen(field);
    char line[256];
    long value = -1;
    while (std::fgets(line, sizeof line, f)) {
        // The colon test demands the whole name: "Vm" does not match "VmRSS:". Equal prefixes mean
        // line[len] is at most the terminator.
        if (std::strncmp(line, field, len) == 0 && line[len] == ':') {
            value = std::strtol(line + len + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return value;
}

}  // namespace

long process_context_switches(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return -1;
    long total = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string status = tasks + "/" + e->d_name + "/status";
        const long vol = status_value(status, "voluntary_ctxt_switches");
        const long invol = status_value(status, "nonvoluntary_ctxt_switches");
        // A thread can end between the listing and the read; its -1 values are left out of the
        // sum. Ended threads take their counts with them, so a later total can be lower.
        if (vol >= 0 && invol >= 0) total += vol + invol;
    }
    closedir(dir);
    return total;
}

long process_status_kib(pid_t pid, const char* field) {
    return status_value("/proc/" + std::to_string(pid) + "/status", field);
}

std::string locate_warmtrace(const char* given, const char* bench_name) {
    std::string path;
    if (given) {
        path = given;
    } else if (const char* bin = std::getenv("WARMTRACE_BIN"); bin && *bin) {
        path = bin;
    } else {
        char self[4096];
        // readlink adds no terminator, so one byte is kept for it.
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) {
            std::fprintf(stderr, "%s: cannot locate warmtrace; give its path\n", bench_name);
            return "";
        }
        self[n] = '\0';
        path = self;
        // /b/bench/x becomes /b/bench, then /b/bench/../monitor/warmtrace.
        path.erase(path.rfind('/'));
        path += "/../monitor/warmtrace";
    }
    // Tests only the path chosen above: a given path that fails does not fall back to the next
    // choice.
    if (access(path.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "%s: %s is not an executable\n", bench_name, path.c_str());
        return "";
    }
    return path;
}

std::string warmtrace_under_test(int argc, char** argv, const char* bench_name) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [benchmark flags] [path/to/warmtrace]\n", bench_name);
        return "";
    }
    std::string path = locate_warmtrace(argc == 2 ? argv[1] : nullptr, bench_name);
    if (path.empty()) return "";
    // Opened only to fail early, before a benchmark starts.
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) {
        std::fprintf(stderr, "%s: cannot open DISPLAY (start an Xvfb and set DISPLAY)\n", bench_name);
        return "";
    }
    XCloseDisplay(probe);
    return path;
}

pid_t xserver_under_test(const char* bench_name) {
    const char* pid_text = std::getenv("WARMTRACE_XVFB_PID");
    const pid_t pid = pid_text ? static_cast<pid_t>(std::atoi(pid_text)) : -1;
    // atoi gives 0 for text without a number, and kill would take 0 or a negative pid as a group
    // of processes, so those are refused first. Signal 0 delivers nothing and only checks that the
    // process exists and may be signalled.
    if (pid <= 0 || kill(pid, 0) != 0) {
        std::fprintf(stderr, "%s: set WARMTRACE_XVFB_PID to the process id of the X server\n", bench_name);
        return -1;
    }
    return pid;
}

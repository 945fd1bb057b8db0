// Benchmark bed: a warmtrace child process with its standard output on a pipe, its
// window found by title, synthetic input sent to it, and its CPU and memory from /proc.
#pragma once
#include <X11/Xlib.h>
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/synthetic_events.h"  // tests/support: the builders the tests use

using BenchClock = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    int out_fd = -1;
    std::string out;  // everything read from its standard output so far
};

// Starts program with args, standard output on a non-blocking pipe, stdin /dev/null.
bool start_child(Child& child, const std::string& program, const std::vector<std::string>& args);
// Reads the child's output until text appears at or after offset `from`, or the deadline
// passes, or the child closes its output.
bool wait_for_text(Child& child, const char* text, BenchClock::time_point deadline, size_t from = 0);
// Reads whatever output is waiting, without blocking.
void drain_output(Child& child);
// SIGTERM, then waits for it.
void stop_child(Child& child);

// The top-level window whose WM_NAME is title, or 0.
Window find_window_by_title(Display* d, const char* title);

// Starts warmtrace with args (and the words of $WARMTRACE_EXTRA_ARGS after them) and waits, up to timeout, for its window (found by its title)
// and its first output line, which comes from the first sampling run, after the widgets
// exist. The window, or 0 with the child stopped when either did not come.
Window start_warmtrace_window(Child& child, Display* d, const std::string& program,
                              const std::vector<std::string>& args, BenchClock::duration timeout);

// A click of button 1 and a key press, from the tests' builders (not flushed).
void send_click(Display* d, Window w, int x, int y);
void send_key(Display* d, Window w, KeySym keysym);

// The process's CPU time (all threads) from its CPU-time clock, in seconds; -1 when unreadable.
double process_cpu_seconds(pid_t pid);
// Voluntary plus involuntary context switches of all its threads; -1 when unreadable.
long process_context_switches(pid_t pid);
// A "Name:  value kB" field of /proc/PID/status in KiB (VmHWM, VmRSS); -1 when absent.
long process_status_kib(pid_t pid, const char* field);

// The warmtrace to run: the path given, else $WARMTRACE_BIN, else ../monitor/warmtrace
// beside the running benchmark. Empty (with a message on stderr) when none is executable.
std::string locate_warmtrace(const char* given, const char* bench_name);

// A benchmark's start, after benchmark::Initialize has taken its own flags: at most one
// argument, the warmtrace to run (as locate_warmtrace finds it), and a DISPLAY that opens.
// Empty, with the usage or the reason on stderr, when it cannot run.
std::string warmtrace_under_test(int argc, char** argv, const char* bench_name);

// The X server whose CPU a benchmark measures, from $WARMTRACE_XVFB_PID: its process id,
// or -1 (with the reason on stderr) when that is not set or names no process.
pid_t xserver_under_test(const char* bench_name);

// Test bed: runs a program as a child process with a chosen environment and
// arguments, and collects its standard output, standard error and exit status.
#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessResult {
    std::string out;
    std::string err;
    int exit_code = -1;  // valid when exited is true
    int signal = 0;      // the signal that ended the child, 0 if it exited
    bool exited = false;
    bool timed_out = false;  // the child was killed because the timeout passed
};

// Environment changes relative to this process's environment: a value sets the
// variable, std::nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// A child that runs while the test talks to it.
struct RunningProcess {
    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
    std::string out;
    std::string err;
    bool finished = false;
    ProcessResult result;

    RunningProcess() = default;
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    ~RunningProcess();  // kills a child that is still running

    // Reads whatever output is available for up to timeout; true when `text`
    // has appeared in standard output (or standard error with `in_err`).
    bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout, bool in_err = false);
    // Waits for the child to end, killing it with SIGKILL after timeout.
    ProcessResult wait(std::chrono::milliseconds timeout);
    // True when the child ends within the time (its result is then recorded);
    // false when it is still running, which is left alone.
    bool ends_within(std::chrono::milliseconds within);
    void send_signal(int sig);
    // Reads available output without blocking longer than timeout.
    void pump(std::chrono::milliseconds timeout);

private:
    // The child has ended with this wait status: collect the rest and the result.
    void record_end(int status);
};

// Standard descriptors a child starts with closed, as after `prog <&- >&- 2>&-`.
struct ClosedStreams {
    bool in = false, out = false, err = false;
};

// Starts argv[0] (a path) with the given arguments and environment changes.
// Standard input is /dev/null, unless closed says it starts closed, as may standard
// output and error (nothing is then captured from them). Returns false with a message
// on failure.
bool start_process(RunningProcess& proc, const std::vector<std::string>& argv,
                   const EnvChanges& env, std::string* error, ClosedStreams closed = {});

// Runs to completion (or timeout) and returns everything collected.
ProcessResult run_process(const std::vector<std::string>& argv, const EnvChanges& env,
                          std::chrono::milliseconds timeout);

// Path of the built warmtrace binary.
std::string warmtrace_binary();

// What a running process's descriptor names, as /proc shows it ("/dev/null",
// "pipe:[1234]"); empty when it is not open.
std::string descriptor_target(pid_t pid, int fd);

// Splits text into lines without their "\n".
std::vector<std::string> split_lines(const std::string& text);

// Peak resident set and CPU times of a finished child are not kept; this reads
// /proc/PID/status (VmHWM, in KiB) and /proc/PID/stat (utime+stime, in clock ticks)
// and the context switches of a running child. Returns false if unreadable.
struct ProcessUsage {
    long peak_rss_kib = 0;
    double cpu_seconds = 0;
    long voluntary_switches = 0;
    long involuntary_switches = 0;
};
bool read_process_usage(pid_t pid, ProcessUsage& usage);

// Runs setup, then body, in a forked child, where they may unshare and mount what they
// like. Setup gives "" or what failed. True with body's text in *out; false with what
// went wrong in *out: setup's failure, or a child that died before reporting.
bool in_forked_child(const std::function<std::string()>& setup, const std::function<std::string()>& body,
                     std::string* out);

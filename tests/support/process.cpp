// Test bed: child processes with captured output (fork/exec with pipes, poll).
#include "support/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Starts child processes, collects their output through pipes and reads facts about them from
// /proc. start_process forks and hands the pipes' read ends to a RunningProcess, whose waiting
// methods alternate between pumping those pipes and checking on the child. Once the child is
// reaped, record_end drains the rest and fills the result, and finished then keeps later calls
// from touching the pid. A separate helper forks without exec and carries a function's text back
// through a pipe.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Reads until the pipe is empty, which needs a non-blocking descriptor, or the loop would hang on
// a quiet child. At end of file the descriptor is closed and set to -1, the mark the other methods
// use for a finished stream.
void read_available(int& fd, std::string& into) {
    if (fd < 0) return;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) {
            close(fd);
            fd = -1;
        }
        return;  // EAGAIN or error: nothing more now
    }
}

}  // namespace

void RunningProcess::record_end(int status) {
    // Drain what the child left in the pipes, until every writer has gone: a process
    // of its own that lives on and keeps them open is said in err, not waited for.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while ((out_fd >= 0 || err_fd >= 0) && Clock::now() < deadline) pump(std::chrono::milliseconds(100));
    if (out_fd >= 0 || err_fd >= 0) {
        err += "\n[test bed: the output was still open 10 s after the process ended]\n";
        if (out_fd >= 0) close(out_fd);
        if (err_fd >= 0) close(err_fd);
        out_fd = err_fd = -1;
    }
    // The pid has been reaped by now and the system may reuse it, so this flag stops later kill
    // and waitpid calls.
    finished = true;
    result.out = out;
    result.err = err;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

RunningProcess::~RunningProcess() {
    if (pid > 0 && !finished) {
        kill(pid, SIGKILL);
        int status = 0;
        // Reaps the killed child so that it does not stay behind as a zombie.
        waitpid(pid, &status, 0);
    }
    if (out_fd >= 0) close(out_fd);
    if (err_fd >= 0) close(err_fd);
}

// Polls just the streams still open and returns at once when there are none. After a wake-up both
// are read: the one without data gives EAGAIN, and a closed one is skipped.
void RunningProcess::pump(std::chrono::milliseconds timeout) {
    pollfd fds[2];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (n == 0) return;
    int r = poll(fds, static_cast<nfds_t>(n), static_cast<int>(timeout.count()));
    if (r > 0) {
        read_available(out_fd, out);
        read_available(err_fd, err);
    }
}

// Searches everything captured since the start, before looking at the deadline. Text that arrived
// earlier is therefore found even with a zero timeout, and text matched once matches again.
bool RunningProcess::wait_for_output(const std::string& text, std::chrono::milliseconds timeout, bool in_err) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        const std::string& s = in_err ? err : out;
        if (s.find(text) != std::string::npos) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        if (out_fd < 0 && err_fd < 0) {
            // Both pipes closed: the child is gone; nothing more will come.
            return false;
        }
        pump(std::min(left, std::chrono::milliseconds(50)));
    }
}

// Pumps on every round, because a child blocked on a full pipe would never exit. After a timeout
// the child is killed and reaped, and what it wrote before that is still collected. A second call
// returns the stored result.
ProcessResult RunningProcess::wait(std::chrono::milliseconds timeout) {
    if (finished) return result;
    auto deadline = Clock::now() + timeout;
    int status = 0;
    for (;;) {
        pump(std::chrono::milliseconds(20));
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timed_out = true;
            break;
        }
    }
    record_end(status);
    return result;
}

// Polls as wait does but never kills. When the child has ended, its status is consumed here, so
// record_end must store the result for a later wait.
bool RunningProcess::ends_within(std::chrono::milliseconds within) {
    if (finished) return true;
    auto deadline = Clock::now() + within;
    for (;;) {
        pump(std::chrono::milliseconds(20));
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            record_end(status);
            return true;
        }
        if (Clock::now() >= deadline) return false;
    }
}

void RunningProcess::send_signal(int sig) {
    if (pid > 0 && !finished) kill(pid, sig);
}

bool start_process(RunningProcess& proc, const std::vector<std::string>& argv,
                   const EnvChanges& env, std::string* error, ClosedStreams closed) {
    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps these ends out of other programs this process starts; an inherited write
    // end would hold the stream open after the child has gone.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        if (error) *error = std::string("pipe: ") + strerror(errno);
        return false;
    }
    // Build the environment before fork: only async-signal-safe calls after it.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string s(*e);
        auto eq = s.find('=');
        if (eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
        if (v) vars[k] = *v;
        else vars.erase(k);
    }
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    // These pointers refer into env_strings, which must not change from here until the exec; args
    // depends on argv_copy in the same way.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        if (error) *error = std::string("fork: ") + strerror(errno);
        return false;
    }
    if (pid == 0) {
        if (closed.in) {
            close(0);
        } else {
            int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (devnull >= 0) dup2(devnull, 0);
        }
        // The pipes are close-on-exec, so an end not copied to 1 or 2 is gone in the program.
        if (closed.out) close(1);
        else dup2(out_pipe[1], 1);
        if (closed.err) close(2);
        else dup2(err_pipe[1], 2);
        // Does not search PATH and returns only on failure. The message then goes to the child's
        // standard error, and the exit code is 127.
        execve(args[0], args.data(), envp.data());
        const char msg[] = "exec failed\n";
        ssize_t ignored = write(2, msg, sizeof msg - 1);
        (void)ignored;
        // Skips exit handlers and the flushing of stdio buffers copied from the parent, which
        // would print their text twice.
        _exit(127);
    }
    // While the parent held a write end, reading would never reach end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    // read_available relies on this to stop when a pipe runs empty.
    fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
    fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
    proc.pid = pid;
    proc.out_fd = out_pipe[0];
    proc.err_fd = err_pipe[0];
    return true;
}

// When the start fails, the message is returned in err, with exited false and exit_code still -1.
ProcessResult run_process(const std::vector<std::string>& argv, const EnvChanges& env,
                          std::chrono::milliseconds timeout) {
    RunningProcess proc;
    std::string error;
    if (!start_process(proc, argv, env, &error)) {
        ProcessResult r;
        r.err = error;
        return r;
    }
    return proc.wait(timeout);
}

std::string warmtrace_binary() { return WARMTRACE_BINARY; }

std::string descriptor_target(pid_t pid, int fd) {
    std::error_code ec;
    const auto target =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
    return ec ? "" : target.string();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool read_process_usage(pid_t pid, ProcessUsage& usage) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status) return false;
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") status >> usage.peak_rss_kib;
        else if (key == "voluntary_ctxt_switches:") status >> usage.voluntary_switches;
        else if (key == "nonvoluntary_ctxt_switches:") status >> usage.involuntary_switches;
        std::string rest;
        std::getline(status, rest);
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself contain spaces or ")", so the last one
    // is taken. In "42 (a b) S 1" it is at index 7, and the text from index 9 starts with "S".
    auto close_paren = content.rfind(')');
    if (close_paren == std::string::npos) return false;
    std::istringstream fields(content.substr(close_paren + 2));
    std::string f;
    long utime = 0, stime = 0;
    // Counting starts at 3 because pid and name, fields 1 and 2, were cut off.
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::stol(f);
        if (i == 15) { stime = std::stol(f); break; }
    }
    // With 100 ticks per second, utime 30 and stime 20 give 0.5 s.
    usage.cpu_seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return true;
}

namespace {

// Continues after short writes and interrupted calls; gives up silently on any other error.
void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

bool in_forked_child(const std::function<std::string()>& setup, const std::function<std::string()>& body,
                     std::string* out) {
    int fds[2];
    if (pipe(fds) != 0) {
        *out = "pipe failed";
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        *out = "fork failed";
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        const std::string failed = setup();
        // The first byte says whether the setup succeeded.
        write_all(fds[1], failed.empty() ? "+" + body() : "-" + failed);
        // Leaves without running the exit handlers inherited from the test program.
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    // Reads to end of file before waiting for the child: a report larger than the pipe holds would
    // otherwise block the child while the parent waits for it.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Even an empty body sends "+", so no text at all means the child never reported.
    if (text.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *out = "the child died before reporting (status " + std::to_string(status) + ")";
        return false;
    }
    *out = text.substr(1);
    // "+ok" gives true with "ok" in *out, while "-no mount" gives false with "no mount".
    return text[0] == '+';
}

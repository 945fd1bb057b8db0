// The program's outputs against a hostile machine, end to end: the log and the screenshot
// in a shared /tmp where another user planted links and files (protected_symlinks and
// protected_regular off, as on this machine), the two naming one file, and standard
// output carrying the screenshot.
#include "support/x_session.h"  // first: it orders gtest before Xlib

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <X11/keysym.h>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>

#include "frame/standard_streams.h"
#include "monitor/window_content.h"
#include "support/app_session.h"
#include "support/process.h"
#include "support/synthetic_events.h"

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

// In a private mount namespace with a fresh shared /tmp (mode 1777): for each case the
// scene is set again, nobody (65534) plants what the case names, and the user ($1: 0 for
// root) runs the program. One line per case: its status, the first line of standard
// error, and what became of the files. The X server is reached through its abstract
// socket, which the new /tmp does not hide.
constexpr const char* shared_tmp_script =
    "set -u\n"
    "user=$1; bin=$2\n"
    "umask 022\n"
    // The build tree may itself lie under /tmp, which the new /tmp hides: the program
    // is copied over, read through a descriptor opened before the mount.
    "exec 3<\"$bin\"\n"
    "mount -t tmpfs -o mode=1777 tmpfs /tmp || exit 9\n"
    "mkdir -m 755 /tmp/bin; cat <&3 >/tmp/bin/warmtrace; chmod 755 /tmp/bin/warmtrace; exec 3<&-\n"
    "header=timestamp,app,event,max_temp_millic,battery_percent\n"
    "as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"; }\n"
    "run() {\n"
    "  name=$1; shift\n"
    "  status=0\n"
    "  setpriv --reuid=$user --regid=$user --clear-groups /tmp/bin/warmtrace --quiet \"$@\" >/dev/null 2>/tmp/err ||"
    " status=$?\n"
    "  echo \"$name: $status: $(head -n 1 /tmp/err)\"\n"
    "}\n"
    "scene() {\n"
    "  rm -rf /tmp/x /tmp/run.csv /tmp/logs /tmp/shot.png\n"
    "  mkdir -m 700 /tmp/x; echo secret >/tmp/x/victim.csv; chmod 600 /tmp/x/victim.csv; chown -R $user:$user /tmp/x\n"
    "}\n"
    "show() { echo \"  $(ls -A /tmp/x | tr '\\n' ' ')| victim: $(cat /tmp/x/victim.csv)\"; }\n"
    // The log through nobody's link, to the user's file and to a new name in the user's folder.
    "scene; as_nobody ln -s /tmp/x/victim.csv /tmp/run.csv; run 'log via link to a file' --logging /tmp/run.csv; show\n"
    "scene; as_nobody ln -s /tmp/x/new.csv /tmp/run.csv; run 'log via dangling link' --logging /tmp/run.csv; show\n"
    // Its missing directories made through nobody's link to the user's folder.
    "scene; as_nobody ln -s /tmp/x /tmp/logs; run 'log dirs via link' --logging /tmp/logs/sub/run.csv; show\n"
    // Nobody's own file, named directly, with the very header the program writes.
    "scene; echo $header >/tmp/run.csv; chown 65534:65534 /tmp/run.csv; chmod 666 /tmp/run.csv\n"
    "run 'log into a file of nobody' --logging /tmp/run.csv; echo \"  $(cat /tmp/run.csv | wc -l) line(s), $(stat -c %U /tmp/run.csv)\"\n"
    // The screenshot over nobody's file named directly.
    "scene; echo theirs >/tmp/shot.png; chown 65534:65534 /tmp/shot.png; chmod 666 /tmp/shot.png\n"
    "run 'screenshot over a file of nobody' --screenshot /tmp/shot.png; echo \"  $(cat /tmp/shot.png), $(stat -c %U /tmp/shot.png)\"\n"
    // The reference: the user's own link, and new folders of the user's own, are used.
    "scene; setpriv --reuid=$user --regid=$user --clear-groups ln -s /tmp/x/own.csv /tmp/run.csv\n"
    "run 'log via own link' --logging /tmp/run.csv --screenshot /tmp/x/s.png; echo \"  $(head -n 1 /tmp/x/own.csv)\"\n"
    "scene; run 'log in new folders' --logging /tmp/logs/a/run.csv --screenshot /tmp/x/s.png;"
    " echo \"  $(stat -c %U /tmp/logs/a) $(head -n 1 /tmp/logs/a/run.csv)\"\n";

std::string expected_shared_tmp(const std::string& user) {
    const std::string sticky = ", owned by user 65534 in a sticky world-writable directory";
    const std::string header = "timestamp,app,event,max_temp_millic,battery_percent";
    const std::string name = user == "0" ? "root" : "UNKNOWN";
    return "log via link to a file: 2: error: cannot open logging file /tmp/run.csv: refusing to follow the link "
           "/tmp/run.csv" + sticky + "\n"
           "  victim.csv | victim: secret\n"
           "log via dangling link: 2: error: cannot open logging file /tmp/run.csv: refusing to follow the link "
           "/tmp/run.csv" + sticky + "\n"
           "  victim.csv | victim: secret\n"
           "log dirs via link: 2: error: cannot open logging file /tmp/logs/sub/run.csv: refusing to follow the link "
           "/tmp/logs" + sticky + "\n"
           "  victim.csv | victim: secret\n"
           "log into a file of nobody: 2: error: cannot open logging file /tmp/run.csv: refusing to write /tmp/run.csv" +
           sticky + "\n"
           "  1 line(s), nobody\n"
           "screenshot over a file of nobody: 1: error: cannot write screenshot /tmp/shot.png: refusing to write "
           "/tmp/shot.png" + sticky + "\n"
           "  theirs, nobody\n"
           "log via own link: 0: \n"
           "  " + header + "\n"
           "log in new folders: 0: \n"
           "  " + name + " " + header + "\n";
}

}  // namespace

TEST(SharedTmp, TheLogAndTheScreenshotUseNoLinkOrFileOfAnotherUser) {
    ASSERT_EQ(geteuid(), 0u) << "needs root: links and files are planted by another user";
    PrivateXvfb xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start("1280x1024x24", &error)) << error;
    for (const char* user : {"0", "4242"}) {
        SCOPED_TRACE(std::string("run by user ") + user);
        const ProcessResult r = run_process({"/usr/bin/unshare", "--mount", "--", "/bin/sh", "-c", shared_tmp_script,
                                             "sh", user, warmtrace_binary()},
                                            {{"DISPLAY", xvfb.display_name}, {"ORVEL_THEME", std::nullopt}},
                                            seconds(120));
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, expected_shared_tmp(user)) << r.err;
    }
}

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        char name[] = "/tmp/output_faults_XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string png_signature = "\x89PNG\r\n\x1a\n";

// argv run by a shell that first points standard output where `redirect` says.
std::vector<std::string> with_stdout(const std::string& redirect, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirect, warmtrace_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

// The picture was renamed over the log: the log and its rows were gone, and the run said
// "screenshot written". Now it is a usage error, by name, link or hard link, and the log
// stays as it was.
TEST(SameFile, TheLogAndTheScreenshotOnOneFileIsAUsageError) {
    PrivateXvfb xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start("1280x1024x24", &error)) << error;
    const std::string log_text =
        "timestamp,app,event,max_temp_millic,battery_percent\n2026-01-01T00:00:00Z,warmtrace,sample,40000,\n";
    struct Case {
        const char* name;
        const char* screenshot;  // in the folder
        bool log_exists;
    } cases[] = {
        {"one name", "run.csv", true},
        {"spelled otherwise", "./sub/../run.csv", true},
        {"a symbolic link", "link.png", true},
        {"a hard link", "hard.png", true},
        {"a new log spelled otherwise", "./run.csv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir.path / "sub");
        const fs::path log = dir.path / "run.csv";
        if (c.log_exists) {
            std::ofstream(log) << log_text;
            fs::create_symlink("run.csv", dir.path / "link.png");
            fs::create_hard_link(log, dir.path / "hard.png");
        }
        const std::string shot = (dir.path / c.screenshot).string();
        const ProcessResult r = run_process({warmtrace_binary(), "--logging", log.string(), "--screenshot", shot},
                                            {{"DISPLAY", xvfb.display_name}}, seconds(30));
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, "error: --logging " + log.string() + " and --screenshot " + shot + " name the same file\n");
        if (c.log_exists) {
            EXPECT_EQ(read_text(log), log_text);
        } else {
            EXPECT_EQ(read_text(log).find(",shutdown,"), std::string::npos) << read_text(log);
        }
    }
}

// While standard output carries the picture, no sample line goes into it; with standard
// output closed the picture has nowhere to go and the run fails.
TEST(StandardOutput, CarryingTheScreenshotItGetsNoSampleLine) {
    PrivateXvfb xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start("1280x1024x24", &error)) << error;
    const EnvChanges env = {{"DISPLAY", xvfb.display_name}};
    for (const char* path : {"/dev/stdout", "/proc/self/fd/1"}) {
        SCOPED_TRACE(path);
        const ProcessResult r = run_process({warmtrace_binary(), "--screenshot", path}, env, seconds(30));
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, 8), png_signature);
        EXPECT_EQ(r.out.find("warmtrace: "), std::string::npos);
        EXPECT_EQ(r.out.find("t=  0s"), std::string::npos);
        EXPECT_EQ(r.err, std::string("screenshot written to ") + path + "\n");
    }
    {
        SCOPED_TRACE("a file that is also standard output");
        TempDir dir;
        const std::string shot = (dir.path / "shot.png").string();
        const ProcessResult r = run_process(with_stdout("> \"$2\"", {"--screenshot", shot}), env, seconds(30));
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string written = read_text(shot);
        EXPECT_EQ(written.substr(0, 8), png_signature);
        EXPECT_EQ(written.find("warmtrace: "), std::string::npos);
    }
    {
        SCOPED_TRACE("standard output closed");
        RunningProcess proc;
        ASSERT_TRUE(start_process(proc, {warmtrace_binary(), "--screenshot", "/dev/stdout"}, env, &error,
                                  ClosedStreams{false, true, false}))
            << error;
        const ProcessResult r = proc.wait(seconds(30));
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "error: cannot write screenshot /dev/stdout: standard output is closed\n");
    }
}

// Lines that cannot be written (a full device) were lost without a word and the status
// was 0. Now: said once, status 1; the rest of the run (the screenshot) goes on. A reader
// that went away is still no failure.
TEST(StandardOutput, WriteErrorsAreSaidOnceAndEndWithStatusOne) {
    PrivateXvfb xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start("1280x1024x24", &error)) << error;
    TempDir dir;
    const std::string shot = (dir.path / "shot.png").string();
    struct Case {
        const char* redirect;
        int status;
        std::string err;
    } cases[] = {
        {">/dev/full", 1,
         "warmtrace: cannot write standard output: No space left on device\nscreenshot written to " + shot + "\n"},
        {"| true", 0, "screenshot written to " + shot + "\n"},
        {">/dev/null", 0, "screenshot written to " + shot + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirect);
        fs::remove(shot);
        const ProcessResult r =
            run_process(with_stdout(c.redirect, {"--screenshot", shot}), {{"DISPLAY", xvfb.display_name}}, seconds(30));
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exit_code, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_text(shot).substr(0, 8), png_signature);
    }
}

namespace {

// An example run of `count` samples, all printed at once; 3600 is far more than a pipe holds.
void start_example_run(AppSession& app, const char* count) {
    send_click(app.dpy, app.window, window_row("count_entry").right() - 5, window_row("count_entry").mid_y());
    send_key(app.dpy, app.window, XK_BackSpace);
    send_key(app.dpy, app.window, XK_BackSpace);
    send_text(app.dpy, app.window, count);
    send_click(app.dpy, app.window, window_row("example_button").mid_x(), window_row("example_button").mid_y());
}
void start_long_example_run(AppSession& app) { start_example_run(app, "3600"); }

// The context switches, voluntary and not, of the process's thread named `name`; -1
// when it has none.
long thread_switches(pid_t pid, const std::string& name) {
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
        std::string comm = read_text(task.path() / "comm");
        if (comm != name + "\n") continue;
        long total = 0;
        std::istringstream status(read_text(task.path() / "status"));
        for (std::string key; status >> key;) {
            long n = 0;
            if ((key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") && status >> n) total += n;
        }
        return total;
    }
    return -1;
}

// Reads what standard error holds now, leaving standard output unread.
void read_stderr_only(RunningProcess& proc) {
    for (;;) {
        pollfd fd {proc.err_fd, POLLIN, 0};
        if (proc.err_fd < 0 || poll(&fd, 1, 0) != 1) return;
        char buf[4096];
        const ssize_t n = read(proc.err_fd, buf, sizeof buf);
        if (n <= 0) return;
        proc.err.append(buf, static_cast<size_t>(n));
    }
}

// The state letter of /proc/PID/stat ('R', 'S', 'Z' ...), or 0.
char process_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : 0;
}

}  // namespace

// A reader that stops reading (warmtrace | less, left alone) froze the window once the
// pipe was full, and its close was ignored. Now the window answers and closes at once;
// the lines the reader could not take are dropped and counted on standard error.
TEST(StandardOutput, AStalledReaderNeverFreezesTheWindow) {
    AppSession app;
    ASSERT_TRUE(app.start_server()) << app.error;
    ASSERT_TRUE(app.launch({})) << app.error;
    ASSERT_TRUE(app.proc.wait_for_output("warmtrace: ", seconds(20))) << app.proc.out;  // the start-up run began
    // Nothing more is read from its standard output: runs until the queue is full too.
    start_long_example_run(app);
    for (int run = 0; run < 60 && app.proc.err.find("dropped") == std::string::npos; ++run) {
        ASSERT_TRUE(app.events_handled()) << "the window stopped answering after " << run << " runs";
        send_click(app.dpy, app.window, window_row("example_button").mid_x(), window_row("example_button").mid_y());
        read_stderr_only(app.proc);
    }
    ASSERT_NE(app.proc.err.find("warmtrace: standard output is not being read; lines are dropped\n"), std::string::npos)
        << app.proc.err;
    ASSERT_TRUE(app.events_handled()) << "the window stopped answering";
    // The close, still without reading: the process must end (a zombie not yet reaped).
    send_delete_window(app.dpy, app.window);
    EXPECT_TRUE(poll_until([&] { return process_state(app.proc.pid) == 'Z'; }, seconds(5)))
        << "still running after its close, state " << process_state(app.proc.pid);
    const ProcessResult r = app.proc.wait(seconds(20));
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("warmtrace: standard output was not read: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" lines dropped\n"), std::string::npos) << r.err;
}

// Each sample line woke the writer thread: a context switch or two per sample. Into a
// pipe with room the lines are written at once, and the thread sleeps through a run.
TEST(StandardOutput, LinesToAPipeWithRoomWakeNoThread) {
    AppSession app;
    ASSERT_TRUE(app.start_server()) << app.error;
    ASSERT_TRUE(app.launch({})) << app.error;
    ASSERT_TRUE(app.proc.wait_for_output("warmtrace: ", seconds(20))) << app.proc.out;
    ASSERT_TRUE(app.events_handled());
    // The thread's first sleep is a switch of its own: count from after it.
    ASSERT_TRUE(poll_until([&] { return thread_switches(app.proc.pid, output_writer_name) >= 1; }, seconds(10)))
        << "no thread named stdout-writer that has slept";
    const long before = thread_switches(app.proc.pid, output_writer_name);
    // 200 lines: fewer bytes than a pipe holds, read or not.
    start_example_run(app, "200");
    ASSERT_TRUE(app.proc.wait_for_output("samples: 200", seconds(30))) << app.proc.out;
    ASSERT_TRUE(app.events_handled());
    EXPECT_EQ(thread_switches(app.proc.pid, output_writer_name), before);
    const ProcessResult r = app.close(seconds(20));
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// A reader that keeps up gets every line, in order.
TEST(StandardOutput, AReaderThatKeepsUpGetsEveryLineInOrder) {
    AppSession app;
    ASSERT_TRUE(app.start_server()) << app.error;
    ASSERT_TRUE(app.launch({})) << app.error;
    ASSERT_TRUE(app.proc.wait_for_output("warmtrace: ", seconds(20))) << app.proc.out;  // the start-up run began
    for (int run = 0; run < 2; ++run) start_long_example_run(app);
    ASSERT_TRUE(app.proc.wait_for_output("samples: 3600", seconds(60))) << app.proc.err;
    ASSERT_TRUE(app.events_handled());
    const ProcessResult r = app.close(seconds(20));
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err.find("dropped"), std::string::npos) << r.err;
    // Each example run: the tracking line, t=0s to t=3599s, the statistics.
    std::vector<int> seconds_seen;
    int runs = 0;
    for (const std::string& line : split_lines(r.out)) {
        if (line.rfind("warmtrace: tracking mock-cpu", 0) == 0) {
            ++runs;
            seconds_seen.clear();
        }
        int t = 0;
        if (std::sscanf(line.c_str(), "t=%ds", &t) == 1) seconds_seen.push_back(t);
        if (line.rfind("samples: 3600", 0) == 0) {
            ASSERT_EQ(seconds_seen.size(), 3600u) << "run " << runs;
            for (int i = 0; i < 3600; ++i) ASSERT_EQ(seconds_seen[static_cast<size_t>(i)], i) << "run " << runs;
        }
    }
    EXPECT_EQ(runs, 2);
}

// The temporary file's names were .png-PID-0 to -99: planted beforehand, they made the
// screenshot fail. Now the names cannot be guessed.
TEST(Screenshot, PlantedTemporaryNamesDoNotStopIt) {
    PrivateXvfb xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start("1280x1024x24", &error)) << error;
    TempDir dir;
    const std::string shot = (dir.path / "shot.png").string();
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(go[1]);
        char byte = 0;
        if (read(go[0], &byte, 1) != 1) _exit(120);
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        setenv("DISPLAY", xvfb.display_name.c_str(), 1);
        execl(warmtrace_binary().c_str(), "warmtrace", "--screenshot", shot.c_str(), static_cast<char*>(nullptr));
        _exit(121);
    }
    close(go[0]);
    // Every name the old scheme would try for this process, before it starts.
    for (int i = 0; i < 100; ++i) std::ofstream(dir.path / (".png-" + std::to_string(pid) + "-" + std::to_string(i)));
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    int status = 0;
    const bool ended = poll_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds(30));
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the screenshot did not end within 30 s";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_text(shot).substr(0, 8), png_signature);
    int left = 0;
    for (const auto& entry : fs::directory_iterator(dir.path)) left += entry.path().filename() != "shot.png";
    EXPECT_EQ(left, 100);  // the planted names, and no temporary file of its own
}

// Reads and writes that hang (a hung driver, a FUSE or network file system) against the
// real program: a FUSE file system of the tests' own, in a private mount namespace, as
// the thermal zone the log's rows read and as the log itself.
#include "support/x_session.h"  // first: it orders gtest before Xlib

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/app_session.h"
#include "support/process.h"

namespace {

// settled PID: true when the process has ended as far as it can, every thread gone but
// those the kernel keeps waiting for a FUSE request that was taken (not even SIGKILL
// ends that wait; the helper's end does).
#define SETTLED                                                                                                    \
    "settled() { for t in /proc/$1/task/*/stat; do s=$(sed 's/^.*) //' \"$t\" 2>/dev/null | cut -d' ' -f1);"       \
    " [ -z \"$s\" ] || [ \"$s\" = D ] || [ \"$s\" = Z ] || return 1; done; }\n"

// $1 the program, $2 the FUSE helper, $3 a folder to mount a tmpfs over, $4 read or
// write, $5 the signal. The helper's file system is mounted at $3/fz and stands for
// /sys/class/thermal/thermal_zone0 (read) or holds the log (write); the program runs
// with --logging until the read or write hangs, then gets the signal. One line: how
// it ended, whether within 1.5 s, its status, then its standard error and the log's last line.
constexpr const char* hang_script =
    "set -u\n"
    SETTLED
    "bin=$1; fs=$2; work=$3; mode=$4; sig=$5\n"
    "mount -t tmpfs tmpfs \"$work\" || exit 9\n"
    "mkdir \"$work/fz\" \"$work/class\" \"$work/class/thermal\" \"$work/class/hwmon\" \"$work/class/power_supply\"\n"
    "\"$fs\" \"$work/fz\" $mode >/dev/null 2>&1 & fspid=$!\n"
    "for i in $(seq 100); do mountpoint -q \"$work/fz\" && break; sleep 0.05; done\n"
    "mountpoint -q \"$work/fz\" || { echo 'no FUSE mount'; exit 9; }\n"
    "if [ $mode = read ]; then\n"
    "  mkdir \"$work/class/thermal/thermal_zone0\"\n"
    "  mount --bind \"$work/fz\" \"$work/class/thermal/thermal_zone0\"\n"
    "  log=\"$work/run.csv\"\n"
    "else\n"
    "  log=\"$work/fz/run.csv\"\n"
    "fi\n"
    "mount --rbind \"$work/class\" /sys/class\n"
    "\"$bin\" --logging \"$log\" --interval 0.2 >/dev/null 2>\"$work/err\" & pid=$!\n"
    // The read hangs at once (the first row); the write once the header and a row are in.
    "sleep 2\n"
    "kill -$sig $pid; start=$(date +%s%N); ended=hung\n"
    "for i in $(seq 100); do settled $pid && { ended=ended; break; }; sleep 0.02; done\n"
    "took=$(( ($(date +%s%N) - start) / 1000000 )); fast=slow; [ $took -lt 1500 ] && fast=fast\n"
    "[ $ended = hung ] && kill -9 $pid\n"
    // A thread in the helper's read or write waits for its answer even after SIGKILL:
    // the process has ended once the file system is gone.
    "kill -9 $fspid; wait $fspid; umount -l \"$work/fz\" 2>/dev/null\n"
    "wait $pid; status=$?\n"
    "last=$(timeout 2 tail -n 1 \"$work/run.csv\" 2>/dev/null | cut -d, -f3-)\n"
    "echo \"$ended $fast $status | $(head -n 1 \"$work/err\") | $last\"\n";

}  // namespace

TEST(HangingIo, SignalsEndTheRunWhateverAReadOrAWriteIsDoing) {
    ASSERT_EQ(geteuid(), 0u) << "needs root: FUSE and mounts in a private namespace";
    ASSERT_EQ(access("/dev/fuse", R_OK | W_OK), 0) << "needs /dev/fuse";
    PrivateXvfb xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start("1280x1024x24", &error)) << error;
    struct Case {
        const char* mode;
        const char* signal;
        std::string expected;
    } cases[] = {
        // The zone's read never returns: the shutdown row is written all the same.
        {"read", "TERM", "ended fast 0 |  | shutdown,,"},
        {"read", "INT", "ended fast 0 |  | shutdown,,"},
        {"read", "HUP", "ended fast 0 |  | shutdown,,"},
        // The log's write never returns: the shutdown row is given up and said to be lost.
        {"write", "TERM",
         "ended fast 1 | warmtrace: cannot write logging file WORK/fz/run.csv: a write did not finish in time | "},
        {"write", "INT",
         "ended fast 1 | warmtrace: cannot write logging file WORK/fz/run.csv: a write did not finish in time | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " SIG" + c.signal);
        char work[] = "/tmp/hanging_io_XXXXXX";
        ASSERT_NE(mkdtemp(work), nullptr);
        const ProcessResult r = run_process({"/usr/bin/unshare", "--mount", "--propagation", "private", "--", "/bin/sh",
                                             "-c", hang_script, "sh", warmtrace_binary(), BLOCKING_FS_BINARY, work,
                                             c.mode, c.signal},
                                            {{"DISPLAY", xvfb.display_name}, {"ORVEL_THEME", std::nullopt}},
                                            std::chrono::seconds(60));
        rmdir(work);
        ASSERT_TRUE(r.exited) << r.err;
        std::string expected = c.expected;
        if (const size_t at = expected.find("WORK"); at != std::string::npos) expected.replace(at, 4, work);
        EXPECT_EQ(r.out, expected + "\n") << r.err;
    }
}

namespace {

// $1 the program, $2 the FUSE helper, $3 a folder to mount a tmpfs over, $4 read or
// read-later, $5 the program's options, $6 a file whose making ends the helper. The
// helper's file system stands for
// /sys/class/thermal/thermal_zone0, whose temp read hangs at discovery (read) or at the
// second sample (read-later); the helper says "temp read hangs" when one does. Says
// "pid N" once the program runs, then, once it has ended, its status, the first line of
// its standard error and the end of the log's last line.
constexpr const char* close_script =
    "set -u\n"
    "bin=$1; fs=$2; work=$3; mode=$4; args=$5; go=$6\n"
    "mount -t tmpfs tmpfs \"$work\" || exit 9\n"
    "mkdir -p \"$work/fz\" \"$work/class/thermal/thermal_zone0\" \"$work/class/hwmon\" \"$work/class/power_supply\"\n"
    "\"$fs\" \"$work/fz\" $mode 2>/dev/null & fspid=$!\n"
    "for i in $(seq 100); do mountpoint -q \"$work/fz\" && break; sleep 0.05; done\n"
    "mountpoint -q \"$work/fz\" || { echo 'no FUSE mount'; exit 9; }\n"
    "mount --bind \"$work/fz\" \"$work/class/thermal/thermal_zone0\"\n"
    "mount --rbind \"$work/class\" /sys/class\n"
    "cd \"$work\"\n"
    "\"$bin\" $args >/dev/null 2>\"$work/err\" & pid=$!\n"
    "echo \"pid $pid\"\n"
    // The helper goes once the test has seen the program settle (closing its input).
    "while [ ! -e \"$go\" ]; do sleep 0.05; done; kill -9 $fspid; wait $fspid; umount -l \"$work/fz\" 2>/dev/null\n"
    "wait $pid; status=$?\n"
    "last=$(tail -n 1 \"$work/run.csv\" 2>/dev/null | cut -d, -f3-)\n"
    "echo \"status $status | $(head -n 1 \"$work/err\") | $last\"\n";

// As the scripts' settled: every thread of the process gone, a zombie, or kept by the
// kernel in a FUSE request (state D).
bool settled(pid_t pid) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "stat");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t paren = text.rfind(')');
        const char state = paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : 'Z';
        if (state != 'D' && state != 'Z') return false;
    }
    return true;
}

bool window_exists(Display* dpy, Window w) {
    XSync(dpy, False);
    const auto quiet = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    const bool exists = XGetWindowAttributes(dpy, w, &attributes) != 0;
    XSync(dpy, False);
    XSetErrorHandler(quiet);
    return exists;
}

}  // namespace

// A sensor read that blocked froze the window, and its close was ignored. Now the close
// ends the program within a second, whether discovery's read or a sample's hangs, and
// with a log its shutdown row is written.
TEST(HangingIo, TheCloseEndsTheRunWhileASensorReadHangs) {
    ASSERT_EQ(geteuid(), 0u) << "needs root: FUSE and mounts in a private namespace";
    ASSERT_EQ(access("/dev/fuse", R_OK | W_OK), 0) << "needs /dev/fuse";
    struct Case {
        const char* what;
        const char* mode;
        const char* args;
        std::string expected;  // the script's last line
    } cases[] = {
        {"discovery's read hangs", "read", "", "status 0 |  | "},
        {"the second sample's read hangs", "read-later", "", "status 0 |  | "},
        {"a sample's read hangs while logging", "read-later", "--logging run.csv", "status 0 |  | shutdown,,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppSession app;
        ASSERT_TRUE(app.start_server()) << app.error;
        char work[] = "/tmp/hanging_close_XXXXXX";
        ASSERT_NE(mkdtemp(work), nullptr);
        const std::string go = std::string(work) + ".go";  // outside the tmpfs mounted over work
        std::string error;
        ASSERT_TRUE(start_process(app.proc,
                                  {"/usr/bin/unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                                   close_script, "sh", warmtrace_binary(), BLOCKING_FS_BINARY, work, c.mode, c.args,
                                   go},
                                  {{"DISPLAY", app.xvfb.display_name}, {"ORVEL_THEME", std::nullopt}}, &error))
            << error;
        ASSERT_TRUE(app.proc.wait_for_output("temp read hangs\n", std::chrono::seconds(20))) << app.proc.out;
        const size_t at = app.proc.out.find("pid ");
        ASSERT_NE(at, std::string::npos) << app.proc.out;
        const pid_t pid = std::stoi(app.proc.out.substr(at + 4));
        app.window = find_window_by_title(app.dpy, warmtrace_title, std::chrono::seconds(10));
        ASSERT_NE(app.window, 0u);
        send_delete_window(app.dpy, app.window);
        EXPECT_TRUE(poll_until([&] { return settled(pid) && !window_exists(app.dpy, app.window); },
                               std::chrono::seconds(1)))
            << "still running a second after its close";
        std::ofstream{go};
        const ProcessResult r = app.proc.wait(std::chrono::seconds(30));
        unlink(go.c_str());
        rmdir(work);
        ASSERT_TRUE(r.exited) << r.err;
        const std::vector<std::string> lines = split_lines(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.expected) << r.out;
    }
}

namespace {

// $1 the program, $2 the FUSE helper, $3 a folder to mount a tmpfs over. The log lies on
// the helper's file system, whose third write (after the header and the first row) never
// returns; a zone reads 45 C, so that "--alarm 0" fires at the first sample. Says whether
// the run of three samples came to its end while that write hung, then how the program
// ended after SIGTERM.
constexpr const char* alarm_row_script =
    "set -u\n"
    SETTLED
    "bin=$1; fs=$2; work=$3\n"
    "mount -t tmpfs tmpfs \"$work\" || exit 9\n"
    "mkdir -p \"$work/fz\" \"$work/class/thermal/thermal_zone0\" \"$work/class/hwmon\" \"$work/class/power_supply\"\n"
    "echo x86_pkg_temp >\"$work/class/thermal/thermal_zone0/type\"\n"
    "echo 45000 >\"$work/class/thermal/thermal_zone0/temp\"\n"
    "\"$fs\" \"$work/fz\" write >/dev/null 2>&1 & fspid=$!\n"
    "for i in $(seq 100); do mountpoint -q \"$work/fz\" && break; sleep 0.05; done\n"
    "mountpoint -q \"$work/fz\" || { echo 'no FUSE mount'; exit 9; }\n"
    "mount --rbind \"$work/class\" /sys/class\n"
    "\"$bin\" --logging \"$work/fz/run.csv\" --interval 3600 --alarm 0 --count 3 >\"$work/out\" 2>/dev/null & pid=$!\n"
    "for i in $(seq 100); do grep -q '^samples: 3 ' \"$work/out\" && break; sleep 0.05; done\n"
    "run=hung; grep -q '^samples: 3 ' \"$work/out\" && run=ended\n"
    "alarm=no; grep -q '^warmtrace: alarm: x86_pkg_temp at 45.0 C' \"$work/out\" && alarm=yes\n"
    "kill -TERM $pid; ended=hung\n"
    "for i in $(seq 100); do settled $pid && { ended=ended; break; }; sleep 0.02; done\n"
    "[ $ended = hung ] && kill -9 $pid\n"
    "kill -9 $fspid; wait $fspid; umount -l \"$work/fz\" 2>/dev/null\n"
    "wait $pid; status=$?\n"
    "echo \"alarm $alarm, run $run, then $ended $status\"\n";

}  // namespace

// An alarm's log row was written by the sampling step itself: a log whose write hangs
// held the run and the window for good. The row is the log thread's now; the run goes
// on and ends, and SIGTERM ends the program with the lost row in its status.
TEST(HangingIo, AnAlarmsLogRowNeverHoldsUpTheRun) {
    ASSERT_EQ(geteuid(), 0u) << "needs root: FUSE and mounts in a private namespace";
    ASSERT_EQ(access("/dev/fuse", R_OK | W_OK), 0) << "needs /dev/fuse";
    PrivateXvfb xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start("1280x1024x24", &error)) << error;
    char work[] = "/tmp/hanging_io_XXXXXX";
    ASSERT_NE(mkdtemp(work), nullptr);
    const ProcessResult r = run_process({"/usr/bin/unshare", "--mount", "--propagation", "private", "--", "/bin/sh",
                                         "-c", alarm_row_script, "sh", warmtrace_binary(), BLOCKING_FS_BINARY, work},
                                        {{"DISPLAY", xvfb.display_name}, {"ORVEL_THEME", std::nullopt}},
                                        std::chrono::seconds(60));
    rmdir(work);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.out, "alarm yes, run ended, then ended 1\n") << r.err;
}

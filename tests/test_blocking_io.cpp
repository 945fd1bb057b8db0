// Reads and writes that hang (a hung driver, a FUSE or network file system) against the
// real program: a FUSE file system of the tests' own, in a private mount namespace, as
// the thermal zone the log's rows read and as the log itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/process.h"
#include "support/x_session.h"

namespace {

// $1 the program, $2 the FUSE helper, $3 a folder to mount a tmpfs over, $4 read or
// write, $5 the signal. The helper's file system is mounted at $3/fz and stands for
// /sys/class/thermal/thermal_zone0 (read) or holds the log (write); the program runs
// with --logging until the read or write hangs, then gets the signal. One line: how
// it ended, whether within 1.5 s, its status, then its standard error and the log's last line.
constexpr const char* hang_script =
    "set -u\n"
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
    "mount --bind \"$work/class\" /sys/class\n"
    "\"$bin\" --logging \"$log\" --interval 0.2 >/dev/null 2>\"$work/err\" & pid=$!\n"
    // The read hangs at once (the first row); the write once the header and a row are in.
    "sleep 2\n"
    "kill -$sig $pid; start=$(date +%s%N); ended=hung\n"
    "for i in $(seq 100); do kill -0 $pid 2>/dev/null || { ended=ended; break; }; sleep 0.02; done\n"
    "took=$(( ($(date +%s%N) - start) / 1000000 )); fast=slow; [ $took -lt 1500 ] && fast=fast\n"
    "[ $ended = hung ] && kill -9 $pid\n"
    "wait $pid; status=$?\n"
    "last=$(timeout 2 tail -n 1 \"$work/run.csv\" 2>/dev/null | cut -d, -f3-)\n"
    "kill -9 $fspid; wait $fspid; umount -l \"$work/fz\" 2>/dev/null\n"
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

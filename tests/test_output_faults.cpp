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
#include <string>

#include "support/process.h"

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

// The alarm command for real: /bin/sh started without waiting, what it sees (its
// environment, descriptors and signals), commands that fail, hang, write megabytes or
// leave a daemon behind, and names that a shell would run if they reached its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "frame/child_command.h"
#include "monitor/alarm_command.h"
#include "support/process.h"

namespace {

constexpr auto C = TemperatureUnit::celsius;
constexpr auto F = TemperatureUnit::fahrenheit;

// A private temporary directory, named to the commands by WARMTRACE_TEST_DIR (so no test
// puts a path into a command's text either), removed with everything in it.
struct CommandDir {
    std::string path;
    CommandDir() {
        char tmpl[] = "/tmp/warmtrace-alarm-XXXXXX";
        if (mkdtemp(tmpl)) path = tmpl;
        setenv("WARMTRACE_TEST_DIR", path.c_str(), 1);
    }
    ~CommandDir() {
        unsetenv("WARMTRACE_TEST_DIR");
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path)) found.push_back(entry.path().filename());
        return found;
    }
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Commands still running when a test ends are killed and reaped: they are ours.
struct Commands : AlarmCommands {
    explicit Commands(const std::string& text) { command = text; }
    ~Commands() {
        for (const RunningAlarmCommand& r : running) {
            kill(r.pid, SIGKILL);
            waitpid(r.pid, nullptr, 0);
        }
    }
};

// Reaps until the command of sensor ends; its wait status, or -1 (and a failure) when it
// has not ended after a minute.
int wait_for_end(AlarmCommands& commands, const std::string& sensor) {
    for (int i = 0; i < 6000; ++i) {
        for (const EndedAlarmCommand& e : reap_alarm_commands(commands))
            if (e.sensor == sensor) return e.status;
        usleep(10000);
    }
    ADD_FAILURE() << "the command for " << sensor << " did not end";
    return -1;
}

// Descriptor 2 pointed elsewhere while a command starts, so it inherits that.
struct StandardErrorTo {
    int saved = -1;
    explicit StandardErrorTo(int fd) {
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        dup2(fd, STDERR_FILENO);
    }
    ~StandardErrorTo() {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
};

AlarmCommandStart start(AlarmCommands& commands, const std::string& sensor, AlarmEvent event = AlarmEvent::alarm) {
    return start_alarm_command(commands, sensor, 75.0, 70.0, event, C);
}

}  // namespace

TEST(AlarmCommand, TheCommandSeesTheFourVariables) {
    CommandDir dir;
    setenv("WARMTRACE_EVENT", "stale", 1);  // replaced, not doubled
    struct Case {
        const char* file;
        double celsius, threshold;
        AlarmEvent event;
        TemperatureUnit unit;
        std::vector<std::string> seen;
    } cases[] = {
        {"alarm", 75.0, 70.0, AlarmEvent::alarm, C,
         {"WARMTRACE_EVENT=alarm", "WARMTRACE_LIMIT=70", "WARMTRACE_SENSOR=x86_pkg_temp", "WARMTRACE_TEMP=75.0"}},
        {"over", 67.9, 70.0, AlarmEvent::alarm_over, F,
         {"WARMTRACE_EVENT=alarm_over", "WARMTRACE_LIMIT=158", "WARMTRACE_SENSOR=x86_pkg_temp",
          "WARMTRACE_TEMP=154.2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Commands commands(std::string("env | grep ^WARMTRACE_ | grep -v ^WARMTRACE_TEST_DIR= | sort > "
                                      "\"$WARMTRACE_TEST_DIR/") + c.file + "\"");
        const AlarmCommandStart started =
            start_alarm_command(commands, "x86_pkg_temp", c.celsius, c.threshold, c.event, c.unit);
        ASSERT_TRUE(started.started) << started.error;
        EXPECT_EQ(started.notice + started.error, "");
        EXPECT_EQ(wait_for_end(commands, "x86_pkg_temp"), 0);
        EXPECT_EQ(split_lines(read_file(dir.file(c.file))), c.seen);
        EXPECT_TRUE(commands.running.empty());
    }
    unsetenv("WARMTRACE_EVENT");
}

// Standard input is /dev/null, standard output our standard error, no other descriptor,
// nothing blocked and SIGPIPE at its default, whatever the starting thread blocks and
// ignores: read off the running command itself.
TEST(AlarmCommand, DescriptorsAndSignalsOfTheCommand) {
    CommandDir dir;
    const int err_file = open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(err_file, 0);
    const int leaky_file = open("/dev/null", O_RDONLY);  // no O_CLOEXEC, on purpose
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);
    const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    Commands hanging("exec sleep 3600"), talking("echo to-stdout; echo to-stderr >&2");
    AlarmCommandStart started, said;
    {
        StandardErrorTo redirected(err_file);
        started = start(hanging, "acpitz");
        said = start(talking, "acpitz");
    }
    std::signal(SIGPIPE, old_pipe);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    close(leaky_file);
    ASSERT_TRUE(started.started) << started.error;
    ASSERT_TRUE(said.started) << said.error;
    EXPECT_EQ(wait_for_end(talking, "acpitz"), 0);
    EXPECT_EQ(read_file(dir.file("err")), "to-stdout\nto-stderr\n");

    const pid_t pid = hanging.running.at(0).pid;
    std::vector<std::string> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        fds.push_back(entry.path().filename());
    std::sort(fds.begin(), fds.end());
    EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(descriptor_target(pid, 0), "/dev/null");
    EXPECT_EQ(descriptor_target(pid, 1), dir.file("err"));
    EXPECT_EQ(descriptor_target(pid, 2), dir.file("err"));
    unsigned long blocked_mask = ~0ul, ignored_mask = ~0ul;
    for (const std::string& line : split_lines(read_file("/proc/" + std::to_string(pid) + "/status"))) {
        if (line.rfind("SigBlk:\t", 0) == 0) blocked_mask = std::stoul(line.substr(8), nullptr, 16);
        if (line.rfind("SigIgn:\t", 0) == 0) ignored_mask = std::stoul(line.substr(8), nullptr, 16);
    }
    EXPECT_EQ(blocked_mask, 0ul);
    EXPECT_EQ(ignored_mask & (1ul << (SIGPIPE - 1)), 0ul) << std::hex << ignored_mask;
    close(err_file);
}

TEST(AlarmCommand, ACommandThatDoesNotExistExits127) {
    CommandDir dir;
    const int err_file = open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(err_file, 0);
    for (const char* command : {"warmtrace-no-such-command-here", "exit 127"}) {
        SCOPED_TRACE(command);
        Commands commands(command);
        AlarmCommandStart started;
        {
            StandardErrorTo redirected(err_file);
            started = start(commands, "acpitz");
        }
        ASSERT_TRUE(started.started) << started.error;
        EXPECT_EQ(started.error, "");
        const int status = wait_for_end(commands, "acpitz");
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 127);
        // Ended: the next one starts.
        EXPECT_TRUE(start(commands, "acpitz").started);
        EXPECT_EQ(wait_for_end(commands, "acpitz") >> 8, 127);
    }
    close(err_file);
    EXPECT_NE(read_file(dir.file("err")).find("warmtrace-no-such-command-here"), std::string::npos);
}

// A shell that cannot be started is a result: said once, nothing running, no crash;
// said again only after a command has started since.
TEST(AlarmCommand, AStartThatFailsIsSaidOnce) {
    Commands commands("true");
    commands.shell = "/nonexistent/warmtrace/sh";
    const std::string said = "warmtrace: alarm command not started: /nonexistent/warmtrace/sh: No such file or directory\n";
    AlarmCommandStart first = start(commands, "acpitz");
    EXPECT_FALSE(first.started);
    EXPECT_EQ(first.error, said);
    EXPECT_EQ(first.notice, "");
    for (int i = 0; i < 5; ++i) {
        const AlarmCommandStart again = start(commands, i % 2 ? "acpitz" : "other", AlarmEvent::alarm_over);
        EXPECT_FALSE(again.started);
        EXPECT_EQ(again.error + again.notice, "");
    }
    EXPECT_TRUE(commands.running.empty());
    commands.shell = "/bin/sh";
    ASSERT_TRUE(start(commands, "acpitz").started);
    EXPECT_EQ(wait_for_end(commands, "acpitz"), 0);
    commands.shell = "/nonexistent/warmtrace/sh";
    EXPECT_EQ(start(commands, "acpitz").error, said);

    const ChildStart child = start_child({"/nonexistent/warmtrace/sh"}, {});
    EXPECT_FALSE(child.started());
    EXPECT_EQ(child.error, ENOENT);
    EXPECT_EQ(child.error_text, "cannot start /nonexistent/warmtrace/sh: No such file or directory");
    EXPECT_FALSE(start_child({}, {}).started());
}

// A command that hangs is not waited for: the start returns with it running; while it
// runs no second one starts for that sensor, and that is said once. Other sensors' do.
TEST(AlarmCommand, OneAtATimePerSensor) {
    Commands commands("exec sleep 3600");
    const AlarmCommandStart first = start(commands, "acpitz");
    ASSERT_TRUE(first.started) << first.error;
    EXPECT_EQ(first.notice + first.error, "");
    EXPECT_TRUE(reap_alarm_commands(commands).empty());
    ASSERT_EQ(commands.running.size(), 1u);
    const pid_t hanging = commands.running[0].pid;
    EXPECT_NE(descriptor_target(hanging, 0), "");  // running, not reaped

    const AlarmCommandStart second = start(commands, "acpitz", AlarmEvent::alarm_over);
    EXPECT_FALSE(second.started);
    EXPECT_EQ(second.notice, still_running_line);
    EXPECT_EQ(std::string(still_running_line), "warmtrace: alarm command still running, not started again\n");
    for (int i = 0; i < 1000; ++i) {
        const AlarmCommandStart again = start(commands, "acpitz");
        ASSERT_FALSE(again.started);
        ASSERT_EQ(again.notice + again.error, "");
    }
    const AlarmCommandStart other = start(commands, "x86_pkg_temp");
    EXPECT_TRUE(other.started);
    EXPECT_EQ(other.notice, "");
    EXPECT_EQ(commands.running.size(), 2u);

    // Once it has ended and been reaped, the sensor's next command starts, and a later
    // refusal is said again.
    kill(hanging, SIGKILL);
    const int status = wait_for_end(commands, "acpitz");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(commands.running.size(), 1u);
    EXPECT_TRUE(start(commands, "acpitz").started);
    EXPECT_EQ(start(commands, "acpitz").notice, still_running_line);
    EXPECT_EQ(start(commands, "x86_pkg_temp").notice, still_running_line);
    EXPECT_EQ(start(commands, "x86_pkg_temp").notice, "");
}

TEST(AlarmCommand, NothingToRunOrReap) {
    AlarmCommands none;
    const AlarmCommandStart start_none = start(none, "acpitz");
    EXPECT_FALSE(start_none.started);
    EXPECT_EQ(start_none.notice + start_none.error, "");
    EXPECT_TRUE(none.running.empty());
    EXPECT_TRUE(reap_alarm_commands(none).empty());
}

// Megabytes written go to our standard error, never to our standard output; while
// nobody reads them the command waits, and we do not.
TEST(AlarmCommand, MegabytesOfOutputGoToStandardErrorAndStallOnlyTheCommand) {
    constexpr long megabytes = 8 * 1024 * 1024;
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    Commands commands("head -c " + std::to_string(megabytes) + " /dev/zero");
    AlarmCommandStart started;
    {
        StandardErrorTo redirected(pipe_fds[1]);
        started = start(commands, "acpitz");
    }
    close(pipe_fds[1]);
    ASSERT_TRUE(started.started) << started.error;
    // Nobody reads: a pipe holds far less than 8 MiB, so the command cannot be done.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(reap_alarm_commands(commands).empty());
        usleep(10000);
    }
    ASSERT_EQ(commands.running.size(), 1u);
    long total = 0;
    char buf[65536];
    ssize_t n;
    // Read to the end, for 30 s at most: a command that never ends fails the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{pipe_fds[0], POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        ASSERT_GT(ready, 0) << "the command's output did not end within 30 s";
        n = read(pipe_fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
    }
    close(pipe_fds[0]);
    EXPECT_EQ(total, megabytes);
    EXPECT_EQ(wait_for_end(commands, "acpitz"), 0);
}

// A daemon the command leaves running holds the standard descriptors alone: not our
// files, pipes or sockets, close-on-exec or not.
TEST(AlarmCommand, ADaemonItForksHoldsNothingOfOurs) {
    CommandDir dir;
    const int leaky_file = open("/dev/null", O_RDONLY);  // no O_CLOEXEC, on purpose
    int leaky_pipe[2];
    ASSERT_EQ(pipe(leaky_pipe), 0);
    ASSERT_GE(leaky_file, 0);
    Commands commands("sleep 3600 & echo $! > \"$WARMTRACE_TEST_DIR/pid\"");
    ASSERT_TRUE(start(commands, "acpitz").started);
    EXPECT_EQ(wait_for_end(commands, "acpitz"), 0);
    const pid_t daemon = static_cast<pid_t>(std::atol(read_file(dir.file("pid")).c_str()));
    ASSERT_GT(daemon, 1);
    std::vector<std::string> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(daemon) + "/fd"))
        fds.push_back(entry.path().filename());
    std::sort(fds.begin(), fds.end());
    EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(descriptor_target(daemon, 0), "/dev/null");
    EXPECT_EQ(descriptor_target(daemon, 1), descriptor_target(getpid(), 2));
    EXPECT_EQ(descriptor_target(daemon, 2), descriptor_target(getpid(), 2));
    kill(daemon, SIGKILL);
    close(leaky_file);
    close(leaky_pipe[0]);
    close(leaky_pipe[1]);
}

// Names a shell would run, were they put into its text: only the environment carries
// them, byte for byte, and nothing of them runs.
TEST(AlarmCommand, ShellMetacharactersInANameRunNothing) {
    CommandDir dir;
    const std::string d = dir.path;
    const std::string names[] = {
        "$(touch " + d + "/dollar)",
        "`touch " + d + "/backquote`",
        "'; touch " + d + "/quote; '",
        "\"; touch " + d + "/double; \"",
        "a\ntouch " + d + "/newline\n",
        "x; touch " + d + "/semicolon",
        "$WARMTRACE_TEST_DIR && touch " + d + "/and",
        "| touch " + d + "/pipe",
        "\\\" $(touch " + d + "/escaped) \\",
        "=A=B=",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Commands commands("printf '%s' \"$WARMTRACE_SENSOR\" > \"$WARMTRACE_TEST_DIR/name\"");
        ASSERT_TRUE(start(commands, name).started);
        EXPECT_EQ(wait_for_end(commands, name), 0);
        EXPECT_EQ(read_file(dir.file("name")), name);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"name"});
    }
}

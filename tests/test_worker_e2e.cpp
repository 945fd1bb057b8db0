// The background worker: its schedule arithmetic and signal handler directly, then the
// real program on a private Xvfb with --screenshot, --logging, signals and window close.
#include "support/x_session.h"  // first: it orders gtest before Xlib

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>

#include "frame/background_worker.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Gives an empty string when the file can't be opened, so callers can poll for a log that the
// program has not created yet.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Five fields, so a well-formed row holds four commas. The refusal test also expects this exact
// text in the program's error message.
const std::string log_header = "timestamp,app,event,max_temp_millic,battery_percent";

// The log's lines, checked for shape: header first, then rows of five fields.
struct LogCounts { int samples = 0; int shutdowns = 0; bool ends_with_shutdown = false; bool well_formed = true; };
// Positions follow from a 20-character timestamp: its comma is at index 20, the app name starts at
// 21, the comma after "warmtrace" is at 30 and the event starts at 31. A shutdown row leaves both
// readings empty, hence its two trailing commas.
LogCounts count_rows(const std::string& text) {
    LogCounts c;
    const auto lines = split_lines(text);
    // The order of the tests matters: for empty text one of the first two is already true, so
    // back() is not called on an empty string.
    if (lines.empty() || lines[0] != log_header || text.back() != '\n') c.well_formed = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (std::count(line.begin(), line.end(), ',') != 4 || line.size() < 21 || line[20] != ',') c.well_formed = false;
        // Searching from 31 skips the comma inside "warmtrace,sample" and finds the one after the
        // event. For a sample row that is index 37, so 37 - 21 = 16 characters are taken, the
        // length of "warmtrace,sample".
        const std::string event = line.size() > 31 ? line.substr(21, line.find(',', 31) - 21) : "";
        if (event == "warmtrace,sample") ++c.samples;
        else if (line.substr(21) == "warmtrace,shutdown,,") ++c.shutdowns;
        else c.well_formed = false;
        // Overwritten on each row, so after the loop it describes the last one; a sample written
        // after the shutdown row turns it false again.
        c.ends_with_shutdown = line.substr(21) == "warmtrace,shutdown,,";
    }
    return c;
}

// Reads a big-endian 32-bit number, the byte order of PNG. Going through unsigned char keeps bytes
// of 0x80 and above from being sign-extended: 00 00 02 A8 gives 2 * 256 + 168 = 680.
uint32_t be32_at(const std::string& b, size_t at) {
    auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[i])); };
    return (u(at) << 24) | (u(at + 1) << 16) | (u(at + 2) << 8) | u(at + 3);
}

// Each test gets its own X server (so its window is the only one with its title) and folder.
class WorkerProcessTest : public ::testing::Test {
protected:
    PrivateXvfb xvfb;
    // Stays empty until the folder exists; TearDown relies on that to know whether there is
    // anything to delete.
    fs::path dir;
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(xvfb.start("1280x1024x24", &error)) << error;
        // A writable array, since mkdtemp replaces the X's in place with the name it picked.
        char name[] = "/tmp/worker_e2e_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    // GoogleTest calls this even after a fatal failure in SetUp, so the folder may not have been
    // made.
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    // Points the child at this test's own X server without changing the test process's
    // environment.
    EnvChanges env() const { return {{"DISPLAY", xvfb.display_name}}; }
    // For runs that end by themselves: it blocks until the program is done, for at most 60 s.
    // Tests that have to act on a live program use start() instead.
    ProcessResult run(std::vector<std::string> args) {
        args.insert(args.begin(), warmtrace_binary());
        return run_process(args, env(), 60s);
    }
    // Returns void because ASSERT_TRUE leaves its function with a plain return. The caller keeps
    // the process object and later waits on it.
    void start(RunningProcess& proc, std::vector<std::string> args) {
        args.insert(args.begin(), warmtrace_binary());
        std::string error;
        ASSERT_TRUE(start_process(proc, args, env(), &error)) << error;
    }
    // Looks at the sample count alone, so a row caught half written, which would clear
    // well_formed, does not upset the polling. Tests judge the shape after the program has ended.
    bool wait_rows(const fs::path& log, int samples) {
        return poll_until([&] { return count_rows(read_text(log)).samples >= samples; }, 30s);
    }
};

}  // namespace

// The wait is the time to the nearest enabled event, with the screenshot due at 2 s. With both
// enabled at 0.5 s and a row due at 5 s, it is the smaller of 1.5 and 4.5. With the screenshot
// alone the row's due time is ignored, and an overdue row gives a negative wait.
TEST(WorkerSchedule, WaitUntilTheNextEvent) {
    struct Case { bool screenshot, logging; double elapsed, next_due, wait; };
    const Case cases[] = {
        {true, false, 0.0, 0.0, 2.0},    {true, false, 1.25, 0.0, 0.75},  {false, true, 0.5, 5.0, 4.5},
        {true, true, 0.0, 1.0, 1.0},     {true, true, 1.0, 2.0, 1.0},     {true, true, 0.5, 5.0, 1.5},
        {true, true, 1.5, 1.0, -0.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(worker_wait_seconds(c.screenshot, c.logging, c.elapsed, c.next_due), c.wait)
            << c.screenshot << c.logging << " at " << c.elapsed;
}

// A row that is slightly late keeps the original grid: due at 5 and written at 5.01, the next is
// due at 10, not 10.01. Otherwise small delays would add up over a long run.
TEST(WorkerSchedule, MissedRowsAreNotCaughtUp) {
    EXPECT_DOUBLE_EQ(next_due_after_row(5.0, 5.0, 5.01), 10.0);
    // Stalled for three intervals: the next row is one interval after the late one.
    EXPECT_DOUBLE_EQ(next_due_after_row(5.0, 5.0, 20.3), 25.3);
    // The boundary: the next grid point, 10, has just been reached, so it does not count as future
    // and the next row is due at 10 + 5 = 15.
    EXPECT_DOUBLE_EQ(next_due_after_row(5.0, 5.0, 10.0), 15.0);
}

// Adding the fractions can pass one second, which must carry because tv_nsec has to stay below
// 1000000000: 100.9 s + 1.25 s = 102.15 s.
TEST(WorkerSchedule, DeadlinesCarryAndClampToThePollCap) {
    const timespec now {100, 900000000};
    const timespec a = wake_deadline(now, 1.25);
    EXPECT_EQ(a.tv_sec, 102);
    EXPECT_EQ(a.tv_nsec, 150000000);
    const timespec b = wake_deadline(now, 0.0);
    EXPECT_EQ(b.tv_sec, 100);
    EXPECT_EQ(b.tv_nsec, 900000000);
    // An infinite or huge interval waits one poll cap at a time instead of overflowing.
    for (double w : {HUGE_VAL, 1e300, 1e12}) {
        // The cap is INT_MAX milliseconds, 2147483.647 s. Added to the 0.9 s of `now`, the
        // fraction becomes 1.547, which explains the extra second and the 547000000 ns. The
        // tolerance below allows for rounding in double.
        const timespec c = wake_deadline(now, w);
        EXPECT_EQ(c.tv_sec, 100 + 2147483 + 1) << w;
        EXPECT_NEAR(static_cast<double>(c.tv_nsec), 547000000.0, 1000.0) << w;
    }
}

// Whole milliseconds plus one, so poll does not return before the deadline: 0.4 ms becomes 1 and
// 1500 ms becomes 1501. Above 2147483 s the result goes straight to INT_MAX, which also keeps an
// infinite wait from being converted to an integer.
TEST(WorkerSchedule, PollTimeouts) {
    EXPECT_EQ(poll_timeout_ms(0.0004), 1);
    EXPECT_EQ(poll_timeout_ms(1.5), 1501);
    EXPECT_EQ(poll_timeout_ms(2147483.0), 2147483001);
    EXPECT_EQ(poll_timeout_ms(2147483.2), INT_MAX);
    EXPECT_EQ(poll_timeout_ms(HUGE_VAL), INT_MAX);
}

// Intervals below a millisecond are raised to 0.001 s, even the subnormal 1e-320; larger ones,
// infinity included, pass unchanged.
TEST(WorkerSchedule, RowsAreAtLeastAMillisecondApart) {
    const std::pair<double, double> cases[] = {{1e-320, 0.001}, {1e-9, 0.001}, {0.0005, 0.001},
                                               {0.001, 0.001}, {0.25, 0.25},   {HUGE_VAL, HUGE_VAL}};
    for (const auto& [interval, kept] : cases) EXPECT_DOUBLE_EQ(row_interval_seconds(interval), kept) << interval;
}

// Calls the handler as a plain function, so no signal is raised and the test process is not at
// risk of being ended by one.
TEST(WorkerSignal, HandlerSetsTheFlagWritesOneByteAndKeepsErrno) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    // The handler works on globals, so the test puts its own pipe there and has to put the idle
    // values back at the end.
    wake_pipe[0] = fds[0];
    wake_pipe[1] = fds[1];
    // EDOM is a value that a pipe write does not produce, so finding it afterwards shows that
    // errno was restored. A handler that changed errno could mislead whatever code it interrupted.
    errno = EDOM;
    on_terminate_signal(SIGINT);
    EXPECT_EQ(terminate_requested, 1);
    EXPECT_EQ(errno, EDOM);
    char bytes[4] = {};
    // Asks for four bytes and expects one, which proves that a single call writes a single byte.
    // It also empties the pipe before it is filled below.
    EXPECT_EQ(read(fds[0], bytes, sizeof bytes), 1);
    EXPECT_EQ(bytes[0], 1);
    // A full pipe: the write fails with EAGAIN instead of blocking, and errno is kept.
    const std::string block(4096, 'x');
    // Ends because the pipe is non-blocking: once it has no room, write returns -1.
    while (write(fds[1], block.data(), block.size()) > 0) {}
    errno = EDOM;
    on_terminate_signal(SIGTERM);
    EXPECT_EQ(errno, EDOM);
    // With no pipe set, a signal must still be survivable. Clearing the globals before the
    // descriptors are closed also means that the handler can't write to a number that has since
    // been reused.
    wake_pipe[0] = wake_pipe[1] = -1;
    on_terminate_signal(SIGTERM);
    close(fds[0]);
    close(fds[1]);
    // The flag is shared by the whole test process; left at 1 it would look like a pending request
    // to later code.
    terminate_requested = 0;
}

// No signal or window close is sent: the program has to end by itself once the picture is written.
TEST_F(WorkerProcessTest, ScreenshotAloneWritesTheWindowAndEnds) {
    // The "shots" folder does not exist yet, so the program has to create it.
    const fs::path shot = dir / "shots" / "shot.png";
    const ProcessResult r = run({"--screenshot", shot.string()});
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("screenshot written to " + shot.string() + "\n"), std::string::npos) << r.err;
    const std::string png = read_text(shot);
    // 960 x 680: 30 stored blocks of filtered data.
    const size_t filtered = 680 * (1 + 3 * 960);
    // 57 is the 8-byte PNG signature, 25 bytes of IHDR, and 12 bytes of framing each for one IDAT
    // and IEND. Then come the 2-byte zlib header, 5 bytes per stored block, the data and a 4-byte
    // checksum. Each row has one filter byte, giving 680 * 2881 = 1959080 bytes; at up to 65535
    // per stored block that takes 30 blocks.
    ASSERT_EQ(png.size(), 57 + 2 + 5 * 30 + filtered + 4);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The width follows the 8-byte signature and IHDR's 4-byte length and 4-byte type, hence
    // offset 16; the height is the next four bytes.
    EXPECT_EQ(be32_at(png, 16), 960u);
    EXPECT_EQ(be32_at(png, 20), 680u);

    // --quiet drops the message but not the picture.
    const fs::path quiet = dir / "quiet.png";
    const ProcessResult q = run({"--quiet", "--screenshot", quiet.string()});
    EXPECT_EQ(q.exit_code, 0) << q.err;
    EXPECT_EQ(q.err.find("screenshot written to"), std::string::npos) << q.err;
    EXPECT_TRUE(fs::exists(quiet));
}

TEST_F(WorkerProcessTest, ScreenshotFailureEndsWithStatusOne) {
    // A folder already stands at the target path, so the picture can't be written there.
    fs::create_directory(dir / "taken");
    const fs::path log = dir / "run.csv";
    const ProcessResult r = run({"--screenshot", (dir / "taken").string(), "--logging", log.string()});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("error: cannot write screenshot " + (dir / "taken").string() + "\n"), std::string::npos)
        << r.err;
    // A failed screenshot changes the exit status, not the way the log ends: the shutdown row is
    // still written, once and last.
    const LogCounts c = count_rows(read_text(log));
    EXPECT_TRUE(c.well_formed);
    EXPECT_EQ(c.shutdowns, 1);
    EXPECT_TRUE(c.ends_with_shutdown);
}

TEST_F(WorkerProcessTest, ScreenshotWithLoggingHasNoRowForTheScreenshotMoment) {
    const fs::path log = dir / "run.csv";
    const ProcessResult r =
        run({"--screenshot", (dir / "s.png").string(), "--logging", log.string(), "--interval", "1"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const LogCounts c = count_rows(read_text(log));
    EXPECT_TRUE(c.well_formed) << read_text(log);
    // Rows at 0 and 1 s (the second only if the host kept up); none at the 2 s mark.
    EXPECT_GE(c.samples, 1);
    // The third row and the screenshot both fall due at 2 s. A count of three would mean that the
    // row was written before the run ended.
    EXPECT_LE(c.samples, 2);
    EXPECT_EQ(c.shutdowns, 1);
    EXPECT_TRUE(c.ends_with_shutdown);
}

TEST_F(WorkerProcessTest, SignalsEndLoggingInOrder) {
    // SIGINT mid-run, and SIGTERM while an infinite interval keeps the worker asleep.
    const struct { int sig; const char* interval; int rows; } cases[] = {{SIGINT, "0.2", 3}, {SIGTERM, "inf", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sig);
        // One log per signal, so the counts of the second run do not include rows of the first.
        const fs::path log = dir / ("run" + std::to_string(c.sig) + ".csv");
        RunningProcess proc;
        start(proc, {"--logging", log.string(), "--interval", c.interval});
        // A row in the log shows that the worker is running. Sent during startup, the signal could
        // meet its default effect and kill the process instead.
        ASSERT_TRUE(wait_rows(log, c.rows)) << read_text(log);
        proc.send_signal(c.sig);
        const ProcessResult r = proc.wait(30s);
        ASSERT_TRUE(r.exited) << "signal " << r.signal;
        // An ordinary exit with status 0, not a death by signal, shows that the worker turned the
        // signal into an orderly end.
        EXPECT_EQ(r.exit_code, 0);
        const LogCounts counts = count_rows(read_text(log));
        EXPECT_TRUE(counts.well_formed) << read_text(log);
        // At least, not exactly: more rows may be written between the poll and the signal's
        // arrival.
        EXPECT_GE(counts.samples, c.rows);
        EXPECT_EQ(counts.shutdowns, 1);
        EXPECT_TRUE(counts.ends_with_shutdown);
    }
}

// The test connects to the X server as a second client and sends the close request a window
// manager would send.
TEST_F(WorkerProcessTest, ClosingTheWindowWritesOneShutdownRow) {
    const fs::path log = dir / "run.csv";
    RunningProcess proc;
    start(proc, {"--logging", log.string(), "--interval", "0.1"});
    Display* dpy = XOpenDisplay(xvfb.display_name.c_str());
    ASSERT_NE(dpy, nullptr);
    const Window win = find_window_by_title(dpy, "warmtrace - kestrelkit", 30s);
    ASSERT_NE(win, 0u);
    ASSERT_TRUE(wait_rows(log, 2));
    send_delete_window(dpy, win);
    const ProcessResult r = proc.wait(30s);
    // Closed before the assertions, since a failing ASSERT returns from the test at once.
    XCloseDisplay(dpy);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    const LogCounts c = count_rows(read_text(log));
    EXPECT_TRUE(c.well_formed) << read_text(log);
    EXPECT_EQ(c.shutdowns, 1);
    EXPECT_TRUE(c.ends_with_shutdown);
}

// `warmtrace --logging run.csv | head -2`: the reader of standard output goes away; the
// window and the log go on, and the run still ends in order, however it is ended.
TEST_F(WorkerProcessTest, GoneOutputReaderAndHangupEndTheRunInOrder) {
    enum class End { close_window, sigterm, sighup };
    const struct {
        const char* label;
        bool logging, break_output;
        End end;
    } cases[] = {
        {"reader gone, window closed", true, true, End::close_window},
        {"reader gone, SIGTERM", true, true, End::sigterm},
        {"reader gone, SIGHUP", true, true, End::sighup},
        {"SIGHUP", true, false, End::sighup},
        {"reader gone, no worker, window closed", false, true, End::close_window},
    };
    // The label names the log, so each case starts with a file of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path log = dir / (std::string(c.label) + ".csv");
        RunningProcess proc;
        start(proc, c.logging ? std::vector<std::string>{"--logging", log.string(), "--interval", "0.1"}
                              : std::vector<std::string>{});
        Display* dpy = XOpenDisplay(xvfb.display_name.c_str());
        ASSERT_NE(dpy, nullptr);
        const Window win = find_window_by_title(dpy, "warmtrace - kestrelkit", 30s);
        ASSERT_NE(win, 0u);
        // The first line of output has to arrive while the pipe is whole; the break then happens
        // in a running program, not during its startup.
        ASSERT_TRUE(proc.wait_for_output("\n", 30s)) << proc.err;
        if (c.break_output) {
            // Closing the read end makes the program's next write to standard output fail, or
            // raise SIGPIPE if that is not handled.
            close(proc.out_fd);
            proc.out_fd = -1;
            // "Show example data" prints thirteen more lines into the broken pipe.
            send_click(dpy, win, 470, 562);
            // The program is expected to react to the broken pipe by pointing its descriptor 1 at
            // /dev/null, which can be seen from outside the process. Waiting for it ensures that
            // the ending below comes after the break was noticed.
            ASSERT_TRUE(poll_until([&] { return descriptor_target(proc.pid, 1) == "/dev/null"; }, 30s))
                << descriptor_target(proc.pid, 1);
        }
        if (c.logging) {
            // Counted after the break, so the two further rows prove that logging went on without
            // a reader.
            const int before = count_rows(read_text(log)).samples;
            ASSERT_TRUE(wait_rows(log, before + 2)) << read_text(log);
        }
        if (c.end == End::close_window) send_delete_window(dpy, win);
        else proc.send_signal(c.end == End::sigterm ? SIGTERM : SIGHUP);
        const ProcessResult r = proc.wait(30s);
        XCloseDisplay(dpy);
        EXPECT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // The case without a worker passes no --logging, so there is no file to check.
        if (c.logging) {
            const LogCounts counts = count_rows(read_text(log));
            EXPECT_TRUE(counts.well_formed) << read_text(log);
            EXPECT_EQ(counts.shutdowns, 1);
            EXPECT_TRUE(counts.ends_with_shutdown);
        }
    }
}

TEST_F(WorkerProcessTest, HangupInheritedIgnoredStaysIgnored) {
    const fs::path log = dir / "nohup.csv";
    RunningProcess proc;
    // As nohup starts it: the child inherits the ignored SIGHUP.
    const auto previous = std::signal(SIGHUP, SIG_IGN);
    start(proc, {"--logging", log.string(), "--interval", "0.1"});
    // An ignored signal stays ignored across exec, so the child already has its copy, and the test
    // process can take back its own handling straight away.
    std::signal(SIGHUP, previous);
    Display* dpy = XOpenDisplay(xvfb.display_name.c_str());
    ASSERT_NE(dpy, nullptr);
    const Window win = find_window_by_title(dpy, "warmtrace - kestrelkit", 30s);
    ASSERT_NE(win, 0u);
    ASSERT_TRUE(wait_rows(log, 1));
    proc.send_signal(SIGHUP);
    const int before = count_rows(read_text(log)).samples;
    // Three rows beyond the count taken after the signal show that the worker outlived the hangup.
    EXPECT_TRUE(wait_rows(log, before + 3)) << read_text(log);
    EXPECT_EQ(count_rows(read_text(log)).shutdowns, 0);
    // Ignoring SIGHUP must not disable the other ways to end: closing the window still writes the
    // shutdown row.
    send_delete_window(dpy, win);
    const ProcessResult r = proc.wait(30s);
    XCloseDisplay(dpy);
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(count_rows(read_text(log)).ends_with_shutdown);
}

TEST_F(WorkerProcessTest, RefusedLogEndsWithStatusTwoAndKeepsTheFile) {
    const fs::path log = dir / "run.csv";
    // A header with the last two columns missing, so rows of the current format would not match
    // the file.
    const std::string before = "timestamp,app,event\n";
    // The temporary stream closes at the end of this statement, which puts the text on disk before
    // the program looks at it.
    std::ofstream(log) << before;
    const ProcessResult r = run({"--logging", log.string()});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 2);
    // Compares all of standard error, so an extra line fails the test as well.
    EXPECT_EQ(r.err, "error: logging file " + log.string() +
                         " exists with different header 'timestamp,app,event', expected '" + log_header +
                         "'; refusing to append/truncate\n");
    EXPECT_EQ(read_text(log), before);
}

// Without --logging or --screenshot there is no worker to end in order, so SIGTERM must kill the
// process as usual: not exited, with the signal reported.
TEST_F(WorkerProcessTest, WithoutWorkerSigtermKeepsItsDefaultEffect) {
    RunningProcess proc;
    start(proc, {});
    Display* dpy = XOpenDisplay(xvfb.display_name.c_str());
    ASSERT_NE(dpy, nullptr);
    // Waiting for the window makes sure that the signal hits a program that is fully up.
    EXPECT_NE(find_window_by_title(dpy, "warmtrace - kestrelkit", 30s), 0u);
    XCloseDisplay(dpy);
    proc.send_signal(SIGTERM);
    const ProcessResult r = proc.wait(30s);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.signal, SIGTERM);
}

// Opening a FIFO for writing normally blocks until a reader appears, and none does here. A run
// that hangs would show up as timed out.
TEST_F(WorkerProcessTest, AFifoAsTheLogIsRefusedWithoutBlocking) {
    const fs::path fifo = dir / "run.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = dir / "link.csv";
    fs::create_symlink(fifo, link);
    // The second pass reaches the FIFO through a symbolic link, so a check that looks at the link
    // itself would not be enough. The message names the path as it was given.
    for (const fs::path& log : {fifo, link}) {
        const ProcessResult r = run({"--logging", log.string()});
        ASSERT_TRUE(r.exited) << "timed out: " << r.timed_out;
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, "error: cannot open logging file " + log.string() + ": not a regular file\n");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// Every interval above 0 is accepted; the rows still come at most one per millisecond.
TEST_F(WorkerProcessTest, ATinyIntervalWritesAtMostOneRowAMillisecond) {
    const fs::path log = dir / "run.csv";
    // Taken before the process starts, so the measured time is longer than the worker's life and
    // the row limit below can't come out too tight.
    const auto started = std::chrono::steady_clock::now();
    RunningProcess proc;
    start(proc, {"--logging", log.string(), "--interval", "1e-320"});
    // At most one row a millisecond: 500 rows mean half a second of the worker's life at least.
    ASSERT_TRUE(wait_rows(log, 500)) << "waited for 500 rows: " << count_rows(read_text(log)).samples;
    proc.send_signal(SIGTERM);
    const ProcessResult r = proc.wait(30s);
    const auto lived = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const LogCounts c = count_rows(read_text(log));
    EXPECT_TRUE(c.well_formed);
    EXPECT_EQ(c.shutdowns, 1);
    // The first row at once, then one per whole millisecond of the worker's life at most.
    EXPECT_LE(c.samples, lived.count() + 1) << "in " << lived.count() << " ms";
}

namespace {

// Tells how much the FIFO holds without taking anything out, so the writer stays stuck. The -1 of
// a failed call can't pass for a full FIFO.
int bytes_waiting(int fd) {
    int n = -1;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Everything a FIFO's reader gets until the writer closes it; stops after `deadline`
// without any progress.
std::string read_to_end(int fd, std::chrono::milliseconds deadline) {
    std::string got;
    char buf[65536];
    for (;;) {
        pollfd p {fd, POLLIN, 0};
        // The limit applies to each wait, not to the whole transfer, so a slow writer may take
        // longer in total as long as bytes keep coming.
        if (poll(&p, 1, static_cast<int>(deadline.count())) <= 0) {
            ADD_FAILURE() << "waited for the rest of the screenshot: " << got.size() << " bytes so far";
            return got;
        }
        const ssize_t n = read(fd, buf, sizeof buf);
        // Zero bytes is end of file: every writer has closed and the FIFO is drained.
        if (n == 0) return got;
        // EAGAIN and EINTR mean nothing was read this time, so the loop polls again; any other
        // error ends the read with what has arrived.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return got;
        if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace

// `warmtrace --screenshot shot.png` where shot.png is a FIFO whose reader stops reading
// (or /dev/stdout piped to a stalled consumer). The picture waits in the FIFO while the
// window goes on working; a signal or the window's close ends the run in order, the
// reader coming back gets the whole picture, the reader going away fails the run.
TEST_F(WorkerProcessTest, AStalledScreenshotReaderNeverFreezesTheWindow) {
    enum class End { sigterm, sigint, sighup, close_window, reader_returns, reader_closes };
    const struct {
        const char* label;
        End end;
        bool logging;
        int status;
    } cases[] = {
        {"SIGTERM", End::sigterm, true, 0},     {"SIGINT", End::sigint, false, 0},
        {"SIGHUP", End::sighup, false, 0},      {"window closed", End::close_window, true, 0},
        {"reader back", End::reader_returns, true, 0}, {"reader gone", End::reader_closes, false, 1},
    };
    // The same sum as in the screenshot test, 1959293 bytes for a 960 x 680 window.
    const size_t whole_png = 57 + 2 + 5 * 30 + 680 * (1 + 3 * 960) + 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path fifo = dir / (std::string(c.label) + ".png");
        const fs::path log = dir / (std::string(c.label) + ".csv");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // O_NONBLOCK lets this open return although there is no writer yet. Having the reader in
        // place first means that the program finds one when it opens the FIFO.
        int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        // Usually 65536 bytes on Linux, far less than the picture, so the write can't complete
        // while nobody reads.
        const int pipe_size = fcntl(reader, F_GETPIPE_SZ);
        RunningProcess proc;
        std::vector<std::string> args{"--screenshot", fifo.string()};
        if (c.logging) args.insert(args.end(), {"--logging", log.string(), "--interval", "0.5"});
        start(proc, args);
        Display* dpy = XOpenDisplay(xvfb.display_name.c_str());
        ASSERT_NE(dpy, nullptr);
        const Window win = find_window_by_title(dpy, "warmtrace - kestrelkit", 30s);
        ASSERT_NE(win, 0u);
        // The writer is stuck once the FIFO is full (less than a page of room left).
        int waiting = 0;
        ASSERT_TRUE(poll_until([&] { return (waiting = bytes_waiting(reader)) > pipe_size - 4096; }, 30s))
            << "waited for the screenshot to fill the FIFO: " << waiting << " of " << pipe_size << " bytes; " << proc.err;
        // The window answers meanwhile: "Show example data" prints its run.
        send_click(dpy, win, 470, 562);
        // The click is handled while most of the picture is still unwritten, which shows that the
        // screenshot does not hold up the window's event handling.
        EXPECT_TRUE(proc.wait_for_output("(mock data)\n", 30s)) << "waited for the example run's lines: " << proc.out;
        std::string got;
        const auto ending = std::chrono::steady_clock::now();
        switch (c.end) {
        case End::sigterm: proc.send_signal(SIGTERM); break;
        case End::sigint: proc.send_signal(SIGINT); break;
        case End::sighup: proc.send_signal(SIGHUP); break;
        case End::close_window: send_delete_window(dpy, win); break;
        // Draining the FIFO lets the picture finish, after which the program ends by itself; no
        // signal is sent in this case.
        case End::reader_returns: got = read_to_end(reader, 30s); break;
        case End::reader_closes:
            close(reader);
            // Marks the descriptor as closed for the cleanup at the end of the loop.
            reader = -1;
            break;
        }
        const ProcessResult r = proc.wait(30s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ending);
        std::printf("%s: ended %lld ms after\n", c.label, static_cast<long long>(took.count()));
        XCloseDisplay(dpy);
        ASSERT_TRUE(r.exited) << "signal " << r.signal << (r.timed_out ? ", still running after 30 s" : "");
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        const bool written = r.err.find("screenshot written to " + fifo.string() + "\n") != std::string::npos;
        if (c.end == End::reader_returns) {
            EXPECT_TRUE(written) << r.err;
            ASSERT_EQ(got.size(), whole_png);
            EXPECT_EQ(got.substr(1, 3), "PNG");
            // A PNG ends with the type IEND and its fixed four-byte CRC. The explicit length 8
            // gives the string all of those bytes.
            EXPECT_EQ(got.substr(got.size() - 8), std::string("IEND\xAE\x42\x60\x82", 8));
        } else if (c.end == End::reader_closes) {
            EXPECT_EQ(r.err, "error: cannot write screenshot " + fifo.string() + "\n");
        } else {
            // An ending the user asked for is not a failure: the program reports neither a
            // finished picture nor an error.
            EXPECT_FALSE(written) << r.err;
            EXPECT_EQ(r.err.find("error:"), std::string::npos) << r.err;
            // The run ended with the picture unfinished: the FIFO held all it got.
            EXPECT_LT(read_to_end(reader, 30s).size(), whole_png);
        }
        if (c.logging) {
            const LogCounts counts = count_rows(read_text(log));
            EXPECT_TRUE(counts.well_formed) << read_text(log);
            EXPECT_EQ(counts.shutdowns, 1);
            EXPECT_TRUE(counts.ends_with_shutdown);
        }
        if (reader >= 0) close(reader);
    }
}

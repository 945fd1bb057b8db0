// End to end: the CSV log's extra columns read from sysfs, a log on a full disk, and a
// screenshot of a window that only ever reads back black; and the test bed's stop of a
// private X server that missed its first SIGTERM.
#include "support/app_session.h"
#include "support/count_of.h"
#include "support/small_tmpfs.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <poll.h>
#include <sys/wait.h>

#include "monitor/window_content.h"

namespace fs = std::filesystem;

namespace {

using std::chrono::seconds;

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TempDir {
    fs::path path;
    TempDir() {
        char name[] = "/tmp/log_e2e_XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~TempDir() {
        if (!path.empty()) fs::remove_all(path);
    }
};

const std::string log_header = "timestamp,app,event,max_temp_millic,battery_percent";

// warmtrace on the session's server, run by the tmpfs's namespace shell.
bool launch_on_tmpfs(AppSession& app, const SmallTmpfs& disk, const std::vector<std::string>& args) {
    if (!app.dpy && !app.start_server()) return false;
    std::vector<std::string> argv{warmtrace_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!start_process(app.proc, disk.wrap(argv), {{"DISPLAY", app.xvfb.display_name}}, &app.error)) return false;
    app.window = find_window_by_title(app.dpy, warmtrace_title, seconds(20));
    if (!app.window) app.error = "no window; stderr: " + app.proc.err;
    return app.window != 0;
}

using Pixels = std::vector<uint32_t>;

// The window's pixels as the server holds them; empty when it cannot be read.
Pixels window_pixels(Display* dpy, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a)) return {};
    XImage* img = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
    if (!img) return {};
    Pixels px;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) px.push_back(static_cast<uint32_t>(XGetPixel(img, x, y)));
    XDestroyImage(img);
    return px;
}

// Write calls made so far by the threads of process pid other than its main thread
// (the background worker), from /proc; -1 when they cannot be read.
long worker_writes(pid_t pid) {
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    long total = 0;
    bool found = false;
    for (const fs::directory_entry& task : fs::directory_iterator(tasks, ec)) {
        if (task.path().filename() == std::to_string(pid)) continue;
        std::ifstream io(task.path() / "io");
        std::string key;
        long value = 0;
        while (io >> key >> value)
            if (key == "syscw:") {
                total += value;
                found = true;
            }
    }
    return found ? total : -1;
}

}  // namespace

TEST(LogEndToEnd, SampleRowsCarryTheHottestZoneAndTheBattery) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    SysfsFixture sysfs;
    sysfs.add_thermal_zone(0, "acpitz\n", "41000\n");
    sysfs.add_thermal_zone(1, "x86_pkg_temp\n", "53500\n");
    sysfs.add_power_supply("AC", std::nullopt);
    sysfs.add_power_supply("BAT0", "87\n");
    const fs::path log = dir.path / "logs" / "run.csv";
    AppSession app;
    ASSERT_TRUE(app.launch({"--logging", log.string(), "--interval", "0.2"}, {}, &sysfs)) << app.error;
    ASSERT_TRUE(poll_until([&] { return split_lines(read_text(log)).size() >= 3; }, seconds(10)))
        << "the log never had a header and two rows: " << read_text(log);
    ProcessResult r = app.close();
    EXPECT_FALSE(r.timed_out) << "warmtrace did not end after its window's close";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines = split_lines(read_text(log));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "timestamp,app,event,max_temp_millic,battery_percent");
    for (size_t i = 1; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(20), ",warmtrace,sample,53500,87") << lines[i];
    EXPECT_EQ(lines.back().substr(20), ",warmtrace,shutdown,,");
}

// Without thermal zones (an AMD desktop), every sample row holds the hottest reading
// that may be the CPU's (Tctl, not the hotter drive), read again for each row.
TEST(LogEndToEnd, WithoutZonesRowsCarryTheCpusHottestReading) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    SysfsFixture sysfs;
    build_amd_desktop(sysfs);
    sysfs.add_power_supply("BAT0", "87\n");
    const fs::path log = dir.path / "run.csv";
    AppSession app;
    ASSERT_TRUE(app.launch({"--logging", log.string(), "--interval", "0.2"}, {}, &sysfs)) << app.error;
    ASSERT_TRUE(poll_until([&] { return split_lines(read_text(log)).size() >= 3; }, seconds(10)))
        << "the log never had a header and two rows: " << read_text(log);
    sysfs.replace_file("class/hwmon/hwmon1/temp1_input", "70500\n");
    const auto later = [&] {
        const std::vector<std::string> lines = split_lines(read_text(log));
        return !lines.empty() && lines.back().size() > 20 && lines.back().substr(20) == ",warmtrace,sample,70500,87";
    };
    EXPECT_TRUE(poll_until(later, seconds(10))) << read_text(log);
    const ProcessResult r = app.close();
    EXPECT_FALSE(r.timed_out) << "warmtrace did not end after its window's close";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> lines = split_lines(read_text(log));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1].substr(20), ",warmtrace,sample,61000,87");
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string row = lines[i].substr(20);
        EXPECT_TRUE(row == ",warmtrace,sample,61000,87" || row == ",warmtrace,sample,70500,87") << lines[i];
    }
    EXPECT_EQ(lines.back().substr(20), ",warmtrace,shutdown,,");
}

TEST(LogEndToEnd, WithoutSensorsTheExtraFieldsAreEmpty) {
    TempDir dir;
    SysfsFixture sysfs;
    const fs::path log = dir.path / "run.csv";
    AppSession app;
    ASSERT_TRUE(app.launch({"--logging", log.string(), "--interval", "0.2"}, {}, &sysfs)) << app.error;
    ASSERT_TRUE(poll_until([&] { return split_lines(read_text(log)).size() >= 2; }, seconds(10)))
        << "the log never had a header and a row: " << read_text(log);
    const ProcessResult r = app.close();
    EXPECT_FALSE(r.timed_out) << "warmtrace did not end after its window's close";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines = split_lines(read_text(log));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(20), ",warmtrace,sample,,");
}

TEST(ScreenshotEndToEnd, AWindowThatStaysBlackFailsWithStatusOne) {
    TempDir dir;
    const fs::path shot = dir.path / "shot.png";
    SysfsFixture no_sensors;  // nothing changes once the window is drawn
    AppSession app;
    ASSERT_TRUE(app.launch({"--render-mode", "immediate", "--screenshot", shot.string()}, {}, &no_sensors))
        << app.error;
    Pixels shown;
    ASSERT_TRUE(poll_until([&] {
        Pixels now = window_pixels(app.dpy, app.window);
        const bool steady = !now.empty() && now == shown &&
                            std::any_of(now.begin(), now.end(), [&](uint32_t v) { return v != now[0]; });
        shown = std::move(now);
        return steady;
    }, seconds(20))) << "the window never showed a steady frame";
    // Stopped meanwhile, so the screenshot waits: a black window kept on top, then
    // warmtrace's window resized under it. Covered, it is sent no Expose and draws no
    // frame of its new size, so the screenshot reads the window itself, and without
    // backing store that reads what the screen shows there: black, on every retry.
    app.proc.send_signal(SIGSTOP);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = BlackPixel(app.dpy, DefaultScreen(app.dpy));
    Window cover = XCreateWindow(app.dpy, DefaultRootWindow(app.dpy), 0, 0, 1280, 1024, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(app.dpy, cover);
    XResizeWindow(app.dpy, app.window, 900, 600);
    XSync(app.dpy, False);
    app.proc.send_signal(SIGCONT);
    ProcessResult r = app.proc.wait(seconds(20));
    ASSERT_TRUE(r.exited) << (r.timed_out ? "warmtrace did not end after its screenshot" : "killed by a signal");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("error: screenshot is solid black after retries\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(shot));
}

TEST(LogEndToEnd, ASignalEndsTheProgramEvenWhileItsOutputIsStalled) {
    TempDir dir;
    const fs::path log = dir.path / "run.csv";
    AppSession app;
    ASSERT_TRUE(app.launch({"--logging", log.string()})) << app.error;
    // An example run of 3600 samples prints far more than a pipe holds; nothing reads
    // it, so a write to standard output blocks (in the thread that writes it).
    send_click(app.dpy, app.window, window_row("count_entry").right() - 5, window_row("count_entry").mid_y());
    send_key(app.dpy, app.window, XK_BackSpace);
    send_key(app.dpy, app.window, XK_BackSpace);
    send_text(app.dpy, app.window, "3600");
    send_click(app.dpy, app.window, window_row("example_button").mid_x(), window_row("example_button").mid_y());
    ASSERT_TRUE(poll_until([&] { return split_lines(read_text(log)).size() >= 2; }, seconds(10)))
        << "the log never had a header and a row: " << read_text(log);
    // Wait until a thread sits in write(1, ...), as /proc/PID/task/TID/syscall shows it.
    const std::string tasks = "/proc/" + std::to_string(app.proc.pid) + "/task";
    const std::string writing_stdout = std::to_string(SYS_write) + " 0x1 ";
    ASSERT_TRUE(poll_until([&] {
        std::error_code ec;
        for (const auto& task : fs::directory_iterator(tasks, ec))
            if (read_text(task.path() / "syscall").rfind(writing_stdout, 0) == 0) return true;
        return false;
    }, seconds(20))) << "no thread ever blocked writing standard output";
    app.proc.send_signal(SIGTERM);
    // Without reading the output: the worker must still write its row and end it all.
    EXPECT_TRUE(poll_until([&] { return read_text(log).find(",shutdown,,\n") != std::string::npos; }, seconds(10)))
        << "no shutdown row after SIGTERM: " << read_text(log);
    EXPECT_TRUE(app.proc.ends_within(seconds(10))) << "warmtrace did not end after SIGTERM";
    EXPECT_EQ(app.proc.result.exit_code, 0);
}

// One page of tmpfs holding a log with room for two or three more rows: later rows are
// lost whole, said once, the program goes on, and every way of ending it gives status 1.
TEST(LogEndToEnd, RowsLostOnAFullDiskEndTheProgramWithStatusOne) {
    enum class End { window_closed, sigterm, screenshot };
    const struct { const char* name; End end; } cases[] = {
        {"window closed", End::window_closed}, {"SIGTERM", End::sigterm}, {"screenshot", End::screenshot}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallTmpfs disk("4k");
        std::string seed = log_header + "\n";
        while (seed.size() + 40 < 4096 - 100) seed += "2020-01-01T00:00:00Z,warmtrace,sample,,\n";
        std::ofstream(disk.seed("run.csv"), std::ios::binary) << seed;
        const std::string log = disk.inside("run.csv");
        std::vector<std::string> args{"--logging", log, "--interval", "0.05"};
        if (c.end == End::screenshot) args.insert(args.end(), {"--screenshot", disk.folder + "/shot.png"});
        AppSession app;
        ASSERT_TRUE(launch_on_tmpfs(app, disk, args)) << app.error;
        const std::string message = "warmtrace: cannot write logging file " + log + ": " + std::strerror(ENOSPC) + "\n";
        if (c.end != End::screenshot) {
            ASSERT_TRUE(app.proc.wait_for_output(message, seconds(20), true))
                << "no message of the full disk: " << app.proc.err;
            // Rows keep falling due (and failing) while the program runs on: the worker
            // writes again, and the message is not repeated (checked below).
            const pid_t warmtrace = SmallTmpfs::command_pid(app.proc.pid);
            ASSERT_GT(warmtrace, 0);
            const long writes = worker_writes(warmtrace);
            ASSERT_GE(writes, 0) << "cannot read the worker's write count";
            EXPECT_TRUE(poll_until([&] { return worker_writes(warmtrace) >= writes + 2; }, seconds(10)))
                << "no further rows fell due after the first was lost";
            EXPECT_FALSE(app.proc.ends_within(std::chrono::milliseconds(0)));
            if (c.end == End::sigterm) kill(warmtrace, SIGTERM);
        }
        if (c.end == End::window_closed) send_delete_window(app.dpy, app.window);
        const ProcessResult r = app.proc.wait(seconds(30));
        ASSERT_TRUE(r.exited) << (r.timed_out ? "warmtrace did not end" : "killed by a signal");
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_EQ(count_of(r.err, "cannot write logging file"), 1u) << r.err;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        if (c.end == End::screenshot) {
            EXPECT_NE(r.err.find("screenshot written to"), std::string::npos) << r.err;
        }
        // The old rows untouched, then whole new rows only.
        const std::string after = read_text(disk.after("run.csv"));
        ASSERT_EQ(after.substr(0, seed.size()), seed);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back(), '\n');
        const auto added = split_lines(after.substr(seed.size()));
        EXPECT_GE(added.size(), 1u);
        for (const std::string& line : added) {
            EXPECT_EQ(std::count(line.begin(), line.end(), ','), 4) << line;
            EXPECT_EQ(line.substr(20, 18), ",warmtrace,sample,") << line;
        }
    }
}

TEST(LogEndToEnd, ALogWhoseHeaderCannotBeWrittenIsRefused) {
    SmallTmpfs disk("4k");
    write_filler(disk.seed("filler"), 4096);
    const std::string log = disk.inside("run.csv");
    AppSession app;
    ASSERT_TRUE(app.start_server()) << app.error;
    std::vector<std::string> argv{warmtrace_binary(), "--logging", log};
    const ProcessResult r = run_process(disk.wrap(argv), {{"DISPLAY", app.xvfb.display_name}}, seconds(30));
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "error: cannot write logging file " + log + ": " + std::strerror(ENOSPC) + "\n");
    EXPECT_EQ(read_text(disk.after("run.csv")), "");
}

// The test bed's own fault behind a rare hang of this suite: an X server that gets its
// SIGTERM after it last looked for one and before it sleeps sleeps on for ten minutes,
// and stopping it waited for it without end. A stand-in that lives through its first
// SIGTERM must still be stopped, soon.
TEST(TestBed, AServerThatMissesItsFirstSigtermIsStillStopped) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        dup2(ready[1], 1);
        execl("/bin/sh", "sh", "-c", "trap 'trap - TERM' TERM; echo ready; while :; do sleep 0.05; done",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    char line[8] = {};
    pollfd p{ready[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1) << "the stand-in never said it was ready";
    ASSERT_GT(read(ready[0], line, sizeof line - 1), 0);
    close(ready[0]);
    std::future<void> stopped = std::async(std::launch::async, [server] {
        PrivateXvfb xvfb;
        xvfb.pid = server;
    });
    const bool in_time = stopped.wait_for(seconds(30)) == std::future_status::ready;
    if (!in_time) kill(server, SIGKILL);
    stopped.wait();
    EXPECT_TRUE(in_time) << "the stand-in was still waited for after 30 s";
    EXPECT_EQ(kill(server, 0), -1) << "the stand-in lives on";
}

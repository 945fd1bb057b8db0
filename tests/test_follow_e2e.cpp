// End to end: the real program with --follow on a fixture sysfs in a private mount
// namespace: runs go on past Count, and Stop, SIGTERM, SIGINT with the log, and the
// window's close at Interval 0 end them with the whole run's statistics.
#include "support/app_session.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "monitor/window_content.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int stop_x = window_row("stop_button").mid_x(), stop_y = window_row("stop_button").mid_y();

struct FollowRun {
    SysfsFixture sysfs;
    AppSession app;

    bool start(const std::vector<std::string>& args) {
        sysfs.add_thermal_zone(0, "acpitz\n", "45000\n");
        return app.launch(args, {{"ORVEL_THEME", std::nullopt}}, &sysfs);
    }
    int sample_lines() const {
        int n = 0;
        for (const std::string& line : split_lines(app.proc.out)) n += line.rfind("t=", 0) == 0;
        return n;
    }
    // Waits until at least n sample lines are out.
    bool samples_printed(int n, milliseconds timeout = seconds(20)) {
        return poll_until([&] {
            app.proc.pump(milliseconds(20));
            return sample_lines() >= n;
        }, timeout);
    }
    bool printed(const std::string& text, milliseconds timeout = seconds(10)) {
        return app.proc.wait_for_output(text, timeout);
    }
};

// The run's end line: "samples: N  min 45.0  max 45.0  avg 45.0 C" with N its samples,
// each of which printed its line first.
void expect_end_line(const std::string& out) {
    const std::vector<std::string> lines = split_lines(out);
    ASSERT_FALSE(lines.empty());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines.back(), m, std::regex(R"(samples: (\d+)  min 45\.0  max 45\.0  avg 45\.0 C)")))
        << lines.back();
    int sample_lines = 0;
    for (const std::string& line : lines) sample_lines += line.rfind("t=", 0) == 0;
    EXPECT_EQ(std::stoll(m[1].str()), sample_lines);
    int end_lines = 0;
    for (const std::string& line : lines) end_lines += line.rfind("samples: ", 0) == 0;
    EXPECT_EQ(end_lines, 1) << out;
}

}  // namespace

// Past Count the run keeps sampling; the window answers meanwhile; SIGTERM ends it with
// the end line and status 0.
TEST(FollowEndToEnd, PastCountUntilSigterm) {
    FollowRun run;
    ASSERT_TRUE(run.app.start_server()) << run.app.error;
    ASSERT_TRUE(run.start({"--follow", "--count", "3", "--sample-interval", "0"})) << run.app.error;
    ASSERT_TRUE(run.samples_printed(200)) << run.app.proc.out.substr(0, 2000);
    EXPECT_TRUE(run.app.events_handled()) << "the window does not answer while the run goes on";
    EXPECT_EQ(run.app.proc.out.find("samples: "), std::string::npos) << "the run ended at Count";
    run.app.proc.send_signal(SIGTERM);
    ASSERT_TRUE(run.app.proc.ends_within(seconds(10))) << "SIGTERM did not end it";
    EXPECT_TRUE(run.app.proc.result.exited);
    EXPECT_EQ(run.app.proc.result.exit_code, 0);
    expect_end_line(run.app.proc.result.out);
}

// Stop ends the run with the whole run's statistics; the program goes on, and its close
// prints nothing more.
TEST(FollowEndToEnd, StopPrintsTheWholeRunsStatistics) {
    FollowRun run;
    ASSERT_TRUE(run.app.start_server()) << run.app.error;
    ASSERT_TRUE(run.start({"--follow", "--count", "2", "--sample-interval", "0"})) << run.app.error;
    ASSERT_TRUE(run.samples_printed(20));
    send_click(run.app.dpy, run.app.window, stop_x, stop_y);
    ASSERT_TRUE(run.printed("samples: ")) << "Stop printed no statistics";
    ASSERT_TRUE(run.app.events_handled());
    const ProcessResult end = run.app.close();
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.exit_code, 0);
    expect_end_line(end.out);
}

// At Interval 0 the window stays responsive and a close ends the run within a moment,
// with the end line.
TEST(FollowEndToEnd, IntervalZeroAndTheWindowsClose) {
    FollowRun run;
    ASSERT_TRUE(run.app.start_server()) << run.app.error;
    ASSERT_TRUE(run.start({"--follow", "--sample-interval", "0"})) << run.app.error;
    ASSERT_TRUE(run.samples_printed(100));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(run.app.events_handled()) << i;
    const ProcessResult end = run.app.close(seconds(10));
    EXPECT_FALSE(end.timed_out) << "the close did not end it";
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.exit_code, 0);
    expect_end_line(end.out);
}

// With the log, SIGINT ends the run with its end line, and the log has its rows and the
// shutdown row, written all along.
TEST(FollowEndToEnd, SigintWithTheLog) {
    FollowRun run;
    ASSERT_TRUE(run.app.start_server()) << run.app.error;
    const std::filesystem::path log = run.sysfs.root() + ".follow-log.csv";
    std::filesystem::remove(log);
    ASSERT_TRUE(run.start({"--follow", "--count", "2", "--sample-interval", "0", "--logging", log.string(),
                           "--interval", "0.2"}))
        << run.app.error;
    const auto rows = [&] {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    ASSERT_TRUE(poll_until([&] { return split_lines(rows()).size() >= 4; }, seconds(20))) << rows();
    ASSERT_TRUE(run.samples_printed(10));
    run.app.proc.send_signal(SIGINT);
    ASSERT_TRUE(run.app.proc.ends_within(seconds(10))) << "SIGINT did not end it";
    EXPECT_EQ(run.app.proc.result.exit_code, 0);
    expect_end_line(run.app.proc.result.out);
    const std::vector<std::string> lines = split_lines(rows());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(",shutdown,"), std::string::npos) << lines.back();
    std::filesystem::remove(log);
}

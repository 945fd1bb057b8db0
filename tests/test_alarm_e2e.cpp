// End to end: the real program's alarms on fixture sysfs trees whose readings the test
// changes between samples: once for a held reading and not for a spike, over below
// TEMP less 2, the command's four variables, the log's rows, the state label's colour
// in both looks, an alarm at each sensor's high limit, warmtrace ending as it does while a
// command still runs; and --fahrenheit's lines in F with the log as it is stored.
#include "support/app_session.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "frame/theme.h"
#include "monitor/run_alarms.h"
#include "monitor/window_content.h"

namespace fs = std::filesystem;

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A private temporary directory, named to the commands by WARMTRACE_TEST_DIR in their
// environment (no path goes into a command's text), removed with everything in it.
struct TestDir {
    fs::path path;
    // mkdtemp writes the final name into its argument, so name has to be a writable array and not
    // a literal. If it fails, path stays empty and the destructor removes nothing.
    TestDir() {
        char name[] = "/tmp/warmtrace-alarm-e2e-XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~TestDir() {
        // The error_code overload reports a failed removal in ec instead of throwing, which would
        // end the test program if it left a destructor.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    EnvChanges env() const { return {{"WARMTRACE_TEST_DIR", path.string()}, {"ORVEL_THEME", std::nullopt}}; }
};

// A file that cannot be opened reads as an empty string, so the polls below may call this before a
// command or the log has written anything.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The event column of each row after the header.
std::vector<std::string> log_events(const std::string& log) {
    std::vector<std::string> events;
    const std::vector<std::string> lines = split_lines(log);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        std::stringstream row(lines[i]);
        for (std::string f; std::getline(row, f, ',');) fields.push_back(f);
        // getline yields no field after a final comma. A shutdown row,
        // "<time>,warmtrace,shutdown,,", splits into four fields, and the empty battery column is
        // added here to make the five that are expected.
        if (!lines[i].empty() && lines[i].back() == ',') fields.emplace_back();
        // A row of the wrong shape stays in the result with its text, so a comparison with the
        // expected events fails and shows it.
        events.push_back(fields.size() == 5 ? fields[2] : "malformed: " + lines[i]);
    }
    return events;
}

// Pixels of the state label's area in exactly this colour.
int state_label_pixels(const AppSession& app, Rgb color) {
    constexpr WindowRow row = window_row("state_label");
    XImage* img = XGetImage(app.dpy, app.window, row.x, row.y, static_cast<unsigned>(row.width),
                            static_cast<unsigned>(row.height), AllPlanes, ZPixmap);
    // -1 satisfies neither check made by the caller, more than 40 pixels or exactly 0, so a failed
    // capture cannot pass for a label without the colour.
    if (!img) return -1;
    // The colour is packed as 0xRRGGBB, so r=1, g=2, b=3 becomes 0x010203. The comparison below
    // masks each pixel to its low 24 bits, which relies on a visual that lays out its channels in
    // this order.
    const unsigned long want = static_cast<unsigned long>(color.r) << 16 | static_cast<unsigned long>(color.g) << 8 |
                               static_cast<unsigned long>(color.b);
    int n = 0;
    for (int y = 0; y < row.height; ++y)
        for (int x = 0; x < row.width; ++x) n += (XGetPixel(img, x, y) & 0xFFFFFF) == want;
    XDestroyImage(img);
    return n;
}

}  // namespace

// The threshold is 70 and must hold for 5 s. The 75s at 2 to 4 s span only 2 s, and the 60 at 5 s
// breaks the run. The 75s from 6 s on reach 5 s at t=11, where the alarm fires. The 67 at 12 s is
// under 70 - 2 = 68, which ends it; 69 would not.
TEST(AlarmE2E, FiresOnceForAHeldReadingNotForASpikeAndEndsBelowTempLess2) {
    TestDir dir;
    // With an empty path, the log's name would become a plain "run.csv" in the working directory.
    ASSERT_FALSE(dir.path.empty());
    const fs::path log = dir.path / "run.csv";
    SysfsFixture sysfs;
    sysfs.add_thermal_zone(0, "acpitz\n", "60000\n");
    AppSession app;
    ASSERT_TRUE(app.start_server()) << app.error;
    // The command runs once for each event, so it appends; a plain > would leave the second line
    // alone in the file.
    const std::string command =
        "printf '%s|%s|%s|%s\\n' \"$WARMTRACE_SENSOR\" \"$WARMTRACE_TEMP\" \"$WARMTRACE_LIMIT\" "
        "\"$WARMTRACE_EVENT\" >> \"$WARMTRACE_TEST_DIR/seen\"";
    ASSERT_TRUE(app.launch({"--count", "13", "--sample-interval", "1", "--alarm", "70", "--alarm-for", "5",
                            "--alarm-command", command, "--logging", log.string(), "--interval", "100"},
                           dir.env(), &sysfs))
        << app.error;
    // Each reading is set once the sample before it is printed, a second before it is read:
    // 75 at 2..4 s (a spike of three samples), 60 at 5 s, 75 from 6 to 11 s, 67 at 12 s.
    const std::pair<const char*, const char*> readings[] = {
        {"t=  1s", "75000\n"}, {"t=  4s", "60000\n"}, {"t=  5s", "75000\n"}, {"t= 11s", "67000\n"}};
    // Each new value has to be in place before the next sample, so every pass has about a second
    // from the marker's line to the write.
    for (const auto& [after, temp] : readings) {
        ASSERT_TRUE(app.proc.wait_for_output(after, seconds(20))) << app.proc.out;
        sysfs.set_zone_temp(0, temp);
    }
    ASSERT_TRUE(app.proc.wait_for_output("samples: 13", seconds(20))) << app.proc.out;
    const std::vector<std::string> lines = split_lines(app.proc.out);
    // Finds the first line that begins with start. The colon in "warmtrace: alarm: " keeps it from
    // matching the "alarm over" line.
    const auto at = [&](const std::string& start) {
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    };
    const auto alarm = at("warmtrace: alarm: ");
    const auto over = at("warmtrace: alarm over: ");
    ASSERT_NE(alarm, lines.end()) << app.proc.out;
    ASSERT_NE(over, lines.end()) << app.proc.out;
    EXPECT_EQ(*alarm, "warmtrace: alarm: acpitz at 75.0 C, at or above 70 C for 5 s");
    // alarm[-1] is the line printed just before the alarm. rfind at position 0 compares only the
    // start, leaving out the bars that follow the temperature.
    EXPECT_EQ(alarm[-1].rfind("t= 11s   75.0 C", 0), 0u) << "the alarm follows its sample's line";
    EXPECT_EQ(*over, "warmtrace: alarm over: acpitz at 67.0 C");
    EXPECT_EQ(over[-1].rfind("t= 12s   67.0 C", 0), 0u);
    // Both lines contain this text, so a repeated alarm for the same held reading would make the
    // count 3.
    EXPECT_EQ(count_of(app.proc.out, "warmtrace: alarm"), 2) << app.proc.out;

    // The two commands, one after the other, each told by its environment alone.
    const fs::path seen = dir.path / "seen";
    // The program does not wait for its commands, so the last summary line may be printed before
    // the second command has written its own.
    EXPECT_TRUE(poll_until([&] { return split_lines(read_text(seen)).size() >= 2; }, seconds(10)));
    EXPECT_EQ(split_lines(read_text(seen)), (std::vector<std::string>{"acpitz|75.0|70|alarm", "acpitz|67.0|70|alarm_over"}));

    const ProcessResult r = app.close();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> events = log_events(read_text(log));
    EXPECT_EQ(events.back(), "shutdown");
    // The log's sample rows are dropped because only the order of the alarm rows and the shutdown
    // matters here.
    events.erase(std::remove(events.begin(), events.end(), "sample"), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"alarm", "alarm_over", "shutdown"})) << read_text(log);
}

// Each look is tried at 75 and at 69 with a threshold of 70. The cases below it look for the same
// colour and expect none, which shows that the pixels counted in the alarm cases come from the
// alarm's text.
TEST(AlarmE2E, TheStateLabelSaysAnAlarmInTheWarningColourOfEachLook) {
    const Rgb nord_warning = theme_rgb(*find_theme("nord"), theme_warning_color);
    const struct {
        const char* what;
        std::vector<std::string> look;
        const char* reading;
        Rgb color;
        bool alarm;
    } cases[] = {
        {"plain look, an alarm", {}, "75000\n", plain_alarm_text_color, true},
        {"plain look, below the threshold", {}, "69000\n", plain_alarm_text_color, false},
        {"nord, an alarm", {"--theme", "nord"}, "75000\n", nord_warning, true},
        {"nord, below the threshold", {"--theme", "nord"}, "69000\n", nord_warning, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        SysfsFixture sysfs;
        sysfs.add_thermal_zone(0, "acpitz\n", c.reading);
        AppSession app;
        ASSERT_TRUE(app.start_server()) << app.error;
        // 3600 samples a second apart keep the program running while its window is examined.
        // Without --alarm-for the hold is 0 s, so the first reading of 75 already raises the
        // alarm.
        std::vector<std::string> args = {"--count", "3600", "--sample-interval", "1", "--alarm", "70"};
        args.insert(args.end(), c.look.begin(), c.look.end());
        ASSERT_TRUE(app.launch(args, dir.env(), &sysfs)) << app.error;
        ASSERT_TRUE(app.proc.wait_for_output("t=  0s", seconds(20))) << app.proc.out;
        if (c.alarm) {
            ASSERT_TRUE(app.proc.wait_for_output("warmtrace: alarm: acpitz at 75.0 C", seconds(20)));
        }
        // A printed line does not show that the window has been redrawn, so this comes between the
        // output and the pixel count.
        ASSERT_TRUE(app.events_handled());
        const int pixels = state_label_pixels(app, c.color);
        if (c.alarm) {
            EXPECT_GT(pixels, 40) << "the alarm's text in the warning colour";
        } else {
            EXPECT_EQ(pixels, 0);
            EXPECT_EQ(count_of(app.proc.out, "alarm"), 0) << app.proc.out;
        }
        EXPECT_EQ(app.close().exit_code, 0);
    }
}

// 85 lies between the chip's max of 80 and its crit of 95, so the alarm fires only if max is taken
// as the high limit. The zone's 95 would reach either value, so it would also fire if it borrowed
// the chip's limit.
TEST(AlarmE2E, AnAlarmAtEachSensorsHighLimitAndNoneWithout) {
    TestDir dir;
    SysfsFixture sysfs;
    sysfs.add_thermal_zone(0, "acpitz\n", "95000\n");  // no trip points: no high limit
    sysfs.add_hwmon_chip_name(0, "k10temp");
    sysfs.add_hwmon_input(0, 1, "85000\n");
    sysfs.replace_file("class/hwmon/hwmon0/temp1_max", "80000\n");
    sysfs.replace_file("class/hwmon/hwmon0/temp1_crit", "95000\n");
    AppSession app;
    ASSERT_TRUE(app.start_server()) << app.error;
    ASSERT_TRUE(app.launch({"--zone", "*", "--count", "3", "--sample-interval", "0", "--alarm", "high"}, dir.env(),
                           &sysfs))
        << app.error;
    ASSERT_TRUE(app.proc.wait_for_output("samples: 3", seconds(20))) << app.proc.out;
    const std::string& out = app.proc.out;
    EXPECT_EQ(count_of(out, "warmtrace: alarm: acpitz has no high limit; no alarm for it\n"), 1) << out;
    EXPECT_EQ(count_of(out, "warmtrace: alarm: acpitz at"), 0) << out;
    EXPECT_EQ(count_of(out, " at 85.0 C, at or above 80 C for 0 s\n"), 1) << out;
    // One line says that acpitz has no limit and one is the chip's alarm; three samples at 85
    // still give a single alarm.
    EXPECT_EQ(count_of(out, "warmtrace: alarm"), 2) << out;
    EXPECT_EQ(app.close().exit_code, 0);
}

TEST(AlarmE2E, WarmtraceEndsAsItDoesAndLeavesACommandThatStillRuns) {
    enum class End { close_window, sigterm };
    for (const End end : {End::close_window, End::sigterm}) {
        SCOPED_TRACE(end == End::close_window ? "the window's close" : "SIGTERM");
        TestDir dir;
        const fs::path log = dir.path / "run.csv";
        SysfsFixture sysfs;
        sysfs.add_thermal_zone(0, "acpitz\n", "75000\n");
        AppSession app;
        ASSERT_TRUE(app.start_server()) << app.error;
        // The shell writes its pid to a temporary name and renames it, so the poll below never
        // finds a half-written file. exec keeps that pid for sleep, and the redirection lets go of
        // the output inherited from the program, which sleep would otherwise hold open for two
        // minutes.
        const std::string command = "echo $$ > \"$WARMTRACE_TEST_DIR/pid.tmp\"; mv \"$WARMTRACE_TEST_DIR/pid.tmp\" "
                                    "\"$WARMTRACE_TEST_DIR/pid\"; exec sleep 120 > /dev/null 2>&1";
        ASSERT_TRUE(app.launch({"--count", "3600", "--alarm", "70", "--alarm-command", command, "--logging",
                                log.string()},
                               dir.env(), &sysfs))
            << app.error;
        const fs::path pid_file = dir.path / "pid";
        ASSERT_TRUE(poll_until([&] { return fs::exists(pid_file); }, seconds(20))) << app.proc.out;
        const pid_t command_pid = static_cast<pid_t>(std::stol(read_text(pid_file)));
        // kill treats 0 and negative numbers as process groups or every process it may signal, so
        // a bad pid must stop the test before the calls below.
        ASSERT_GT(command_pid, 1);
        ProcessResult r;
        if (end == End::close_window) {
            r = app.close();
        } else {
            app.proc.send_signal(SIGTERM);
            r = app.proc.wait(seconds(10));
        }
        EXPECT_TRUE(r.exited && !r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // The timestamp fills the first 20 characters, so a match at 20 means that the event
        // columns follow it directly. A shutdown row has no temperature and no battery value.
        EXPECT_EQ(split_lines(read_text(log)).back().find(",warmtrace,shutdown,,"), 20u) << read_text(log);
        // Signal 0 delivers nothing and only asks whether the process exists. This is an EXPECT,
        // so the SIGKILL below still runs if it fails and no sleep is left over.
        EXPECT_EQ(kill(command_pid, 0), 0) << "the command was left to itself";
        kill(command_pid, SIGKILL);
    }
}

// --fahrenheit: the program's lines show every temperature in F, the alarm's TEMP given in
// F too; the log's rows stay in millidegrees Celsius, in their stored format.
TEST(FahrenheitE2E, LinesInFAndTheLogUnchanged) {
    // 50000 millidegrees is 50 C, and 50 * 9 / 5 + 32 = 122 F, which is above 120. Were the 120
    // taken as Celsius, no alarm would fire.
    TestDir dir;
    const fs::path log = dir.path / "run.csv";
    SysfsFixture sysfs;
    sysfs.add_thermal_zone(0, "acpitz\n", "50000\n");
    AppSession app;
    ASSERT_TRUE(app.start_server()) << app.error;
    ASSERT_TRUE(app.launch({"--fahrenheit", "--count", "2", "--sample-interval", "0", "--alarm", "120", "--logging",
                            log.string(), "--interval", "0.2"},
                           dir.env(), &sysfs))
        << app.error;
    ASSERT_TRUE(app.proc.wait_for_output("samples: 2", seconds(20))) << app.proc.out;
    // The whole output is compared, so this also fixes the order: the alarm comes after the first
    // sample's line and is not repeated after the second.
    EXPECT_EQ(app.proc.out, "warmtrace: tracking acpitz\n"
                            "t=  0s  122.0 F  \u2585\n"
                            "warmtrace: alarm: acpitz at 122.0 F, at or above 120 F for 0 s\n"
                            "t=  0s  122.0 F  \u2585\u2585\n"
                            "samples: 2  min 122.0  max 122.0  avg 122.0 F\n");
    // Sample rows of the worker's beside the alarm's.
    ASSERT_TRUE(poll_until([&] { return count_of(read_text(log), ",warmtrace,sample,") >= 2; }, seconds(20)));
    const ProcessResult r = app.close();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> lines = split_lines(read_text(log));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "timestamp,app,event,max_temp_millic,battery_percent");
    // The header and the last row are checked on their own. Rows between them may be alarm or
    // sample in any order, since the worker logs on its own interval; substr(20) cuts off the
    // timestamp, which differs from run to run.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string row = lines[i].substr(20);
        EXPECT_TRUE(row == ",warmtrace,alarm,50000," || row == ",warmtrace,sample,50000,") << lines[i];
    }
    EXPECT_EQ(count_of(read_text(log), ",warmtrace,alarm,50000,\n"), 1) << read_text(log);
    EXPECT_EQ(lines.back().substr(20), ",warmtrace,shutdown,,");
}

// End to end: --zone, --count and --sample-interval start the run they name, fill the
// entries a later "Sample now" reads, and are usage errors with exit status 2 when bad.
#include "support/app_session.h"
#include "support/shown_text.h"

#include <optional>

#include "monitor/window_content.h"

namespace {

using std::chrono::seconds;

constexpr uint32_t text_rgb = 0x141414;  // the plain look's text
constexpr WindowRow sample = window_row("sample_button");

// Two zones and a third whose type holds a control byte (its name shows it as \x01).
void build_three_zones(SysfsFixture& fx) {
    fx.add_thermal_zone(0, "acpitz\n", "45000\n");
    fx.add_thermal_zone(1, "x86_pkg_temp\n", "52000\n");
    fx.add_thermal_zone(2, std::string("cpu\x01") + "\n", "47000\n");
}

ProcessResult run_headless(const std::vector<std::string>& args) {
    std::vector<std::string> argv{warmtrace_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, {{"DISPLAY", std::nullopt}, {"ORVEL_THEME", std::nullopt}}, seconds(10));
}

// The statistics line of n equal readings, a run of every sensor's with the name after it.
std::string stats(int n, const char* value, const std::string& name = "") {
    return "samples: " + std::to_string(n) + "  min " + value + "  max " + value + "  avg " + value + " C" +
           (name.empty() ? "" : " " + name) + "\n";
}

}  // namespace

// Each command line's start-up run, all of it at once (interval 0), as standard output
// prints it; then the entries hold the texts given, and "Sample now" runs them again.
TEST(RunOptionsE2E, TheStartUpRunIsTheOneNamed) {
    struct Case {
        std::vector<std::string> args;
        std::string output;  // the start-up run's lines
        std::string count, interval, zone;  // what the entries show
    } cases[] = {
        {{"--zone", "acpitz", "--count", "2", "--sample-interval", "0"},
         "warmtrace: tracking acpitz\nt=  0s   45.0 C  \u2585\nt=  0s   45.0 C  \u2585\u2585\n" + stats(2, "45.0"),
         "2", "0", "acpitz"},
        {{"--zone=*", "--count=1", "--sample-interval=0"},
         "warmtrace: tracking * (3 sensors)\n  acpitz\n  x86_pkg_temp\n  cpu\\x01\nt=  0s   52.0 C  \u2585\n" +
             stats(1, "45.0", "acpitz") + stats(1, "52.0", "x86_pkg_temp") + stats(1, "47.0", "cpu\\x01"),
         "1", "0", "*"},
        // A control byte reaches the filter as a name shows it, and so matches that name.
        {{"--zone", "cpu\x01", "--count", "1", "--sample-interval", "0"},
         "warmtrace: tracking cpu\\x01\nt=  0s   47.0 C  \u2585\n" + stats(1, "47.0"), "1", "0", "cpu\\x01"},
        // The later of two wins; an empty zone is the hottest, as the empty entry.
        {{"--count", "9", "--zone", "acpitz", "--count", "1", "--zone=", "--sample-interval", "0"},
         "warmtrace: tracking x86_pkg_temp\nt=  0s   52.0 C  \u2585\n" + stats(1, "52.0"), "1", "0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        SysfsFixture sysfs;
        build_three_zones(sysfs);
        AppSession app;
        ASSERT_TRUE(app.launch(c.args, {{"ORVEL_THEME", std::nullopt}}, &sysfs)) << app.error;
        const std::string last = split_lines(c.output).back();
        ASSERT_TRUE(app.proc.wait_for_output(last, seconds(10))) << app.proc.out;
        ASSERT_TRUE(app.events_handled());
        EXPECT_EQ(app.proc.out, c.output);
        EXPECT_TRUE(shows_text(app, window_row("count_entry"), c.count, text_rgb)) << "Count " << c.count;
        EXPECT_TRUE(shows_text(app, window_row("interval_entry"), c.interval, text_rgb)) << "Interval";
        if (!c.zone.empty()) {
            EXPECT_TRUE(shows_text(app, window_row("zone_entry"), c.zone, text_rgb)) << "Zone";
        }

        const size_t from = app.proc.out.size();
        send_click(app.dpy, app.window, sample.mid_x(), sample.mid_y());
        ASSERT_TRUE(poll_until([&] {
            app.proc.pump(std::chrono::milliseconds(20));
            return app.proc.out.size() >= from + c.output.size();
        }, seconds(10))) << app.proc.out;
        ASSERT_TRUE(app.events_handled());
        EXPECT_EQ(app.proc.out.substr(from), c.output) << "Sample now reads the same entries";
        ProcessResult r = app.close();
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
}

// The entries take over: typed keys edit the option's text by the entry's rules.
TEST(RunOptionsE2E, TheCountEntryEditsTheOptionsText) {
    SysfsFixture sysfs;
    build_three_zones(sysfs);
    AppSession app;
    ASSERT_TRUE(app.launch({"--count", "2", "--sample-interval", "0"}, {{"ORVEL_THEME", std::nullopt}}, &sysfs))
        << app.error;
    ASSERT_TRUE(app.proc.wait_for_output(stats(2, "52.0"), seconds(10))) << app.proc.out;
    const WindowRow count = window_row("count_entry");
    send_click(app.dpy, app.window, count.right() - 5, count.mid_y());
    send_text(app.dpy, app.window, "0");  // "20": the Count rules as typed clamp nothing here
    const size_t from = app.proc.out.size();
    send_click(app.dpy, app.window, sample.mid_x(), sample.mid_y());
    ASSERT_TRUE(poll_until([&] {
        app.proc.pump(std::chrono::milliseconds(20));
        return app.proc.out.find("samples: ", from) != std::string::npos;
    }, seconds(10))) << app.proc.out;
    EXPECT_EQ(app.proc.out.find(stats(20, "52.0"), from) != std::string::npos, true) << app.proc.out.substr(from);
    ProcessResult r = app.close();
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(RunOptionsE2E, BadValuesAreUsageErrorsWithStatus2BeforeTheDisplay) {
    const std::string usage = run_headless({"--help"}).out;
    ASSERT_NE(usage.find("app options:\n  --zone TEXT "), std::string::npos) << usage;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--zone"}, "--zone needs a text (empty = hottest, * = every sensor)"},
        {{"--zone", std::string(96, 'z')}, "invalid --zone '" + std::string(96, 'z') + "' (longer than a sensor name, 95 bytes)"},
        {{"--count"}, "--count needs a number"},
        {{"--count", "0"}, "invalid --count '0' (want a whole number 1..3600)"},
        {{"--count="}, "invalid --count '' (want a whole number 1..3600)"},
        {{"--count", "3", "--count", "x"}, "invalid --count 'x' (want a whole number 1..3600)"},
        {{"--count", "--help"}, "invalid --count '--help' (want a whole number 1..3600)"},
        {{"--count", "\x1b]0;title\x07"}, "invalid --count '\\x1b]0;title\\x07' (want a whole number 1..3600)"},
        {{"--sample-interval"}, "--sample-interval needs seconds"},
        {{"--sample-interval", "-1"}, "invalid --sample-interval '-1' (want whole seconds 0..3600)"},
        {{"--sample-interval=1.5"}, "invalid --sample-interval '1.5' (want whole seconds 0..3600)"},
        // --interval stays the log's period and takes what it took.
        {{"--interval", "0.5", "--sample-interval", "0.5"}, "invalid --sample-interval '0.5' (want whole seconds 0..3600)"},
        {{"--samples", "3"}, "unknown option --samples"},
    };
    for (const Case& c : cases) {
        ProcessResult r = run_headless(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.message;
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_EQ(r.err, "error: " + c.message + "\n" + usage) << c.message;
    }
}

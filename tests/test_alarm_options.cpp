// The options of limits and alarms: what each takes, the settings they make together,
// the usage errors (also from the program itself, with exit status 2 before the
// display), and the usage lines that list them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "frame/options.h"
#include "monitor/alarm_options.h"
#include "monitor/run_options.h"
#include "support/process.h"

namespace {

// Shared by the expected usage text and by parse(), so that the text printed with an error can be
// compared whole.
const std::vector<std::string> columns = {"max_temp_millic", "battery_percent"};

// Reads columns while the globals are being set up. That works because globals of one file are
// constructed in the order of their definitions, so this must stay below columns.
const std::string usage = build_usage("warmtrace", run_options_help, columns);

struct Parsed {
    OptionsResult result = OptionsResult::go_on;
    std::string err;
    CommonOptions options;
};

// Runs one command line through parse_common_options, with the program name as word 0 so that args
// start at index 1. Returns the result, the options filled in and what was written to standard
// error meanwhile.
Parsed parse(const std::vector<std::string>& args) {
    std::vector<std::string> words = {"warmtrace"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so words must have its final size before this
    // loop: a later insert could move the strings and leave argv dangling.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Parsed p;
    testing::internal::CaptureStderr();
    p.result = parse_common_options(static_cast<int>(words.size()), argv.data(), "warmtrace", "1.0.0",
                                    run_options_help, {}, columns, p.options, run_value_options);
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

// Names a table row in failure messages. The brackets make empty words and spaces visible: --alarm
// followed by " 70" becomes [--alarm][ 70].
std::string show(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += "[" + a + "]";
    return s;
}

}  // namespace

// Takes each row through both stages: the scan, which checks a value by itself, then
// alarm_settings, which combines the options. The rows also vary the order, such as --alarm-for
// before --alarm and --fahrenheit on either side of the temperature.
TEST(AlarmOptions, SettingsOfAcceptedCommandLines) {
    constexpr auto C = TemperatureUnit::celsius, F = TemperatureUnit::fahrenheit;
    struct Case {
        std::vector<std::string> args;
        bool limits;
        TemperatureUnit unit;
        bool alarm;
        // In Celsius, whatever unit the row was given in. Empty in a row with alarm set stands for
        // the word high, where the command line gives no number.
        std::optional<double> threshold;  // with alarm
        double hold;
        std::string command;
        // True in the rows with --limits or a final --alarm high, false for a numeric alarm. The
        // last row shows that a high replaced by a later number no longer counts.
        bool reads_limits;
    } cases[] = {
        {{}, false, C, false, std::nullopt, 0, "", false},
        {{"--limits"}, true, C, false, std::nullopt, 0, "", true},
        {{"--fahrenheit"}, false, F, false, std::nullopt, 0, "", false},
        {{"--alarm", "70"}, false, C, true, 70.0, 0, "", false},
        {{"--alarm=70.5", "--alarm-for", "5"}, false, C, true, 70.5, 5, "", false},
        {{"--alarm-for=0.5", "--alarm", "-5"}, false, C, true, -5.0, 0.5, "", false},
        {{"--alarm", "high"}, false, C, true, std::nullopt, 0, "", true},
        {{"--alarm", "high", "--limits"}, true, C, true, std::nullopt, 0, "", true},
        {{"--alarm", "158", "--fahrenheit"}, false, F, true, 70.0, 0, "", false},
        {{"--fahrenheit", "--alarm=-459.67"}, false, F, true, -273.15, 0, "", false},
        {{"--alarm", "-273.15", "--alarm-for", "86400"}, false, C, true, -273.15, 86400, "", false},
        {{"--alarm", "2000", "--alarm-for", "0"}, false, C, true, 2000.0, 0, "", false},
        {{"--alarm", "3632", "--fahrenheit"}, false, F, true, 2000.0, 0, "", false},
        {{"--alarm", "70", "--alarm-command", "notify-send \"warm $WARMTRACE_SENSOR\""}, false, C, true, 70.0, 0,
         "notify-send \"warm $WARMTRACE_SENSOR\"", false},
        {{"--alarm-command=a=b", "--alarm", "1"}, false, C, true, 1.0, 0, "a=b", false},
        // The later one wins, as for every option.
        {{"--alarm", "60", "--alarm", "high", "--alarm", "65"}, false, C, true, 65.0, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.args));
        const Parsed p = parse(c.args);
        ASSERT_EQ(p.result, OptionsResult::go_on) << p.err;
        EXPECT_EQ(p.err, "");
        AlarmSettings settings;
        std::string error;
        ASSERT_TRUE(alarm_settings(p.options, settings, error)) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(settings.limits, c.limits);
        EXPECT_EQ(settings.unit, c.unit);
        ASSERT_EQ(settings.alarm.has_value(), c.alarm);
        if (c.alarm) {
            EXPECT_EQ(settings.alarm->threshold_celsius.has_value(), c.threshold.has_value());
            if (c.threshold) {
                // The tolerance absorbs the rounding of the unit conversion: 158 F is (158 - 32) *
                // 5 / 9 = 70 C, and -459.67 F is -491.67 * 5 / 9 = -273.15 C.
                EXPECT_NEAR(*settings.alarm->threshold_celsius, *c.threshold, 1e-9);
            }
            EXPECT_EQ(settings.alarm->hold_seconds, c.hold);
            // The hysteresis is two degrees of the shown unit, kept in Celsius: 2.0 as it stands,
            // or 2 * 5 / 9 = 10 / 9, about 1.11, for Fahrenheit. A difference of temperatures is
            // scaled without the offset of 32.
            EXPECT_NEAR(settings.alarm->hysteresis_celsius, c.unit == F ? 10.0 / 9.0 : 2.0, 1e-12);
        }
        EXPECT_EQ(settings.command, c.command);
        EXPECT_EQ(settings.reads_limits(), c.reads_limits);
    }
}

// Refused as the scan reaches them: "error: <message>", then the usage text.
TEST(AlarmOptions, ValuesRefusedByTheScan) {
    // A number needs digits on both sides of its point and may start with a minus, so 70., .5, +70
    // and 1e2 are refused although strtod would read them. The word after --alarm is taken as its
    // value even when it looks like an option, as the row with --limits shows.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--alarm"}, "--alarm needs a temperature or high"},
        {{"--alarm", "nan"}, "invalid --alarm 'nan' (want a number of degrees, or high)"},
        {{"--alarm", "inf"}, "invalid --alarm 'inf' (want a number of degrees, or high)"},
        {{"--alarm=-inf"}, "invalid --alarm '-inf' (want a number of degrees, or high)"},
        {{"--alarm", "1e2"}, "invalid --alarm '1e2' (want a number of degrees, or high)"},
        {{"--alarm", "0x46"}, "invalid --alarm '0x46' (want a number of degrees, or high)"},
        {{"--alarm="}, "invalid --alarm '' (want a number of degrees, or high)"},
        {{"--alarm", " 70"}, "invalid --alarm ' 70' (want a number of degrees, or high)"},
        {{"--alarm", "+70"}, "invalid --alarm '+70' (want a number of degrees, or high)"},
        {{"--alarm", "70C"}, "invalid --alarm '70C' (want a number of degrees, or high)"},
        {{"--alarm", "70."}, "invalid --alarm '70.' (want a number of degrees, or high)"},
        {{"--alarm", ".5"}, "invalid --alarm '.5' (want a number of degrees, or high)"},
        {{"--alarm", "-"}, "invalid --alarm '-' (want a number of degrees, or high)"},
        {{"--alarm", "HIGH"}, "invalid --alarm 'HIGH' (want a number of degrees, or high)"},
        {{"--alarm", "7\x1b[2J"}, "invalid --alarm '7\\x1b[2J' (want a number of degrees, or high)"},
        {{"--alarm", "--limits"}, "invalid --alarm '--limits' (want a number of degrees, or high)"},
        {{"--alarm-for"}, "--alarm-for needs seconds"},
        {{"--alarm-for", "-1"}, "invalid --alarm-for '-1' (want seconds 0..86400)"},
        {{"--alarm-for", "86400.5"}, "invalid --alarm-for '86400.5' (want seconds 0..86400)"},
        {{"--alarm-for", "99999999999999999999999"}, "invalid --alarm-for '99999999999999999999999' (want seconds 0..86400)"},
        {{"--alarm-for", "1e9"}, "invalid --alarm-for '1e9' (want seconds 0..86400)"},
        {{"--alarm-for", "inf"}, "invalid --alarm-for 'inf' (want seconds 0..86400)"},
        {{"--alarm-for", "5s"}, "invalid --alarm-for '5s' (want seconds 0..86400)"},
        {{"--alarm-for="}, "invalid --alarm-for '' (want seconds 0..86400)"},
        {{"--alarm-command"}, "--alarm-command needs a command"},
        {{"--alarm-command="}, "--alarm-command needs a command"},
        {{"--limits=yes"}, "--limits takes no value"},
        {{"--fahrenheit="}, "--fahrenheit takes no value"},
        {{"--alarms", "70"}, "unknown option --alarms"},
        {{"--celsius"}, "unknown option --celsius"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.args));
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.result, OptionsResult::usage_error);
        // Compares the whole of standard error, so a refusal gives one message with nothing before
        // or after it. The escape byte in one --alarm row must arrive as the four visible
        // characters \x1b, not as a raw control byte.
        EXPECT_EQ(p.err, "error: " + c.message + "\n" + usage);
    }
}

// Refused once the scan is done: what depends on another option.
TEST(AlarmOptions, SettingsRefusedTogether) {
    // 400 digits pass the check of form but exceed the largest double, about 1.8e308. The value
    // must still be refused as out of range, with all its digits quoted back.
    const std::string hundreds(400, '9');
    // The range of --alarm depends on the unit, and --fahrenheit may come after the temperature,
    // so it can be checked only once all options are read. For example, 3633 F is 3601 * 5 / 9,
    // about 2000.6 C, just over the top.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--alarm-command", "notify-send hot"}, "--alarm-command needs --alarm"},
        {{"--alarm-command", "x", "--alarm-for", "5"}, "--alarm-command needs --alarm"},
        {{"--alarm-for", "5"}, "--alarm-for needs --alarm"},
        {{"--alarm", "-300"}, "invalid --alarm '-300' (want -273.15..2000 C, or high)"},
        {{"--alarm", "-273.16"}, "invalid --alarm '-273.16' (want -273.15..2000 C, or high)"},
        {{"--alarm", "2000.001"}, "invalid --alarm '2000.001' (want -273.15..2000 C, or high)"},
        {{"--alarm", "2500", "--limits"}, "invalid --alarm '2500' (want -273.15..2000 C, or high)"},
        {{"--alarm", hundreds}, "invalid --alarm '" + hundreds + "' (want -273.15..2000 C, or high)"},
        {{"--alarm", "-460", "--fahrenheit"}, "invalid --alarm '-460' (want -459.67..3632 F, or high)"},
        {{"--fahrenheit", "--alarm", "3633"}, "invalid --alarm '3633' (want -459.67..3632 F, or high)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.args));
        const Parsed p = parse(c.args);
        ASSERT_EQ(p.result, OptionsResult::go_on) << p.err;
        AlarmSettings settings;
        std::string error;
        EXPECT_FALSE(alarm_settings(p.options, settings, error));
        // The message comes back bare, without the "error: " and the usage text that the program
        // prints around it.
        EXPECT_EQ(error, c.message);
    }
}

// The checks alone, as the table of options calls them.
TEST(AlarmOptions, AcceptKeepsTheTextAsGiven) {
    // Both strings are carried through all the calls, so the check of error at the end covers each
    // of them. The zeros of 070.50 stay: what is kept is the text, not a number printed anew.
    std::string kept, error;
    EXPECT_TRUE(accept_alarm_option("070.50", kept, error));
    EXPECT_EQ(kept, "070.50");
    EXPECT_TRUE(accept_alarm_option("high", kept, error));
    EXPECT_EQ(kept, "high");
    EXPECT_TRUE(accept_alarm_for_option("86400", kept, error));
    EXPECT_EQ(kept, "86400");
    // Holds a backslash followed by n, quotes, spaces and a real newline at the end. All must
    // survive byte for byte, since the shell is to read the command as it was given.
    const std::string command = "printf '%s\\n' \"$WARMTRACE_TEMP\" >> \"$HOME/heat log\"\n";
    EXPECT_TRUE(accept_alarm_command_option(command, kept, error));
    EXPECT_EQ(kept, command);
    EXPECT_EQ(error, "");
}

TEST(AlarmOptions, UsageListsThemUnderAppOptions) {
    // Keeps the part before the common options heading, so that a match below proves the lines
    // stand in the app section.
    const std::string app = usage.substr(0, usage.find("common options:\n"));
    // One search for the joined lines pins their order and spacing too: a line put between them
    // fails here.
    EXPECT_NE(app.find("  --sample-interval S    Interval(s) entry: seconds, 0..3600 (default 1)\n"
                       "  --follow               live runs go on until stopped, showing the last Count\n"
                       "  --limits               graph the sensor's high and critical limits\n"
                       "  --alarm TEMP           alarm at TEMP or above (shown unit); high = own limit\n"
                       "  --alarm-for SECONDS    only once TEMP has held this long, 0..86400 (default 0)\n"
                       "  --alarm-command CMD    run CMD through /bin/sh -c at each alarm and its end\n"
                       "  --fahrenheit           show temperatures in degrees Fahrenheit\n"),
              std::string::npos)
        << app;
    // Collected as std::string so that std::find compares text, not pointers. This ties the usage
    // lines to the table the scan uses: an option that is listed but absent from the table fails.
    std::vector<std::string> names;
    for (const AppValueOption& option : run_value_options) names.push_back(option.name);
    for (const char* name : {"--limits", "--alarm", "--alarm-for", "--alarm-command", "--fahrenheit"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

// The program itself: every refusal, the scan's and the later ones alike, is "error: ",
// the message and the usage text on standard error, exit status 2, before any display is
// opened (DISPLAY is unset); --help still wins over a refusal that comes after the scan.
TEST(AlarmOptionsE2E, UsageErrorsWithStatus2BeforeTheDisplay) {
    const auto run = [](const std::vector<std::string>& args) {
        std::vector<std::string> argv{warmtrace_binary()};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_process(argv, {{"DISPLAY", std::nullopt}, {"ORVEL_THEME", std::nullopt}}, std::chrono::seconds(10));
    };
    const ProcessResult help = run({"--alarm-command", "x", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    // The program's own help must equal the text built in this process; the comparisons of r.err
    // below rely on that.
    EXPECT_EQ(help.out, usage);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--alarm", "nan"}, "invalid --alarm 'nan' (want a number of degrees, or high)"},
        {{"--alarm", "inf"}, "invalid --alarm 'inf' (want a number of degrees, or high)"},
        {{"--alarm", "-300"}, "invalid --alarm '-300' (want -273.15..2000 C, or high)"},
        {{"--fahrenheit", "--alarm", "-500"}, "invalid --alarm '-500' (want -459.67..3632 F, or high)"},
        {{"--alarm", "70", "--alarm-for", "-1"}, "invalid --alarm-for '-1' (want seconds 0..86400)"},
        {{"--alarm", "70", "--alarm-for", "1000000"}, "invalid --alarm-for '1000000' (want seconds 0..86400)"},
        {{"--alarm-command", "touch /tmp/never"}, "--alarm-command needs --alarm"},
        {{"--limits=1"}, "--limits takes no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.args));
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "error: " + c.message + "\n" + usage);
    }
    // Without a display, a command line that is right gets as far as opening it.
    const ProcessResult right = run({"--limits", "--alarm", "high", "--alarm-for", "5", "--alarm-command", "true",
                                     "--fahrenheit"});
    // Status 1 instead of 2, and no usage text, tell a failure to open the display from a refused
    // command line.
    EXPECT_EQ(right.exit_code, 1);
    EXPECT_EQ(right.err, "warmtrace: cannot open display (DISPLAY is not set)\n");
}

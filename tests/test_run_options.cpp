// The run's command-line options: which values --zone, --count and --sample-interval
// take, what the entries then hold, and the usage lines that list them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/options.h"
#include "monitor/run_options.h"
#include "monitor/sample_format.h"
#include "monitor/window_content.h"

// Checks the run's options from single values up to whole command lines, without opening a window.
// The accept functions are called directly with a value and give back either the text for the
// entry or an error. Their numeric ranges are then held against the parsers that read the entries,
// so that option and entry agree. The remaining tests compare the usage text and option table,
// look up the texts of options already parsed, and send argument lists through
// parse_common_options for the --follow flag.
TEST(RunOptions, AcceptedAndRefusedValues) {
    using Accept = bool (*)(const std::string&, std::string&, std::string&);
    struct Case {
        const char* label;
        Accept accept;
        std::string value;
        std::optional<std::string> kept;  // nullopt: refused with error
        std::string error;
    };
    const Accept zone = accept_zone_option, count = accept_count_option, interval = accept_sample_interval_option;
    // Exactly the longest zone accepted. The limit applies to the escaped text: 92 letters and a
    // tab are 93 bytes as given, but the tab becomes the four characters \x09, which makes 96 and
    // is refused.
    const std::string z95(95, 'z');
    const Case cases[] = {
        {"zone", zone, "Tctl", "Tctl", ""},
        {"every sensor", zone, "*", "*", ""},
        {"empty zone: the hottest", zone, "", "", ""},
        {"spaces kept", zone, " Core 0 ", " Core 0 ", ""},
        {"control bytes shown as names show them", zone, "a\x01\x1b[2Jb", "a\\x01\\x1b[2Jb", ""},
        {"not ASCII", zone, "caf\xc3\xa9", "caf\\xc3\\xa9", ""},
        {"a name's length", zone, z95, z95, ""},
        {"longer than a name", zone, z95 + "z", std::nullopt,
         "invalid --zone '" + z95 + "z' (longer than a sensor name, 95 bytes)"},
        {"its escapes count", zone, std::string(92, 'z') + "\t", std::nullopt,
         "invalid --zone '" + std::string(92, 'z') + "\\x09' (longer than a sensor name, 95 bytes)"},
        {"count", count, "3", "3", ""},
        {"count's lowest", count, "1", "1", ""},
        {"count's highest", count, "3600", "3600", ""},
        {"leading zeros", count, "00000007", "00000007", ""},
        {"count 0 would be clamped", count, "0", std::nullopt, "invalid --count '0' (want a whole number 1..3600)"},
        {"above the run's most", count, "3601", std::nullopt, "invalid --count '3601' (want a whole number 1..3600)"},
        {"longer than the entry", count, "000000007", std::nullopt,
         "invalid --count '000000007' (want a whole number 1..3600)"},
        {"empty count", count, "", std::nullopt, "invalid --count '' (want a whole number 1..3600)"},
        {"signed", count, "+5", std::nullopt, "invalid --count '+5' (want a whole number 1..3600)"},
        {"blank before", count, " 5", std::nullopt, "invalid --count ' 5' (want a whole number 1..3600)"},
        {"trailing text", count, "7x", std::nullopt, "invalid --count '7x' (want a whole number 1..3600)"},
        {"control bytes shown", count, "\x1b[2J", std::nullopt,
         "invalid --count '\\x1b[2J' (want a whole number 1..3600)"},
        {"interval", interval, "2", "2", ""},
        {"interval 0: all at once", interval, "0", "0", ""},
        {"interval's highest", interval, "3600", "3600", ""},
        {"negative would be clamped", interval, "-1", std::nullopt,
         "invalid --sample-interval '-1' (want whole seconds 0..3600)"},
        {"above the most", interval, "3601", std::nullopt,
         "invalid --sample-interval '3601' (want whole seconds 0..3600)"},
        {"fractions the entry would cut", interval, "0.5", std::nullopt,
         "invalid --sample-interval '0.5' (want whole seconds 0..3600)"},
        {"empty interval", interval, "", std::nullopt, "invalid --sample-interval '' (want whole seconds 0..3600)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // kept starts as a word that no case expects, so an accepted value passes only if the
        // function stored it. Starting from an empty string, the empty zone case would pass
        // without any write.
        std::string kept = "untouched", error;
        const bool accepted = c.accept(c.value, kept, error);
        EXPECT_EQ(accepted, c.kept.has_value());
        if (c.kept) {
            EXPECT_EQ(kept, *c.kept);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

// Whatever an option accepts, its entry holds whole and its run reads as the number given.
TEST(RunOptions, AcceptedNumbersAreTheRunsTheEntriesStart) {
    // The range runs one past the highest value, to cover both ends. An option must accept n
    // exactly when the entry's parser gives n back unchanged: count 0 is refused, so
    // parse_count_entry must turn "0" into some other number, while for the interval 0 is accepted
    // and must stay 0.
    for (int n = 0; n <= 3601; ++n) {
        const std::string text = std::to_string(n);
        std::string kept, error;
        EXPECT_EQ(accept_count_option(text, kept, error), parse_count_entry(text) == n) << n;
        EXPECT_EQ(accept_sample_interval_option(text, kept, error), parse_interval_entry(text) == n) << n;
    }
    // The highest value, 3600, has four digits, and an entry with less room could not hold it
    // whole.
    EXPECT_GE(count_entry_max_length, 4);
    EXPECT_GE(interval_entry_max_length, 4);
}

TEST(RunOptions, UsageListsThemUnderAppOptions) {
    const std::string usage = build_usage("warmtrace", run_options_help, {"max_temp_millic", "battery_percent"});
    // The colon and newline in the search text matter: the first line already contains "[common
    // options]", and a search for the bare words would cut the usage off there. If the heading is
    // absent, the whole text is compared and the test fails.
    EXPECT_EQ(usage.substr(0, usage.find("common options:\n")),
              "usage: warmtrace [common options] [app options]\n"
              "app options:\n"
              "  --zone TEXT            Zone entry: part of a sensor name, * = every sensor\n"
              "  --count N              Count entry: samples in the run, 1..3600 (default 11)\n"
              "  --sample-interval S    Interval(s) entry: seconds, 0..3600 (default 1)\n"
              "  --follow               live runs go on until stopped, showing the last Count\n"
              "  --limits               graph the sensor's high and critical limits\n"
              "  --alarm TEMP           alarm at TEMP or above (shown unit); high = own limit\n"
              "  --alarm-for SECONDS    only once TEMP has held this long, 0..86400 (default 0)\n"
              "  --alarm-command CMD    run CMD through /bin/sh -c at each alarm and its end\n"
              "  --fahrenheit           show temperatures in degrees Fahrenheit\n");
    // The table's order is checked along with its names. --follow appears in the usage but not
    // here, because flags are handed to the parser in a list of their own, run_flag_options.
    std::vector<std::string> names;
    for (const AppValueOption& option : run_value_options) names.push_back(option.name);
    EXPECT_EQ(names, (std::vector<std::string>{"--zone", "--count", "--sample-interval", "--limits", "--alarm",
                                               "--alarm-for", "--alarm-command", "--fahrenheit"}));
}

TEST(RunOptions, TextsOfTheOptionsGiven) {
    CommonOptions options;
    RunOptionTexts none = run_option_texts(options);
    // An option that was not given is an empty optional, not an empty text. The difference counts
    // for --zone, where an empty text is a valid value meaning the hottest sensor.
    EXPECT_FALSE(none.count || none.interval || none.zone);
    options.app_values = {{"--zone", "*"}, {"--sample-interval", "0"}};
    RunOptionTexts some = run_option_texts(options);
    EXPECT_EQ(some.zone, "*");
    EXPECT_EQ(some.interval, "0");
    EXPECT_FALSE(some.count);
}

// --follow is a flag: given anywhere before --logic, once or twice, it is on; it takes no
// value, and a value is refused as an unknown option.
TEST(RunOptions, FollowIsAFlag) {
    struct Case {
        std::vector<std::string> args;
        OptionsResult result;
        bool follow;
    };
    // A value option takes the next word whatever it looks like, so in "--count --follow" the
    // flag's name becomes the count, is refused as a number, and the flag stays off. After --logic
    // the word is no longer read as this flag, yet parsing succeeds.
    const Case cases[] = {
        {{}, OptionsResult::go_on, false},
        {{"--follow"}, OptionsResult::go_on, true},
        {{"--count", "5", "--follow", "--follow"}, OptionsResult::go_on, true},
        {{"--follow", "--count", "5"}, OptionsResult::go_on, true},
        {{"--count", "--follow"}, OptionsResult::usage_error, false},  // the count's value
        {{"--follow=1"}, OptionsResult::usage_error, false},
        {{"--logic", "--follow"}, OptionsResult::go_on, false},
    };
    for (const Case& c : cases) {
        // words owns the characters and argv only points into them, so words must be complete
        // before the pointers are taken: adding a string later could move the storage and leave
        // them dangling. The program name fills the first place, as in a real argv.
        std::vector<std::string> words = {"warmtrace"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        CommonOptions options;
        // Keeps the parser's messages out of the test output and makes them available for the
        // check below. googletest allows one stderr capture at a time, so each must be collected
        // before the next case starts another.
        testing::internal::CaptureStderr();
        const OptionsResult result =
            parse_common_options(static_cast<int>(argv.size()), argv.data(), "warmtrace", "1.0.0", run_options_help,
                                 {}, {"max_temp_millic", "battery_percent"}, options, run_value_options,
                                 run_flag_options);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << testing::PrintToString(c.args) << err;
        // Checked for refused command lines as well: the flag must be off there too.
        EXPECT_EQ(follow_option(options), c.follow) << testing::PrintToString(c.args);
        if (c.args == std::vector<std::string>{"--follow=1"}) {
            // rfind with position 0 tests for a prefix, so only the first line of the message is
            // fixed here and whatever follows it is left open.
            EXPECT_EQ(err.rfind("error: unknown option --follow=1\n", 0), 0u) << err;
        }
    }
}

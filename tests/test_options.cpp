// The common option parser: accepted and refused values, first-match order, the
// usage text, the theme variable, and what is handed over to the toolkit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "frame/options.h"
#include "frame/theme.h"
#include "support/theme_listing.h"

namespace {

// The parser builds the field list of the --logging usage line from these names, joined by commas
// after "timestamp,app,event,". An empty list instead stands for an application that does not log.
const std::vector<std::string> warmtrace_columns = {"max_temp_millic", "battery_percent"};

// The twelve fixed lines every usage text carries.
const std::string common_block =
    "common options:\n"
    "  --help                 show this help and exit 0 (no GUI)\n"
    "  --version              print app name + version and exit 0\n"
    "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
    "  --theme=<name>         same; ORVEL_THEME env fallback, CLI wins\n"
    "  --geometry WxH         window size, 200x150..7680x4320\n"
    "  --fullscreen           fullscreen window\n"
    "  --screenshot FILE.png  capture own window after settle, then exit\n"
    "  --verbose / --quiet    log verbosity\n"
    "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
    "                         ORVEL_RENDER_MODE env fallback)\n"
    "  --prerender            retained + warm caches on first frame\n";

// Joined at start-up from common_block, which must stay defined above it: constants in one source
// file are initialised in the order they appear, so the other order would read a string not yet
// constructed.
const std::string warmtrace_usage =
    "usage: warmtrace [common options] [app options]\n"
    "app options: none (GUI app; common options above)\n" +
    common_block +
    "  --logging FILE.csv     CSV log (append; header timestamp,app,event,max_temp_millic,battery_percent)\n"
    "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";

// The same text for an application without logging and without a help line.
const std::string no_logging_usage =
    "usage: oneshot [common options] [app options]\n" +
    common_block +
    "  --logging/--interval   not supported by this app: one-shot file/content\n"
    "operation, no sampled state (see README)\n";

// Ends in the warmtrace text, so it only fits a setup that keeps the default name, help line and
// columns. The test for an application without logging builds its own variant.
std::string usage_error(const std::string& message) {
    return "error: " + message + "\n" + warmtrace_usage;
}

// A bad theme name is answered with the list of themes, not with the usage text, so these cases
// cannot use usage_error.
std::string unknown_theme(const std::string& name) {
    return "error: unknown theme '" + name + "'\n" + theme_listing_text();
}

// Holds everything one run of the parser left behind. The options are kept after a refusal too, so
// a test can see how far the scan got before it stopped.
struct Parsed {
    OptionsResult result = OptionsResult::go_on;
    std::string out;
    std::string err;
    CommonOptions options;
};

// The defaults describe warmtrace, and a test changes only the fields its case is about.
struct ParseSetup {
    // Unset and set to an empty string are separate inputs here, and the tests cover both, so a
    // plain string would not do.
    std::optional<std::string> theme_env;  // ORVEL_THEME; nullopt = unset
    // ORVEL_RENDER_MODE, ORVEL_ROUNDED, ORVEL_NO_CACHE; nullopt = unset
    std::optional<std::string> render_mode_env, rounded_env, no_cache_env;
    // An entry ending in "=" matches by its beginning, one without it only as the whole word:
    // "--mode=" lets "--mode=fast" through but not "--mode", and "--flag" does not let "--flagx"
    // through. Matches are handed on in rest_args.
    std::vector<std::string> option_words;
    // Each entry gives the option's name, the text of its own usage error, and the function that
    // checks and converts the value. A null function makes the option a flag.
    std::vector<AppValueOption> value_options;
    std::vector<std::string> columns = warmtrace_columns;
    std::string app_name = "warmtrace";
    std::string help_line = "app options: none (GUI app; common options above)";
};

// Runs the parser on a fresh record with "warmtrace" as argv[0], capturing both streams.
Parsed parse(const std::vector<std::string>& args, const ParseSetup& setup = {}) {
    // The list must be complete before any pointer into it is taken. A later insertion could move
    // the strings and leave argv pointing at freed memory.
    std::vector<std::string> words = {"warmtrace"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // Ends the array with a null pointer as a real argv does. It is not an argument, so the count
    // passed below comes from words and not from argv.
    argv.push_back(nullptr);

    // Holds pointers into setup instead of copies. That works for the default argument too, since
    // the temporary lives until the whole call has ended.
    const std::pair<const char*, const std::optional<std::string>*> variables[] = {
        {"ORVEL_THEME", &setup.theme_env},
        {"ORVEL_RENDER_MODE", &setup.render_mode_env},
        {"ORVEL_ROUNDED", &setup.rounded_env},
        {"ORVEL_NO_CACHE", &setup.no_cache_env},
    };
    // An unset field actively removes the variable. Otherwise a value from the shell that runs the
    // tests, such as its own ORVEL_THEME, would change the results.
    for (const auto& [name, value] : variables) {
        if (*value) setenv(name, (*value)->c_str(), 1);
        else unsetenv(name);
    }
    // The parser writes this global, so a theme left by an earlier run has to be cleared before
    // the call and again after it.
    current_theme = nullptr;

    Parsed p;
    // The capture covers just the parser call and ends before any expectation runs, so failure
    // messages from the test framework are not swallowed.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    p.result = parse_common_options(static_cast<int>(words.size()), argv.data(), setup.app_name, "1.0.0",
                                    setup.help_line, setup.option_words, setup.columns, p.options, setup.value_options);
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();

    // The variables are removed, not put back to what they were before, so every run leaves the
    // same environment behind.
    for (const auto& [name, value] : variables) unsetenv(name);
    current_theme = nullptr;
    return p;
}

// Brackets make empty words and stray blanks visible in a failure message: "--level" followed by
// an empty word prints as [--level][].
std::string show(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += "[" + a + "]";
    return s;
}

// A refused command line: usage_error, nothing on standard output, the exact error text.
void expect_refused(const std::vector<std::string>& args, const std::string& err, const ParseSetup& setup = {}) {
    Parsed p = parse(args, setup);
    EXPECT_EQ(p.result, OptionsResult::usage_error) << show(args);
    EXPECT_EQ(p.out, "") << show(args);
    EXPECT_EQ(p.err, err) << show(args);
}

}  // namespace

TEST(Usage, WarmtraceTextByteForByte) {
    EXPECT_EQ(build_usage("warmtrace", "app options: none (GUI app; common options above)", warmtrace_columns),
              warmtrace_usage);
}

// An empty help line leaves no blank line behind, and an empty column list replaces both the
// --logging and --interval lines with the note that they are not supported.
TEST(Usage, WithoutColumnsOrHelpLine) {
    EXPECT_EQ(build_usage("oneshot", "", {}), no_logging_usage);
}

// The function adds the "error: " prefix and the newline after the message. The usage text is
// written as given, so it must bring its own final newline.
TEST(Usage, ReportUsageErrorWritesMessageThenUsage) {
    testing::internal::CaptureStderr();
    int result = report_usage_error("--geometry needs WxH", "usage text\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: --geometry needs WxH\nusage text\n");
    EXPECT_EQ(result, 2);
}

// The index tells the caller's loop how much was consumed. With "--opt=b" it stays at 1. With
// "--opt" and "--fullscreen" it moves to 2, the word used as the value, so the next step of the
// loop passes over it. An empty text after "=" is still a value, which is why "next" is left
// alone.
TEST(FetchOptionValue, EqualsSplitsOnceElseNextArgument) {
    struct Case {
        std::vector<std::string> argv;  // the option is argv[1]
        bool found;
        std::string value;
        int index_after;
    } cases[] = {
        {{"app", "--opt=b"}, true, "b", 1},
        {{"app", "--opt=", "next"}, true, "", 1},
        {{"app", "--opt=a=b.png"}, true, "a=b.png", 1},
        {{"app", "--opt", "--fullscreen"}, true, "--fullscreen", 2},
        {{"app", "--opt", ""}, true, "", 2},
        {{"app", "--opt"}, false, "", 1},
    };
    for (Case& c : cases) {
        // Unlike in parse, no null pointer is appended, so the count is the only mark of the end.
        // For {"app", "--opt"} the function has to notice that index 2 is out of range before
        // reading it.
        std::vector<char*> argv;
        for (std::string& w : c.argv) argv.push_back(w.data());
        int index = 1;
        std::string value;
        bool found = fetch_option_value(argv[1], index, static_cast<int>(argv.size()), argv.data(), value);
        EXPECT_EQ(found, c.found) << show(c.argv);
        EXPECT_EQ(value, c.value) << show(c.argv);
        EXPECT_EQ(index, c.index_after) << show(c.argv);
    }
}

TEST(ParseOptions, DefaultsWithoutArguments) {
    Parsed p = parse({});
    EXPECT_EQ(p.result, OptionsResult::go_on);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.options.theme, nullptr);
    // 0 stands for "no size asked for". It cannot be mistaken for a given size, because the
    // smallest accepted one is 200x150.
    EXPECT_EQ(p.options.width, 0);
    EXPECT_EQ(p.options.height, 0);
    EXPECT_FALSE(p.options.fullscreen);
    EXPECT_EQ(p.options.verbosity, 0);
    // Must agree with the "default 5" printed in the usage text.
    EXPECT_EQ(p.options.log_interval, 5.0);
    // The word typed and the mode that results are separate fields: the word stays empty when the
    // option is absent, while toolkit.render_mode below already holds the default.
    EXPECT_TRUE(p.options.render_mode.empty());
    EXPECT_TRUE(p.options.rest_args.empty());
    EXPECT_EQ(p.options.toolkit.render_mode, RenderMode::retained);
    EXPECT_TRUE(p.options.toolkit.rounded_allowed);
    EXPECT_TRUE(p.options.toolkit.caching);
}

// The first of these options reached ends the scan with success. In {"--help", "--bogus"} the
// unknown word is not reached, and {"--version", "--help"} prints the version alone. The text goes
// to standard output, since it was asked for.
TEST(ParseOptions, HelpAndVersion) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, warmtrace_usage},
        {{"-h"}, warmtrace_usage},
        {{"--version"}, "warmtrace 1.0.0\n"},
        {{"--fullscreen", "--help"}, warmtrace_usage},
        {{"--help", "--bogus"}, warmtrace_usage},
        {{"--version", "--help"}, "warmtrace 1.0.0\n"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, OptionsResult::exit_success) << show(c.args);
        EXPECT_EQ(p.out, c.out) << show(c.args);
        EXPECT_EQ(p.err, "") << show(c.args);
    }
}

// The reverse of {"--help", "--bogus"} above: here the unknown word comes first, so the run is
// refused and the help is not printed.
TEST(ParseOptions, UnknownOptionBeforeHelpFailsFirst) {
    expect_refused({"--bogus", "--help"}, usage_error("unknown option --bogus"));
}

// Both limits are inclusive. Leading zeros do not switch to octal, where 0800 would not even be a
// number, and when the option is repeated the last size replaces the earlier one.
TEST(ParseOptions, GeometryAccepted) {
    struct Case {
        std::vector<std::string> args;
        int width, height;
    } cases[] = {
        {{"--geometry", "200x150"}, 200, 150},
        {{"--geometry=7680x4320"}, 7680, 4320},
        {{"--geometry", "800x600"}, 800, 600},
        {{"--geometry", "0800x0600"}, 800, 600},
        // Leading blanks and a sign before either number were always read as part of it.
        {{"--geometry", " 800x600"}, 800, 600},
        {{"--geometry", "+800x+600"}, 800, 600},
        {{"--geometry", "800x 600"}, 800, 600},
        {{"--geometry", "800x600", "--geometry", "1024x768"}, 1024, 768},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, OptionsResult::go_on) << show(c.args) << p.err;
        EXPECT_EQ(p.options.width, c.width) << show(c.args);
        EXPECT_EQ(p.options.height, c.height) << show(c.args);
    }
}

// The first four values each miss one limit by one. Blanks are accepted only in front of a number,
// so "800 x600" and "800x600 " fail although "800x 600" passes. In the last value, -4294966496 +
// 2^32 is 800, which would look valid if it were cut down to 32 bits.
TEST(ParseOptions, GeometryRefused) {
    const char* values[] = {
        "199x150", "200x149", "7681x600", "800x4321", "800x600x", "800", "800x600junk", "", "x600",
        "800x", "-800x600", "800 x600", "800x600 ", "800X600", "0x0",
        // Beyond int: must not wrap around into the valid range (2^32 + 200, 2^32 + 150).
        "4294967496x300", "800x4294967446", "99999999999999999999999x300", "-4294966496x300",
    };
    for (const char* v : values) {
        std::string value = v;
        expect_refused({"--geometry=" + value},
                       usage_error("invalid --geometry '" + value + "' (want WxH, 200x150..7680x4320)"));
    }
    // With no value at all the message differs from that for an empty one: "--geometry=" above is
    // reported as an invalid size.
    expect_refused({"--geometry"}, usage_error("--geometry needs WxH"));
}

// An option that needs a value takes the next word even if it looks like an option. "--fullscreen"
// is therefore judged as a size and refused, and the flag it would have set stays off.
TEST(ParseOptions, GeometrySwallowsFollowingOption) {
    Parsed p = parse({"--geometry", "--fullscreen"});
    EXPECT_EQ(p.result, OptionsResult::usage_error);
    EXPECT_EQ(p.err, usage_error("invalid --geometry '--fullscreen' (want WxH, 200x150..7680x4320)"));
    EXPECT_FALSE(p.options.fullscreen);
}

// The rows are positions in theme_catalogue, so reordering the catalogue or inserting into it
// means changing these numbers. A following word that starts with "--" makes the option bare and
// lists the themes, while "-x" with its single dash is taken as a name. Names must match exactly,
// including case and blanks.
TEST(ParseOptions, ThemeOnCommandLine) {
    struct Case {
        std::vector<std::string> args;
        OptionsResult result;
        int row;  // expected theme row for go_on, -1 for none
        std::string out, err;
    } cases[] = {
        {{"--theme", "nord"}, OptionsResult::go_on, 6, "", ""},
        {{"--theme=nord"}, OptionsResult::go_on, 6, "", ""},
        {{"--theme=solarized-light", "--verbose"}, OptionsResult::go_on, 11, "", ""},
        {{"--theme", "nord", "--theme", "dracula"}, OptionsResult::go_on, 2, "", ""},
        {{"--theme"}, OptionsResult::exit_success, -1, theme_listing_text(), ""},
        {{"--theme", "--verbose"}, OptionsResult::exit_success, -1, theme_listing_text(), ""},
        {{"--theme", "--"}, OptionsResult::exit_success, -1, theme_listing_text(), ""},
        {{"--theme", "-x"}, OptionsResult::usage_error, -1, "", unknown_theme("-x")},
        {{"--theme", "Nord"}, OptionsResult::usage_error, -1, "", unknown_theme("Nord")},
        {{"--theme", "nord "}, OptionsResult::usage_error, -1, "", unknown_theme("nord ")},
        {{"--theme="}, OptionsResult::usage_error, -1, "", unknown_theme("")},
        {{"--theme=nord", "--theme=bogus"}, OptionsResult::usage_error, -1, "", unknown_theme("bogus")},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result) << show(c.args);
        EXPECT_EQ(p.out, c.out) << show(c.args);
        EXPECT_EQ(p.err, c.err) << show(c.args);
        // The other outcomes carry row -1, which would point in front of the catalogue.
        if (c.result != OptionsResult::go_on) continue;
        // Compares addresses: the stored theme has to be the catalogue's own entry, not a copy
        // with equal contents.
        EXPECT_EQ(p.options.theme, &theme_catalogue[c.row]) << show(c.args);
    }
    // The bare form does not look at what follows.
    EXPECT_EQ(parse({"--theme", "--verbose"}).options.verbosity, 0);
}

// Calls the parser directly because parse resets current_theme before it returns, which would hide
// the effect checked here.
TEST(ParseOptions, ThemeSetsCurrentTheme) {
    unsetenv("ORVEL_THEME");
    current_theme = nullptr;
    // Named strings provide writable storage, since the parser takes char* and a string literal
    // cannot be passed as one.
    std::string arg0 = "warmtrace", arg1 = "--theme=gruvbox-dark";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    CommonOptions options;
    testing::internal::CaptureStdout();
    const OptionsResult result = parse_common_options(2, argv, "warmtrace", "1.0.0", "", {}, warmtrace_columns, options);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, OptionsResult::go_on);
    EXPECT_EQ(current_theme, &theme_catalogue[8]);
    EXPECT_EQ(options.theme, &theme_catalogue[8]);
    current_theme = nullptr;
}

// An empty variable counts as unset. Any other value must be an exact theme name, and a bad one is
// refused just like a bad --theme. With a theme on the command line a bad variable does no harm:
// "bogus" together with "--theme nord" gives row 6.
TEST(ParseOptions, ThemeVariableFallback) {
    struct Case {
        std::optional<std::string> env;
        std::vector<std::string> args;
        OptionsResult result;
        int row;  // -1: no theme
        std::string err;
    } cases[] = {
        {std::nullopt, {}, OptionsResult::go_on, -1, ""},
        {"", {}, OptionsResult::go_on, -1, ""},
        {"dracula", {}, OptionsResult::go_on, 2, ""},
        {"bogus", {}, OptionsResult::usage_error, -1, unknown_theme("bogus")},
        {"Nord", {"--verbose"}, OptionsResult::usage_error, -1, unknown_theme("Nord")},
        {"bogus", {"--theme", "nord"}, OptionsResult::go_on, 6, ""},
        {"dracula", {"--theme=nord"}, OptionsResult::go_on, 6, ""},
    };
    for (const Case& c : cases) {
        ParseSetup setup;
        setup.theme_env = c.env;
        Parsed p = parse(c.args, setup);
        std::string label = show(c.args) + " ORVEL_THEME=" + c.env.value_or("(unset)");
        EXPECT_EQ(p.result, c.result) << label;
        EXPECT_EQ(p.out, "") << label;
        EXPECT_EQ(p.err, c.err) << label;
        // Row -1 has to become a null pointer before the catalogue is indexed.
        const Theme* expected = c.row < 0 ? nullptr : &theme_catalogue[c.row];
        EXPECT_EQ(p.options.theme, expected) << label;
    }
}

TEST(ParseOptions, IntervalValues) {
    struct Case {
        std::vector<std::string> args;
        double seconds;
    } accepted[] = {
        {{"--interval", "0.5"}, 0.5},
        {{"--interval=1e-3"}, 1e-3},
        {{"--interval", "7"}, 7.0},
        {{"--interval", "2", "--interval=3"}, 3.0},
    };
    for (const Case& c : accepted) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, OptionsResult::go_on) << show(c.args) << p.err;
        EXPECT_EQ(p.options.log_interval, c.seconds) << show(c.args);
    }
    // "nan" needs care because every ordered comparison with it is false: a check written as
    // "refuse if value <= 0" would let it through, while "accept only if value > 0" refuses it.
    for (const char* v : {"0", "-1", "2s", "", "nan", "-0.5", " 1 "}) {
        std::string value = v;
        expect_refused({"--interval=" + value}, usage_error("invalid --interval '" + value + "' (must be a number > 0)"));
    }
    expect_refused({"--interval", "0"}, usage_error("invalid --interval '0' (must be a number > 0)"));
    // A missing value has its own message, unlike the empty "--interval=" in the list above, which
    // is an invalid number.
    expect_refused({"--interval"}, usage_error("--interval needs seconds"));
}

// The mode the toolkit gets: the command line's word, --prerender over it, and without
// either the variable's, where a word the option would refuse gives retained.
TEST(ParseOptions, RenderModes) {
    using M = RenderMode;
    // The word records only what --render-mode was given, and the mode is what results from all
    // sources. With --prerender and "--render-mode immediate" the word is "immediate" but the mode
    // is retained. With the variable set to "dirty" and no option, the word stays empty and the
    // mode is dirty.
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> env;  // ORVEL_RENDER_MODE
        std::string word;  // the stored render_mode
        RenderMode mode;
    } cases[] = {
        {{"--render-mode", "immediate"}, std::nullopt, "immediate", M::immediate},
        {{"--render-mode=dirty"}, std::nullopt, "dirty", M::dirty},
        {{"--render-mode", "retained"}, std::nullopt, "retained", M::retained},
        {{"--render-mode", "prerender"}, std::nullopt, "prerender", M::retained},
        {{"--prerender"}, std::nullopt, "", M::retained},
        {{"--prerender", "--render-mode", "immediate"}, std::nullopt, "immediate", M::retained},
        {{"--render-mode", "dirty", "--render-mode", "immediate"}, std::nullopt, "immediate", M::immediate},
        {{"--verbose"}, std::nullopt, "", M::retained},
        {{}, "dirty", "", M::dirty},
        {{}, "immediate", "", M::immediate},
        {{"--render-mode", "immediate"}, "dirty", "immediate", M::immediate},
        {{"--prerender"}, "immediate", "", M::retained},
        {{}, "Retained", "", M::retained},
        {{}, "dirt", "", M::retained},
        {{}, "", "", M::retained},
    };
    for (const Case& c : cases) {
        ParseSetup setup;
        setup.render_mode_env = c.env;
        Parsed p = parse(c.args, setup);
        const std::string label = show(c.args) + " ORVEL_RENDER_MODE=" + c.env.value_or("(unset)");
        EXPECT_EQ(p.result, OptionsResult::go_on) << label << p.err;
        EXPECT_EQ(p.options.render_mode, c.word) << label;
        EXPECT_EQ(p.options.toolkit.render_mode, c.mode) << label;
    }
    // The same "Retained" that the variable turns quietly into the default is an error on the
    // command line.
    for (const char* v : {"Retained", "fast", "retained "}) {
        std::string value = v;
        expect_refused({"--render-mode", value},
                       usage_error("invalid --render-mode '" + value + "' (want immediate|dirty|retained)"));
    }
    // An empty mode counts as a missing one, so both forms share a message. "--geometry=" and
    // "--interval=" report an invalid value instead.
    expect_refused({"--render-mode="}, usage_error("--render-mode needs immediate|dirty|retained"));
    expect_refused({"--render-mode"}, usage_error("--render-mode needs immediate|dirty|retained"));
}

// ORVEL_ROUNDED and ORVEL_NO_CACHE reach the toolkit's settings through the parse;
// only the exact words switch.
TEST(ParseOptions, LookAndCacheVariables) {
    // ORVEL_NO_CACHE works in reverse: "1" or "on" makes caching false. Case matters, so "OFF"
    // leaves rounding allowed and "ON" leaves caching on, and so do an empty string and words such
    // as "no".
    struct Case {
        std::optional<std::string> rounded, no_cache;
        bool rounded_allowed, caching;
    } cases[] = {
        {std::nullopt, std::nullopt, true, true}, {"0", std::nullopt, false, true}, {"off", "1", false, false},
        {"OFF", "on", true, false},               {"", "ON", true, true},         {"no", "0", true, true},
    };
    for (const Case& c : cases) {
        ParseSetup setup;
        setup.rounded_env = c.rounded;
        setup.no_cache_env = c.no_cache;
        Parsed p = parse({}, setup);
        const std::string label =
            "ORVEL_ROUNDED=" + c.rounded.value_or("(unset)") + " ORVEL_NO_CACHE=" + c.no_cache.value_or("(unset)");
        EXPECT_EQ(p.result, OptionsResult::go_on) << label;
        EXPECT_EQ(p.options.toolkit.rounded_allowed, c.rounded_allowed) << label;
        EXPECT_EQ(p.options.toolkit.caching, c.caching) << label;
    }
}

// Only the first "=" separates the name from the value, so a path may contain further ones:
// "--screenshot=a=b.png" stores "a=b.png".
TEST(ParseOptions, FileValues) {
    Parsed shot = parse({"--screenshot=a=b.png"});
    EXPECT_EQ(shot.result, OptionsResult::go_on);
    EXPECT_EQ(shot.options.screenshot_path, "a=b.png");
    EXPECT_EQ(parse({"--screenshot", "out/shot.png"}).options.screenshot_path, "out/shot.png");
    Parsed log = parse({"--logging", "run.csv"});
    EXPECT_EQ(log.result, OptionsResult::go_on);
    EXPECT_EQ(log.options.logging_path, "run.csv");
    EXPECT_EQ(parse({"--logging=x=y.csv"}).options.logging_path, "x=y.csv");

    expect_refused({"--screenshot="}, usage_error("--screenshot needs a file"));
    expect_refused({"--screenshot"}, usage_error("--screenshot needs a file"));
    // An empty word given as the next argument is fetched as a value, but an empty path is no
    // file, so it ends in the same message as a missing one.
    expect_refused({"--screenshot", ""}, usage_error("--screenshot needs a file"));
    expect_refused({"--logging="}, usage_error("--logging needs a file"));
    expect_refused({"--logging"}, usage_error("--logging needs a file"));
}

// The two verbosity options overwrite each other and do not add up: --verbose then --quiet gives
// -1, not 0.
TEST(ParseOptions, FlagsAndVerbosityOrder) {
    struct Case {
        std::vector<std::string> args;
        int verbosity;
        bool fullscreen;
    } cases[] = {
        {{"--verbose", "--quiet"}, -1, false},
        {{"--quiet", "--verbose"}, 1, false},
        {{"--fullscreen", "--quiet"}, -1, true},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, OptionsResult::go_on) << show(c.args);
        EXPECT_EQ(p.options.verbosity, c.verbosity) << show(c.args);
        EXPECT_EQ(p.options.fullscreen, c.fullscreen) << show(c.args);
    }
}

// Plain words and words with a single dash are collected in order, with the common options between
// them taken out. "--logic" is kept itself and ends the interpretation: the --help and --verbose
// after it are only collected, so verbosity stays 0, while a --quiet before it still counts.
TEST(ParseOptions, RestArguments) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> rest;
        int verbosity;
    } cases[] = {
        {{"file.txt", "-x", "-", "--verbose", "word"}, {"file.txt", "-x", "-", "word"}, 1},
        {{"-x", "--logic", "--bogus", "--help", "--verbose"}, {"-x", "--logic", "--bogus", "--help", "--verbose"}, 0},
        {{"--quiet", "--logic"}, {"--logic"}, -1},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, OptionsResult::go_on) << show(c.args) << p.err;
        // Also shows that the --help behind "--logic" printed nothing.
        EXPECT_EQ(p.out, "") << show(c.args);
        EXPECT_EQ(p.options.rest_args, c.rest) << show(c.args);
        EXPECT_EQ(p.options.verbosity, c.verbosity) << show(c.args);
    }
}

// Names are not matched by their beginning, so "--themes" is not --theme, and a flag with "="
// attached is unknown. A lone "--" does not end the options here but is an unknown word like the
// rest.
TEST(ParseOptions, UnknownDoubleDashWords) {
    expect_refused({"--x"}, usage_error("unknown option --x"));
    expect_refused({"--"}, usage_error("unknown option --"));
    expect_refused({"--themes"}, usage_error("unknown option --themes"));
    expect_refused({"--fullscreen=yes"}, usage_error("unknown option --fullscreen=yes"));
    // The scan stops at the error; what came before was stored but the program exits.
    Parsed p = parse({"--verbose", "--x", "--quiet"});
    EXPECT_EQ(p.result, OptionsResult::usage_error);
    // --verbose was stored before the error. The --quiet behind it was not reached, or this would
    // be -1.
    EXPECT_EQ(p.options.verbosity, 1);
}

// Words an application announces are passed on unchanged and in their place among the other
// arguments. The application reads "--mode=fast" itself from rest_args.
TEST(ParseOptions, ApplicationOptionWords) {
    ParseSetup setup;
    setup.option_words = {"--mode=", "--flag"};
    Parsed p = parse({"--mode=fast", "--flag", "plain"}, setup);
    EXPECT_EQ(p.result, OptionsResult::go_on) << p.err;
    EXPECT_EQ(p.options.rest_args, (std::vector<std::string>{"--mode=fast", "--flag", "plain"}));
    expect_refused({"--flagx"}, usage_error("unknown option --flagx"), setup);
    expect_refused({"--mode"}, usage_error("unknown option --mode"), setup);
}

TEST(ParseOptions, AppWithoutLoggingRefusesLoggingOptions) {
    ParseSetup setup;
    // parse still passes "warmtrace" as argv[0], so the name in the expected text shows that the
    // usage line uses the app_name argument.
    setup.app_name = "oneshot";
    setup.help_line = "";
    setup.columns = {};
    auto refused = [](const std::string& message) { return "error: " + message + "\n" + no_logging_usage; };
    // The refusal comes before any value is looked for: "--logging" with and without a file gives
    // the same message, not "needs a file".
    expect_refused({"--logging", "x.csv"}, refused("--logging not supported by this app"), setup);
    expect_refused({"--logging"}, refused("--logging not supported by this app"), setup);
    expect_refused({"--interval=5"}, refused("--interval not supported by this app (logging is N/A, see README)"), setup);
    Parsed help = parse({"--help"}, setup);
    EXPECT_EQ(help.result, OptionsResult::exit_success);
    EXPECT_EQ(help.out, no_logging_usage);
}

namespace {

// An application option that keeps its value upper-cased and refuses "bad".
bool accept_level(const std::string& value, std::string& kept, std::string& error) {
    // Returning false refuses the whole command line. The text put in error comes out between the
    // parser's "error: " prefix and the usage text.
    if (value == "bad") {
        error = "invalid --level '" + value + "'";
        return false;
    }
    // The loop below appends, so anything already in the string would end up in front of the
    // value.
    kept.clear();
    // Only a to z change, so "a=b" becomes "A=B". The changed case lets the tests tell that the
    // parser stores what this function produced and not the raw word.
    for (char c : value) kept += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return true;
}

// "--flag" is only an announced word beside the value option, so the cases can show the same word
// once taken as a value and once passed on.
ParseSetup level_setup() {
    ParseSetup setup;
    setup.value_options = {{"--level", "--level needs a word", accept_level}};
    setup.option_words = {"--flag"};
    return setup;
}

}  // namespace

// In {"--level", "--flag", "--flag"} the first "--flag" is the value and becomes "--FLAG", while
// the second is scanned on its own and goes to rest_args.
TEST(ParseOptions, ApplicationValueOptionsTakeValuesAsCommonOnesDo) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> kept;  // nullopt: not given
        std::vector<std::string> rest;
    } cases[] = {
        {{}, std::nullopt, {}},
        {{"--level", "low"}, "LOW", {}},
        {{"--level=low"}, "LOW", {}},
        {{"--level="}, "", {}},
        {{"--level=a=b"}, "A=B", {}},
        // The next argument whatever it looks like, as for --geometry.
        {{"--level", "--help"}, "--HELP", {}},
        {{"--level", "--flag", "--flag"}, "--FLAG", {"--flag"}},
        // Given twice: the later one wins.
        {{"--level", "low", "--verbose", "--level=high"}, "HIGH", {}},
        // After --logic nothing is interpreted.
        {{"--logic", "--level", "bad"}, std::nullopt, {"--logic", "--level", "bad"}},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args, level_setup());
        ASSERT_EQ(p.result, OptionsResult::go_on) << show(c.args) << p.err;
        EXPECT_EQ(p.out + p.err, "") << show(c.args);
        // A null pointer means the option was not given. "--level=" gives a pointer to an empty
        // string, so the two can be told apart.
        const std::string* kept = app_value(p.options, "--level");
        EXPECT_EQ(kept != nullptr, c.kept.has_value()) << show(c.args);
        if (kept && c.kept) {
            EXPECT_EQ(*kept, *c.kept) << show(c.args);
        }
        // A repeated option replaces its entry and does not add a second one, so the count stays
        // at 1 for "low" followed by "high".
        EXPECT_EQ(p.options.app_values.size(), c.kept ? 1u : 0u) << show(c.args);
        EXPECT_EQ(p.options.rest_args, c.rest) << show(c.args);
        EXPECT_EQ(app_value(p.options, "--flag"), nullptr);
    }
}

// Values are checked during the scan, not after it, so the leftmost problem is the one reported.
// In the geometry case "low" passes, 1x1 is refused, and the later "bad" is not looked at.
TEST(ParseOptions, ApplicationValueOptionErrorsComeWhereTheScanReachesThem) {
    const ParseSetup setup = level_setup();
    expect_refused({"--level"}, usage_error("--level needs a word"), setup);
    expect_refused({"--level", "bad"}, usage_error("invalid --level 'bad'"), setup);
    expect_refused({"--level=bad", "--help"}, usage_error("invalid --level 'bad'"), setup);
    expect_refused({"--levels=x"}, usage_error("unknown option --levels=x"), setup);
    expect_refused({"--level", "low", "--geometry", "1x1", "--level", "bad"},
                   usage_error("invalid --geometry '1x1' (want WxH, 200x150..7680x4320)"), setup);
    Parsed help = parse({"--help", "--level", "bad"}, setup);
    EXPECT_EQ(help.result, OptionsResult::exit_success);
    // The help is the plain warmtrace text: options given through value_options add no line of
    // their own to it.
    EXPECT_EQ(help.out, warmtrace_usage);
    // Without the option in the list, the word is unknown as before.
    expect_refused({"--level", "low"}, usage_error("unknown option --level"));
}

// An application option without accept is a flag: no value is fetched, so the next
// argument stays an argument of its own, and a value given with "=" is refused.
TEST(ParseOptions, ApplicationFlagsTakeNoValue) {
    ParseSetup setup = level_setup();
    // For a flag the second field is the error for a value that was given, where for --level it is
    // the error for one that is missing.
    setup.value_options.push_back({"--loud", "--loud takes no value", nullptr});
    struct Case {
        std::vector<std::string> args;
        bool loud;
        std::optional<std::string> level;
        std::vector<std::string> rest;
    } cases[] = {
        {{}, false, std::nullopt, {}},
        {{"--loud"}, true, std::nullopt, {}},
        {{"--loud", "--loud"}, true, std::nullopt, {}},
        {{"--loud", "--level", "low"}, true, "LOW", {}},
        {{"--level", "low", "--loud", "word"}, true, "LOW", {"word"}},
        // As a value it is the value, as any word is.
        {{"--level", "--loud"}, false, "--LOUD", {}},
        {{"--logic", "--loud"}, false, std::nullopt, {"--logic", "--loud"}},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args, setup);
        ASSERT_EQ(p.result, OptionsResult::go_on) << show(c.args) << p.err;
        EXPECT_EQ(p.out + p.err, "") << show(c.args);
        const std::string* loud = app_value(p.options, "--loud");
        EXPECT_EQ(loud != nullptr, c.loud) << show(c.args);
        // A flag that was given is stored with an empty value, so its presence is read from the
        // pointer and not from the text.
        if (loud) {
            EXPECT_EQ(*loud, "") << show(c.args);
        }
        const std::string* level = app_value(p.options, "--level");
        // Turns the pointer into an optional, so that "not given" and the value are compared in
        // one step without following a null pointer.
        EXPECT_EQ(level ? std::optional<std::string>(*level) : std::nullopt, c.level) << show(c.args);
        EXPECT_EQ(p.options.rest_args, c.rest) << show(c.args);
    }
    expect_refused({"--loud=yes"}, usage_error("--loud takes no value"), setup);
    // The "=" alone is enough for a refusal, even with nothing behind it.
    expect_refused({"--loud="}, usage_error("--loud takes no value"), setup);
    expect_refused({"--louder"}, usage_error("unknown option --louder"), setup);
}

// The command-line options that set up a run as the window's entries do: --zone,
// --count and --sample-interval, their checks, the flag --follow (live runs go on until
// stopped) and the usage lines that list them.
// Pure: the event loop's start-up writes what they give into the entries.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "frame/options.h"

// The usage text's "app options:" lines, without the last newline (the parser adds it).
extern const char* const run_options_help;

// --zone TEXT, --count N and --sample-interval S, in that order, for parse_common_options;
// then the flag --limits, --alarm TEMP, --alarm-for SECONDS, --alarm-command CMD and the
// flag --fahrenheit (alarm_options.h).
extern const std::vector<AppValueOption> run_value_options;

// --follow, for parse_common_options' flags.
extern const std::vector<std::string> run_flag_options;
// Whether --follow was given: every live run then goes on until Stop, the window's close
// or a signal, its views keeping the last Count samples.
bool follow_option(const CommonOptions& options);

// The three checks. --zone: any text, empty too (the hottest, as the empty entry), its
// bytes shown as a sensor's name shows them (append_shown_text), at most the Zone entry's
// length. --count and --sample-interval: digits only, no longer than their entry, and a
// number the entry keeps as it is (Count 1..3600, Interval 0..3600), never one it clamps.
bool accept_zone_option(const std::string& value, std::string& kept, std::string& error);
bool accept_count_option(const std::string& value, std::string& kept, std::string& error);
bool accept_sample_interval_option(const std::string& value, std::string& kept, std::string& error);

// The entries' start-up texts the options give: unset where an option was not given.
struct RunOptionTexts {
    std::optional<std::string> count, interval, zone;
};
RunOptionTexts run_option_texts(const CommonOptions& options);

// The run's command-line options: checked as the window's entries would take the text.
#include "monitor/run_options.h"

#include <string_view>

#include "monitor/alarm_options.h"
#include "monitor/sample_format.h"
#include "monitor/sensors.h"
#include "monitor/window_content.h"

// Descriptions start at column 26, as in the common block.
const char* const run_options_help =
    "app options:\n"
    "  --zone TEXT            Zone entry: part of a sensor name, * = every sensor\n"
    "  --count N              Count entry: samples in the run, 1..3600 (default 11)\n"
    "  --sample-interval S    Interval(s) entry: seconds, 0..3600 (default 1)\n"
    "  --follow               live runs go on until stopped, showing the last Count\n"
    "  --limits               graph the sensor's high and critical limits\n"
    "  --alarm TEMP           alarm at TEMP or above (shown unit); high = own limit\n"
    "  --alarm-for SECONDS    only once TEMP has held this long, 0..86400 (default 0)\n"
    "  --alarm-command CMD    run CMD through /bin/sh -c at each alarm and its end\n"
    "  --fahrenheit           show temperatures in degrees Fahrenheit";

namespace {

// A value as a sensor's name would show it: an error message never carries raw bytes to
// the terminal, and a Zone text matches names as they are shown.
std::string shown(const std::string& value) {
    // Room for four bytes per input byte plus one, so a 3-byte value gets 13. The resize then cuts
    // the buffer to the length actually written.
    std::string out(value.size() * 4 + 1, '\0');
    out.resize(append_shown_text(out.data(), out.size(), 0, value));
    return out;
}

// A whole number of at most max_length digits that parse keeps unclamped.
bool accept_entry_number(const std::string& value, std::string::size_type max_length, int (*parse)(const std::string&)) {
    // The length test also bounds the sum below, as long as max_length stays within the digits a
    // long can hold. An empty text is refused here because the loop would let it through as 0.
    if (value.empty() || value.size() > max_length) return false;
    long number = 0;
    for (const char c : value) {
        // Signs, spaces and decimal points all fail here, so "-1" and "1.5" are refused before
        // parse sees them.
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    // A clamped number no longer equals the typed one: for --count, "4000" adds up to 4000 while
    // the entry stops at 3600, so it is refused instead of silently changed.
    return parse(value) == number;
}

}  // namespace

// The length is measured after escaping, since that is the text the entry receives; a value short
// enough as typed can therefore still be refused. kept is overwritten even on failure, because the
// error quotes it.
bool accept_zone_option(const std::string& value, std::string& kept, std::string& error) {
    kept = shown(value);
    if (kept.size() <= static_cast<std::size_t>(zone_entry_max_length)) return true;
    error = "invalid --zone '" + kept + "' (longer than a sensor name, " + std::to_string(zone_entry_max_length) +
            " bytes)";
    return false;
}

// Keeps the text as typed, not the parsed number, because it is later written into the entry. On
// failure kept is left alone and only error is set.
bool accept_count_option(const std::string& value, std::string& kept, std::string& error) {
    if (accept_entry_number(value, count_entry_max_length, parse_count_entry)) {
        kept = value;
        return true;
    }
    error = "invalid --count '" + shown(value) + "' (want a whole number 1..3600)";
    return false;
}

// Works as the count check does with the interval's own length and parser; 0 is in range here,
// whereas --count starts at 1.
bool accept_sample_interval_option(const std::string& value, std::string& kept, std::string& error) {
    if (accept_entry_number(value, interval_entry_max_length, parse_interval_entry)) {
        kept = value;
        return true;
    }
    error = "invalid --sample-interval '" + shown(value) + "' (want whole seconds 0..3600)";
    return false;
}

// A null check marks an option that takes no value. The vector is filled during static
// initialisation, so initialisers of globals in other source files must not rely on it.
const std::vector<AppValueOption> run_value_options = {
    {"--zone", "--zone needs a text (empty = hottest, * = every sensor)", accept_zone_option},
    {"--count", "--count needs a number", accept_count_option},
    {"--sample-interval", "--sample-interval needs seconds", accept_sample_interval_option},
    {"--limits", "--limits takes no value", nullptr},
    {"--alarm", "--alarm needs a temperature or high", accept_alarm_option},
    {"--alarm-for", "--alarm-for needs seconds", accept_alarm_for_option},
    {"--alarm-command", "--alarm-command needs a command", accept_alarm_command_option},
    {"--fahrenheit", "--fahrenheit takes no value", nullptr},
};

const std::vector<std::string> run_flag_options = {"--follow"};

// Looks the flag up by its spelling, which has to stay the same as in run_flag_options.
bool follow_option(const CommonOptions& options) { return app_flag(options, "--follow"); }

// Copies the texts, so the result does not depend on options staying alive. An option not given
// leaves its field unset, which differs from an empty text: --zone "" yields a set, empty zone
// that clears the entry, while no --zone leaves the entry as it is.
RunOptionTexts run_option_texts(const CommonOptions& options) {
    RunOptionTexts texts;
    if (const std::string* v = app_value(options, "--count")) texts.count = *v;
    if (const std::string* v = app_value(options, "--sample-interval")) texts.interval = *v;
    if (const std::string* v = app_value(options, "--zone")) texts.zone = *v;
    return texts;
}

// The alarm options' checks and the settings they make.
#include "monitor/alarm_options.h"

#include <cstdlib>

#include "monitor/sensors.h"

// Checks the alarm options in two stages and turns them into settings. Each accept function judges
// one value alone and leaves kept untouched when it refuses. alarm_settings then looks at the
// values together, because a threshold's range depends on the unit and some options need another.
// It reads the kept text with strtod and no second syntax check, so it relies on the accept
// functions having run first.
AlarmSettings run_alarm_settings;

namespace {

// As a sensor's name shows text: no raw byte of a value reaches the terminal.
std::string shown(const std::string& value) {
    std::string out(value.size() * 4 + 1, '\0');
    // The buffer has room for four bytes per input byte and one more; this cuts it to the length
    // append_shown_text returns.
    out.resize(append_shown_text(out.data(), out.size(), 0, value));
    return out;
}

// Digits, then a point and digits or not; a minus first when signed is allowed.
bool plain_decimal(const std::string& text, bool signed_allowed) {
    size_t i = signed_allowed && !text.empty() && text[0] == '-' ? 1 : 0;
    // Moves i past a run of digits and tells whether there was one, so an empty text, a lone
    // minus, ".5" and "5." are all refused.
    const auto digits = [&] {
        const size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > from;
    };
    if (!digits()) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    // Anything left over refuses the text, such as "70C" or "1e3".
    return i == text.size();
}

}  // namespace

bool accept_alarm_option(const std::string& value, std::string& kept, std::string& error) {
    if (value == "high" || plain_decimal(value, true)) {
        kept = value;
        return true;
    }
    error = "invalid --alarm '" + shown(value) + "' (want a number of degrees, or high)";
    return false;
}

bool accept_alarm_for_option(const std::string& value, std::string& kept, std::string& error) {
    // The syntax check goes first: it rules out a minus, nan and exponents, so only the upper end
    // is left to compare. 86400 passes and 86400.5 does not.
    if (plain_decimal(value, false) && std::strtod(value.c_str(), nullptr) <= longest_alarm_hold_seconds) {
        kept = value;
        return true;
    }
    error = "invalid --alarm-for '" + shown(value) + "' (want seconds 0..86400)";
    return false;
}

bool accept_alarm_command_option(const std::string& value, std::string& kept, std::string& error) {
    if (value.empty()) {
        error = "--alarm-command needs a command";
        return false;
    }
    kept = value;
    return true;
}

bool alarm_settings(const CommonOptions& options, AlarmSettings& settings, std::string& error) {
    // Starts from the defaults, so nothing of an earlier call stays; after a false return the
    // settings may be partly filled.
    settings = {};
    settings.limits = app_value(options, "--limits") != nullptr;
    if (app_value(options, "--fahrenheit")) settings.unit = TemperatureUnit::fahrenheit;
    const std::string* alarm = app_value(options, "--alarm");
    const std::string* hold = app_value(options, "--alarm-for");
    const std::string* command = app_value(options, "--alarm-command");
    if (!alarm) {
        // When both options lack --alarm, only the command's error is told. With neither given the
        // result is true, and --limits or --fahrenheit stand alone.
        if (command) error = "--alarm-command needs --alarm";
        else if (hold) error = "--alarm-for needs --alarm";
        return !command && !hold;
    }
    std::optional<double> threshold;
    if (*alarm != "high") {
        // The unit must be set by now: 158 with --fahrenheit becomes 70 C, and the range check
        // below is in Celsius for both units.
        threshold = celsius_from_shown(std::strtod(alarm->c_str(), nullptr), settings.unit);
        const double lowest = static_cast<double>(lowest_reading_millidegrees) / 1000.0;
        const double highest = static_cast<double>(highest_reading_millidegrees) / 1000.0;
        // The tolerance lets the ends themselves in as the unit shows them (-459.67 F).
        if (*threshold < lowest - alarm_tolerance_celsius || *threshold > highest + alarm_tolerance_celsius) {
            const char letter = unit_letter(settings.unit);
            error = "invalid --alarm '" + *alarm + "' (want " + format_limit(lowest, settings.unit) + ".." +
                    format_limit(highest, settings.unit) + " " + letter + ", or high)";
            return false;
        }
    }
    // For "high" the threshold stays empty, which makes reads_limits true. Without --alarm-for the
    // hold is 0, so the first reading at the threshold raises.
    settings.alarm = alarm_rule(threshold, hold ? std::strtod(hold->c_str(), nullptr) : 0.0, settings.unit);
    if (command) settings.command = *command;
    return true;
}

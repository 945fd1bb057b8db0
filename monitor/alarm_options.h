// The options of limits and alarms: --limits, --alarm, --alarm-for, --alarm-command and
// --fahrenheit. Their checks, listed in run_value_options, and the settings they give,
// checked together once the scan is done. Pure: start-up applies them.
#pragma once
#include <optional>
#include <string>

#include "frame/options.h"
#include "monitor/alarm.h"
#include "monitor/temperature_unit.h"

// --alarm-for's longest hold: a day.
inline constexpr double longest_alarm_hold_seconds = 86400;

// --alarm: "high", or a decimal number ("70", "-5", "158.5"; no exponent, nan or inf),
// kept as given. Its range depends on --fahrenheit, so alarm_settings checks that.
bool accept_alarm_option(const std::string& value, std::string& kept, std::string& error);
// --alarm-for: a decimal number of seconds, 0..longest_alarm_hold_seconds.
bool accept_alarm_for_option(const std::string& value, std::string& kept, std::string& error);
// --alarm-command: any text but the empty one, kept byte for byte (the shell reads it).
bool accept_alarm_command_option(const std::string& value, std::string& kept, std::string& error);

// What the options set.
struct AlarmSettings {
    bool limits = false;  // --limits
    TemperatureUnit unit = TemperatureUnit::celsius;
    std::optional<AlarmRule> alarm;  // --alarm with --alarm-for; none without --alarm
    std::string command;             // --alarm-command; empty: none
    // --limits, or an alarm at each sensor's high limit: the run reads the limits.
    bool reads_limits() const { return limits || (alarm && !alarm->threshold_celsius); }
};

// The settings of the options accepted, or false with the usage error: --alarm-command
// or --alarm-for without --alarm; an --alarm below absolute zero or above the hottest
// plausible reading (plausible_millidegrees) in the unit shown.
bool alarm_settings(const CommonOptions& options, AlarmSettings& settings, std::string& error);

// The settings of this run, set once at start-up from alarm_settings.
extern AlarmSettings run_alarm_settings;

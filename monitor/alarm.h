// A sensor's alarm: a pure state machine fed one reading at a time, and the lines it
// prints. It raises once when readings stay at or above the threshold for the hold
// time, and is over once a reading falls the hysteresis below it; never twice in a row.
// Nothing here reads a clock, prints or starts a command.
#pragma once
#include <optional>
#include <string>

#include "monitor/sensor_limits.h"
#include "monitor/temperature_unit.h"

// How far below the threshold a reading must fall for the alarm to be over: 2 degrees of
// the shown unit (2 C, or 2 F with --fahrenheit, which is 10/9 C).
inline constexpr double alarm_hysteresis_degrees = 2.0;

// Readings are millidegrees; a comparison allows for the rounding of a threshold given
// in Fahrenheit and converted, so a reading shown at exactly the threshold counts.
inline constexpr double alarm_tolerance_celsius = 1e-6;

struct AlarmRule {
    std::optional<double> threshold_celsius;  // nullopt: each sensor's own high limit
    double hold_seconds = 0;                  // >= 0
    double hysteresis_celsius = alarm_hysteresis_degrees;  // celsius_degrees of alarm_hysteresis_degrees
};

// The rule for the unit shown: hysteresis_celsius is alarm_hysteresis_degrees of it.
AlarmRule alarm_rule(std::optional<double> threshold_celsius, double hold_seconds, TemperatureUnit unit);

// A sensor's threshold under the rule: the rule's own, or the sensor's high limit; none
// (no alarm for this sensor) when the rule asks for a high limit it does not have.
std::optional<double> alarm_threshold(const AlarmRule& rule, const SensorLimits& limits);

enum class AlarmEvent { none, alarm, alarm_over };

// One sensor's alarm between readings.
struct AlarmState {
    bool raised = false;         // an alarm was given and is not over yet
    std::optional<double> since; // run seconds of the first reading of the stretch at or above
                                 // the threshold that has not raised yet; none below it
};

// Feeds one reading (degrees Celsius) taken at `seconds` into the run. Not raised: a
// reading at or above the threshold starts or continues the stretch, one below ends it
// (the hold starts again at the next one above); alarm once the stretch has lasted
// hold_seconds (at once with a hold of 0). Raised: alarm_over once a reading is at or
// below the threshold less the hysteresis; anything else is none.
AlarmEvent step_alarm(AlarmState& state, double threshold_celsius, const AlarmRule& rule, double celsius,
                      double seconds);

// "warmtrace: alarm: <name> at <reading> C, at or above <TEMP> C for <S> s\n": the
// reading as "%.1f", TEMP as format_limit gives it, S as "%g"; F in place of C with
// Fahrenheit.
std::string alarm_line(const std::string& name, double celsius, double threshold_celsius, double hold_seconds,
                       TemperatureUnit unit);
// "warmtrace: alarm over: <name> at <reading> C\n", the reading as "%.1f".
std::string alarm_over_line(const std::string& name, double celsius, TemperatureUnit unit);
// Said once at the start for a sensor that --alarm high leaves without an alarm:
// "warmtrace: alarm: <name> has no high limit; no alarm for it\n".
std::string no_high_limit_line(const std::string& name);

// The event's word in the log and in WARMTRACE_EVENT: "alarm" or "alarm_over" (empty for none).
const char* alarm_event_word(AlarmEvent event);

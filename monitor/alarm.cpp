// The alarm's steps and its texts.
#include "monitor/alarm.h"

#include <cstdio>

// Turns one sensor's readings into paired alarm and alarm over events, and words both. The rule
// holds Celsius only, so the stepping compares Celsius with Celsius and the unit matters again
// just in the texts. step_alarm takes its threshold as an argument and does not look at the rule's
// own field, so a rule without one works once alarm_threshold has picked the sensor's limit.
// Progress between readings lives in the caller's AlarmState.
AlarmRule alarm_rule(std::optional<double> threshold_celsius, double hold_seconds, TemperatureUnit unit) {
    return {threshold_celsius, hold_seconds, celsius_degrees(alarm_hysteresis_degrees, unit)};
}

std::optional<double> alarm_threshold(const AlarmRule& rule, const SensorLimits& limits) {
    return rule.threshold_celsius ? rule.threshold_celsius : limits.high;
}

AlarmEvent step_alarm(AlarmState& state, double threshold_celsius, const AlarmRule& rule, double celsius,
                      double seconds) {
    if (state.raised) {
        // With a threshold of 70 and a hysteresis of 2, a reading of 68.5 keeps the alarm up and
        // 68.0 ends it.
        if (celsius > threshold_celsius - rule.hysteresis_celsius + alarm_tolerance_celsius) return AlarmEvent::none;
        state.raised = false;
        state.since.reset();
        return AlarmEvent::alarm_over;
    }
    if (celsius < threshold_celsius - alarm_tolerance_celsius) {
        state.since.reset();
        return AlarmEvent::none;
    }
    // Only the first reading of a stretch sets the start: with a hold of 5, readings at 10, 12 and
    // 15 s keep 10, and the one at 15 raises. A hold of 0 raises on that first reading.
    if (!state.since) state.since = seconds;
    // The same allowance for the hold: run seconds are sums of whole intervals.
    if (seconds - *state.since < rule.hold_seconds - 1e-9) return AlarmEvent::none;
    state.raised = true;
    // The stretch is used up, so after the alarm is over the next one needs its own full hold.
    state.since.reset();
    return AlarmEvent::alarm;
}

namespace {

// Whole seconds without a point, others as given ("5", "2.5").
std::string seconds_text(double seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

}  // namespace

std::string alarm_line(const std::string& name, double celsius, double threshold_celsius, double hold_seconds,
                       TemperatureUnit unit) {
    // format_temperature brings its unit letter along and format_limit does not, so the letter is
    // added only after the threshold.
    return "warmtrace: alarm: " + name + " at " + format_temperature(celsius, unit) + ", at or above " +
           format_limit(threshold_celsius, unit) + ' ' + unit_letter(unit) + " for " + seconds_text(hold_seconds) +
           " s\n";
}

std::string alarm_over_line(const std::string& name, double celsius, TemperatureUnit unit) {
    return "warmtrace: alarm over: " + name + " at " + format_temperature(celsius, unit) + "\n";
}

std::string no_high_limit_line(const std::string& name) {
    return "warmtrace: alarm: " + name + " has no high limit; no alarm for it\n";
}

const char* alarm_event_word(AlarmEvent event) {
    switch (event) {
    case AlarmEvent::alarm:
        return "alarm";
    case AlarmEvent::alarm_over:
        return "alarm_over";
    case AlarmEvent::none:
        break;
    }
    return "";
}

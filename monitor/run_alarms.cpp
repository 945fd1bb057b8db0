// A run's alarms, their texts and their log rows and commands.
#include "monitor/run_alarms.h"

#include <cstdio>

#include "frame/background_worker.h"
#include "frame/standard_streams.h"
#include "frame/theme.h"
#include "monitor/sensors.h"

// Turns the newest reading of each sensor into alarm events, and those events into printed lines,
// label text, log rows and commands. step_run_alarms advances the alarm state kept in each sensor
// and returns self-contained records. The text functions and act_on_alarms work from those records
// alone, so stepping has to come first, once the sample's readings are stored.
AlarmCommands run_alarm_commands;

std::string alarm_start_lines(const MonitorState& s, const AlarmRule& rule) {
    std::string lines;
    for (const RunSensor& sensor : s.sensors)
        if (!alarm_threshold(rule, sensor.limits)) lines += no_high_limit_line(sensor.name);
    return lines;
}

std::vector<RunAlarm> step_run_alarms(MonitorState& s, const AlarmRule& rule, double seconds) {
    std::vector<RunAlarm> alarms;
    for (RunSensor& sensor : s.sensors) {
        // A sensor that stopped still holds its old last value; without this test that value would
        // be stepped again as a new reading. The empty test keeps back() off an empty window.
        if (!sensor.responding || sensor.values.empty()) continue;
        const std::optional<double> threshold = alarm_threshold(rule, sensor.limits);
        if (!threshold) continue;
        const double celsius = sensor.values.back();
        const AlarmEvent event = step_alarm(sensor.alarm, *threshold, rule, celsius, seconds);
        // Copies the name and numbers, so the event stays valid when the run's sensors change
        // later.
        if (event != AlarmEvent::none) alarms.push_back({sensor.name, event, celsius, *threshold, rule.hold_seconds});
    }
    return alarms;
}

std::string run_alarm_line(const RunAlarm& a, TemperatureUnit unit) {
    // Every event but alarm takes the over line; step_run_alarms has already filtered out none,
    // which would otherwise read as an alarm's end.
    return a.event == AlarmEvent::alarm ? alarm_line(a.sensor, a.celsius, a.threshold_celsius, a.hold_seconds, unit)
                                        : alarm_over_line(a.sensor, a.celsius, unit);
}

std::string alarm_state_text(const RunAlarm& a, TemperatureUnit unit) {
    constexpr std::string_view prefix = "warmtrace: ";
    std::string line = run_alarm_line(a, unit);
    // Drops the newline, then substr cuts the 11 characters of the prefix. Both rely on the line
    // having that shape: substr throws if fewer than 11 characters remain.
    line.pop_back();
    return line.substr(prefix.size());
}

Rgb alarm_text_color() { return theme_color_or(theme_warning_color, plain_alarm_text_color); }

void act_on_alarms(const std::vector<RunAlarm>& alarms, AlarmCommands& commands, TemperatureUnit unit,
                   bool log_rows) {
    for (const RunAlarm& a : alarms) {
        // Queued before the command is started, so a command that fails to start still has its
        // row.
        if (log_rows) queue_event_row(alarm_event_word(a.event));
        const AlarmCommandStart start =
            start_alarm_command(commands, a.sensor, a.celsius, a.threshold_celsius, a.event, unit);
        if (!start.notice.empty()) {
            std::fputs(start.notice.c_str(), stdout);
            flush_standard_output();
        }
        if (!start.error.empty()) std::fputs(start.error.c_str(), stderr);
    }
}

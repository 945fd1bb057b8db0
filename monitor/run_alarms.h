// A run's alarms: each sensor's alarm (alarm.h) stepped with the readings of every
// sample, the lines and the state text its events give, and what they set going (a log
// row, the alarm command). Stepping and texts are pure; act_on_alarms alone writes.
#pragma once
#include <string>
#include <vector>

#include "frame/rgb.h"
#include "monitor/alarm.h"
#include "monitor/alarm_command.h"
#include "monitor/run_state.h"
#include "monitor/temperature_unit.h"

// One sensor's alarm or alarm over, as a sample gave it.
struct RunAlarm {
    std::string sensor;  // its name, as the lines show it
    AlarmEvent event = AlarmEvent::none;
    double celsius = 0;            // the reading that raised or ended it
    double threshold_celsius = 0;  // the sensor's threshold under the rule
    double hold_seconds = 0;
};

// What a run's start says of the rule: no_high_limit_line for each of its sensors that
// an alarm at the high limit leaves without one; empty for any other rule.
std::string alarm_start_lines(const MonitorState& state, const AlarmRule& rule);

// Steps the alarm of every sensor that read the sample just recorded (each responding
// sensor's last value) taken at `seconds` of run time; its events in the run's order.
// A sensor without a threshold under the rule has no alarm.
std::vector<RunAlarm> step_run_alarms(MonitorState& state, const AlarmRule& rule, double seconds);

// The line an event prints, with its newline (alarm_line or alarm_over_line).
std::string run_alarm_line(const RunAlarm& alarm, TemperatureUnit unit);
// The state label's text for an event: its line without "warmtrace: " and the newline.
std::string alarm_state_text(const RunAlarm& alarm, TemperatureUnit unit);

// The colour an alarm's state text is shown in: the theme's warning colour, or, in the
// plain look, an amber that reads on its white.
inline constexpr Rgb plain_alarm_text_color{176, 96, 0};
Rgb alarm_text_color();

// The alarm commands of this process's runs (the command set at start-up).
extern AlarmCommands run_alarm_commands;

// Sets the events going: with log_rows a row each in the event log (event
// alarm_event_word, the extra columns as a sample row has them), written by the log's
// own thread so that a log that hangs never holds up sampling or the window; and the
// alarm command for each. Its notices go to standard output, failures to start to
// standard error.
void act_on_alarms(const std::vector<RunAlarm>& alarms, AlarmCommands& commands, TemperatureUnit unit,
                   bool log_rows);

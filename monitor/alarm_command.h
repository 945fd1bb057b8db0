// --alarm-command: the user's command run through the shell at each alarm and alarm
// over, one at a time per sensor, never waited for. What it is told travels in its
// environment alone; nothing of a sensor's name or reading is put into its text.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

#include "monitor/alarm.h"
#include "monitor/temperature_unit.h"

inline constexpr const char* still_running_line = "warmtrace: alarm command still running, not started again\n";

// A command started for a sensor that has not been seen to end yet.
struct RunningAlarmCommand {
    std::string sensor;       // the sensor's name, as shown
    pid_t pid = -1;
    bool told_still_running = false;  // still_running_line was given for it
};

struct AlarmCommands {
    std::string command;                // --alarm-command's text; empty: none is run
    const char* shell = "/bin/sh";      // runs it as shell -c command
    std::vector<RunningAlarmCommand> running;
    bool told_start_failure = false;    // a failure to start was said; again only after a start
};

// What an alarm's event tells the command: WARMTRACE_SENSOR (the name), WARMTRACE_TEMP
// (the reading, "%.1f" in the shown unit), WARMTRACE_LIMIT (the threshold, format_limit
// in the shown unit) and WARMTRACE_EVENT (alarm_event_word), as "NAME=value" each.
std::vector<std::string> alarm_command_environment(const std::string& sensor, double celsius,
                                                   double threshold_celsius, AlarmEvent event,
                                                   TemperatureUnit unit);

// What starting the command for an event gave.
struct AlarmCommandStart {
    bool started = false;
    std::string notice;  // for standard output: still_running_line, once per command that runs on
    std::string error;   // for standard error: "warmtrace: alarm command not started: <shell>: <why>\n", said
                         // once until a command starts again
};

// Starts shell -c command with alarm_command_environment added, unless no command is
// set, or one started for the same sensor is still running (as far as the last
// reap_alarm_commands saw).
AlarmCommandStart start_alarm_command(AlarmCommands& commands, const std::string& sensor, double celsius,
                                      double threshold_celsius, AlarmEvent event, TemperatureUnit unit);

// A command seen to end, with its wait status.
struct EndedAlarmCommand {
    std::string sensor;
    int status = 0;
};

// Looks, without waiting, at every command still running and reaps those that have
// ended: the event loop calls it each turn. Nothing runs: no system call at all.
std::vector<EndedAlarmCommand> reap_alarm_commands(AlarmCommands& commands);

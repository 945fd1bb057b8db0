// The alarm command's start, its one-at-a-time rule per sensor, and its reaping.
#include "monitor/alarm_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/child_command.h"

// Runs the user's command for alarm events and keeps a list of the children not yet reaped.
// start_alarm_command turns down a sensor that has an entry in that list, and only
// reap_alarm_commands takes entries out, so without regular reaping a sensor's command would start
// just once. Messages are handed back to the caller instead of printed, and flags keep them from
// repeating.
std::vector<std::string> alarm_command_environment(const std::string& sensor, double celsius,
                                                   double threshold_celsius, AlarmEvent event,
                                                   TemperatureUnit unit) {
    char reading[48];
    // A bare number such as 71.5, without a unit letter, so a script can compare it directly.
    std::snprintf(reading, sizeof reading, "%.1f", shown_temperature(celsius, unit));
    return {"WARMTRACE_SENSOR=" + sensor, std::string("WARMTRACE_TEMP=") + reading,
            "WARMTRACE_LIMIT=" + format_limit(threshold_celsius, unit),
            std::string("WARMTRACE_EVENT=") + alarm_event_word(event)};
}

AlarmCommandStart start_alarm_command(AlarmCommands& commands, const std::string& sensor, double celsius,
                                      double threshold_celsius, AlarmEvent event, TemperatureUnit unit) {
    AlarmCommandStart result;
    if (commands.command.empty()) return result;
    const auto busy = std::find_if(commands.running.begin(), commands.running.end(),
                                   [&](const RunningAlarmCommand& r) { return r.sensor == sensor; });
    // The event is dropped, not queued: an alarm over that comes while the alarm's command still
    // runs starts nothing later. The flag sits in the entry, so the next command begins with a
    // fresh one.
    if (busy != commands.running.end()) {
        if (!busy->told_still_running) result.notice = still_running_line;
        busy->told_still_running = true;
        return result;
    }
    const ChildStart child =
        start_child({commands.shell, "-c", commands.command},
                    alarm_command_environment(sensor, celsius, threshold_celsius, event, unit));
    // Nothing joins the running list here, so the sensor's next event tries again; only the
    // message is held back.
    if (!child.started()) {
        if (!commands.told_start_failure)
            result.error = std::string("warmtrace: alarm command not started: ") + commands.shell + ": " +
                           std::strerror(child.error) + "\n";
        commands.told_start_failure = true;
        return result;
    }
    commands.told_start_failure = false;
    commands.running.push_back({sensor, child.pid, false});
    result.started = true;
    return result;
}

std::vector<EndedAlarmCommand> reap_alarm_commands(AlarmCommands& commands) {
    std::vector<EndedAlarmCommand> ended;
    for (auto r = commands.running.begin(); r != commands.running.end();) {
        int status = 0;
        if (child_ended(r->pid, status)) {
            ended.push_back({r->sensor, status});
            // Once reaped, a pid may be given to another process, so its entry must go before the
            // next look. erase returns the following entry, which is why the loop header has no
            // increment.
            r = commands.running.erase(r);
        } else {
            ++r;
        }
    }
    return ended;
}

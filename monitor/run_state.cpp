// The run's state and what is read off it alone.
#include "monitor/run_state.h"

#include <algorithm>

MonitorState monitor_state;

int responding_sensors(const MonitorState& s) {
    return static_cast<int>(std::count_if(s.sensors.begin(), s.sensors.end(),
                                          [](const RunSensor& sensor) { return sensor.responding; }));
}

std::int64_t samples_taken(const MonitorState& s) { return s.first_sample + s.sample_count; }

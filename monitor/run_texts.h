// The texts of a run whose words depend on what it tracks (one sensor, example data or
// every sensor), chosen here and nowhere else; the rest of the run is the same for all.
#pragma once
#include <string>
#include <vector>

#include "monitor/run_state.h"
#include "monitor/temperature_unit.h"

// The tracking lines, each with its newline: "warmtrace: tracking <name>", with
// " (mock data)" for example data; a run of every sensor "warmtrace: tracking * (N
// sensors)", then each sensor's name indented by two spaces. A Zone text that matched no
// sensor is said first: "warmtrace: no sensor matches "<text>"; tracking the hottest".
std::string tracking_lines(const MonitorState& state);

// A Zone text as the lines show it: escaped as names are (append_shown_text), whole.
std::string shown_filter(const std::string& filter);

// The state label's text of a live run that is sampling or complete: text, followed,
// when the Zone text matched no sensor, by "; no sensor matches "<text>"".
std::string live_state_text(const MonitorState& state, const std::string& text);

// The line, with its newline, that says a sensor stopped responding: its path when it is
// the run's one sensor, its name in a run of every sensor.
std::string stopped_responding_line(const MonitorState& state, const RunSensor& sensor);

// The statistics lines at the end of a run (no newlines): the run's one line, or in a run
// of every sensor one per sensor with samples, each followed by its name.
std::vector<std::string> statistics_lines(const MonitorState& state);

// The sensor whose reading the status line shows last, by its index in sensors: in a run
// of every sensor the picked one (picked: its index; -1: none) once it has a reading, else
// that of the last sample's hottest reading; -1 in any other run or before a sample.
int status_line_sensor_index(const MonitorState& state, int picked = -1);
// Its name; empty for -1.
std::string status_line_sensor(const MonitorState& state, int picked = -1);

// The status line, naming sensor after the last reading when it is not empty (the window
// may pass status_line_sensor cut to fit); a run of every sensor is "* (N sensors)" with
// N the sensors still responding; a run that follows counts the whole run's samples and
// says how many are shown. The last reading is the picked sensor's when
// status_line_sensor_index gives it, else the last sample's.
std::string status_line_text(const MonitorState& state, const std::string& sensor, int picked = -1);
std::string status_line_text(const MonitorState& state, int picked = -1);

// The sensor whose limits --limits shows: a run's one sensor, in a run of every sensor
// the one status_line_sensor_index names; -1 for none.
int limits_sensor_index(const MonitorState& state, int picked = -1);
// The status line's end with --limits: " | high <limit> <unit>" (format_limit, "80",
// "80.5") when the sensor has a high limit, else empty.
std::string status_line_limit(const SensorLimits& limits, TemperatureUnit unit);

// The TEMP C cell of sample i: its reading in the state's unit, followed in a run of every sensor by the name
// of the sensor it came from.
std::string sample_value_cell(const MonitorState& state, int i);

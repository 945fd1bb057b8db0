// The monitor's state and the life of a sampling run: start from the entries' texts,
// one sample at a time on the schedule, stop, and the console output. Nothing here
// touches a widget: each step returns what it changed and the event loop shows it.
#pragma once
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "monitor/sensors.h"

// The sysfs root the program reads.
inline constexpr const char* system_sysfs_root = "/sys";

// Where sampling runs look for sensors: system_sysfs_root, or a fixture tree in tests.
extern std::string sampling_sysfs_root;

// A run holds at most this many samples (the Count entry is clamped to it).
inline constexpr int max_run_samples = 3600;

// One sensor of a run of every sensor.
struct RunSensor {
    std::string name;
    std::string path;
    // path's first dir_length bytes name the class directory it was found in
    // ("<root>/class/hwmon/"), read through one descriptor per sample; 0: none.
    std::size_t dir_length = 0;
    std::vector<double> values;  // degrees Celsius, one per sample until it stopped responding
    bool responding = true;      // false once a read failed; it is not read again
};

struct MonitorState {
    std::vector<double> samples;  // degrees Celsius, in the order taken; emptied at every start
                                  // (a run of every sensor: the hottest reading of each sample)
    int sample_count = 0;         // samples taken in the run so far: the size of samples
    std::string tracked_name;     // "mock-cpu", a sensor's name, every_sensor_filter, or empty
    std::string tracked_path;     // live runs only
    std::string result_line;      // the bottom line's text once a run has ended; empty before
    int target_samples = 0;       // the Count entry at the latest start
    int interval_seconds = 1;     // the Interval entry at the latest start
    bool active = false;
    bool mock = false;
    timespec started_at{};  // CLOCK_MONOTONIC; the first sample is due at once
    // A run of every sensor: each discovered sensor in discovery order, and for each
    // sample the index in sensors of its hottest reading. Both empty in any other run.
    std::vector<RunSensor> sensors;
    std::vector<int> hottest;
    // Its end: the statistics line of each sensor with samples (result_line joins them).
    std::vector<std::string> sensor_statistics;
};

extern MonitorState monitor_state;

// The texts of the three entries a run starts from.
struct RunEntries {
    std::string count;
    std::string interval;
    std::string zone;
};

// What a step changed that the window shows: the state label's new text, if any, and
// whether the samples or the result line changed (the status line, the views and the
// bottom line then follow the state).
struct RunChange {
    std::optional<std::string> state_text;
    bool run_changed = false;
};

// Starts a run at now: example data taken whole at once, or live from the sensor the
// Zone text chooses under sysfs_root, or from every sensor when it is exactly
// every_sensor_filter (its first sample at once; all of them at interval 0). Prints the
// tracking line (a run of every sensor: "tracking * (N sensors)", then each sensor's
// name on a line of its own) and the sample lines.
RunChange start_sampling(MonitorState& state, bool mock, const RunEntries& entries, const std::string& sysfs_root,
                         const timespec& now);
// The next sample of the active run; nothing once it has all of them. A run of every
// sensor reads each that still responds; one whose read fails says so and drops out,
// and the run ends as a one-sensor run does when none is left. Its sample line shows
// the hottest reading, and its end one statistics line per sensor with samples.
RunChange take_sample(MonitorState& state);
// Ends an active run where it is, or says there is nothing to stop.
RunChange stop_sampling(MonitorState& state);

// The status line's text for the state.
std::string status_line_text(const MonitorState& state);

// The status line of a run of every sensor, naming its last hottest sensor as last_sensor
// (status_line_text gives it the sensor's whole name).
std::string every_sensor_status_line(const MonitorState& state, const std::string& last_sensor);

// The sensors of a run of every sensor that still respond.
int responding_sensors(const MonitorState& state);

// The sensors of a run of every sensor from discovery's candidates under sysfs_root.
std::vector<RunSensor> run_sensors(const SensorList& candidates, const std::string& sysfs_root);

// One sample of a run of every sensor: reads each responding sensor and appends its
// reading; one whose read fails is reported ("warmtrace: <name> stopped responding")
// and stops responding. The index of the hottest reading (the earliest among equal
// ones), or -1 when no sensor responded.
int read_every_sensor(std::vector<RunSensor>& sensors);

// The event loop's longest sleep between two looks at the schedule, in milliseconds.
inline constexpr int longest_sample_wait_ms = 1000;

// The CLOCK_MONOTONIC time now: the schedule's one clock read.
timespec monotonic_now();

// 0 when the active run's next sample is due at now; otherwise milliseconds to it,
// 1..1000, or 1000 without an active run.
int sampling_wait_ms(const MonitorState& state, const timespec& now);

// Seconds from start to now, both CLOCK_MONOTONIC time points.
double seconds_between(const timespec& start, const timespec& now);

// The wait until sample number `taken` of a run started at started_at, which is due
// taken x interval_seconds after the start: 0 when it is due at now, else wait_ms_for.
int sample_wait_ms(const timespec& started_at, int taken, int interval_seconds, const timespec& now);

// The wait for a sample due at `due` seconds when `elapsed` seconds have passed:
// 0 when due, else the remaining milliseconds clamped to 1..longest_sample_wait_ms.
int wait_ms_for(double due, double elapsed);

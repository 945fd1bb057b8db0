// The life of a sampling run: start from the entries' texts, one sample at a time on the
// schedule, stop, and the console output. Nothing here touches a widget: each step
// changes the run's state (run_state.h) and returns what it changed, and the event loop
// shows it. The texts a run prints and shows are chosen in run_texts.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "monitor/run_alarms.h"
#include "monitor/run_state.h"
#include "monitor/sensors.h"

// The sysfs root the program reads.
inline constexpr const char* system_sysfs_root = "/sys";

// Where sampling runs look for sensors: system_sysfs_root, or a fixture tree in tests.
extern std::string sampling_sysfs_root;

// A run holds at most this many samples (the Count entry is clamped to it).
inline constexpr int max_run_samples = 3600;

// What a run starts from: the texts of the three entries, and whether a live run goes on
// until stopped (--follow; example data never does).
struct RunEntries {
    std::string count;
    std::string interval;
    std::string zone;
    bool follow = false;
};

// What a step changed, so that the window shows exactly that: the state label's new
// text, if any; whether a new run replaced the last one (the views start again);
// how many samples were appended; whether the run ended (its result lines are set); the
// alarms the samples raised or ended (their lines printed), and whether the state text
// says an alarm.
struct RunChange {
    std::optional<std::string> state_text;
    bool restarted = false;
    int appended = 0;
    bool ended = false;
    std::vector<RunAlarm> alarms{};
    bool state_alarm = false;
    bool run_changed() const { return restarted || appended > 0 || ended; }
};
// The change of step following the change so far, as one: the last state text wins.
void add_step(RunChange& change, const RunChange& step);

// Starts a run at now: example data taken whole at once, or live from the sensor the
// Zone text chooses under sysfs_root, or from every sensor when it is exactly
// every_sensor_filter (its first sample at once; all of them at interval 0, unless it
// follows: the event loop then takes them). Prints the tracking lines (and with an alarm
// set, alarm_start_lines) and the sample lines.
RunChange start_sampling(MonitorState& state, bool mock, const RunEntries& entries, const std::string& sysfs_root,
                         const timespec& now);
// The next sample of the active run; nothing once it has all of them. Reads each sensor
// that still responds; one whose read fails says so and drops out, and the run ends when
// none is left. With an alarm set (run_alarm_settings), each sensor's alarm is stepped
// with the sample's run time and its events' lines follow the sample line; an event
// makes the state text its own. After the last sample, the statistics lines. A run that
// follows has no last sample: past target_samples its oldest kept sample is dropped.
RunChange take_sample(MonitorState& state);
// Ends an active run where it is, or says there is nothing to stop. A run that follows
// prints and shows the statistics of the whole run (end_followed_run).
RunChange stop_sampling(MonitorState& state);
// The end of an active run that follows, by Stop, the window's close or a signal: prints
// the statistics lines of the whole run and keeps them as its result lines; the state
// text "stopped after N samples". Nothing for any other run.
RunChange end_followed_run(MonitorState& state);

// A sensor's reading of the current sample, appended to its values and statistics.
void record_reading(RunSensor& sensor, double celsius);
// The sample whose readings were just recorded, the one of sensors[hottest] being its
// reading: appended to samples, hottest and their range. In a run that follows, once more
// than target_samples are kept the oldest sample and its readings are dropped.
void record_sample(MonitorState& state, int hottest);
// Drops the oldest kept sample and each sensor's reading of it.
void drop_oldest_sample(MonitorState& state);

// A run's sensors from discovery's candidates under sysfs_root: one, or every item, the
// zones first, then the hwmon inputs, each in natural order of their paths (hwmon2 before
// hwmon10, temp2 before temp10).
RunSensor run_sensor(const SensorCandidate& candidate, const std::string& sysfs_root);
std::vector<RunSensor> run_sensors(const SensorList& candidates, const std::string& sysfs_root);

// One sample's readings: reads each responding sensor and appends its reading; one whose
// read fails is reported (run_texts.h) and stops responding. In a run of every sensor an
// hwmon input whose chip's name is no longer the one it was found with (hwmon renumbered
// by a driver reload) fails so too; each chip's name file is read once per sample. The
// index of the hottest reading (the earliest among equal ones), or -1 when no sensor
// responded.
int read_sensors(MonitorState& state);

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
int sample_wait_ms(const timespec& started_at, std::int64_t taken, int interval_seconds, const timespec& now);

// The wait for a sample due at `due` seconds when `elapsed` seconds have passed:
// 0 when due, else the remaining milliseconds clamped to 1..longest_sample_wait_ms.
int wait_ms_for(double due, double elapsed);

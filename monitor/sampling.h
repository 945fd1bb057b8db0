// The monitor's state and the life of a sampling run: start from the entries, one
// sample at a time on the schedule, stop, and the console and label output.
#pragma once
#include <ctime>
#include <string>
#include <vector>

// The sysfs root the program reads.
inline constexpr const char* system_sysfs_root = "/sys";

// Where sampling runs look for sensors: system_sysfs_root, or a fixture tree in tests.
extern std::string sampling_sysfs_root;

// A run holds at most this many samples (the Count entry is clamped to it).
inline constexpr int max_run_samples = 3600;

struct MonitorState {
    std::vector<double> samples;  // degrees Celsius, in the order taken; emptied at every start
    int sample_count = 0;
    std::string tracked_name;  // "mock-cpu", a sensor's name, or empty
    std::string tracked_path;  // live runs only
    std::string result_line;   // bottom message; empty shows "(no samples yet)"
    int requested_count = 0;
    int requested_interval = 1;  // seconds
    bool active = false;
    bool mock = false;
    int target_samples = 0;
    int interval_seconds = 1;
    int taken = 0;
    timespec started_at{};  // CLOCK_MONOTONIC; the first sample is due at once
};

extern MonitorState monitor_state;

void start_sampling(bool mock);
void take_sample();
void stop_sampling();
void update_status_line();

// The event loop's longest sleep between two looks at the schedule, in milliseconds.
inline constexpr int longest_sample_wait_ms = 1000;

// The CLOCK_MONOTONIC time now: the schedule's one clock read.
timespec monotonic_now();

// 0 after taking a due sample (and updating the status line, the views and the
// window); otherwise milliseconds to the next sample, 1..1000, or 1000 without an
// active run. The first form reads the clock; the second is told the time.
int sampling_wait_ms();
int sampling_wait_ms(const timespec& now);

// Seconds from start to now, both CLOCK_MONOTONIC time points.
double seconds_between(const timespec& start, const timespec& now);

// The wait until sample number `taken` of a run started at started_at, which is due
// taken x interval_seconds after the start: 0 when it is due at now, else wait_ms_for.
int sample_wait_ms(const timespec& started_at, int taken, int interval_seconds, const timespec& now);

// The wait for a sample due at `due` seconds when `elapsed` seconds have passed:
// 0 when due, else the remaining milliseconds clamped to 1..longest_sample_wait_ms.
int wait_ms_for(double due, double elapsed);

// The state of the monitor's run: its sensors, their readings and statistics, and how it
// stands. Written by the run's steps (sampling.h) alone; read by its texts (run_texts.h),
// its presentation and the window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "monitor/alarm.h"
#include "monitor/kept_window.h"
#include "monitor/sample_format.h"
#include "monitor/sensor_limits.h"
#include "monitor/window_range.h"

// One sensor of a run: a discovered sensor, or the synthetic one of example data.
struct RunSensor {
    std::string name;
    std::string path;  // its temperature file; empty for example data
    // path's first dir_length bytes name the class directory it was found in
    // ("<root>/class/hwmon/"), read through one descriptor per sample; 0: none.
    std::size_t dir_length = 0;
    // An hwmon input: path's first chip_length bytes name its chip's directory
    // ("<root>/class/hwmon/hwmonN/"), whose name file held chip when it was found; 0: none.
    std::size_t chip_length = 0;
    std::string chip;
    SensorLimits limits;  // read when the run starts, only when runs_read_limits
    AlarmState alarm;     // stepped after each sample's readings while an alarm is set (run_alarms.h)
    // Degrees Celsius, one per sample from the first kept (MonitorState::first_sample)
    // until it stopped responding.
    KeptWindow<double> values;
    RunningStatistics statistics;  // of every reading of the run, also those no longer kept
    WindowRange kept_range;        // of values
    bool responding = true;        // false once a read failed; it is not read again
};

// Every run is a run of N sensors: a named or the hottest sensor and example data give
// one, the Zone filter "*" every discovered sensor. Each sample reads every sensor that
// still responds; the sample's reading is the hottest of them.
struct MonitorState {
    std::vector<RunSensor> sensors;  // in run_sensors' order; emptied at every start
    // The kept samples: the run's last target_samples (all of a run that is not --follow).
    KeptWindow<double> samples;      // each sample's reading, degrees Celsius, in the order taken
    KeptWindow<int> hottest;         // each sample's sensor (its index in sensors)
    WindowRange sample_range;        // of samples: the range the console sparkline scales by
    int sample_count = 0;            // the size of samples
    // The run's number of samples[0]: samples taken before it are no longer kept. 64 bits:
    // at Interval 0 a run of days passes 2^31 samples.
    std::int64_t first_sample = 0;
    // Of the samples no longer kept: the last 59 readings (a row's sparkline reaches 59
    // samples back) and the range of all, so that the rows of the kept ones read as when
    // they were added.
    KeptWindow<double> dropped_tail;
    RunningStatistics dropped_range;
    std::string tracked_name;        // "mock-cpu", a sensor's name, every_sensor_filter, or empty
    // The Zone text of a live run of one sensor when it matched no sensor, so the hottest
    // is tracked (as it is shown: escaped like names); empty when it matched or was empty.
    std::string unmatched_filter;
    // The bottom line's parts once a run has ended (one, or one per sensor with samples at
    // the end of a run of every sensor); empty before.
    std::vector<std::string> result_lines;
    int target_samples = 0;    // the Count entry at the latest start
    int interval_seconds = 1;  // the Interval entry at the latest start
    bool active = false;
    bool mock = false;
    bool every_sensor = false;  // the run tracks every sensor: its texts name each one
    // --follow: the run goes on until stopped, keeping its last target_samples samples in
    // the views while its statistics cover the whole run.
    bool follow = false;
    timespec started_at{};      // CLOCK_MONOTONIC; the first sample is due at once
    // The unit the run's texts and views show temperatures in (--fahrenheit), set at each
    // start; everything above stays in degrees Celsius.
    TemperatureUnit unit = TemperatureUnit::celsius;
};

extern MonitorState monitor_state;

// The sensors of a run that still respond.
int responding_sensors(const MonitorState& state);
// Samples taken in the run so far, kept or not.
std::int64_t samples_taken(const MonitorState& state);

// Sampling runs: live from the tracked sysfs file on the interval, or synthetic
// example data all at once; each sample goes to standard output and the window.
#include "monitor/sampling.h"

#include <cstdio>

#include "frame/standard_streams.h"
#include "monitor/presentation.h"
#include "monitor/sample_format.h"
#include "monitor/sensors.h"
#include "monitor/sparkline.h"
#include "monitor/window_content.h"
#include "widgets/label.h"
#include "widgets/text_entry.h"

MonitorState monitor_state;
std::string sampling_sysfs_root = system_sysfs_root;

namespace {

constexpr const char* no_sensor_line =
    "warmtrace: no temperature sensor found under /sys/class/thermal or /sys/class/hwmon";
constexpr const char* mock_state_text = "mock data (synthetic readings)";

void set_state_text(const std::string& text) {
    if (state_label) state_label->set_text(text);
}

void finish_frame() {
    update_status_line();
    refresh_views();
    redraw_all();
}

}  // namespace

void start_sampling(bool mock) {
    MonitorState& s = monitor_state;
    s.active = false;
    int count = parse_count_entry(count_entry ? count_entry->text : "");
    int interval = parse_interval_entry(interval_entry ? interval_entry->text : "");
    std::string filter = zone_entry ? zone_entry->text : "";
    s.requested_count = count;
    s.requested_interval = interval;
    s.samples.clear();
    s.sample_count = 0;
    s.tracked_path.clear();
    s.tracked_name.clear();

    const char* suffix = "";
    if (mock) {
        s.tracked_name = "mock-cpu";
        suffix = " (mock data)";
    } else {
        SensorList sensors = discover_sensors(sampling_sysfs_root);
        if (sensors.count == 0) {
            std::printf("%s\nThis box (e.g. a VPS) has no readable thermal sensor; nothing is wrong.\n",
                        no_sensor_line);
            flush_standard_output();
            s.result_line = no_sensor_line;
            set_state_text("no temperature sensor found (live)");
            finish_frame();
            return;
        }
        const SensorCandidate& chosen = select_sensor(sensors, filter);
        s.tracked_path = chosen.path;
        s.tracked_name = chosen.name;
    }
    std::printf("warmtrace: tracking %s%s\n", s.tracked_name.c_str(), suffix);
    flush_standard_output();

    s.result_line.clear();
    s.taken = 0;
    s.target_samples = count;
    s.mock = mock;
    s.interval_seconds = interval;
    s.started_at = monotonic_now();
    s.active = true;
    s.samples.reserve(static_cast<size_t>(count));
    set_state_text(mock ? mock_state_text : "live sampling");

    if (mock || s.interval_seconds == 0) {
        while (s.active) take_sample();
    } else {
        take_sample();
    }
    finish_frame();
}

void take_sample() {
    MonitorState& s = monitor_state;
    // The run is over once it has its samples; nothing may grow past the target.
    if (!s.active || s.taken >= s.target_samples || s.taken >= max_run_samples) {
        s.active = false;
        return;
    }
    const int k = s.taken;
    double value = 0;
    if (s.mock) {
        value = example_reading(k);
    } else {
        long reading = 0;
        if (!read_sensor_file(s.tracked_path, reading)) {
            std::printf("warmtrace: sensor %s stopped responding\n", s.tracked_path.c_str());
            flush_standard_output();
            s.active = false;
            s.result_line = "sensor stopped responding";
            set_state_text("sensor stopped responding");
            return;
        }
        value = static_cast<double>(reading) / 1000.0;
    }
    s.samples.push_back(value);
    s.sample_count = k + 1;
    std::printf("%s\n", format_sample_line(k * s.interval_seconds, value, s.samples.data(), k + 1).c_str());
    flush_standard_output();
    s.taken = k + 1;

    if (s.taken >= s.target_samples) {
        RunStatistics stats = run_statistics(s.samples.data(), s.target_samples);
        std::string line = format_statistics(s.target_samples, stats);
        std::printf("%s\n", line.c_str());
        flush_standard_output();
        s.result_line = line;
        s.active = false;
        set_state_text(s.mock ? mock_state_text : "live run complete");
    }
}

void stop_sampling() {
    MonitorState& s = monitor_state;
    if (s.active) {
        char state_text[128];
        std::snprintf(state_text, sizeof state_text, "stopped after %d of %d samples", s.taken, s.target_samples);
        s.active = false;
        char result[256];
        std::snprintf(result, sizeof result, "samples: %d of %d (stopped)", s.taken, s.target_samples);
        s.result_line = result;
        set_state_text(state_text);
        update_status_line();
        refresh_views();
    } else {
        set_state_text("nothing to stop");
    }
    redraw_all();
}

void update_status_line() {
    const MonitorState& s = monitor_state;
    double last = s.samples.empty() ? 0.0 : s.samples.back();
    if (status_line_label)
        status_line_label->set_text(
            format_status_line(s.tracked_name, s.sample_count, s.requested_count, last, s.requested_interval));
}

timespec monotonic_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

double seconds_between(const timespec& start, const timespec& now) {
    return static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9 + static_cast<double>(now.tv_sec - start.tv_sec);
}

int wait_ms_for(double due, double elapsed) {
    if (elapsed >= due) return 0;
    double ms = (due - elapsed) * 1000.0;
    if (ms > longest_sample_wait_ms) return longest_sample_wait_ms;
    int whole = static_cast<int>(ms);
    return whole < 1 ? 1 : whole;
}

int sample_wait_ms(const timespec& started_at, int taken, int interval_seconds, const timespec& now) {
    const double due = static_cast<double>(taken) * static_cast<double>(interval_seconds);
    return wait_ms_for(due, seconds_between(started_at, now));
}

int sampling_wait_ms() { return sampling_wait_ms(monotonic_now()); }

int sampling_wait_ms(const timespec& now) {
    MonitorState& s = monitor_state;
    if (!s.active) return longest_sample_wait_ms;
    int wait = sample_wait_ms(s.started_at, s.taken, s.interval_seconds, now);
    if (wait > 0) return wait;
    take_sample();
    update_status_line();
    refresh_views();
    redraw_after_sample();
    return 0;
}

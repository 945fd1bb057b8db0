// Sampling runs: live from the tracked sysfs file on the interval, or synthetic
// example data all at once; each sample goes to standard output.
#include "monitor/sampling.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "frame/standard_streams.h"
#include "monitor/sample_format.h"

// Runs one sampling run at a time on the MonitorState passed in. start_sampling resets it, picks
// the source and takes the first sample; for mock data or interval 0 it goes on until the run has
// ended. Otherwise later samples come from take_sample, which does not look at the clock itself:
// sampling_wait_ms tells when the next one is due. A non-empty sensors vector marks a run of every
// sensor, and sampling, end statistics and status text all branch on it. A run ends by clearing
// active, while its samples stay until the next start.
MonitorState monitor_state;
std::string sampling_sysfs_root = system_sysfs_root;

namespace {

constexpr const char* no_sensor_line =
    "warmtrace: no temperature sensor found under /sys/class/thermal or /sys/class/hwmon";
constexpr const char* mock_state_text = "mock data (synthetic readings)";

}  // namespace

// The old run is cleared before discovery, so a start that finds no sensor leaves an inactive run
// without samples or a tracked name, and result_line says why. mock and started_at then keep their
// earlier values.
RunChange start_sampling(MonitorState& s, bool mock, const RunEntries& entries, const std::string& sysfs_root,
                         const timespec& now) {
    s.active = false;
    s.target_samples = parse_count_entry(entries.count);
    s.interval_seconds = parse_interval_entry(entries.interval);
    s.samples.clear();
    s.sample_count = 0;
    s.tracked_path.clear();
    s.tracked_name.clear();
    s.sensors.clear();
    s.hottest.clear();
    s.sensor_statistics.clear();

    const char* suffix = "";
    if (mock) {
        s.tracked_name = "mock-cpu";
        suffix = " (mock data)";
    } else {
        SensorList sensors = discover_sensors(sysfs_root);
        if (sensors.count == 0) {
            std::printf("%s\nThis box (e.g. a VPS) has no readable thermal sensor; nothing is wrong.\n",
                        no_sensor_line);
            flush_standard_output();
            s.result_line = no_sensor_line;
            return {"no temperature sensor found (live)", true};
        }
        if (tracks_every_sensor(entries.zone)) {
            // Moved in: a copy into the string just cleared is what GCC 12 at -O3
            // reports as an overlapping copy (-Wrestrict).
            s.tracked_name = std::string(every_sensor_filter);
            s.sensors = run_sensors(sensors, sysfs_root);
            // Room for the whole run is set aside here, at most 3600 values per sensor, so
            // appending a sample does not reallocate.
            for (RunSensor& sensor : s.sensors) sensor.values.reserve(static_cast<size_t>(s.target_samples));
            s.hottest.reserve(static_cast<size_t>(s.target_samples));
        } else {
            // The count check above guarantees at least one candidate to return. chosen refers
            // into the local list, so its path and name are copied into the state before the list
            // goes away.
            const SensorCandidate& chosen = select_sensor(sensors, entries.zone);
            s.tracked_path = chosen.path;
            s.tracked_name = chosen.name;
        }
    }
    if (s.sensors.empty()) {
        std::printf("warmtrace: tracking %s%s\n", s.tracked_name.c_str(), suffix);
    } else {
        std::string lines = "warmtrace: tracking " + every_sensor_run_name(static_cast<int>(s.sensors.size())) + "\n";
        for (const RunSensor& sensor : s.sensors) lines += "  " + sensor.name + "\n";
        std::fputs(lines.c_str(), stdout);
    }
    flush_standard_output();

    s.result_line.clear();
    s.mock = mock;
    s.started_at = now;
    // take_sample does nothing while active is false, so this has to precede the first take().
    s.active = true;
    s.samples.reserve(static_cast<size_t>(s.target_samples));
    RunChange change{mock ? mock_state_text : "live sampling", true};

    // The last step's state text wins: a run that ends here says how it ended.
    auto take = [&] {
        RunChange step = take_sample(s);
        if (step.state_text) change.state_text = step.state_text;
    };
    // The loop ends because take_sample clears active both on the last sample and on a failed
    // read. With an interval of 5 only the first sample is taken here.
    if (mock || s.interval_seconds == 0) {
        while (s.active) take();
    } else {
        take();
    }
    return change;
}

RunChange take_sample(MonitorState& s) {
    // The run is over once it has its samples; nothing may grow past the target.
    if (!s.active || s.sample_count >= s.target_samples || s.sample_count >= max_run_samples) {
        s.active = false;
        return {};
    }
    // The count before this sample is its zero-based index.
    const int k = s.sample_count;
    double value = 0;
    if (s.mock) {
        value = example_reading(k);
    } else if (!s.sensors.empty()) {
        const int hottest = read_every_sensor(s.sensors);
        // Returning before anything is appended keeps samples, sample_count and hottest at the
        // same length.
        if (hottest < 0) {
            s.active = false;
            s.result_line = "sensor stopped responding";
            return {"sensor stopped responding", true};
        }
        // The index names a sensor that was read in this very pass, so back() is its new reading
        // and not an older one.
        value = s.sensors[static_cast<size_t>(hottest)].values.back();
        s.hottest.push_back(hottest);
    } else {
        long reading = 0;
        if (!read_sensor_file(s.tracked_path, reading)) {
            std::printf("warmtrace: sensor %s stopped responding\n", s.tracked_path.c_str());
            flush_standard_output();
            s.active = false;
            s.result_line = "sensor stopped responding";
            return {"sensor stopped responding", true};
        }
        // sysfs gives thousandths of a degree: 48500 becomes 48.5.
        value = static_cast<double>(reading) / 1000.0;
    }
    s.samples.push_back(value);
    s.sample_count = k + 1;
    // The time shown is the scheduled one, not a measured one: at interval 5 the third sample (k =
    // 2) prints "t= 10s".
    std::printf("%s\n", format_sample_line(k * s.interval_seconds, value, s.samples.data(), k + 1).c_str());
    flush_standard_output();

    // No state text here, so the label keeps what it showed.
    if (s.sample_count < s.target_samples) return {std::nullopt, true};
    if (s.sensors.empty()) {
        RunStatistics stats = run_statistics(s.samples.data(), s.target_samples);
        std::string line = format_statistics(s.target_samples, stats);
        std::printf("%s\n", line.c_str());
        s.result_line = line;
    } else {
        std::string lines;
        s.result_line.clear();
        for (const RunSensor& sensor : s.sensors) {
            const int n = static_cast<int>(sensor.values.size());
            // A sensor whose first read failed has no values and gets no line.
            if (n < 1) continue;
            // n is the sensor's own count: one that dropped out after 4 of 11 samples is
            // summarised over those 4.
            const std::string line = format_sensor_statistics(n, run_statistics(sensor.values.data(), n), sensor.name);
            lines += line + "\n";
            if (!s.result_line.empty()) s.result_line += " | ";
            s.result_line += line;
            s.sensor_statistics.push_back(line);
        }
        std::fputs(lines.c_str(), stdout);
    }
    flush_standard_output();
    s.active = false;
    return {s.mock ? mock_state_text : "live run complete", true};
}

RunChange stop_sampling(MonitorState& s) {
    // result_line is left alone, so the text of an earlier run stays.
    if (!s.active) return {"nothing to stop", false};
    char state_text[128];
    std::snprintf(state_text, sizeof state_text, "stopped after %d of %d samples", s.sample_count,
                  s.target_samples);
    s.active = false;
    char result[256];
    std::snprintf(result, sizeof result, "samples: %d of %d (stopped)", s.sample_count, s.target_samples);
    s.result_line = result;
    return {state_text, true};
}

std::string status_line_text(const MonitorState& s) {
    const double last = s.samples.empty() ? 0.0 : s.samples.back();
    if (s.sensors.empty())
        return format_status_line(s.tracked_name, s.sample_count, s.target_samples, last, s.interval_seconds);
    // hottest is empty until the first sample is in, and back() needs an element; the empty name
    // is then left out of the line.
    return every_sensor_status_line(
        s, s.hottest.empty() ? std::string() : s.sensors[static_cast<size_t>(s.hottest.back())].name);
}

std::string every_sensor_status_line(const MonitorState& s, const std::string& last_sensor) {
    const double last = s.samples.empty() ? 0.0 : s.samples.back();
    // Counts only sensors that still respond, so the number in the name falls as sensors drop out.
    return format_status_line(every_sensor_run_name(responding_sensors(s)), s.sample_count, s.target_samples,
                              last, s.interval_seconds, last_sensor);
}

int responding_sensors(const MonitorState& s) {
    return static_cast<int>(std::count_if(s.sensors.begin(), s.sensors.end(),
                                          [](const RunSensor& sensor) { return sensor.responding; }));
}

std::vector<RunSensor> run_sensors(const SensorList& candidates, const std::string& sysfs_root) {
    std::vector<RunSensor> sensors;
    const std::string classes = sysfs_root + "/class/";
    for (int i = 0; i < candidates.count; ++i) {
        const SensorCandidate& c = candidates.items[static_cast<size_t>(i)];
        RunSensor sensor;
        sensor.name = c.name;
        sensor.path = c.path;
        if (sensor.path.compare(0, classes.size(), classes) == 0) {
            const std::size_t slash = sensor.path.find('/', classes.size());
            // For "/sys/class/hwmon/hwmon2/temp1_input" the search starts at 11 and finds the
            // slash at 16, so dir_length is 17 and "hwmon2/temp1_input" is left to open relative
            // to the directory. A path outside the class tree keeps 0 and is read by its full
            // path.
            if (slash != std::string::npos) sensor.dir_length = slash + 1;
        }
        sensors.push_back(std::move(sensor));
    }
    return sensors;
}

int read_every_sensor(std::vector<RunSensor>& sensors) {
    int hottest = -1;
    // The class directory open now; sensors of one class come one after another.
    int dir_fd = -1;
    std::string_view dir;
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        RunSensor& sensor = sensors[i];
        if (!sensor.responding) continue;
        // These views point into the sensors' own path strings, so neither the vector nor a path
        // may change during the loop.
        const std::string_view sensor_dir = std::string_view(sensor.path).substr(0, sensor.dir_length);
        // The descriptor is reused while the directory stays the same. After a failed open dir_fd
        // is -1, so the next sensor tries again, and meanwhile the full path serves.
        if (sensor_dir != dir || dir_fd < 0) {
            if (dir_fd >= 0) close(dir_fd);
            dir = sensor_dir;
            // O_PATH is enough because the descriptor only serves as the base for relative opens.
            dir_fd = dir.empty() ? -1 : open(std::string(dir).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        long reading = 0;
        const bool read = dir_fd >= 0 ? read_sensor_file_at(dir_fd, sensor.path.c_str() + sensor.dir_length, reading)
                                      : read_sensor_file(sensor.path, reading);
        if (!read) {
            std::printf("warmtrace: %s stopped responding\n", sensor.name.c_str());
            flush_standard_output();
            // The values read so far stay and still count in the end statistics.
            sensor.responding = false;
            continue;
        }
        sensor.values.push_back(static_cast<double>(reading) / 1000.0);
        // Strictly hotter replaces: among equal readings the earliest sensor is named.
        if (hottest < 0 || sensor.values.back() > sensors[static_cast<size_t>(hottest)].values.back())
            hottest = static_cast<int>(i);
    }
    if (dir_fd >= 0) close(dir_fd);
    return hottest;
}

timespec monotonic_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

double seconds_between(const timespec& start, const timespec& now) {
    // The nanosecond difference may be negative and the seconds make up for it: from 1.9 s to 3.1
    // s is -0.8 + 2 = 1.2.
    return static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9 + static_cast<double>(now.tv_sec - start.tv_sec);
}

int wait_ms_for(double due, double elapsed) {
    if (elapsed >= due) return 0;
    double ms = (due - elapsed) * 1000.0;
    // Capped before the cast, so a long wait cannot overflow the int. With 2.5 s left this returns
    // 1000, and the caller has to ask again after waking.
    if (ms > longest_sample_wait_ms) return longest_sample_wait_ms;
    int whole = static_cast<int>(ms);
    // The cast drops fractions, so 0.4 ms would become 0 and read as due; it is raised to 1.
    return whole < 1 ? 1 : whole;
}

int sample_wait_ms(const timespec& started_at, int taken, int interval_seconds, const timespec& now) {
    // Counted from the start, not from the previous sample, so delays do not add up: after 3
    // samples at interval 5 the next is due at 15 s, however late the third was.
    const double due = static_cast<double>(taken) * static_cast<double>(interval_seconds);
    return wait_ms_for(due, seconds_between(started_at, now));
}

int sampling_wait_ms(const MonitorState& s, const timespec& now) {
    // 0 would mean that a sample is due, so an idle state gets the longest wait instead.
    if (!s.active) return longest_sample_wait_ms;
    return sample_wait_ms(s.started_at, s.sample_count, s.interval_seconds, now);
}

// Sampling runs: live from the tracked sysfs file on the interval, or synthetic
// example data all at once; each sample goes to standard output.
#include "monitor/sampling.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "frame/standard_streams.h"
#include "monitor/alarm_options.h"
#include "monitor/run_texts.h"
#include "monitor/sample_format.h"

// Starts, advances and ends the sampling run held in a MonitorState, printing its lines as it
// goes. start_sampling resets the state, chooses the sensors and takes the first sample, or all of
// them; later ones come from take_sample, and sampling_wait_ms tells how long until the next is
// due. In a live sample read_sensors records a value for each sensor that answers, then
// record_sample adds the hottest to the run's own series. Each step returns a RunChange saying
// what is new, and add_step merges several into one. The active flag gates it all: once it is
// false, nothing more is recorded until a new start.
std::string sampling_sysfs_root = system_sysfs_root;

namespace {

constexpr const char* no_sensor_line =
    "warmtrace: no temperature sensor found under /sys/class/thermal or /sys/class/hwmon";
constexpr const char* mock_state_text = "mock data (synthetic readings)";

}  // namespace

RunChange start_sampling(MonitorState& s, bool mock, const RunEntries& entries, const std::string& sysfs_root,
                         const timespec& now) {
    // Stays false until the sensors are chosen, so the return for a box without sensors leaves an
    // empty, inactive run.
    s.active = false;
    s.target_samples = parse_count_entry(entries.count);
    s.interval_seconds = parse_interval_entry(entries.interval);
    s.sensors.clear();
    s.samples.clear();
    s.hottest.clear();
    s.sample_range.clear();
    s.sample_count = 0;
    s.first_sample = 0;
    s.dropped_tail.clear();
    s.dropped_range = {};
    s.follow = false;
    s.tracked_name.clear();
    s.unmatched_filter.clear();
    s.every_sensor = false;
    // Copied once, so the run's sample and alarm lines use the unit found at its start.
    s.unit = run_alarm_settings.unit;

    if (mock) {
        s.tracked_name = "mock-cpu";
        s.sensors.emplace_back();
        s.sensors[0].name = s.tracked_name;
    } else {
        SensorList found = discover_sensors(sysfs_root);
        if (found.count == 0) {
            std::printf("%s\nThis box (e.g. a VPS) has no readable thermal sensor; nothing is wrong.\n",
                        no_sensor_line);
            flush_standard_output();
            s.result_lines = {no_sensor_line};
            // Marked as restarted although no run began: the old samples are gone from the state,
            // and the views have to be rebuilt to show that.
            return {"no temperature sensor found (live)", true};
        }
        s.every_sensor = tracks_every_sensor(entries.zone);
        if (s.every_sensor) {
            // Moved in: a copy into the string just cleared is what GCC 12 at -O3
            // reports as an overlapping copy (-Wrestrict).
            s.tracked_name = std::string(every_sensor_filter);
            s.sensors = run_sensors(found, sysfs_root);
        } else {
            const SensorCandidate* matched = matching_sensor(found, entries.zone);
            // A zone that matches nothing does not fail the run: the hottest sensor is tracked
            // instead, and unmatched_filter records the text. An empty zone takes the same path
            // without being recorded as unmatched.
            const SensorCandidate& chosen = matched ? *matched : hottest_sensor(found);
            if (!matched && !entries.zone.empty()) s.unmatched_filter = shown_filter(entries.zone);
            s.tracked_name = chosen.name;
            s.sensors.push_back(run_sensor(chosen, sysfs_root));
        }
    }
    s.mock = mock;
    // A synthetic run must not follow: its samples are taken in a loop until the run ends, and a
    // run that follows does not end at its target.
    s.follow = entries.follow && !mock;
    std::fputs(tracking_lines(s).c_str(), stdout);
    if (run_alarm_settings.alarm) std::fputs(alarm_start_lines(s, *run_alarm_settings.alarm).c_str(), stdout);
    flush_standard_output();

    s.result_lines.clear();
    s.started_at = now;
    s.active = true;
    // A run that follows keeps one sample more than its target for a moment.
    const auto target = static_cast<std::size_t>(s.target_samples) + 1;
    for (RunSensor& sensor : s.sensors) sensor.values.reserve(target);
    s.samples.reserve(target);
    s.hottest.reserve(target);
    RunChange change{mock ? std::string(mock_state_text) : live_state_text(s, "live sampling"), true};

    // The last step's state text wins: a run that ends here says how it ended.
    auto take = [&] { add_step(change, take_sample(s)); };
    // With interval 0 every sample is due at once, so the whole live run is taken before
    // returning. One that follows has no last sample and takes just the first here.
    if (mock || (s.interval_seconds == 0 && !s.follow)) {
        while (s.active) take();
    } else {
        take();
    }
    return change;
}

// Text and alarm flag travel together, so a step without a text leaves both as they were. Alarms
// are appended in order and sample counts added up: a synthetic run of 11 samples, merged step by
// step, reports 11 appended and ended from its last step.
void add_step(RunChange& change, const RunChange& step) {
    if (step.state_text) {
        change.state_text = step.state_text;
        change.state_alarm = step.state_alarm;
    }
    change.alarms.insert(change.alarms.end(), step.alarms.begin(), step.alarms.end());
    change.restarted = change.restarted || step.restarted;
    change.appended += step.appended;
    change.ended = change.ended || step.ended;
}

RunChange take_sample(MonitorState& s) {
    // The run is over once it has its samples; nothing may grow past the target.
    if (!s.active || (!s.follow && (s.sample_count >= s.target_samples || s.sample_count >= max_run_samples))) {
        s.active = false;
        return {};
    }
    // Taken before anything is recorded, so it is the new sample's own number, counted from 0.
    // With an interval of 5 s the fourth sample has k = 3 and is printed as t= 15s.
    const std::int64_t k = samples_taken(s);
    int hottest = 0;
    if (s.mock) {
        // The narrowing loses nothing: a synthetic run does not follow, so k stays below its
        // target of at most 3600.
        record_reading(s.sensors[0], example_reading(static_cast<int>(k)));
    } else {
        hottest = read_sensors(s);
    }
    // No sensor gave a reading, so there is no sample to record. The run ends without a statistics
    // line, and the samples taken before stay in the state.
    if (hottest < 0) {
        s.active = false;
        s.result_lines = {"sensor stopped responding"};
        return {"sensor stopped responding", false, 0, true};
    }
    // Has to come before the line is formatted, since the sparkline and its range include the new
    // sample.
    record_sample(s, hottest);
    const double value = s.samples.back();
    std::string line = format_sample_line(k * s.interval_seconds, value, s.samples.data(), s.sample_count,
                                          s.sample_range.min(), s.sample_range.max(), s.unit) +
                       "\n";
    RunChange change{std::nullopt, false, 1, false};
    if (run_alarm_settings.alarm) {
        const TemperatureUnit unit = s.unit;
        // The alarms get the sample's nominal time, its number times the interval, not the clock:
        // a late sample still counts as on schedule.
        change.alarms = step_run_alarms(s, *run_alarm_settings.alarm, static_cast<double>(k) * s.interval_seconds);
        for (const RunAlarm& alarm : change.alarms) line += run_alarm_line(alarm, unit);
        // One sample can raise several alarms; the state text shows the last, and its alarm flag
        // is set only when that event is an alarm.
        if (!change.alarms.empty()) {
            change.state_text = alarm_state_text(change.alarms.back(), unit);
            change.state_alarm = change.alarms.back().event == AlarmEvent::alarm;
        }
    }
    // The sample and its alarm lines go out in a single write, so they stay together and in order.
    std::fwrite(line.data(), 1, line.size(), stdout);
    flush_standard_output();

    // A run that follows leaves here after each recorded sample, so it ends only by being stopped
    // or when no sensor responds.
    if (s.follow || s.sample_count < s.target_samples) return change;
    s.result_lines = statistics_lines(s);
    std::string lines;
    for (const std::string& line : s.result_lines) lines += line + "\n";
    std::fputs(lines.c_str(), stdout);
    flush_standard_output();
    s.active = false;
    // Replaces an alarm text the last sample may have set, so the alarm flag is cleared with it.
    // The alarms themselves stay in the change.
    change.state_text = s.mock ? std::string(mock_state_text) : live_state_text(s, "live run complete");
    change.state_alarm = false;
    change.ended = true;
    return change;
}

// A run with a target that is stopped early prints nothing and gets no statistics, only a count
// such as "samples: 4 of 11 (stopped)". One that follows has no target to fall short of and ends
// with its statistics instead.
RunChange stop_sampling(MonitorState& s) {
    if (!s.active) return {"nothing to stop"};
    if (s.follow) return end_followed_run(s);
    char state_text[128];
    std::snprintf(state_text, sizeof state_text, "stopped after %d of %d samples", s.sample_count,
                  s.target_samples);
    s.active = false;
    char result[256];
    std::snprintf(result, sizeof result, "samples: %d of %d (stopped)", s.sample_count, s.target_samples);
    s.result_lines = {result};
    return {state_text, false, 0, true};
}

// Returns an empty change unless a run that follows is active, so a second call prints nothing
// twice. The state text counts all samples taken, not just those still kept.
RunChange end_followed_run(MonitorState& s) {
    if (!s.active || !s.follow) return {};
    s.active = false;
    s.result_lines = statistics_lines(s);
    std::string lines;
    for (const std::string& line : s.result_lines) lines += line + "\n";
    std::fputs(lines.c_str(), stdout);
    flush_standard_output();
    std::string state_text = "stopped after ";
    append_decimal(state_text, samples_taken(s));
    state_text += " samples";
    return {state_text, false, 0, true};
}

void record_reading(RunSensor& sensor, double celsius) {
    sensor.values.push_back(celsius);
    // Must precede the range below, which takes the reading's number from the updated count: the
    // first reading has count 1 and number 0.
    sensor.statistics.add(celsius);
    // A sensor reads every sample from the first until it stops: its reading number is
    // the sample's.
    sensor.kept_range.add(sensor.statistics.count - 1, celsius);
}

// The hottest sensor's reading must already be recorded, as its last value becomes the sample.
// samples, hottest and sample_range grow together, so one index means the same sample in each.
void record_sample(MonitorState& s, int hottest) {
    const std::int64_t k = samples_taken(s);
    const double value = s.sensors[static_cast<std::size_t>(hottest)].values.back();
    s.samples.push_back(value);
    s.hottest.push_back(hottest);
    s.sample_range.add(k, value);
    s.sample_count = static_cast<int>(s.samples.size());
    // With a target of 11, the twelfth sample briefly makes 12 and the oldest is dropped at once.
    // From then on the count stays at 11 while the sample numbers go on.
    if (s.follow && s.sample_count > s.target_samples) drop_oldest_sample(s);
}

void drop_oldest_sample(MonitorState& s) {
    if (s.samples.empty()) return;
    // A row's sparkline reaches this many samples back from it.
    constexpr std::size_t row_history = 59;
    const double oldest = s.samples.front();
    s.dropped_tail.push_back(oldest);
    // Only the latest 59 dropped values remain, the 60th pushing out the first, while
    // dropped_range takes in each one.
    if (s.dropped_tail.size() > row_history) s.dropped_tail.drop_front();
    s.dropped_range.add(oldest);
    s.samples.drop_front();
    s.hottest.drop_front();
    s.sample_count = static_cast<int>(s.samples.size());
    // Advanced before the ranges expire, because they discard what is numbered below it: after the
    // first drop sample 0 is gone and first_sample is 1.
    ++s.first_sample;
    s.sample_range.expire_before(s.first_sample);
    // Every sensor's values start at the oldest kept sample (one that stopped has fewer
    // at their end).
    for (RunSensor& sensor : s.sensors) {
        // A sensor that stopped gets no new values, so the drops empty its list in time.
        if (sensor.values.empty()) continue;
        sensor.values.drop_front();
        sensor.kept_range.expire_before(s.first_sample);
    }
}

// Records how much of the path is the class directory and how much the chip's directory, both with
// their closing slash. With root "/sys", "/sys/class/hwmon/hwmon2/temp1_input" gives dir_length 17
// and chip_length 24. A thermal zone gets only the first, and a path outside the class tree
// neither.
RunSensor run_sensor(const SensorCandidate& candidate, const std::string& sysfs_root) {
    const std::string classes = sysfs_root + "/class/";
    RunSensor sensor;
    sensor.name = candidate.name;
    sensor.path = candidate.path;
    if (sensor.path.compare(0, classes.size(), classes) == 0) {
        const std::size_t slash = sensor.path.find('/', classes.size());
        if (slash != std::string::npos) sensor.dir_length = slash + 1;
    }
    const std::string hwmon = classes + "hwmon/";
    if (sensor.path.compare(0, hwmon.size(), hwmon) == 0) {
        const std::size_t slash = sensor.path.find('/', hwmon.size());
        if (slash != std::string::npos) sensor.chip_length = slash + 1;
        sensor.chip = candidate.chip;
    }
    // Limits are read here, once per run, not with each sample.
    if (runs_read_limits) sensor.limits = read_sensor_limits(sensor.path);
    return sensor;
}

std::vector<RunSensor> run_sensors(const SensorList& candidates, const std::string& sysfs_root) {
    std::vector<RunSensor> sensors;
    for (int i = 0; i < candidates.count; ++i)
        sensors.push_back(run_sensor(candidates.items[static_cast<std::size_t>(i)], sysfs_root));
    // Zones, then hwmon inputs, as discovery finds them; within each, natural order keeps
    // a chip's inputs together as read_sensors needs.
    std::stable_sort(sensors.begin(), sensors.end(), [](const RunSensor& a, const RunSensor& b) {
        // Decided before the paths are compared, so sensors without a chip come first as one
        // block. That also keeps sensors of one class adjacent, which lets read_sensors share an
        // open directory.
        if ((a.chip_length > 0) != (b.chip_length > 0)) return a.chip_length == 0;
        return natural_less(a.path, b.path);
    });
    return sensors;
}

// Reads each sensor still responding once, records its value and returns the index of the hottest,
// or -1 when none could be read. A sensor that fails is left out for the rest of the run; the
// others go on.
int read_sensors(MonitorState& s) {
    std::vector<RunSensor>& sensors = s.sensors;
    int hottest = -1;
    // The class directory open now: sensors of one class come one after another. A
    // sensor alone in its class is read by its path, one open as before.
    int dir_fd = -1;
    // This view and the chip's point into the sensors' path strings, so the sensor list must not
    // grow, shrink or be reordered during the loop.
    std::string_view dir;
    const auto dir_of = [](const RunSensor& sensor) {
        return std::string_view(sensor.path).substr(0, sensor.dir_length);
    };
    // The chip checked last in this sample, and whether it still has its name. The inputs
    // of one chip come one after another, as glob found them.
    std::string_view chip;
    bool same_chip = true;
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        RunSensor& sensor = sensors[i];
        if (!sensor.responding) continue;
        const std::string_view sensor_dir = dir_of(sensor);
        if (sensor_dir != dir) {
            if (dir_fd >= 0) close(dir_fd);
            dir_fd = -1;
            dir = {};
            // Looks past sensors that have stopped: opening the directory pays only if another
            // read in the same class will follow.
            const auto next = std::find_if(sensors.begin() + static_cast<std::ptrdiff_t>(i) + 1, sensors.end(),
                                           [](const RunSensor& r) { return r.responding; });
            if (!sensor_dir.empty() && next != sensors.end() && dir_of(*next) == sensor_dir) {
                dir = sensor_dir;
                // O_PATH gives a handle that serves only as the base for relative opens. If the
                // open fails, dir is still set, so the class is not tried again in this sample and
                // its sensors are read by full path.
                dir_fd = open(std::string(dir).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            }
        }
        // Checked once per chip and sample, in a run of every sensor only. The kernel numbers
        // hwmon directories as drivers register, so after a reload the same path can belong to
        // another chip.
        if (s.every_sensor && sensor.chip_length > 0 &&
            std::string_view(sensor.path).substr(0, sensor.chip_length) != chip) {
            chip = std::string_view(sensor.path).substr(0, sensor.chip_length);
            // With the class directory open the name is relative, such as "hwmon2/name"; otherwise
            // it is the full path, which AT_FDCWD leaves unaffected.
            const std::string name_path =
                dir_fd >= 0 ? std::string(chip.substr(sensor.dir_length)) + "name" : std::string(chip) + "name";
            same_chip = read_chip_name(dir_fd >= 0 ? dir_fd : AT_FDCWD, name_path.c_str()) == sensor.chip;
        }
        long reading = 0;
        const bool identified = !s.every_sensor || sensor.chip_length == 0 || same_chip;
        // An input whose chip changed its name is not opened at all and is handled like one that
        // failed to read.
        const bool read =
            identified && (dir_fd >= 0 ? read_sensor_file_at(dir_fd, sensor.path.c_str() + sensor.dir_length, reading)
                                       : read_sensor_file(sensor.path, reading));
        if (!read) {
            std::fputs(stopped_responding_line(s, sensor).c_str(), stdout);
            flush_standard_output();
            // Lasts until the next start, so the line above is printed once per sensor.
            sensor.responding = false;
            continue;
        }
        // sysfs gives thousandths of a degree: 47250 becomes 47.25.
        record_reading(sensor, static_cast<double>(reading) / 1000.0);
        // Strictly hotter replaces: among equal readings the earliest sensor is named.
        if (hottest < 0 || sensor.values.back() > sensors[static_cast<size_t>(hottest)].values.back())
            hottest = static_cast<int>(i);
    }
    if (dir_fd >= 0) close(dir_fd);
    return hottest;
}

// The monotonic clock does not jump when the system time is set, so due times hold.
timespec monotonic_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

double seconds_between(const timespec& start, const timespec& now) {
    // The nanosecond part may be negative and the seconds make up for it: from 1.9 s to 3.1 s is
    // -0.8 + 2 = 1.2.
    return static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9 + static_cast<double>(now.tv_sec - start.tv_sec);
}

int wait_ms_for(double due, double elapsed) {
    if (elapsed >= due) return 0;
    double ms = (due - elapsed) * 1000.0;
    // Compared as a double before the conversion, since a wait too large for an int could not be
    // converted.
    if (ms > longest_sample_wait_ms) return longest_sample_wait_ms;
    int whole = static_cast<int>(ms);
    // Less than a millisecond left still waits 1, because 0 means due: a caller told 0 early would
    // find the sample not yet due. With due 5 and elapsed 4.9996, the 0.4 ms left becomes 1.
    return whole < 1 ? 1 : whole;
}

// Due times count from the run's start, not from the previous sample, so delays do not add up.
// With 3 taken at 5 s intervals the next is due at 15 s; at 12.5 s that leaves 2500 ms, or the
// longest wait if that is shorter.
int sample_wait_ms(const timespec& started_at, std::int64_t taken, int interval_seconds, const timespec& now) {
    const double due = static_cast<double>(taken) * static_cast<double>(interval_seconds);
    return wait_ms_for(due, seconds_between(started_at, now));
}

int sampling_wait_ms(const MonitorState& s, const timespec& now) {
    // Without a run nothing is due, so the wait is the longest allowed rather than 0, which would
    // keep a waiting loop spinning.
    if (!s.active) return longest_sample_wait_ms;
    return sample_wait_ms(s.started_at, samples_taken(s), s.interval_seconds, now);
}

// What a run prints and shows, by what it tracks.
#include "monitor/run_texts.h"

#include "monitor/sample_format.h"
#include "monitor/sensors.h"

// Words a run's lines and labels from its state, which it reads and never changes. The status line
// is built in steps: a sensor index is chosen from the pick and the hottest reading, the index
// gives a name, and the name goes into the text. The limits follow the same choice in a run of
// every sensor, so that limit and reading belong to one sensor. shown_filter itself escapes into a
// buffer of four bytes per input byte plus one and returns just the length written.
std::string shown_filter(const std::string& filter) {
    std::vector<char> shown(4 * filter.size() + 1);
    const size_t len = append_shown_text(shown.data(), shown.size(), 0, filter);
    return std::string(shown.data(), len);
}

std::string live_state_text(const MonitorState& s, const std::string& text) {
    if (s.unmatched_filter.empty()) return text;
    return text + "; no sensor matches \"" + s.unmatched_filter + "\"";
}

std::string tracking_lines(const MonitorState& s) {
    if (!s.every_sensor) {
        const std::string unmatched = s.unmatched_filter.empty()
                                          ? std::string()
                                          : "warmtrace: no sensor matches \"" + s.unmatched_filter +
                                                "\"; tracking the hottest\n";
        return unmatched + "warmtrace: tracking " + s.tracked_name + (s.mock ? " (mock data)" : "") + "\n";
    }
    std::string lines = "warmtrace: tracking " + every_sensor_run_name(static_cast<int>(s.sensors.size())) + "\n";
    for (const RunSensor& sensor : s.sensors) lines += "  " + sensor.name + "\n";
    return lines;
}

std::string stopped_responding_line(const MonitorState& s, const RunSensor& sensor) {
    // A run of one sensor is identified by its file's path, a run of every sensor by the name its
    // tracking lines listed.
    if (!s.every_sensor) return "warmtrace: sensor " + sensor.path + " stopped responding\n";
    return "warmtrace: " + sensor.name + " stopped responding\n";
}

std::vector<std::string> statistics_lines(const MonitorState& s) {
    std::vector<std::string> lines;
    for (const RunSensor& sensor : s.sensors) {
        const std::int64_t n = sensor.statistics.count;
        // Sensors without a reading get no line, so the result can be empty and statistics are
        // worked out from at least one reading.
        if (n < 1) continue;
        const RunStatistics stats = sensor.statistics.result();
        lines.push_back(s.every_sensor ? format_sensor_statistics(n, stats, sensor.name, s.unit)
                                       : format_statistics(n, stats, s.unit));
    }
    return lines;
}

int status_line_sensor_index(const MonitorState& s, int picked) {
    // An empty hottest means no sample yet, and back() below needs one.
    if (!s.every_sensor || s.hottest.empty()) return -1;
    // The sign is tested before the cast, which would turn -1 into a huge index. With three
    // sensors, a pick of 2 that has readings is returned; a pick of 5 falls through to the last
    // sample's hottest.
    if (picked >= 0 && static_cast<std::size_t>(picked) < s.sensors.size() &&
        !s.sensors[static_cast<std::size_t>(picked)].values.empty())
        return picked;
    return s.hottest.back();
}

std::string status_line_sensor(const MonitorState& s, int picked) {
    const int k = status_line_sensor_index(s, picked);
    return k < 0 ? std::string() : s.sensors[static_cast<std::size_t>(k)].name;
}

std::string status_line_text(const MonitorState& s, const std::string& sensor, int picked) {
    const int k = status_line_sensor_index(s, picked);
    // In a run of one sensor k and picked can both be -1 and so equal, hence the k >= 0 test
    // before indexing. An unpicked sensor's reading comes from samples, whose last entry is the
    // hottest reading; before the first sample 0.0 stands in.
    const double last = k == picked && k >= 0 ? s.sensors[static_cast<std::size_t>(k)].values.back()
                        : s.samples.empty()   ? 0.0
                                              : s.samples.back();
    const std::string tracked = s.every_sensor ? every_sensor_run_name(responding_sensors(s)) : s.tracked_name;
    // The count covers dropped samples too: with 40 dropped and 60 kept it is 100, and a run that
    // follows also passes 60 as the number shown. -1 says the run does not follow.
    return format_status_line(tracked, samples_taken(s), s.target_samples, last, s.interval_seconds, sensor,
                              s.follow ? s.sample_count : -1, s.unit);
}

std::string status_line_text(const MonitorState& s, int picked) {
    return status_line_text(s, status_line_sensor(s, picked), picked);
}

int limits_sensor_index(const MonitorState& s, int picked) {
    // Gives sensor 0 even before the first sample, where status_line_sensor_index would give -1.
    if (!s.every_sensor) return s.sensors.empty() ? -1 : 0;
    return status_line_sensor_index(s, picked);
}

std::string status_line_limit(const SensorLimits& limits, TemperatureUnit unit) {
    // Empty without a high limit, so callers can append the result unconditionally.
    if (!limits.high) return {};
    return " | high " + format_limit(*limits.high, unit) + " " + unit_letter(unit);
}

// i counts from the oldest kept sample, not from the run's start, and must be below sample_count.
// hottest is read at the same i, so the two windows must drop their oldest entries together.
std::string sample_value_cell(const MonitorState& s, int i) {
    std::string value;
    append_fixed1(value, shown_temperature(s.samples[static_cast<std::size_t>(i)], s.unit));
    if (s.every_sensor) value += " " + s.sensors[static_cast<std::size_t>(s.hottest[static_cast<std::size_t>(i)])].name;
    return value;
}

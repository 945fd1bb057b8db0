// Entry parsing, synthetic readings and the run's console and status texts.
#include "monitor/sample_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "monitor/sensors.h"
#include "monitor/sparkline.h"

// Turns entry texts into bounded integers, and a run's readings into its console lines, its
// statistics and the status text. Values stay in degrees Celsius up to the moment a figure is
// written, where shown_temperature and unit_letter convert it. The sample line and the status line
// of a run with samples are built from the two number appenders, which share append_padded; the
// statistics line and the shorter status forms go through snprintf. Results depend on the
// arguments alone, so the functions may be called in any order.
int parse_entry_value(const std::string& text, int fallback, int lo, int hi) {
    const char* start = text.c_str();
    char* end = nullptr;
    long value = std::strtol(start, &end, 10);
    if (end == start) return fallback;
    return static_cast<int>(std::clamp(value, static_cast<long>(lo), static_cast<long>(hi)));
}

// The fallback is for text without a number only: "" gives 11, while "0" is a number and is
// clamped to 1.
int parse_count_entry(const std::string& text) { return parse_entry_value(text, 11, 1, 3600); }

// Zero is a valid interval, so "-5" gives 0; start_sampling then takes a live run's samples in one
// go unless it follows.
int parse_interval_entry(const std::string& text) { return parse_entry_value(text, 1, 0, 3600); }

// For k = 4: 28 mod 9 is 1, so 49.0, plus 4 * 0.4 gives 50.6.
double example_reading(int k) {
    return (static_cast<double>((7 * k) % 9) + 52.0 - 4.0) + (k % 5) * 0.4;
}

namespace {

// The width is a minimum: longer text is appended whole. The end pointer is needed because
// to_chars writes no terminating NUL.
void append_padded(std::string& out, const char* begin, const char* end, int width) {
    const int length = static_cast<int>(end - begin);
    if (width > length) out.append(static_cast<std::size_t>(width - length), ' ');
    out.append(begin, end);
}

}  // namespace

void append_fixed1(std::string& out, double v, int width) {
    // DBL_MAX in fixed notation is 309 digits; sign, point and decimal fit too. to_chars
    // rounds the exact binary value as printf does.
    char buffer[320];
    append_padded(out, buffer, std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1).ptr,
                  width);
}

// The longest 64-bit number takes 20 characters with its sign, so the buffer always suffices. 7
// with width 3 gives two spaces and "7".
void append_decimal(std::string& out, std::int64_t n, int width) {
    char buffer[24];
    append_padded(out, buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr, width);
}

std::string format_sample_line(std::int64_t seconds, double value, const double* values, int n, double lo,
                               double hi, TemperatureUnit unit) {
    std::string line = "t=";
    append_decimal(line, seconds, 3);
    line += "s  ";
    append_fixed1(line, shown_temperature(value, unit), 5);
    line += ' ';
    line += unit_letter(unit);
    line += "  ";
    return line + console_sparkline(values, n, lo, hi);
}

// Scans all n values on each call; a caller that already has the range passes it to the overload
// above.
std::string format_sample_line(std::int64_t seconds, double value, const double* values, int n,
                               TemperatureUnit unit) {
    const RunStatistics range = run_statistics(values, n);
    return format_sample_line(seconds, value, values, n, range.min, range.max, unit);
}

void RunningStatistics::add(double v) {
    // count still excludes v here, so the first value sets both ends. Compared with the initial
    // zeros instead, a run around 50 degrees would keep a minimum of 0.
    min = count == 0 ? v : std::min(min, v);
    max = count == 0 ? v : std::max(max, v);
    sum += v;
    ++count;
}

RunStatistics RunningStatistics::result() const {
    // Also keeps the mean from dividing by zero.
    if (count < 1) return {};
    return {min, max, sum / static_cast<double>(count)};
}

RunStatistics run_statistics(const double* values, int n) {
    RunningStatistics s;
    for (int i = 0; i < n; ++i) s.add(values[i]);
    return s.result();
}

std::string format_statistics(std::int64_t n, const RunStatistics& s, TemperatureUnit unit) {
    char line[128];
    std::snprintf(line, sizeof line, "samples: %lld  min %.1f  max %.1f  avg %.1f %c", static_cast<long long>(n),
                  shown_temperature(s.min, unit), shown_temperature(s.max, unit), shown_temperature(s.mean, unit),
                  unit_letter(unit));
    return line;
}

std::string format_sensor_statistics(std::int64_t n, const RunStatistics& s, const std::string& name,
                                     TemperatureUnit unit) {
    // The name is added after the cut to 127 characters, so it is never shortened itself.
    return format_statistics(n, s, unit) + " " + name;
}

std::string every_sensor_run_name(int sensor_count) {
    std::string name(every_sensor_filter);
    name += " (";
    append_decimal(name, sensor_count);
    return name + (sensor_count == 1 ? " sensor)" : " sensors)");
}

std::string format_status_line(const std::string& tracked_name, std::int64_t sample_count, int target_samples,
                               double last_value, int interval_seconds, const std::string& last_sensor,
                               int kept_samples, TemperatureUnit unit) {
    char line[512];
    // A name without samples shows the target even when kept_samples is given; only the last form
    // looks at it.
    if (tracked_name.empty()) {
        std::snprintf(line, sizeof line, "zone - | samples 0 | interval %d s", interval_seconds);
    } else if (sample_count == 0) {
        std::snprintf(line, sizeof line, "zone %s | samples 0/%d | interval %d s", tracked_name.c_str(),
                      target_samples, interval_seconds);
    } else {
        // The form every sample shows, built without printf. The name stops at a NUL as "%s" does.
        std::string text = "zone ";
        text += tracked_name.c_str();
        text += " | samples ";
        append_decimal(text, sample_count);
        // 5000 samples taken with 3600 kept read "samples 5000 (3600 shown)"; a run with a target
        // reads "samples 5/11".
        if (kept_samples >= 0) {
            text += " (";
            append_decimal(text, kept_samples);
            text += " shown)";
        } else {
            text += '/';
            append_decimal(text, target_samples);
        }
        text += " | last ";
        append_fixed1(text, shown_temperature(last_value, unit));
        text += ' ';
        text += unit_letter(unit);
        if (!last_sensor.empty()) text += " " + last_sensor;
        text += " | interval ";
        append_decimal(text, interval_seconds);
        text += " s";
        // Cuts to the length snprintf leaves in the other two forms, 511 characters, so all three
        // share one limit.
        if (text.size() > sizeof line - 1) text.resize(sizeof line - 1);
        return text;
    }
    return line;
}

// Entry parsing, synthetic readings and the run's console and status texts.
#include "monitor/sample_format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "monitor/sparkline.h"

int parse_entry_value(const std::string& text, int fallback, int lo, int hi) {
    const char* start = text.c_str();
    char* end = nullptr;
    long value = std::strtol(start, &end, 10);
    if (end == start) return fallback;
    return static_cast<int>(std::clamp(value, static_cast<long>(lo), static_cast<long>(hi)));
}

int parse_count_entry(const std::string& text) { return parse_entry_value(text, 11, 1, 3600); }

int parse_interval_entry(const std::string& text) { return parse_entry_value(text, 1, 0, 3600); }

double example_reading(int k) {
    return (static_cast<double>((7 * k) % 9) + 52.0 - 4.0) + (k % 5) * 0.4;
}

std::string format_sample_line(int seconds, double value, const double* values, int n) {
    char head[96];
    std::snprintf(head, sizeof head, "t=%3ds  %5.1f C  ", seconds, value);
    return head + console_sparkline(values, n);
}

RunStatistics run_statistics(const double* values, int n) {
    RunStatistics s;
    if (n < 1) return s;
    s.min = s.max = values[0];
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        s.min = std::min(s.min, values[i]);
        s.max = std::max(s.max, values[i]);
        sum += values[i];
    }
    s.mean = sum / n;
    return s;
}

std::string format_statistics(int n, const RunStatistics& s) {
    char line[128];
    std::snprintf(line, sizeof line, "samples: %d  min %.1f  max %.1f  avg %.1f C", n, s.min, s.max, s.mean);
    return line;
}

std::string format_status_line(const std::string& tracked_name, int sample_count, int requested_count,
                               double last_value, int requested_interval) {
    char line[512];
    if (tracked_name.empty())
        std::snprintf(line, sizeof line, "zone - | samples 0 | interval %d s", requested_interval);
    else if (sample_count == 0)
        std::snprintf(line, sizeof line, "zone %s | samples 0/%d | interval %d s", tracked_name.c_str(),
                      requested_count, requested_interval);
    else
        std::snprintf(line, sizeof line, "zone %s | samples %d/%d | last %.1f C | interval %d s",
                      tracked_name.c_str(), sample_count, requested_count, last_value, requested_interval);
    return line;
}

// The sampling run's pure parts: entry parsing, the synthetic readings, statistics
// and the texts of the sample, statistics and status lines (no trailing newlines).
#pragma once
#include <cstdint>
#include <string>

#include "monitor/temperature_unit.h"

// Reads text as strtol does (leading white space, one sign, digits up to the first
// non-digit, saturating). No digit converted: fallback. Otherwise the value clamped to lo..hi,
// clamped as a long before narrowing, so "4294967296" gives hi.
int parse_entry_value(const std::string& text, int fallback, int lo, int hi);

// The Count entry: default 11, range 1..3600.
int parse_count_entry(const std::string& text);

// The Interval entry in seconds: default 1, range 0..3600.
int parse_interval_entry(const std::string& text);

// Synthetic reading k (k >= 0): ((7k mod 9) + 52.0 - 4.0) + (k mod 5) * 0.4.
// Repeats every 45 readings, within 48.0..57.6.
double example_reading(int k);

// Appends v as "%*.1f" prints it with this width (padded on the left with spaces),
// and n as "%*d" does; without printf, which a sample would otherwise run four times.
void append_fixed1(std::string& out, double v, int width = 0);
void append_decimal(std::string& out, std::int64_t n, int width = 0);

// "t=%3ds  %5.1f C  " followed by the console sparkline of the first n values, whose
// range is lo..hi (a run carries it along rather than scanning every sample again).
// seconds is 64-bit: a run that goes on (--follow) may pass 2^31 seconds' worth of samples.
// Values are degrees Celsius; the line shows value in unit ("%5.1f F" with Fahrenheit),
// the sparkline's levels are the same in either.
std::string format_sample_line(std::int64_t seconds, double value, const double* values, int n, double lo,
                               double hi, TemperatureUnit unit = TemperatureUnit::celsius);
// The same, the range found from the n values.
std::string format_sample_line(std::int64_t seconds, double value, const double* values, int n,
                               TemperatureUnit unit = TemperatureUnit::celsius);

struct RunStatistics {
    double min = 0;
    double max = 0;
    double mean = 0;  // sum / n
};

// Statistics kept up value by value: the same figures as over the whole array, since the
// sum is taken in the same order.
struct RunningStatistics {
    std::int64_t count = 0;
    double min = 0, max = 0, sum = 0;
    void add(double v);
    // All zero while count < 1.
    RunStatistics result() const;
};

// Over the first n values; all zero when n < 1.
RunStatistics run_statistics(const double* values, int n);

// "samples: %d  min %.1f  max %.1f  avg %.1f C", cut to 127 characters (n 64-bit); the
// figures (degrees Celsius) shown in unit, "... avg %.1f F" with Fahrenheit.
std::string format_statistics(std::int64_t n, const RunStatistics& s,
                              TemperatureUnit unit = TemperatureUnit::celsius);

// A sensor's statistics line: format_statistics followed by a space and its name.
std::string format_sensor_statistics(std::int64_t n, const RunStatistics& s, const std::string& name,
                                     TemperatureUnit unit = TemperatureUnit::celsius);

// How a run of every sensor names itself: "* (7 sensors)", "* (1 sensor)".
std::string every_sensor_run_name(int sensor_count);

// The status label's text (cut to 511 characters):
// no tracked sensor: "zone - | samples 0 | interval %d s";
// no samples yet:    "zone %s | samples 0/%d | interval %d s";
// otherwise:         "zone %s | samples %d/%d | last %.1f C | interval %d s",
// with " %s" of last_sensor after the "C" when it is not empty (a run of every sensor
// names the sensor of the last hottest reading). A run that follows, kept_samples >= 0,
// counts its samples as "samples %lld (%d shown)" with the run's count and the kept one.
// The last value (degrees Celsius) is shown in unit: "last %.1f F" with Fahrenheit.
std::string format_status_line(const std::string& tracked_name, std::int64_t sample_count, int target_samples,
                               double last_value, int interval_seconds, const std::string& last_sensor = {},
                               int kept_samples = -1, TemperatureUnit unit = TemperatureUnit::celsius);

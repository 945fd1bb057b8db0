// The views of a run: one line series with a fixed y range and a label per point,
// the latest rows with their history sparklines, and the bottom line.
#include "monitor/presentation.h"

#include <algorithm>
#include <iterator>

#include "frame/theme.h"
#include "monitor/run_texts.h"
#include "monitor/sample_format.h"
#include "monitor/sparkline.h"
#include "toolkit/text_measure.h"

namespace {

// lo..hi with the presentation's margin.
YRange with_margin(double lo, double hi) {
    // A fifth of the span plus half a degree on each side: readings of 40..50 give 2.5, so
    // 37.5..52.5. Equal readings get 1.0 instead, so 42..42 becomes 41..43 and the range keeps a
    // height to scale by.
    const double margin = hi - lo > 0 ? (hi - lo) * 0.2 + 0.5 : 1.0;
    return {lo - margin, hi + margin};
}

}  // namespace

YRange presentation_range(const MonitorState& s) {
    // Set once a sensor with kept readings has supplied lo and hi; until then their zeros are only
    // placeholders and must not enter the minimum or maximum.
    bool any = false;
    double lo = 0, hi = 0;
    for (const RunSensor& sensor : s.sensors) {
        const WindowRange& r = sensor.kept_range;
        if (r.empty()) continue;
        lo = any ? std::min(lo, r.min()) : r.min();
        hi = any ? std::max(hi, r.max()) : r.max();
        any = true;
    }
    if (s.sample_count < 1 || !any) return {};
    return with_margin(lo, hi);
}

std::vector<GraphMark> limit_marks(const SensorLimits& limits, TemperatureUnit unit) {
    std::vector<GraphMark> marks;
    // Takes degrees Celsius and converts for the mark's position only; format_limit is handed the
    // Celsius value together with the unit, so converting before the call would convert twice.
    const auto mark = [&](double celsius, const char* word, Rgb color) {
        marks.push_back({shown_temperature(celsius, unit), color,
                         std::string(word) + " " + format_limit(celsius, unit) + " " + unit_letter(unit)});
    };
    if (limits.high) mark(*limits.high, "high", theme_color_or(theme_warning_color, plain_alarm_text_color));
    if (limits.critical) mark(*limits.critical, "critical", theme_color_or(theme_error_color, plain_critical_limit_color));
    return marks;
}

// Converts the two ends after the margin was added, so the margin's constants stay in degrees
// Celsius whichever unit is shown.
YRange shown_range(YRange celsius, TemperatureUnit unit) {
    return {shown_temperature(celsius.min, unit), shown_temperature(celsius.max, unit)};
}

// Gives the bare reading in Celsius, without the margin of presentation_range, because
// range_with_high_limit measures a limit's distance from the readings and not from the range's
// top.
std::optional<double> readings_max(const MonitorState& s) {
    std::optional<double> hi;
    for (const RunSensor& sensor : s.sensors)
        if (!sensor.kept_range.empty() && (!hi || sensor.kept_range.max() > *hi)) hi = sensor.kept_range.max();
    return hi;
}

YRange range_with_high_limit(YRange range, std::optional<double> readings_max, std::optional<double> high) {
    // With readings up to 70 and a range ending at 73, a high limit of 85 is 15 above the
    // readings, so the top becomes 86; one of 95 is 25 above and changes nothing. All three values
    // must still be in Celsius here, as the reach and headroom are.
    if (!readings_max || !high || *high <= range.max || *high - *readings_max > high_limit_reach_celsius) return range;
    return {range.min, *high + high_limit_headroom_celsius};
}

std::string x_label(std::int64_t i, int interval) {
    std::string label;
    append_decimal(label, i * interval);
    return label;
}

std::vector<std::string> sample_row(const MonitorState& s, int i, double lo, double hi) {
    return {x_label(s.first_sample + i, s.interval_seconds), sample_value_cell(s, i),
            row_sparkline(s.dropped_tail.data(), static_cast<int>(s.dropped_tail.size()), s.samples.data(), i, lo,
                          hi)};
}

RunningStatistics history_range(const MonitorState& s, int i) {
    RunningStatistics history = s.dropped_range;
    // An i past the last kept sample stops at sample_count, and a negative i leaves just the
    // dropped samples' range.
    for (int j = 0; j <= i && j < s.sample_count; ++j) history.add(s.samples[static_cast<std::size_t>(j)]);
    return history;
}

SensorTable sensor_table(const std::vector<RunSensor>& sensors, int inner_width,
                         const std::function<int(const std::string&)>& width_of, TemperatureUnit unit) {
    // Starts at 1 so that the division for spark_length below has a nonzero divisor even if
    // width_of returns 0.
    int level_width = 1;
    for (const char* c = row_spark_levels; *c; ++c) level_width = std::max(level_width, width_of(std::string(1, *c)));
    int longest = width_of("SENSOR");
    for (const RunSensor& sensor : sensors) longest = std::max(longest, width_of(sensor.name));
    const int values = 3 * sensor_value_column_width;
    const int most = inner_width - values - (sensor_spark_least * level_width + 8);
    // The outer max wins over the room left for SPARK: in a narrow list the name column stays at
    // 110 and SPARK shrinks, down to 0. With inner_width 600, levels 7 wide and a longest name of
    // 150, most is 600 - 156 - 78 = 366, name is 158 and spark 286.
    const int name = std::max(sensor_name_column_least, std::min(longest + 8, most));
    const int spark = std::max(0, inner_width - name - values);
    SensorTable table;
    const bool f = unit == TemperatureUnit::fahrenheit;
    table.columns = {{"SENSOR", name},
                     {f ? "LAST F" : "LAST C", sensor_value_column_width},
                     {f ? "MIN F" : "MIN C", sensor_value_column_width},
                     {f ? "MAX F" : "MAX C", sensor_value_column_width},
                     {"SPARK", spark}};
    // Continuing that example, (286 - 8) / 7 gives 39 levels. A SPARK narrower than its 8 pixels
    // of padding makes the quotient zero or negative, which the clamp turns into 0.
    table.spark_length = std::clamp((spark - 8) / level_width, 0, 60);
    return table;
}

std::vector<std::string> sensor_row(const RunSensor& sensor, int spark_length, TemperatureUnit unit) {
    const KeptWindow<double>& values = sensor.values;
    // Returns before values.back() and the index size - 1 below, both of which need at least one
    // reading; the row still has five cells, one per column.
    if (values.empty()) return {sensor.name, "-", "-", "-", ""};
    const RunningStatistics& r = sensor.statistics;
    std::vector<std::string> row{sensor.name, {}, {}, {}, {}};
    append_fixed1(row[1], shown_temperature(values.back(), unit));
    append_fixed1(row[2], shown_temperature(r.min, unit));
    append_fixed1(row[3], shown_temperature(r.max, unit));
    std::string spark = row_sparkline(nullptr, 0, values.data(), static_cast<int>(values.size()) - 1, r.min, r.max);
    // A negative length is raised to 0 before the cast, which would otherwise turn it into a huge
    // count and keep the whole string.
    const std::size_t keep = static_cast<std::size_t>(std::max(0, spark_length));
    // Cuts from the front, so the newest levels stay: 60 characters with room for 39 lose the
    // first 21.
    row[4] = spark.size() > keep ? spark.substr(spark.size() - keep) : std::move(spark);
    return row;
}

PresentationModel build_presentation(const MonitorState& s, const SensorTable& table) {
    PresentationModel model;
    // Columns and sensor rows are filled before the return for an empty run, so a run of every
    // sensor lists its names and dashes before the first sample.
    if (s.every_sensor) {
        model.columns = table.columns;
        for (std::size_t k = 0; k < s.sensors.size(); ++k) {
            model.rows.push_back(sensor_row(s.sensors[k], table.spark_length, s.unit));
            model.row_colors.push_back(series_palette_color(k));
        }
    } else {
        if (s.unit == TemperatureUnit::fahrenheit)
            model.columns.assign(std::begin(sample_columns_fahrenheit), std::end(sample_columns_fahrenheit));
        else
            model.columns.assign(std::begin(sample_columns), std::end(sample_columns));
    }
    const int n = s.sample_count;
    if (n < 1) return model;
    const YRange range = shown_range(presentation_range(s), s.unit);
    model.y_min = range.min;
    model.y_max = range.max;
    model.x_labels.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) model.x_labels.push_back(x_label(s.first_sample + i, s.interval_seconds));
    if (s.every_sensor) return model;
    // The range of the run's samples up to i, carried along from those no longer kept.
    RunningStatistics history = s.dropped_range;
    // Of 300 kept samples the first row is 180, or 0 in a run that follows.
    const int first_row = n - sample_rows_shown(s);
    for (int i = 0; i < n; ++i) {
        // Samples before first_row are added too, since a row's sparkline is scaled by the whole
        // history up to it. Carrying the range along gives what history_range would, without
        // rescanning from the start for each row.
        history.add(s.samples[static_cast<std::size_t>(i)]);
        if (i >= first_row) model.rows.push_back(sample_row(s, i, history.min, history.max));
    }
    return model;
}

std::string joined_to_fit(const std::vector<std::string>& parts, int available,
                          const std::function<int(const std::string&)>& width_of) {
    const auto joined = [&](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += (i ? " | " : "") + parts[i];
        if (n < parts.size()) text += " | +" + std::to_string(parts.size() - n) + " more";
        return text;
    };
    // Tries the longest candidate first and measures it with its count included; of five parts,
    // three that fit read "a | b | c | +2 more".
    for (std::size_t n = parts.size(); n > 0; --n) {
        const std::string text = joined(n);
        if (width_of(text) <= available) return text;
    }
    return parts.empty() ? std::string() : elide_text(parts[0], available, cell_elision, width_of);
}

int sample_rows_shown(const MonitorState& s) {
    return s.follow ? s.sample_count : std::min(s.sample_count, presentation_rows);
}

// The remainder keeps any k inside the palette: 12 gives entry 0, 13 gives entry 1.
Rgb series_palette_color(std::size_t k) { return series_palette[k % std::size(series_palette)]; }

std::string bottom_line_text(const std::vector<std::string>& result_lines, int sample_count, int available,
                             const std::function<int(const std::string&)>& width_of) {
    // Result lines take precedence, whatever sample_count is.
    if (!result_lines.empty()) return joined_to_fit(result_lines, available, width_of);
    return sample_count < 1 ? "(no samples yet)" : "";
}

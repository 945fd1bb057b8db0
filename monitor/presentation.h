// Turns the monitor's samples into what the graph, the sample table and the bottom
// line show; computed only, the event loop writes it into the widgets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/rgb.h"
#include "monitor/sampling.h"
#include "widgets/graph.h"

// The colour of the graph's one series.
inline constexpr Rgb series_color{200, 60, 60};

// The series colours of a run of every sensor, in turn (the thirteenth sensor takes the
// first again): apart from one another, and about as far from the light and the dark
// themes' backgrounds as the red of a one-sensor run, which comes first.
inline constexpr Rgb series_palette[] = {
    series_color, {40, 110, 230}, {0, 165, 0},    {150, 60, 230}, {0, 160, 200},  {190, 140, 0},
    {220, 60, 200}, {60, 135, 90}, {240, 120, 0}, {150, 115, 95}, {180, 120, 180}, {120, 150, 0},
};
Rgb series_palette_color(std::size_t k);

// The sample table's columns: title and width in pixels.
struct SampleColumn {
    const char* title;
    int width;
};
inline constexpr SampleColumn sample_columns[] = {{"T S", 110}, {"TEMP C", 130}, {"SPARK", 680}};
// The same with --fahrenheit.
inline constexpr SampleColumn sample_columns_fahrenheit[] = {{"T S", 110}, {"TEMP F", 130}, {"SPARK", 680}};

// The sensor table of a run of every sensor, a row per sensor in the run's order: its
// name, its last reading, its minimum and maximum so far and its sparkline.
struct SensorTable {
    std::vector<SampleColumn> columns;  // SENSOR, LAST C, MIN C, MAX C, SPARK
    int spark_length = 60;              // the sparkline's characters that fit in SPARK
};
inline constexpr int sensor_value_column_width = 52;  // LAST C, MIN C and MAX C: "-128.0" and 8 px
inline constexpr int sensor_name_column_least = 110;  // pixels, as T S
inline constexpr int sensor_spark_least = 10;         // levels SPARK keeps room for

// The table for these sensors in a list whose columns have inner_width pixels, texts
// measured by width_of (a cell's text has 8 px less than its column): SENSOR as wide as
// the longest name needs, within sensor_name_column_least and what leaves SPARK room for
// sensor_spark_least levels; the value columns; SPARK the rest, showing as many of the
// latest levels as fit there, at most 60. The value columns' titles name the unit.
SensorTable sensor_table(const std::vector<RunSensor>& sensors, int inner_width,
                         const std::function<int(const std::string&)>& width_of,
                         TemperatureUnit unit = TemperatureUnit::celsius);

// A sensor's row: its name, last reading, minimum and maximum ("%.1f"; "-" each before
// its first reading) and the last spark_length characters of its row sparkline over its
// own readings, scaled by their range. The readings are shown in unit.
std::vector<std::string> sensor_row(const RunSensor& sensor, int spark_length,
                                    TemperatureUnit unit = TemperatureUnit::celsius);

// What the views show of the state, built from scratch: the reference that the views,
// kept up sample by sample, equal after every step. In a run of every sensor the rows are
// the sensor table's, laid out by table; otherwise the samples'. Temperatures (the range,
// the cells, the column titles) in the state's unit.
struct PresentationModel {
    double y_min = 0.0;
    double y_max = 1.0;
    std::vector<std::string> x_labels;           // one per kept sample: its run's number x interval
    std::vector<SampleColumn> columns;           // sample_columns, or the sensor table's
    std::vector<std::vector<std::string>> rows;  // the latest 120 kept samples: time, value, sparkline; or a row per sensor
    std::vector<Rgb> row_colors;                 // a run of every sensor: each row its series' colour
};
PresentationModel build_presentation(const MonitorState& state, const SensorTable& table = {});

// The graph's fixed y range: every reading of the run's sensors with a margin; 0..1
// without a sample.
struct YRange {
    double min = 0.0;
    double max = 1.0;
};
YRange presentation_range(const MonitorState& state);

// A range of degrees Celsius as the unit shows it (the graph's values are shown ones).
YRange shown_range(YRange celsius, TemperatureUnit unit);

// With --limits: how far above the readings a high limit may lie for the graph's range
// to take it in, and how much room the range keeps above a limit it took in (for the
// line and its label, clear of the plot's frame), in degrees Celsius.
inline constexpr double high_limit_reach_celsius = 20.0;
inline constexpr double high_limit_headroom_celsius = 1.0;

// The marks of a sensor's limits, as the graph draws them with --limits: "high <limit>
// <unit>" in the theme's warning colour (plain_alarm_text_color in the plain look), then
// "critical <limit> <unit>" in its error colour (plain_critical_limit_color); values in
// the unit shown, numbers as format_limit gives them. None for a limit the sensor lacks.
inline constexpr Rgb plain_critical_limit_color{200, 0, 0};
std::vector<GraphMark> limit_marks(const SensorLimits& limits, TemperatureUnit unit);

// The highest reading the graph shows (the kept ones of the run's sensors); none before the first.
std::optional<double> readings_max(const MonitorState& state);

// The graph's range with a high limit taken in: when the limit lies above the range's top
// and at most high_limit_reach_celsius above readings_max, the top becomes the limit and
// its headroom; any other range, a farther limit or none leaves it as it is.
YRange range_with_high_limit(YRange range, std::optional<double> readings_max, std::optional<double> high);

// The x label of the run's sample number i: i x interval (64-bit: a run that follows
// counts on past 2^31 seconds).
std::string x_label(std::int64_t i, int interval);

// The row of kept sample i (the run's sample first_sample + i), whose history (the run's
// samples up to it, those no longer kept too) ranges over lo..hi: a row keeps the look it
// had when it was added.
std::vector<std::string> sample_row(const MonitorState& state, int i, double lo, double hi);

// The range of that history: the samples no longer kept, then kept samples 0..i.
RunningStatistics history_range(const MonitorState& state, int i);

// Rows kept in the sample table.
inline constexpr int presentation_rows = 120;
// The sample rows a run shows: the latest 120 samples, or in a run that follows every
// sample it keeps (its last Count).
int sample_rows_shown(const MonitorState& state);

// As many of parts as fit in available pixels, joined by " | ", in order; when some are
// left out, " | +N more" follows them (parts are dropped until it fits too). When not
// even the first part and that count fit, the first part alone, cut as a list cell
// cuts it (cell_elision).
std::string joined_to_fit(const std::vector<std::string>& parts, int available,
                          const std::function<int(const std::string&)>& width_of);

// The bottom line: the run's result lines once it has them, as many as fit in available
// pixels (joined_to_fit); "(no samples yet)" while there is no sample; empty while a run
// has samples and no result yet.
std::string bottom_line_text(const std::vector<std::string>& result_lines, int sample_count, int available,
                             const std::function<int(const std::string&)>& width_of);

// Turns the monitor's samples into what the graph, the sample table and the bottom
// line show; computed only, the event loop writes it into the widgets.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "frame/rgb.h"
#include "monitor/sampling.h"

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

// What a run of every sensor adds to the views: its sensors, whose readings are the
// graph's series and fit its range, and the sensor of each sample's hottest reading,
// named in the row's TEMP C cell after the value.
struct EverySensorRun {
    const std::vector<RunSensor>* sensors = nullptr;
    const std::vector<int>* hottest = nullptr;
};

// What the views show, computed from the samples alone.
struct PresentationModel {
    double y_min = 0.0;
    double y_max = 1.0;
    std::vector<std::string> x_labels;         // one per sample: i x interval
    std::vector<std::vector<std::string>> rows;  // the latest 120 samples: time, value, sparkline
};
PresentationModel build_presentation(const std::vector<double>& samples, int sample_count, int interval,
                                     const EverySensorRun& every = {});

// A model kept equal to build_presentation of the samples it was last given: when they
// only grew (the same samples first, the same interval, the same sensors and hottest
// ones), only the new labels and rows are formatted, since a row keeps the look it had
// when added.
struct RunningPresentation {
    PresentationModel model;
    std::vector<double> shown;  // the samples behind the model
    int interval = 1;
    double prefix_lo = 0, prefix_hi = 0;  // range of all shown samples, carried as the rows carry it
    // A run of every sensor: the sensor of each shown sample's hottest reading and the
    // sensors' names (its range is found anew each time, over every sensor's readings).
    std::vector<int> hottest;
    std::vector<std::string> names;
};

// How update_presentation changed the model: everything, or rows dropped from the front
// and rows and labels appended at the back.
struct PresentationChange {
    bool whole = true;
    int rows_dropped = 0;
    int rows_added = 0;
    int labels_added = 0;
};
PresentationChange update_presentation(RunningPresentation& presentation, const std::vector<double>& samples,
                                       int sample_count, int interval, const EverySensorRun& every = {});

// The sample table's columns: title and width in pixels.
struct SampleColumn {
    const char* title;
    int width;
};
inline constexpr SampleColumn sample_columns[] = {{"T S", 110}, {"TEMP C", 130}, {"SPARK", 680}};

// Rows kept in the sample table.
inline constexpr int presentation_rows = 120;

// As many of parts as fit in available pixels, joined by " | ", in order; when some are
// left out, " | +N more" follows them (parts are dropped until it fits too). When not
// even the first part and that count fit, the first part alone, cut as a list cell
// cuts it (cell_elision).
std::string joined_to_fit(const std::vector<std::string>& parts, int available,
                          const std::function<int(const std::string&)>& width_of);

// The bottom line: the run's result line once it has one; "(no samples yet)" while
// there is no sample; empty while a run has samples and no result yet.
std::string bottom_line_text(const std::string& result_line, int sample_count);

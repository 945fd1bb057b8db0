// Turns the monitor's samples into what the graph, the sample table and the bottom
// line show; computed only, the event loop writes it into the widgets.
#pragma once
#include <string>
#include <vector>

#include "frame/rgb.h"

// The colour of the graph's one series.
inline constexpr Rgb series_color{200, 60, 60};

// What the views show, computed from the samples alone.
struct PresentationModel {
    double y_min = 0.0;
    double y_max = 1.0;
    std::vector<std::string> x_labels;         // one per sample: i x interval
    std::vector<std::vector<std::string>> rows;  // the latest 120 samples: time, value, sparkline
};
PresentationModel build_presentation(const std::vector<double>& samples, int sample_count, int interval);

// A model kept equal to build_presentation of the samples it was last given: when they
// only grew (the same samples first, the same interval), only the new labels and rows
// are formatted, since a row keeps the look it had when added.
struct RunningPresentation {
    PresentationModel model;
    std::vector<double> shown;  // the samples behind the model
    int interval = 1;
    double prefix_lo = 0, prefix_hi = 0;  // range of all shown samples, carried as the rows carry it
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
                                       int sample_count, int interval);

// The sample table's columns: title and width in pixels.
struct SampleColumn {
    const char* title;
    int width;
};
inline constexpr SampleColumn sample_columns[] = {{"T S", 110}, {"TEMP C", 130}, {"SPARK", 680}};

// Rows kept in the sample table.
inline constexpr int presentation_rows = 120;

// The bottom line: the run's result line once it has one; "(no samples yet)" while
// there is no sample; empty while a run has samples and no result yet.
std::string bottom_line_text(const std::string& result_line, int sample_count);

// Turns the monitor's state into the graph, the sample table and the message label.
#pragma once
#include <string>
#include <vector>

// Brings the three views up to the monitor's state, as a rebuild from scratch would
// (the view reset, the selection on the first row); the caller redraws. The graph's
// series and labels and the list's rows are written by nothing else.
void refresh_views();

// What refresh_views shows, computed from the samples alone.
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

struct ListView;

// The sample table's columns: title and width in pixels.
struct SampleColumn {
    const char* title;
    int width;
};
inline constexpr SampleColumn sample_columns[] = {{"T S", 110}, {"TEMP C", 130}, {"SPARK", 680}};

// Adds sample_columns to the list, in order.
void add_sample_columns(ListView& list);

// Rows kept in the sample table.
inline constexpr int presentation_rows = 120;

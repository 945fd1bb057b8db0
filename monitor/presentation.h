// Turns the monitor's state into the graph, the sample table and the message label.
#pragma once
#include <string>
#include <vector>

// Rebuilds the three views from scratch; the caller redraws.
void refresh_views();

// What refresh_views shows, computed from the samples alone.
struct PresentationModel {
    double y_min = 0.0;
    double y_max = 1.0;
    std::vector<std::string> x_labels;         // one per sample: i x interval
    std::vector<std::vector<std::string>> rows;  // the latest 120 samples: time, value, sparkline
};
PresentationModel build_presentation(const std::vector<double>& samples, int sample_count, int interval);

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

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

// Rows kept in the sample table.
inline constexpr int presentation_rows = 120;

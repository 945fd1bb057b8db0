// The views of a run: one line series with a fixed y range and a label per point,
// the latest rows with their history sparklines, and the result line.
#include "monitor/presentation.h"

#include <algorithm>
#include <cstdio>

#include "monitor/sampling.h"
#include "monitor/sparkline.h"
#include "monitor/window_content.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"

namespace {

constexpr Rgb series_color{200, 60, 60};

}  // namespace

PresentationModel build_presentation(const std::vector<double>& samples, int sample_count, int interval) {
    PresentationModel model;
    const int n = std::min(sample_count, static_cast<int>(samples.size()));
    if (n < 1) return model;
    auto [lo_it, hi_it] = std::minmax_element(samples.begin(), samples.begin() + n);
    double lo = *lo_it, hi = *hi_it;
    double margin = hi - lo > 0 ? (hi - lo) * 0.2 + 0.5 : 1.0;
    model.y_min = lo - margin;
    model.y_max = hi + margin;
    model.x_labels.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d", i * interval);
        model.x_labels.emplace_back(buf);
    }
    // The range of samples 0..i, carried along from the first sample.
    const int first_row = std::max(0, n - presentation_rows);
    double prefix_lo = samples[0], prefix_hi = samples[0];
    for (int i = 1; i < first_row; ++i) {
        prefix_lo = std::min(prefix_lo, samples[static_cast<size_t>(i)]);
        prefix_hi = std::max(prefix_hi, samples[static_cast<size_t>(i)]);
    }
    for (int i = first_row; i < n; ++i) {
        prefix_lo = std::min(prefix_lo, samples[static_cast<size_t>(i)]);
        prefix_hi = std::max(prefix_hi, samples[static_cast<size_t>(i)]);
        char seconds[64], value[64];
        std::snprintf(seconds, sizeof seconds, "%d", i * interval);
        std::snprintf(value, sizeof value, "%.1f", samples[static_cast<size_t>(i)]);
        model.rows.push_back({seconds, value, row_sparkline(samples, i, prefix_lo, prefix_hi)});
    }
    return model;
}

void add_sample_columns(ListView& list) {
    for (const SampleColumn& c : sample_columns) list.add_column(c.title, c.width);
}

void refresh_views() {
    const MonitorState& s = monitor_state;
    PresentationModel model = build_presentation(s.samples, s.sample_count, s.requested_interval);
    if (graph) {
        graph->clear_series();
        graph->view_start = 0;
        graph->view_span = 0;
        graph->auto_range = false;
        graph->y_min = model.y_min;
        graph->y_max = model.y_max;
        if (s.sample_count >= 1) {
            std::vector<double> values(s.samples.begin(), s.samples.begin() + s.sample_count);
            graph->add_line_series(s.tracked_name, series_color, values);
        }
        graph->set_x_labels(model.x_labels);
    }
    if (list_view) {
        list_view->clear_rows();
        list_view->clear_columns();
        add_sample_columns(*list_view);
        for (const auto& row : model.rows) list_view->add_row(row);
    }
    if (message_label) message_label->set_text(s.result_line.empty() ? "(no samples yet)" : s.result_line);
}

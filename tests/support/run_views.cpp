// Comparing the views kept up with their rebuild.
#include "support/run_views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/presentation.h"
#include "monitor/run_view.h"
#include "monitor/sampling.h"
#include "monitor/window_content.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"

namespace {

// What the window's views show, every field the presentation writes.
struct Views {
    std::vector<std::string> names;
    std::vector<Rgb> colors;
    std::vector<std::vector<double>> series;
    std::vector<std::string> x_labels;
    double y_min, y_max, view_start, view_span;
    bool auto_range, nearest_line, legend_panel;
    std::vector<std::vector<std::string>> rows;
    int selected, first_visible;
    std::string status, bottom;
    friend bool operator==(const Views&, const Views&) = default;
};
Views views_now() {
    Views v{{}, {}, {}, graph->x_labels, graph->y_min, graph->y_max, graph->view_start, graph->view_span,
            graph->auto_range, graph->readout_nearest_line, graph->legend_panel, list_view->rows, list_view->selected,
            list_view->first_visible, status_line_label->text, message_label->text};
    for (const Series& series : graph->series) {
        v.names.push_back(series.name);
        v.colors.push_back(series.color);
        v.series.push_back(series.values);
    }
    return v;
}

}  // namespace

void expect_views_equal_a_rebuild() {
    const Views kept = views_now();
    refresh_views();
    const Views rebuilt = views_now();
    if (!(kept == rebuilt)) {
        EXPECT_EQ(kept.names, rebuilt.names);
        EXPECT_EQ(kept.series, rebuilt.series);
        EXPECT_EQ(kept.x_labels, rebuilt.x_labels);
        EXPECT_EQ(kept.y_min, rebuilt.y_min);
        EXPECT_EQ(kept.y_max, rebuilt.y_max);
        EXPECT_EQ(kept.view_start, rebuilt.view_start);
        EXPECT_EQ(kept.view_span, rebuilt.view_span);
        EXPECT_EQ(kept.nearest_line, rebuilt.nearest_line);
        EXPECT_EQ(kept.legend_panel, rebuilt.legend_panel);
        EXPECT_EQ(kept.rows, rebuilt.rows);
        EXPECT_EQ(kept.selected, rebuilt.selected);
        EXPECT_EQ(kept.first_visible, rebuilt.first_visible);
        EXPECT_EQ(kept.status, rebuilt.status);
        EXPECT_EQ(kept.bottom, rebuilt.bottom);
        FAIL() << "the views kept up differ from their rebuild";
    }
    const MonitorState& s = monitor_state;
    const PresentationModel m = build_presentation(s);
    EXPECT_EQ(list_view->rows, m.rows);
    EXPECT_EQ(graph->x_labels, m.x_labels);
    EXPECT_EQ(graph->y_min, m.y_min);
    EXPECT_EQ(graph->y_max, m.y_max);
    EXPECT_EQ(list_view->selected, 0);
    EXPECT_EQ(list_view->first_visible, 0);
    EXPECT_EQ(graph->view_start, 0);
    EXPECT_EQ(graph->legend_panel, s.every_sensor);
    ASSERT_EQ(graph->series.size(), s.sample_count >= 1 ? s.sensors.size() : 0u);
    for (std::size_t k = 0; k < graph->series.size(); ++k) {
        EXPECT_EQ(graph->series[k].name, s.sensors[k].name);
        EXPECT_EQ(graph->series[k].values, s.sensors[k].values);
        EXPECT_EQ(graph->series[k].color, series_palette_color(k));
    }
}


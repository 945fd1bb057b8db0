// Comparing the views kept up with their rebuild.
#include "support/run_views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/presentation.h"
#include "monitor/run_texts.h"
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
    int emphasized;
    std::vector<std::vector<std::string>> rows;
    int selected, first_visible;
    std::string status, bottom;
    // Title and width are the two parts of a column that take part in the comparison.
    std::vector<std::pair<std::string, int>> columns;
    std::vector<Rgb> row_colors;
    bool scrolls;
    // Defaulted, so a field added to Views is compared without further work, but views_now must
    // fill it too. Doubles compare exactly, with no tolerance.
    friend bool operator==(const Views&, const Views&) = default;
};
// Copies the widgets' fields by value, so a snapshot stays as it was when the widgets are
// rewritten later. The initializers go by position and must keep the order of the fields in Views;
// the four left as empty braces (names, colors, series and columns) are filled by the loops below.
Views views_now() {
    Views v{{}, {}, {}, graph->x_labels, graph->y_min, graph->y_max, graph->view_start, graph->view_span,
            graph->auto_range, graph->readout_nearest_line, graph->legend_panel, graph->emphasized_series,
            list_view->rows, list_view->selected, list_view->first_visible, status_line_label->text,
            message_label->text, {}, list_view->row_colors, list_view->scrolls};
    for (const Series& series : graph->series) {
        v.names.push_back(series.name);
        v.colors.push_back(series.color);
        v.series.push_back(series.values);
    }
    for (const ListColumn& c : list_view->columns) v.columns.push_back({c.title, c.width});
    return v;
}

}  // namespace

// Works in two stages: the widgets before and after refresh_views must match, then the rebuilt
// widgets are held against values worked out here from monitor_state. The second stage catches a
// mistake that the step-by-step path and the rebuild share, which the first cannot see.
void expect_views_equal_a_rebuild() {
    // Must be taken before refresh_views, which writes to the same widgets.
    const Views kept = views_now();
    refresh_views();
    const Views rebuilt = views_now();
    // The single comparison decides; the lines inside only tell which field differs. FAIL also
    // covers fields without a line of their own, such as auto_range, and returns, so the checks
    // against the state are skipped after a mismatch.
    if (!(kept == rebuilt)) {
        EXPECT_EQ(kept.names, rebuilt.names);
        EXPECT_EQ(kept.series, rebuilt.series);
        EXPECT_EQ(kept.x_labels, rebuilt.x_labels);
        EXPECT_EQ(kept.y_min, rebuilt.y_min);
        EXPECT_EQ(kept.y_max, rebuilt.y_max);
        EXPECT_EQ(kept.view_start, rebuilt.view_start);
        EXPECT_EQ(kept.view_span, rebuilt.view_span);
        EXPECT_EQ(kept.nearest_line, rebuilt.nearest_line);
        EXPECT_EQ(kept.emphasized, rebuilt.emphasized);
        EXPECT_EQ(kept.legend_panel, rebuilt.legend_panel);
        EXPECT_EQ(kept.rows, rebuilt.rows);
        EXPECT_EQ(kept.columns, rebuilt.columns);
        EXPECT_TRUE(kept.row_colors == rebuilt.row_colors);
        EXPECT_EQ(kept.scrolls, rebuilt.scrolls);
        EXPECT_EQ(kept.selected, rebuilt.selected);
        EXPECT_EQ(kept.first_visible, rebuilt.first_visible);
        EXPECT_EQ(kept.status, rebuilt.status);
        EXPECT_EQ(kept.bottom, rebuilt.bottom);
        FAIL() << "the views kept up differ from their rebuild";
    }
    const MonitorState& s = monitor_state;
    const PresentationModel m = build_presentation(s, list_sensor_table(s));
    EXPECT_EQ(list_view->rows, m.rows);
    EXPECT_EQ(graph->x_labels, m.x_labels);
    // With --limits the range takes in the high limit of the sensor they are shown for.
    const SensorLimits* limits = shown_limits();
    // The high limit is passed on only once there is a sample; before that nullopt stands in for
    // it. The limit joins the range first, and shown_range is applied to the result with the unit
    // last. Without limits the model's own range is expected unchanged.
    const YRange range = limits ? shown_range(range_with_high_limit(presentation_range(s), readings_max(s),
                                                                    s.sample_count > 0 ? limits->high : std::nullopt),
                                              s.unit)
                                : YRange{m.y_min, m.y_max};
    EXPECT_EQ(graph->y_min, range.min);
    EXPECT_EQ(graph->y_max, range.max);
    // And a mark for each of its limits, none without --limits.
    const std::vector<GraphMark> marks = limits ? limit_marks(*limits, s.unit) : std::vector<GraphMark>{};
    // ASSERT rather than EXPECT, as the loop indexes both lists and must not run past the shorter
    // one.
    ASSERT_EQ(graph->marks.size(), marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(graph->marks[i].value, marks[i].value);
        EXPECT_EQ(graph->marks[i].label, marks[i].label);
        EXPECT_EQ(graph->marks[i].color, marks[i].color);
    }
    EXPECT_EQ(graph->view_start, 0);
    EXPECT_EQ(list_view->scrolls, s.every_sensor || s.follow);
    if (s.every_sensor) {
        // A row per sensor in its series' colour; the selected row is the picked sensor.
        ASSERT_EQ(list_view->rows.size(), s.sensors.size());
        for (std::size_t k = 0; k < s.sensors.size(); ++k) {
            EXPECT_EQ(list_view->rows[k].at(0), s.sensors[k].name);
            EXPECT_EQ(list_view->row_colors.at(k), series_palette_color(k));
        }
        // With 3 sensors the selection may be -1 to 2. -1 stands for no row, and the graph must
        // then emphasize no series either, since both numbers have to be equal.
        EXPECT_GE(list_view->selected, -1);
        EXPECT_LT(list_view->selected, static_cast<int>(s.sensors.size()));
        EXPECT_EQ(graph->emphasized_series, list_view->selected);
        // The status line names the picked sensor and its last reading (the name maybe cut).
        const std::string full = status_line_text(s, list_view->selected);
        // Compares up to and including the first unit letter with its two spaces. In a text like
        // "cpu 48.0 C more" the match is at 8, so the first 11 characters count and the rest may
        // differ. If the unit is not found, the whole text counts.
        const std::string unit = std::string(" ") + unit_letter(s.unit) + " ";
        const std::size_t named = full.find(unit) == std::string::npos ? full.size() : full.find(unit) + 3;
        EXPECT_EQ(status_line_label->text.substr(0, named), full.substr(0, named));
    } else {
        EXPECT_TRUE(list_view->row_colors.empty());
        EXPECT_EQ(graph->emphasized_series, -1);
    }
    // With follow on, nothing is required of the selection or the scroll place here.
    if (!s.every_sensor && !s.follow) {
        EXPECT_EQ(list_view->selected, 0);
        EXPECT_EQ(list_view->first_visible, 0);
    }
    EXPECT_EQ(graph->legend_panel, s.every_sensor);
    // Sensors can be known before any reading: 2 sensors with no samples give 0 series, and from
    // the first sample on 2. The assertion also keeps s.sensors[k] within bounds in the loop.
    ASSERT_EQ(graph->series.size(), s.sample_count >= 1 ? s.sensors.size() : 0u);
    for (std::size_t k = 0; k < graph->series.size(); ++k) {
        EXPECT_EQ(graph->series[k].name, s.sensors[k].name);
        // In the unit shown, each value converted from the state's Celsius.
        std::vector<double> shown;
        // Converted with shown_temperature so that the exact comparison of doubles below can hold;
        // other arithmetic could differ in the last bit.
        for (double v : s.sensors[k].values) shown.push_back(shown_temperature(v, s.unit));
        EXPECT_EQ(graph->series[k].values, shown);
        EXPECT_EQ(graph->series[k].color, series_palette_color(k));
    }
}


// Writes a run into the main window's widgets: the one writer of the state label, the
// status line, the graph's series, the list's rows and the bottom line.
#include "monitor/run_view.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

#include "monitor/presentation.h"
#include "monitor/run_texts.h"
#include "monitor/selftest.h"
#include "toolkit/rounded_look.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

namespace {

// The range of the samples up to the list's last row, carried from row to row as the
// rebuild carries it: the next row's sparkline scales by it.
RunningStatistics rows_history;

std::string entry_text(const TextEntry* entry) { return entry ? entry->text : std::string(); }

// A label's one line as its paint lays it out: the pixels it has for text, and the
// width of a text in its font.
struct LabelRoom {
    int available = 0;
    std::function<int(const std::string&)> width_of;
};
LabelRoom label_room(const Label& label) {
    const Style style = find_style(label.context, label.style_name);
    return {(label.x1 - label.x0) - 2 * text_inset(style),
            [font = style.font](const std::string& text) { return text_width(font, text); }};
}

// The graph shows every sample from the first, in the fixed range.
void reset_graph_view(Graph& g, const MonitorState& s) {
    const YRange range = presentation_range(s);
    g.view_start = 0;
    g.view_span = 0;
    g.auto_range = false;
    g.y_min = range.min;
    g.y_max = range.max;
}

void show_bottom_line() {
    if (!message_label) return;
    const MonitorState& s = monitor_state;
    // One line of room: a run of every sensor shows the statistics lines that fit, side by side.
    const LabelRoom room = label_room(*message_label);
    message_label->set_text(bottom_line_text(s.result_lines, s.sample_count, room.available, room.width_of));
}

}  // namespace

RunEntries entry_texts() { return {entry_text(count_entry), entry_text(interval_entry), entry_text(zone_entry)}; }

void set_entry_texts(const RunOptionTexts& texts) {
    const std::pair<TextEntry*, const std::optional<std::string>*> entries[] = {
        {count_entry, &texts.count}, {interval_entry, &texts.interval}, {zone_entry, &texts.zone}};
    for (const auto& [entry, text] : entries)
        if (entry && *text) entry->set_text(**text);
}

void perform_window_action(WindowAction action) {
    switch (action) {
    case WindowAction::none: break;
    case WindowAction::sample_live: start_sampling(false); break;
    case WindowAction::show_example: start_sampling(true); break;
    case WindowAction::stop: stop_sampling(); break;
    case WindowAction::selftest: run_selftest(); break;
    }
}

void start_sampling(bool mock) {
    show_run_change(::start_sampling(monitor_state, mock, entry_texts(), sampling_sysfs_root, monotonic_now()));
}

void stop_sampling() { show_run_change(::stop_sampling(monitor_state)); }

void run_selftest() { show_run_change(::run_selftest(monitor_state)); }

void show_run_change(const RunChange& change) {
    if (change.state_text && state_label) state_label->set_text(*change.state_text);
    if (!change.run_changed()) return;
    update_status_line();
    if (change.restarted)
        refresh_views();
    else
        append_to_views(change.appended);
}

void update_status_line() {
    if (!status_line_label) return;
    const MonitorState& s = monitor_state;
    const std::string sensor = status_line_sensor(s);
    std::string text = status_line_text(s, sensor);
    // A run of every sensor cuts its hottest sensor's name where the line would not fit.
    if (!sensor.empty()) {
        const LabelRoom room = label_room(*status_line_label);
        const int over = room.width_of(text) - room.available;
        if (over > 0)
            text = status_line_text(s, elide_text(sensor, room.width_of(sensor) - over, cell_elision, room.width_of));
    }
    status_line_label->set_text(text);
}

void refresh_views() {
    const MonitorState& s = monitor_state;
    PresentationModel model = build_presentation(s);
    rows_history = s.sample_range;
    if (graph) {
        reset_graph_view(*graph, s);
        graph->readout_nearest_line = s.every_sensor;
        graph->legend_panel = s.every_sensor;
        if (s.sample_count < 1) {
            graph->clear_series();
        } else {
            // One series per sensor in the run's order; one that stopped keeps what it read.
            graph->resize_series(s.sensors.size());
            for (std::size_t k = 0; k < s.sensors.size(); ++k) {
                const RunSensor& sensor = s.sensors[k];
                graph->set_line_series_at(k, sensor.name, series_palette_color(k), sensor.values.data(),
                                          sensor.values.size());
            }
        }
        graph->x_labels = std::move(model.x_labels);
    }
    if (list_view) {
        list_view->clear_rows();
        list_view->rows = std::move(model.rows);
        list_view->clear_columns();
        add_sample_columns(*list_view);
    }
    show_bottom_line();
}

void append_to_views(int appended) {
    const MonitorState& s = monitor_state;
    const int n = s.sample_count;
    const int first = n - appended;
    if (graph) {
        reset_graph_view(*graph, s);
        for (std::size_t k = 0; k < s.sensors.size(); ++k) {
            std::vector<double>& shown = graph->series[k].values;
            const std::vector<double>& values = s.sensors[k].values;
            shown.insert(shown.end(), values.begin() + static_cast<std::ptrdiff_t>(shown.size()), values.end());
        }
        for (int i = first; i < n; ++i) graph->x_labels.push_back(x_label(i, s.interval_seconds));
    }
    std::vector<std::vector<std::string>> rows;
    for (int i = first; i < n; ++i) {
        rows_history.add(s.samples[static_cast<std::size_t>(i)]);
        if (i >= n - presentation_rows) rows.push_back(sample_row(s, i, rows_history.min, rows_history.max));
    }
    if (list_view) {
        std::vector<std::vector<std::string>>& shown = list_view->rows;
        std::move(rows.begin(), rows.end(), std::back_inserter(shown));
        if (shown.size() > static_cast<std::size_t>(presentation_rows))
            shown.erase(shown.begin(), shown.end() - presentation_rows);
        // As a rebuild leaves it: the selection on the first row.
        list_view->selected = 0;
        list_view->first_visible = 0;
    }
    show_bottom_line();
}

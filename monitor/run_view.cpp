// Writes a run into the main window's widgets: the one writer of the state label, the
// status line, the graph's series, the list's rows and the bottom line.
#include "monitor/run_view.h"

#include <algorithm>
#include <functional>

#include "monitor/presentation.h"
#include "monitor/selftest.h"
#include "toolkit/rounded_look.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

namespace {

// What refresh_views last gave the views: the model, and which list and graph got it
// with how many rows and labels, so the next sample only appends.
struct ShownViews {
    RunningPresentation presentation;
    const ListView* list = nullptr;
    std::size_t list_rows = 0;
    const Graph* graph = nullptr;
    std::size_t graph_labels = 0;
};
ShownViews shown_views;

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

}  // namespace

RunEntries entry_texts() { return {entry_text(count_entry), entry_text(interval_entry), entry_text(zone_entry)}; }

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
    if (!change.run_changed) return;
    update_status_line();
    refresh_views();
}

void update_status_line() {
    if (!status_line_label) return;
    const MonitorState& s = monitor_state;
    std::string text = status_line_text(s);
    // A run of every sensor cuts its hottest sensor's name where the line would not fit.
    if (!s.hottest.empty()) {
        const LabelRoom room = label_room(*status_line_label);
        const int over = room.width_of(text) - room.available;
        if (over > 0) {
            const std::string& name = s.sensors[static_cast<std::size_t>(s.hottest.back())].name;
            text = every_sensor_status_line(s, elide_text(name, room.width_of(name) - over, cell_elision, room.width_of));
        }
    }
    status_line_label->set_text(text);
}

void refresh_views() {
    const MonitorState& s = monitor_state;
    ShownViews& shown = shown_views;
    const EverySensorRun every{&s.sensors, &s.hottest};
    const PresentationChange change =
        update_presentation(shown.presentation, s.samples, s.sample_count, s.interval_seconds, every);
    const PresentationModel& model = shown.presentation.model;
    if (graph) {
        graph->view_start = 0;
        graph->view_span = 0;
        graph->auto_range = false;
        graph->y_min = model.y_min;
        graph->y_max = model.y_max;
        graph->readout_nearest_line = !s.sensors.empty();
        if (s.sample_count < 1) {
            graph->clear_series();
        } else if (s.sensors.empty()) {
            graph->set_line_series(s.tracked_name, series_color, s.samples.data(),
                                   std::min(static_cast<std::size_t>(s.sample_count), s.samples.size()));
        } else {
            // One series per sensor in discovery order; one that stopped keeps what it read.
            graph->resize_series(s.sensors.size());
            for (std::size_t k = 0; k < s.sensors.size(); ++k) {
                const RunSensor& sensor = s.sensors[k];
                graph->set_line_series_at(k, sensor.name, series_palette_color(k), sensor.values.data(),
                                          std::min(static_cast<std::size_t>(s.sample_count), sensor.values.size()));
            }
        }
        std::vector<std::string>& labels = graph->x_labels;
        if (!change.whole && shown.graph == graph && labels.size() == shown.graph_labels)
            labels.insert(labels.end(), model.x_labels.end() - change.labels_added, model.x_labels.end());
        else
            graph->set_x_labels(model.x_labels);
        shown.graph = graph;
        shown.graph_labels = labels.size();
    }
    if (list_view) {
        std::vector<std::vector<std::string>>& rows = list_view->rows;
        if (!change.whole && shown.list == list_view && rows.size() == shown.list_rows) {
            rows.erase(rows.begin(), rows.begin() + change.rows_dropped);
            rows.insert(rows.end(), model.rows.end() - change.rows_added, model.rows.end());
            list_view->selected = 0;
            list_view->first_visible = 0;
        } else {
            list_view->clear_rows();
            rows = model.rows;
        }
        list_view->clear_columns();
        add_sample_columns(*list_view);
        shown.list = list_view;
        shown.list_rows = rows.size();
    }
    if (!message_label) return;
    if (s.sensor_statistics.empty()) {
        message_label->set_text(bottom_line_text(s.result_line, s.sample_count));
    } else {
        // One line of room for a line per sensor: those that fit, side by side.
        const LabelRoom room = label_room(*message_label);
        message_label->set_text(joined_to_fit(s.sensor_statistics, room.available, room.width_of));
    }
}

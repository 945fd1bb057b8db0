// Writes a run into the main window's widgets: the one writer of the state label, the
// status line, the graph's series, the list's rows and the bottom line.
#include "monitor/run_view.h"

#include <algorithm>

#include "monitor/presentation.h"
#include "monitor/selftest.h"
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
    if (status_line_label) status_line_label->set_text(status_line_text(monitor_state));
}

void refresh_views() {
    const MonitorState& s = monitor_state;
    ShownViews& shown = shown_views;
    const PresentationChange change =
        update_presentation(shown.presentation, s.samples, s.sample_count, s.interval_seconds);
    const PresentationModel& model = shown.presentation.model;
    if (graph) {
        graph->view_start = 0;
        graph->view_span = 0;
        graph->auto_range = false;
        graph->y_min = model.y_min;
        graph->y_max = model.y_max;
        if (s.sample_count >= 1)
            graph->set_line_series(s.tracked_name, series_color, s.samples.data(),
                                   std::min(static_cast<std::size_t>(s.sample_count), s.samples.size()));
        else
            graph->clear_series();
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
    if (message_label) message_label->set_text(bottom_line_text(s.result_line, s.sample_count));
}

// Writes a run into the main window's widgets: the one writer of the state label, the
// status line, the graph's series, the list's rows and the bottom line.
#include "monitor/run_view.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

#include "frame/options.h"
#include "monitor/alarm_options.h"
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
// The sensor table the list shows in a run of every sensor, laid out at the rebuild: the
// run's names, and so its columns, stay as they are while it lasts.
SensorTable shown_sensor_table;

// The run's number of the graph's first point: in a run that follows, the views drop as
// many from their front as the state dropped since.
std::int64_t views_first_sample = 0;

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
    const YRange range = shown_range(presentation_range(s), s.unit);
    g.view_start = 0;
    g.view_span = 0;
    g.auto_range = false;
    g.y_min = range.min;
    g.y_max = range.max;
}

int list_visible() {
    return list_visible_rows(list_view->mode, list_view->y1 - list_view->y0, list_view->header_height,
                             list_view->row_height);
}

int list_row_count() { return static_cast<int>(std::min<std::size_t>(list_view->rows.size(), INT_MAX)); }

void place_list(ListPlace place) {
    list_view->selected = place.selected;
    list_view->first_visible = place.first_visible;
}

// Where a list the user scrolls stands within its rows: a selection past them is none,
// and the first row drawn leaves no room below the last.
ListPlace held_place(ListPlace place) {
    const int rows = list_row_count();
    return {place.selected >= 0 && place.selected < rows ? place.selected : -1,
            list_scrolled_by(place.first_visible, 0, rows, list_visible())};
}

// The graph's values from index `from` on, copied in degrees Celsius, as the unit shows them.
void to_shown_unit(std::vector<double>& values, std::size_t from, TemperatureUnit unit) {
    if (unit == TemperatureUnit::celsius) return;
    for (std::size_t i = from; i < values.size(); ++i) values[i] = shown_temperature(values[i], unit);
}

void show_bottom_line() {
    if (!message_label) return;
    const MonitorState& s = monitor_state;
    // One line of room: a run of every sensor shows the statistics lines that fit, side by side.
    const LabelRoom room = label_room(*message_label);
    message_label->set_text(bottom_line_text(s.result_lines, s.sample_count, room.available, room.width_of));
}

}  // namespace

bool follow_runs = false;

RunEntries entry_texts() {
    return {entry_text(count_entry), entry_text(interval_entry), entry_text(zone_entry), follow_runs};
}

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
    const RunChange change = ::start_sampling(monitor_state, mock, entry_texts(), sampling_sysfs_root, monotonic_now());
    act_on_run_alarms(change);
    show_run_change(change);
}

void act_on_run_alarms(const RunChange& change) {
    if (change.alarms.empty()) return;
    act_on_alarms(change.alarms, run_alarm_commands, monitor_state.unit, !common_options.logging_path.empty());
}

void stop_sampling() { show_run_change(::stop_sampling(monitor_state)); }

void run_selftest() { show_run_change(::run_selftest(monitor_state)); }

void show_run_change(const RunChange& change) {
    if (change.state_text && state_label) {
        state_label->set_text(*change.state_text);
        state_label->text_color = change.state_alarm ? std::optional<Rgb>(alarm_text_color()) : std::nullopt;
    }
    if (!change.run_changed()) return;
    // A new run: nothing picked, before the status line would name a pick.
    if (change.restarted && list_view) place_list({-1, 0});
    update_status_line();
    if (!change.restarted) {
        append_to_views(change.appended);
        return;
    }
    refresh_views();
    const MonitorState& s = monitor_state;
    if (list_view && s.follow && !s.every_sensor)
        place_list(list_followed_place({-1, 0}, 0, list_row_count(), 0, list_visible()));
}

int picked_sensor() {
    const MonitorState& s = monitor_state;
    if (!list_view || !s.every_sensor) return -1;
    const int k = list_view->selected;
    return k >= 0 && static_cast<std::size_t>(k) < s.sensors.size() ? k : -1;
}

void show_pick() {
    if (graph) graph->emphasized_series = picked_sensor();
    show_graph_limits();
    update_status_line();
}

const SensorLimits* shown_limits() {
    if (!run_alarm_settings.limits) return nullptr;
    const int k = limits_sensor_index(monitor_state, picked_sensor());
    return k < 0 ? nullptr : &monitor_state.sensors[static_cast<std::size_t>(k)].limits;
}

void show_graph_limits() {
    if (!graph) return;
    if (!run_alarm_settings.limits) {
        graph->marks.clear();  // the graph is as it was: no mark, its range the presentation's
        return;
    }
    const MonitorState& s = monitor_state;
    const SensorLimits* limits = shown_limits();
    const YRange range = shown_range(range_with_high_limit(presentation_range(s), readings_max(s),
                                                           limits && s.sample_count > 0 ? limits->high : std::nullopt),
                                     s.unit);
    graph->y_min = range.min;
    graph->y_max = range.max;
    graph->marks = limits ? limit_marks(*limits, s.unit) : std::vector<GraphMark>{};
}

SensorTable list_sensor_table(const MonitorState& s) {
    // Columns start 2 px inside the list's left edge and stop 2 px inside its right.
    if (!list_view)
        return sensor_table(s.sensors, window_row("list_view").width - 4,
                            [](const std::string& t) { return text_width(nullptr, t); }, s.unit);
    const Style style = find_style(list_view->context, list_view->style_name);
    return sensor_table(s.sensors, list_view->x1 - list_view->x0 - 4,
                        [font = style.font](const std::string& t) { return text_width(font, t); }, s.unit);
}

void update_status_line() {
    if (!status_line_label) return;
    const MonitorState& s = monitor_state;
    const int picked = picked_sensor();
    const std::string sensor = status_line_sensor(s, picked);
    const SensorLimits* limits = shown_limits();
    const std::string limit = limits ? status_line_limit(*limits, s.unit) : std::string();
    std::string text = status_line_text(s, sensor, picked) + limit;
    // A run of every sensor cuts the name of the sensor it names where the line would not fit.
    if (!sensor.empty()) {
        const LabelRoom room = label_room(*status_line_label);
        const int over = room.width_of(text) - room.available;
        if (over > 0)
            text = status_line_text(s, elide_text(sensor, room.width_of(sensor) - over, cell_elision, room.width_of),
                                    picked) +
                   limit;
    }
    status_line_label->set_text(text);
}

void refresh_views() {
    const MonitorState& s = monitor_state;
    shown_sensor_table = s.every_sensor ? list_sensor_table(s) : SensorTable{};
    PresentationModel model = build_presentation(s, shown_sensor_table);
    rows_history = history_range(s, s.sample_count - 1);
    views_first_sample = s.first_sample;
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
                to_shown_unit(graph->series[k].values, 0, s.unit);
            }
        }
        graph->x_labels = std::move(model.x_labels);
    }
    if (list_view) {
        const ListPlace held{list_view->selected, list_view->first_visible};
        list_view->clear_rows();
        list_view->rows = std::move(model.rows);
        list_view->row_colors = std::move(model.row_colors);
        list_view->clear_columns();
        for (const SampleColumn& c : model.columns) list_view->add_column(c.title, c.width);
        list_view->scrolls = s.every_sensor || s.follow;
        if (list_view->scrolls) place_list(held_place(held));
        // A pick past the rows is none: the status line no longer names it.
        if (held.selected != list_view->selected && s.every_sensor) update_status_line();
    }
    if (graph) graph->emphasized_series = picked_sensor();
    show_graph_limits();
    show_bottom_line();
}

namespace {

// The sample rows first..n-1 appended, the oldest beyond the kept ones dropped.
void append_sample_rows(int first, int n) {
    const MonitorState& s = monitor_state;
    const int kept_rows = sample_rows_shown(s);
    std::vector<std::vector<std::string>> rows;
    for (int i = first; i < n; ++i) {
        rows_history.add(s.samples[static_cast<std::size_t>(i)]);
        if (i >= n - kept_rows) rows.push_back(sample_row(s, i, rows_history.min, rows_history.max));
    }
    if (!list_view) return;
    std::vector<std::vector<std::string>>& shown = list_view->rows;
    const ListPlace before{list_view->selected, list_view->first_visible};
    const int before_count = list_row_count();
    std::move(rows.begin(), rows.end(), std::back_inserter(shown));
    int dropped = 0;
    if (shown.size() > static_cast<std::size_t>(kept_rows)) {
        dropped = static_cast<int>(shown.size()) - kept_rows;
        shown.erase(shown.begin(), shown.end() - kept_rows);
    }
    if (s.follow)
        place_list(held_place(list_followed_place(before, before_count, list_row_count(), dropped, list_visible())));
    else
        place_list({0, 0});  // as a rebuild leaves it: the selection on the first row
}

// A row per sensor, rewritten after a sample.
void update_sensor_rows() {
    const MonitorState& s = monitor_state;
    std::vector<std::vector<std::string>>& rows = list_view->rows;
    rows.resize(s.sensors.size());
    // Every row: in a run that follows, one that stopped loses its oldest readings too.
    for (std::size_t k = 0; k < s.sensors.size(); ++k)
        rows[k] = sensor_row(s.sensors[k], shown_sensor_table.spark_length, s.unit);
    place_list(held_place({list_view->selected, list_view->first_visible}));
}

}  // namespace

void append_to_views(int appended) {
    const MonitorState& s = monitor_state;
    const int n = s.sample_count;
    // New samples the state has already dropped again (a batch longer than it keeps) are
    // in its range of dropped ones, as is everything before them.
    const int first = std::max(0, n - appended);
    if (appended > n) rows_history = s.dropped_range;
    // What the state dropped since the views last followed it: one move per frame, not
    // per sample.
    const std::int64_t dropped = s.first_sample - views_first_sample;
    views_first_sample = s.first_sample;
    const auto drop_front = [dropped](auto& shown) {
        shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min<std::int64_t>(dropped, std::ssize(shown))));
    };
    if (graph) {
        reset_graph_view(*graph, s);
        for (std::size_t k = 0; k < s.sensors.size(); ++k) {
            std::vector<double>& shown = graph->series[k].values;
            const KeptWindow<double>& values = s.sensors[k].values;
            drop_front(shown);
            const std::size_t from = shown.size();
            shown.insert(shown.end(), values.begin() + static_cast<std::ptrdiff_t>(shown.size()), values.end());
            to_shown_unit(shown, from, s.unit);
        }
        drop_front(graph->x_labels);
        for (int i = static_cast<int>(graph->x_labels.size()); i < n; ++i)
            graph->x_labels.push_back(x_label(s.first_sample + i, s.interval_seconds));
    }
    if (!s.every_sensor)
        append_sample_rows(first, n);
    else if (list_view)
        update_sensor_rows();
    if (graph) graph->emphasized_series = picked_sensor();
    show_graph_limits();
    show_bottom_line();
}

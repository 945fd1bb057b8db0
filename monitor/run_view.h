// The window's side of a run: carries out what a button asked for and writes what
// sampling, presentation and the self-test returned into the labels, the graph and
// the list. The event loop calls it (tests and benchmarks too); nothing here draws.
#pragma once
#include "monitor/presentation.h"
#include "monitor/run_options.h"
#include "monitor/sampling.h"
#include "monitor/window_content.h"

// Whether live runs follow (--follow): set once at start-up from the option.
extern bool follow_runs;

// The texts of the Count, Interval and Zone entries now (empty before they exist), and
// follow_runs.
RunEntries entry_texts();
// Sets the entries the command line names (run_options.h) to its texts, as if typed.
void set_entry_texts(const RunOptionTexts& texts);

// Carries out a button's request on monitor_state and shows what it changed.
void perform_window_action(WindowAction action);

// The button requests, carried out: a run from the entries now, Stop, the self-test.
void start_sampling(bool mock);
void stop_sampling();
void run_selftest();

// Sets the change's alarms going (act_on_alarms with this run's unit and commands, log
// rows when logging).
void act_on_run_alarms(const RunChange& change);

// The state label's new text, if any (in alarm_text_color when it says an alarm); when
// the run changed, the status line and the views follow monitor_state: rebuilt after a
// restart, else the samples appended. A new run picks no sensor, and in a run of
// --follow of samples selects the newest.
void show_run_change(const RunChange& change);

// The status line's text from monitor_state and the list's pick.
void update_status_line();

// With --limits, the limits of the sensor the window shows them for (limits_sensor_index
// with the pick); null without --limits or such a sensor.
const SensorLimits* shown_limits();
// With --limits, the graph's range and marks for shown_limits: the high limit taken in
// (range_with_high_limit), a mark for each limit (limit_marks); nothing without --limits.
void show_graph_limits();

// The sensor picked in the list: in a run of every sensor the selected row, which is
// that sensor's index; -1 when no row is selected and in any other run.
int picked_sensor();
// The graph's emphasis and the status line follow the pick: the list's on_select.
void show_pick();

// The sensor table of a run of every sensor laid out for the list's width and font.
SensorTable list_sensor_table(const MonitorState& state);

// Rebuilds the graph, the list and the bottom line from monitor_state (the graph's view
// reset). The list stands on its first row, but in a run of every sensor or of --follow,
// where the user scrolls it, it keeps its selection and first row as far as they lie
// within the rows (a selection past them is none). The graph's series and labels and the
// list's rows are written by nothing else than these two.
void refresh_views();
// Brings the views up to monitor_state after `appended` samples were added to the run
// they show: the new labels, points and rows only (in a run of every sensor the rows of
// the sensors still read), as equal to refresh_views as its rebuild. The list of samples
// goes back to its first row, but in a run of --follow it follows the newest sample
// while it stood there (list_followed_place).
void append_to_views(int appended);

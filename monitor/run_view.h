// The window's side of a run: carries out what a button asked for and writes what
// sampling, presentation and the self-test returned into the labels, the graph and
// the list. The event loop calls it (tests and benchmarks too); nothing here draws.
#pragma once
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

// The state label's new text, if any; when the run changed, the status line and the
// views follow monitor_state: rebuilt after a restart, else the samples appended.
void show_run_change(const RunChange& change);

// The status line's text from monitor_state.
void update_status_line();

// Rebuilds the graph, the list and the bottom line from monitor_state (the view reset,
// the selection on the first row). The graph's series and labels and the list's rows
// are written by nothing else than these two.
void refresh_views();
// Brings the views up to monitor_state after `appended` samples were added to the run
// they show: the new labels, points and rows only, as equal to refresh_views as its
// rebuild.
void append_to_views(int appended);

// SIGTERM, SIGINT and SIGHUP while runs follow (--follow): the run's end line is printed
// before the process ends. The handler only sets a flag and writes a byte to a pipe the
// event loop watches; the loop does the rest. Without --follow nothing here is installed
// and the signals keep the effect they have (the background worker's, or the default).
#pragma once
#include <csignal>

// Installs the handler for the three (SIGHUP not when it was inherited ignored, as under
// nohup) and makes the pipe. A second signal before the loop has answered the first ends
// the process as without the handler (the worker's orderly end, or the default), so a loop
// held up in a sensor read still ends.
void watch_stop_signals();

// The pipe's read end, readable once a signal came; -1 when not watched.
int stop_signal_fd();

// A watched signal has arrived.
bool stop_signal_received();

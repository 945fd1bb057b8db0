// The background worker: a detached thread that writes the event log's periodic rows,
// takes the screenshot two seconds after it starts and ends the process, and ends it in
// order after SIGINT, SIGTERM or SIGHUP. The schedule arithmetic is pure and tested directly.
#pragma once
#include <X11/Xlib.h>
#include <climits>
#include <csignal>
#include <ctime>
#include <string>
#include <vector>

#include "frame/screenshot.h"

extern volatile sig_atomic_t terminate_requested;  // set to 1 by SIGINT, SIGTERM or SIGHUP
extern int wake_pipe[2];                           // read end, write end; -1, -1 until created

// Sets terminate_requested and writes one byte to the wake pipe; keeps errno.
void on_terminate_signal(int sig);

// Values of the extra CSV columns for one "sample" row.
using LogExtrasFn = std::vector<std::string> (*)();

inline constexpr double screenshot_delay_s = 2.0;           // from the worker's start
inline constexpr int poll_cap_ms = INT_MAX;                  // the longest timeout poll takes
inline constexpr double longest_wait_s = poll_cap_ms / 1000.0;  // one wait of the worker at most
inline constexpr double shortest_row_interval_s = 0.001;

// The interval the worker keeps between sample rows: log_interval, but never below 1 ms
// (every value above 0 is accepted, and a tiny one would otherwise make the worker spin).
double row_interval_seconds(double log_interval);

// Seconds to wait from `elapsed` until the next event: the screenshot at 2.0 s and/or the
// sample row due at next_due, whichever comes first. May be 0 or negative (no wait).
double worker_wait_seconds(bool screenshot, bool logging, double elapsed, double next_due);

// When the row after one written at `elapsed` is due: one interval after the previous
// due time, or one interval after `elapsed` when the worker fell behind (missed rows are
// not written later).
double next_due_after_row(double next_due, double interval, double elapsed);

// now + wait_seconds, with wait_seconds clamped to longest_wait_s first (an infinite or
// huge interval then waits in steps of the cap instead of overflowing).
timespec wake_deadline(timespec now, double wait_seconds);

// The poll timeout for a remaining wait: poll_cap_ms above its whole seconds (2147483 s),
// else the whole milliseconds plus 1 (so the deadline has passed when poll times out).
int poll_timeout_ms(double remaining_seconds);

// The thread body; reads common_options. Ends the process with _exit: status 0 after a
// signal or a written screenshot, 1 after a failed one or when a log row was lost,
// writing the shutdown row first.
[[noreturn]] void background_worker(Display* display, Window window);

// Start-up, only when logging_path or screenshot_path is set (otherwise returns true and
// does nothing): the wake pipe (close-on-exec, write end non-blocking; on failure the
// worker's waits are plain sleeps), EventLog::open with the application name and its
// extra columns, atexit(write_shutdown_row), on_terminate_signal for SIGTERM, SIGINT and
// SIGHUP (a closed terminal ends the run in order too; not when SIGHUP was inherited
// ignored, as under nohup), and the detached worker thread, which gets its row values
// from extras (may be null) and hands grab_source (may be null) to capture_window_png.
// The log and the screenshot naming one file (by name, link or hard link) is refused,
// "--logging <log> and --screenshot <shot> name the same file", leaving the log as it
// was. A screenshot that is standard output's file (/dev/stdout, /proc/self/fd/1, the
// file 1 was redirected to) reserves standard output (reserve_standard_output); with
// standard output closed at start such a screenshot fails ("cannot write screenshot
// <path>: standard output is closed", status 1).
// Call after the window exists and before it is mapped. False with *error when the log
// is refused (the caller prints "error: %s\n" and exits 2) or the thread cannot start.
bool start_background_services(Display* display, Window window, const std::string& app_name,
                               const std::vector<std::string>& extra_columns, LogExtrasFn extras, std::string* error,
                               GrabSourceFn grab_source = nullptr);

// True once start_background_services has started the worker.
bool background_worker_running();

// Event rows waiting for the log's thread at most: past them (a log write that hangs),
// a row asked for is lost.
inline constexpr std::size_t max_queued_event_rows = 64;

// Asks the log's thread for a row with this event (a string that lives as long as the
// process) and the extra columns a sample row has, read when it is written: the caller
// never waits for the sensors or the log. False without a log, or when the row is lost.
bool queue_event_row(const char* event);

// Ends the X connection for every thread at once: the server destroys the window now,
// even when a thread the kernel keeps in a read (a hung FUSE request) holds the process.
void drop_connection(Display* display);

// The window-closed path while a worker runs: takes the display lock (so a grab in
// progress finishes), drops the connection, and waits while a temporary screenshot file exists (it is renamed
// or removed first), flushes standard output, writes the shutdown row and _exit(0), or
// _exit(1) when a log row was lost. A screenshot waiting for its reader does not hold it up.
// Call it instead of returning from main, before the display is closed.
[[noreturn]] void end_process_with_worker(Display* display);

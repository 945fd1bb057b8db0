// The CSV event log: one header line, then one row per event, appended to a file that
// may hold earlier runs. One process-wide writer, `event_log`, guarded by `log_mutex`.
#pragma once
#include <pthread.h>
#include <sys/types.h>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

struct EventLog {
    FILE* file = nullptr;                    // open for appending; null when not open
    std::string app;                         // the `app` column of every row
    std::vector<std::string> extra_columns;  // names of the columns after `event`
    bool closed = true;                      // false from a successful open until the shutdown row
    std::string path;                        // as given to open, for the write-failure message
    bool rows_lost = false;                  // a row could not be written whole (said once on stderr)
    dev_t device = 0;                        // the file opened, for telling another output apart
    ino_t inode = 0;

    EventLog() = default;
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;
    // Writes the shutdown row of a log still open (without taking log_mutex) and closes it.
    ~EventLog();

    // Resolves path as resolve_output_target does (refused: "cannot open logging file
    // <path>: <reason>", a link or file of another user in a sticky world-writable
    // directory among them), making the missing directories of the path on the way;
    // checks the whole first line of an existing file
    // against the header this application writes, opens for appending and writes the
    // header when the file has none, holding an exclusive flock from the check until the
    // header is written (a lock that something else keeps for over a second is given up). A header that differs refuses the file and leaves it untouched.
    // Only a regular file (a symbolic link to one is followed) is used: a FIFO, device or
    // directory is refused, "cannot open logging file <path>: not a regular file" (a
    // directory: the system's text for EISDIR), without blocking.
    // An accepted file whose last line lacks its line feed (a run that died mid-row) gets
    // one before anything is appended. A header (or that line feed) that cannot be written
    // refuses the file too, "cannot write logging file <path>: <reason>", and is cut off
    // again. On false, *error holds the message and the log stays closed. Runs before any
    // other thread uses the log; takes no lock.
    bool open(const std::string& path, const std::string& app, const std::vector<std::string>& extra_columns,
              std::string* error);

    // Writes one row stamped with the current UTC time, whole or not at all; values beyond
    // the extra columns are dropped, missing ones are empty. Does nothing while not open.
    // A row that cannot be written sets rows_lost; the first such loss writes
    // "<app>: cannot write logging file <path>: <reason>" to standard error. Later rows
    // are still tried (space may come back). The caller holds log_mutex.
    // False when the row was lost.
    bool append_row(const std::vector<std::string>& values, const char* event);
};

extern EventLog event_log;
extern pthread_mutex_t log_mutex;

// The exit status for a process that would end with `status`: 1 instead of 0 when a row
// of event_log was lost. Takes log_mutex.
int exit_status_after_log(int status);

// A "sample" row of event_log written without holding log_mutex across the write (it is
// taken only to look at the log and to record the result), so that a write that hangs
// blocks no other thread. Does nothing, false, while the log is not open or another
// such write is in progress. False when the row was lost.
bool append_sample_row(const std::vector<std::string>& values);

// A row of another event ("alarm", "alarm_over") written as append_sample_row writes
// it, from any thread; a write in progress is waited for, about 400 ms at most, and the
// row is lost (said, as a row that cannot be written is) when it has not ended by then.
// Does nothing, false, while the log is not open.
bool append_event_row(const std::vector<std::string>& values, const char* event);

// A row that could not even be handed to the log's writer (the writes before it hang):
// lost, said as a row that does not finish in time is. Takes log_mutex.
void note_event_row_lost();

// Appends the "shutdown" row (all extra fields empty) and closes the log, once: later
// calls, from either thread, find it finished. Takes log_mutex. Registered with atexit.
// Waits about 400 ms at most, for a row still being written and then for the shutdown
// row, which a thread of its own writes; a row not written by then is lost (said, and
// the exit status becomes 1) and the process may end.
void write_shutdown_row();

// "timestamp,app,event" followed by ",name" for each extra column, without the line feed.
std::string log_header_line(const std::vector<std::string>& extra_columns);

// One row including its "\n"; no quoting, values are written verbatim.
std::string format_log_row(const std::string& timestamp, const std::string& app, const char* event,
                           size_t column_count, const std::vector<std::string>& values);

// The moment as UTC "%Y-%m-%dT%H:%M:%SZ", for example "2026-12-21T03:07:10Z".
std::string format_utc_timestamp(time_t moment);

// Text safe to echo to a terminal: control bytes (C0, DEL, the C1 controls) and bytes
// that are not well-formed UTF-8 become \xHH; everything else stays as it is.
std::string escape_control_bytes(const std::string& text);

// Appends text to fd (opened with O_APPEND) with one write. A short write is continued,
// and when the rest fails the file is cut back to where text began, so no partial line
// stays behind. True when written whole; otherwise false with errno set.
bool append_whole(int fd, const std::string& text);

// The refusal text for an existing file whose first line (line endings removed) is `found`,
// shown through escape_control_bytes.
std::string header_mismatch_message(const std::string& path, const std::string& found, const std::string& expected);

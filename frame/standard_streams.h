// The standard descriptors under a hostile start: a closed 0, 1 or 2 would be taken by
// the next file or socket opened (the X connection, say) and every progress line would
// go into it; a reader of standard output that goes away must not end the program.
#pragma once

inline constexpr const char* null_device_path = "/dev/null";

// Points each closed descriptor 0, 1 and 2 at null_path opened read-write, or, when that
// cannot be opened or is not a character device, at the root directory opened read-only
// (reads and writes on it fail harmlessly). Then ignores SIGPIPE, so a write to a pipe
// whose reader is gone fails with EPIPE instead of ending the process. Call first in
// main, before anything opens a file.
void guard_standard_streams(const char* null_path = null_device_path);

// fflush(stdout). False when the output failed: after EPIPE (the reader is gone)
// descriptor 1 is pointed at null_path, so the program goes on and later lines are
// dropped; after any other error later lines are tried again.
bool flush_standard_output(const char* null_path = null_device_path);

// Standard output through a queue: stdout becomes a stream whose bytes go to descriptor
// 1 without any printf or flush ever waiting for the reader (a full pipe, a stopped
// terminal, a hung file system). To a pipe, a socket or the null device they are
// written by the caller while nothing waits and poll says the descriptor has room; the
// rest, and everything to a terminal or a file, a thread of its own writes, every byte
// behind those that wait. Bytes wait in the queue, up to
// output_queue_bytes (several of the longest runs, printed at once); a flushed piece
// that does not fit is dropped whole, and the first
// drop says "<app>: standard output is not being read; lines are dropped" on standard
// error. A write error other than EPIPE is said once, "<app>: cannot write standard
// output: <reason>", and later lines are tried again; after EPIPE everything is dropped
// without a word. Call once in main, after guard_standard_streams.
inline constexpr unsigned long output_queue_bytes = 4 * 1024 * 1024;
inline constexpr const char* output_writer_name = "stdout-writer";  // the thread's name
void queue_standard_output(const char* app_name);

// From here on nothing more goes to standard output, and what waits is forgotten: it
// carries the screenshot. Without the queue: nothing.
void reserve_standard_output();

// True when descriptor 1 was closed when the program started (guard_standard_streams
// then gave it a placeholder).
bool standard_output_was_closed();

// Hands what stdout holds to the queue and waits for the queue to be written, at most
// about drain_wait_ms; what is left then is dropped. Then, once, the count of lines
// dropped ("<app>: standard output was not read: N lines dropped") on standard error.
// The exit status for a process that would end with `status`: 1 instead of 0 after a
// write error other than EPIPE. Without the queue: fflush and `status`. Safe to call from
// any thread and more than once.
inline constexpr int drain_wait_ms = 400;
int finish_standard_output(int status);

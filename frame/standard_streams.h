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

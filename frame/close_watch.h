// The window's close while the event loop is held up in a step (a sensor read that
// blocks: a hung driver, a FUSE or network file system): a thread of its own answers it.
// It sleeps on a timer that only a step taking long sets off, so a step costs two timer
// calls and no thread wake-up.
#pragma once
#include <X11/Xlib.h>

// A step that has run this long is watched.
inline constexpr int close_watch_after_ms = 100;

// Starts the watching thread (once). While a watched step has run close_watch_after_ms,
// the thread takes WM_DELETE_WINDOW (a ClientMessage to window whose first value is
// delete_atom) from the connection, leaving every other event queued for the loop, and
// on the first calls on_close, which must end the process without returning (the step's
// thread is left where it is, not joined). False when the thread or its timer cannot be
// made: steps are then not watched.
bool start_close_watch(Display* display, Window window, Atom delete_atom, void (*on_close)());

// Bracket a step of the event loop that may block; nothing without the watch.
void begin_watched_step();
void end_watched_step();

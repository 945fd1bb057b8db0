// Setting an entry of a running warmtrace's window as a user would, for the benchmarks
// that start a run of their own from the window.
#pragma once
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <string>

#include "monitor/window_content.h"
#include "support/running_warmtrace.h"

// Types text (digits and "*") into an entry after its last byte, erasing `erase` bytes
// first: a click gives the entry the keys. Not flushed.
inline void retype(Display* d, Window w, const WindowRow& entry, int erase, const std::string& text) {
    send_click(d, w, entry.right() - 10, entry.mid_y());
    send_key(d, w, XK_End);
    for (int i = 0; i < erase; ++i) send_key(d, w, XK_BackSpace);
    for (char c : text) send_key(d, w, c == '*' ? XK_asterisk : static_cast<KeySym>(XK_0 + (c - '0')));
}

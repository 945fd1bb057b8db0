// The known state of the program's window, kept up to date from its own events.
#include "toolkit/window_state.h"

// Keeps one global record of a window, replaced whole by know_window and then amended from X
// events by track_window_event, which writes only the map state and the size.
WindowState known_window;

void know_window(Window window, int width, int height, int depth, bool mapped) {
    known_window = WindowState{window, width, height, depth, mapped};
}

bool track_window_event(WindowState& state, const XEvent& event) {
    // Id 0 means no window is known, so no event may match it.
    if (state.window == 0) return false;
    switch (event.type) {
    case MapNotify:
        if (event.xmap.window != state.window) return false;
        state.mapped = true;
        return true;
    case UnmapNotify:
        if (event.xunmap.window != state.window) return false;
        state.mapped = false;
        return true;
    case ConfigureNotify:
        // This member names the window that changed, which need not be the one the event was
        // selected on.
        if (event.xconfigure.window != state.window) return false;
        state.width = event.xconfigure.width;
        state.height = event.xconfigure.height;
        return true;
    default:
        return false;
    }
}

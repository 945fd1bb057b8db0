// The process-wide X objects of the main window and the one function that opens it:
// used by start-up, the window's content and the event loop alike, and by the tests and
// benchmarks that drive the window in process.
#pragma once
#include <X11/Xlib.h>

inline Display* app_display = nullptr;
inline Window main_window = 0;
inline Atom wm_delete_atom = 0;
// The window's background: theme colour 0, or the screen's white pixel.
inline unsigned long app_background_pixel = 0;

// How the window opens: its place and size (x/y/width/height as XCreateSimpleWindow
// takes them), border, the events selected and its name. Start-up opens it at
// main_window_placement with main_event_mask; the tests and benchmarks choose their own.
struct MainWindowSpec {
    int x = 0, y = 0, width = 0, height = 0;
    unsigned int border_width = 1;
    long event_mask = 0;
    const char* title = "warmtrace - kestrelkit";
};

// Creates main_window on app_display's default screen (CopyFromParent: the root's
// depth) over app_background_pixel, set here from window_background_pixel, and known to
// the back buffer as not yet mapped; names it (WM_NAME, WM_ICON_NAME and, in UTF-8,
// _NET_WM_NAME), selects spec's events and sets what a
// window manager, task bar or dock reads (WM_DELETE_WINDOW into wm_delete_atom, class,
// hints, the size asked for and the smallest, _NET_WM_PID, the icon). One round trip,
// for the atoms. The caller maps it.
void open_main_window(const MainWindowSpec& spec);

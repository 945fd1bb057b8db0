// What the program knows of its window without asking the server: the size and depth it
// was created with, then the size and map state its StructureNotify events report.
#pragma once
#include <X11/Xlib.h>

struct WindowState {
    Window window = 0;  // the window described; 0 when none is known
    int width = 0;
    int height = 0;
    int depth = 0;
    bool mapped = false;  // a MapNotify has come and no UnmapNotify since
};

// The one window the back buffer composes for (the program's main window).
extern WindowState known_window;

// Starts describing a window: a newly created one is not mapped yet; one already mapped
// (waited for by its creator) says so.
void know_window(Window window, int width, int height, int depth, bool mapped = false);

// Applies a MapNotify, UnmapNotify or ConfigureNotify of the known window to it; true when
// the event was one of those for that window. Other events leave it as it is.
bool track_window_event(WindowState& state, const XEvent& event);

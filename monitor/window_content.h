// The main window's widgets at their fixed places, the routing of input events
// to them in a fixed order, and the full redraw.
#pragma once
#include <X11/Xlib.h>

#include "frame/screenshot.h"
#include "toolkit/style.h"

struct Label;
struct TextEntry;
struct Button;
struct Graph;
struct ListView;

extern GC app_gc;
extern ToolkitContext toolkit_context;

extern Label* title_label;
extern Label* state_label;
extern Label* status_line_label;
extern Graph* graph;
extern ListView* list_view;
extern Label* count_caption;
extern TextEntry* count_entry;
extern Label* interval_caption;
extern TextEntry* interval_entry;
extern Label* zone_caption;
extern TextEntry* zone_entry;
extern Label* zone_hint_label;
extern Button* sample_button;
extern Button* stop_button;
extern Button* example_button;
extern Button* selftest_button;
extern Label* message_label;

// The entry that receives key presses: count_entry at first, then the last entry pressed.
extern TextEntry* key_target_entry;

// Styles and every widget, in construction order, with the theme's overrides.
void build_window_content();

// Routing: true when a widget consumed the event (the loop then redraws).
bool route_key(XKeyEvent& event);
bool route_press(int x, int y, unsigned int button);
bool route_release(int x, int y, unsigned int button);
bool route_motion(int x, int y);

// The full redraw: composed off-screen in the dirty and retained modes and put on
// the window in one copy; drawn straight onto the window in immediate mode.
void redraw_all();

// The back buffer while it holds the window's last complete frame (dirty and retained
// modes), else nothing: what the screenshot grabs, so windows on top do not show in it.
// Called by the background worker with the display lock held.
GrabSource frame_grab_source(Display* display, Window window);

// Releases the context's style list when the window closes.
void release_window_content();

// Number of full redraws so far (for measurements and tests of the routing).
extern long redraw_count;

// warmtrace's start-up and its one event loop; the process-wide X objects.
#pragma once
#include <X11/Xlib.h>

extern Display* app_display;
extern Window main_window;
extern Atom wm_delete_atom;
// The window's background: theme colour 0, or the screen's white pixel.
extern unsigned long app_background_pixel;

// Theme colour 0 (components x 257) allocated on the screen's colormap, or the
// screen's white pixel without a theme or when the allocation fails.
unsigned long window_background_pixel(Display* display, int screen);

// The main window's place and size, x/y/width/height as XCreateSimpleWindow takes them.
struct WindowPlacement {
    int x = 0, y = 0, width = 0, height = 0;
};

// 20,20 with the --geometry size (the default 960 or 680 where a value is 0); with fullscreen 0,0
// and the screen's size less the two border pixels, but at least 1 by 1 (a window of
// size 0 is an X error).
WindowPlacement main_window_placement(int width_option, int height_option, bool fullscreen, int screen_width,
                                      int screen_height);

// Everything main does: options, display, window, background services, content,
// the first live run and the event loop. Returns the exit status.
int run_warmtrace(int argc, char** argv);

// Dispatches X events and drives the sampling schedule until WM_DELETE_WINDOW.
int run_event_loop();

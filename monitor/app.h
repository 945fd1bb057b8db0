// warmtrace's start-up and its one event loop; the process-wide X objects.
#pragma once
#include <X11/Xlib.h>
#include <ctime>

#include "monitor/main_window.h"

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

// KeyPress | ButtonPress | ButtonRelease | PointerMotion | Exposure | StructureNotify.
inline constexpr long main_event_mask = 163917;

// What the event loop carries from one turn to the next.
struct EventLoop {
    // A consumed event asked for a frame; it waits while more events are already queued
    // (read without a round trip), so a burst is routed in full and drawn once.
    bool frame_due = false;
    bool closing = false;  // the window manager, Ctrl+Q or Ctrl+W asked to close the window
    // Nothing can have arrived that the queue does not hold: the loop's select timed out
    // over an empty queue, or a frame has just ended with its flush, which reads what the
    // server sent (or a sample was taken over an empty queue, whose frame comes first).
    // The next look at the queue then asks the queue alone, without a read.
    bool queue_current = false;
};

// When the loop's next turn comes: at once, or once select has waited for the X
// connection for at most sleep_ms (1..1000).
struct NextTurn {
    int sleep_ms = 0;
    bool at_once() const { return sleep_ms == 0; }
};

// One turn of the loop: carries out a button's request (requested_action), draws the
// frame owed once no more events are queued, then handles one queued event (next turn
// at once), or with none queued runs sampling_turn. The only caller of the redraws in
// the program.
NextTurn event_loop_turn(EventLoop& loop);

// The longest a run that follows takes due samples before they are shown, in ms.
inline constexpr int follow_batch_ms = 20;

// The schedule's turn with the queue empty at now: a due sample is taken and shown, and
// its frame owed (next turn at once); otherwise the loop sleeps until the next is due.
NextTurn sampling_turn(EventLoop& loop, const timespec& now);

// Dispatches X events and drives the sampling schedule until the window is closed
// (WM_DELETE_WINDOW, Ctrl+Q or Ctrl+W).
int run_event_loop();

// Synthetic X events as the server would send them, the one set the tests and the
// benchmarks build their input and exposures from, and the Expose barrier. Xlib only,
// so that the benchmarks link it without the test framework.
#pragma once
#include <X11/Xlib.h>

#include <chrono>

// ButtonPress, ButtonRelease (its state holding the button, as before the release) or
// MotionNotify at window coordinates (x, y); send_event marks it.
XEvent pointer_event(Display* display, Window window, int type, int x, int y, unsigned int button = Button1);
// A key press whose XLookupString in the client yields keysym (Shift added when needed),
// with the modifiers (ControlMask, ShiftMask) held as well.
XEvent key_event(Display* display, Window window, KeySym keysym, unsigned int modifiers = 0);
// An Expose of the rectangle; count is how many more follow it.
XEvent expose_event(Display* display, Window window, int x, int y, int width, int height, int count = 0);

// XSendEvent of the event to window with the mask its type is selected by; not flushed.
void send_event(Display* display, Window window, XEvent& event);

// Waits until an Expose of window arrives on display, taking it off the queue, for at
// most timeout; false when none came by then.
bool wait_for_expose(Display* display, Window window, std::chrono::milliseconds timeout);

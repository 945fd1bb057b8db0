// Building and sending synthetic events; waiting for an Expose.
#include "support/synthetic_events.h"

#include <X11/XKBlib.h>
#include <poll.h>

namespace {

// The mask given to XSendEvent picks the receivers: clients that selected one of its events on the
// window. With NoEventMask the event goes to the client that created the window instead.
long mask_for(int type) {
    switch (type) {
    case ButtonPress: return ButtonPressMask;
    case ButtonRelease: return ButtonReleaseMask;
    case MotionNotify: return PointerMotionMask;
    case KeyPress: return KeyPressMask;
    case Expose: return ExposureMask;
    default: return NoEventMask;
    }
}

// Zeroed first, so a field that a caller leaves alone reads as 0. The xany members lie at the head
// of every X event structure and hold for whichever type is filled in next.
XEvent event_for(Display* display, Window window, int type) {
    XEvent e{};
    e.type = type;
    e.xany.display = display;
    e.xany.window = window;
    e.xany.send_event = True;
    return e;
}

}  // namespace

// Every type but MotionNotify is filled in as a button event, so pass only that, ButtonPress or
// ButtonRelease. Root coordinates repeat the window's, which agree for a window at the root's
// origin.
XEvent pointer_event(Display* display, Window window, int type, int x, int y, unsigned int button) {
    XEvent e = event_for(display, window, type);
    if (type == MotionNotify) {
        e.xmotion.root = DefaultRootWindow(display);
        e.xmotion.x = x;
        e.xmotion.y = y;
        e.xmotion.x_root = x;
        e.xmotion.y_root = y;
        e.xmotion.same_screen = True;
        e.xmotion.time = CurrentTime;
        return e;
    }
    e.xbutton.root = DefaultRootWindow(display);
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.x_root = x;
    e.xbutton.y_root = y;
    e.xbutton.button = button;
    e.xbutton.same_screen = True;
    e.xbutton.time = CurrentTime;
    // X reports the state just before the event, so a release still shows its own button held:
    // button 3 gives Button1Mask << 2, which is Button3Mask. A press keeps state 0.
    if (type == ButtonRelease && button >= Button1 && button <= Button5) e.xbutton.state = Button1Mask << (button - 1);
    return e;
}

XEvent key_event(Display* display, Window window, KeySym keysym, unsigned int modifiers) {
    XEvent e = event_for(display, window, KeyPress);
    e.xkey.root = DefaultRootWindow(display);
    e.xkey.same_screen = True;
    e.xkey.time = CurrentTime;
    const KeyCode code = XKeysymToKeycode(display, keysym);
    e.xkey.keycode = code;
    // Adds Shift when the keysym is found only on the key's shifted level: XK_A on a US layout
    // needs it, XK_a does not. An unmapped keysym has keycode 0 and skips the lookup.
    if (code != 0 && XkbKeycodeToKeysym(display, code, 0, 0) != keysym &&
        XkbKeycodeToKeysym(display, code, 0, 1) == keysym)
        e.xkey.state = ShiftMask;
    e.xkey.state |= modifiers;
    return e;
}

XEvent expose_event(Display* display, Window window, int x, int y, int width, int height, int count) {
    XEvent e = event_for(display, window, Expose);
    e.xexpose.x = x;
    e.xexpose.y = y;
    e.xexpose.width = width;
    e.xexpose.height = height;
    e.xexpose.count = count;
    return e;
}

// Only queues the request in Xlib's buffer; it leaves with the next flush, such as the one in
// wait_for_expose.
void send_event(Display* display, Window window, XEvent& event) {
    XSendEvent(display, window, True, mask_for(event.type), &event);
}

// Removes the Expose it finds and leaves other events queued. The queue is checked before each
// poll, because an event Xlib has already read would not wake poll. Unrelated traffic just loops
// again with the time left, so it cannot extend the deadline.
bool wait_for_expose(Display* display, Window window, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    XFlush(display);
    for (;;) {
        XEvent e;
        if (XCheckTypedWindowEvent(display, window, Expose, &e)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
        XEventsQueued(display, QueuedAfterReading);
    }
}

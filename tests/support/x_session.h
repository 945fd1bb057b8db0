// Test bed: a connection to the test X server, windows to draw on, pixels read
// back, a private Xvfb for odd visuals, and synthetic input sent to a client's window.
#pragma once
// GoogleTest before Xlib: Xlib's None/Bool/Status macros break gtest's headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "support/synthetic_events.h"

// Opens DISPLAY; null (with a message) when there is none.
Display* open_test_display(std::string* error);

// A fixture with a display connection; fails the test loudly when no X server
// is reachable (the suite never passes by skipping).
class XDisplayTest : public ::testing::Test {
protected:
    Display* dpy = nullptr;
    int screen = 0;
    void SetUp() override;
    void TearDown() override;
    // A mapped, viewable top-level window with the given background.
    Window make_window(int x, int y, int width, int height, unsigned long background);
};

// Creates and maps a window and waits until it is viewable.
Window create_mapped_window(Display* dpy, int x, int y, int width, int height, unsigned long background);

// Waits until the window is viewable (map state IsViewable); false on timeout.
bool wait_viewable(Display* dpy, Window w, std::chrono::milliseconds timeout);

// Pixel at (x, y) of a drawable as 0xRRGGBB (24-bit TrueColor with the usual masks).
// Returns 0xFFFFFFFF when the read-back fails.
uint32_t read_pixel(Display* dpy, Drawable d, int x, int y);

// Polls pred every 20 ms until it is true or the timeout passes.
bool poll_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

// Finds a top-level window (or a child of one, under a reparenting manager) whose
// WM_NAME is exactly title; waits up to timeout. 0 when none appears.
Window find_window_by_title(Display* dpy, const std::string& title, std::chrono::milliseconds timeout);

// Window geometry in root coordinates.
struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool ok = false;
};
WindowGeometry window_geometry(Display* dpy, Window w);

// Synthetic input, delivered with XSendEvent and followed by XSync.
void send_button_press(Display* dpy, Window w, int x, int y, unsigned int button);
void send_button_release(Display* dpy, Window w, int x, int y, unsigned int button);
void send_click(Display* dpy, Window w, int x, int y, unsigned int button = 1);
void send_motion(Display* dpy, Window w, int x, int y);
// A key press for a keysym; the shift state is chosen so that XLookupString in the
// client yields the keysym (for example "+" or "A"). Modifiers (ControlMask,
// ShiftMask) are held as well.
void send_key(Display* dpy, Window w, KeySym keysym, unsigned int modifiers = 0);
// Each character of text as one key press (printable ASCII).
void send_text(Display* dpy, Window w, const std::string& text);
// WM_DELETE_WINDOW as the window manager sends it; with another_atom, a client
// message whose data.l[0] is a different atom.
void send_delete_window(Display* dpy, Window w, bool another_atom = false);

// A synthetic Expose of the rectangle, as the server would send it.
void send_expose(Display* dpy, Window w, int x, int y, int width, int height);

// Paints a rectangle of another client's window from the test's own connection.
void paint_rect(Display* dpy, Window w, int x, int y, int width, int height, uint32_t rgb);

// A private Xvfb started with -displayfd, for tests that need their own screen
// (a 16-bit visual, a small screen). Stopped by its process id on destruction.
struct PrivateXvfb {
    pid_t pid = -1;
    std::string display_name;  // ":N"
    PrivateXvfb() = default;
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;
    ~PrivateXvfb();
    // screen is Xvfb's -screen argument, for example "800x600x16".
    bool start(const std::string& screen, std::string* error);
};

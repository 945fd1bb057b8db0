// Test bed: Xlib helpers for tests (windows, pixel read-back, synthetic events, Xvfb).
#include "support/x_session.h"  // first: it orders gtest before Xlib

#include <X11/Xatom.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

Display* open_test_display(std::string* error) {
    const char* name = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset. Both fail at once, since waiting would not change them.
    if (!name || !*name) {
        if (error) *error = "DISPLAY is not set: run the tests through scripts/test, which starts Xvfb";
        return nullptr;
    }
    // A busy server can refuse a connection for a moment (EAGAIN): retry briefly.
    Display* d = nullptr;
    // Up to 50 tries with 20 ms after each failed one, so about a second of waiting. The cause of
    // a failure is not looked at: a DISPLAY that names no server costs that second too.
    for (int attempt = 0; attempt < 50 && !d; ++attempt) {
        d = XOpenDisplay(nullptr);
        if (!d) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!d && error) *error = std::string("cannot open display ") + name;
    return d;
}

void XDisplayTest::SetUp() {
    std::string error;
    dpy = open_test_display(&error);
    // After a fatal failure in SetUp gtest skips the test body but still runs TearDown, which is
    // why that one checks dpy for null.
    ASSERT_NE(dpy, nullptr) << error;
    screen = DefaultScreen(dpy);
}

void XDisplayTest::TearDown() {
    // Closing the connection also makes the server destroy the windows created on it, so tests
    // need not destroy those from make_window.
    if (dpy) XCloseDisplay(dpy);
    dpy = nullptr;
}

Window XDisplayTest::make_window(int x, int y, int width, int height, unsigned long background) {
    return create_mapped_window(dpy, x, y, width, height, background);
}

Window create_mapped_window(Display* dpy, int x, int y, int width, int height, unsigned long background) {
    int scr = DefaultScreen(dpy);
    Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, scr), x, y, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, BlackPixel(dpy, scr), background);
    XMapWindow(dpy, w);
    XSync(dpy, False);
    // XSync only shows that the server has handled the map request. A window manager may intercept
    // it and map the window later, hence the polling.
    wait_viewable(dpy, w, std::chrono::milliseconds(3000));
    return w;
}

bool wait_viewable(Display* dpy, Window w, std::chrono::milliseconds timeout) {
    return poll_until([&] {
        XWindowAttributes a;
        // IsViewable needs the window and all its ancestors mapped; a mapped window inside an
        // unmapped frame does not count yet.
        return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
    }, timeout);
}

uint32_t read_pixel(Display* dpy, Drawable d, int x, int y) {
    XImage* img = XGetImage(dpy, d, x, y, 1, 1, AllPlanes, ZPixmap);
    // A real pixel is masked to 24 bits below, so it can never equal this value.
    if (!img) return 0xFFFFFFFFu;
    uint32_t p = static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(img);
    return p;
}

// pred runs at least once, even with a timeout of zero, and once more after the last sleep, so a
// condition met during that sleep still counts. The call can therefore overrun the timeout by a
// sleep and the time pred takes.
bool poll_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {

// Depth-first search that tests a window before its children; depth is how many levels below w are
// still searched. Returns the first match, or 0.
Window search_title(Display* dpy, Window w, const std::string& title, int depth) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        bool match = title == name;
        XFree(name);
        if (match) return w;
    }
    if (depth == 0) return 0;
    Window root_ret, parent_ret;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, w, &root_ret, &parent_ret, &children, &n)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; ++i) found = search_title(dpy, children[i], title, depth - 1);
    if (children) XFree(children);
    return found;
}

// Takes the event by value because send_event wants a modifiable one and the callers pass
// temporaries. After the XSync the server has processed the send, which does not mean that the
// client has handled the event.
void deliver(Display* dpy, Window w, XEvent ev) {
    send_event(dpy, w, ev);
    XSync(dpy, False);
}

}  // namespace

Window find_window_by_title(Display* dpy, const std::string& title, std::chrono::milliseconds timeout) {
    Window found = 0;
    poll_until([&] {
        // A depth of 3 covers the root, the top-level windows and two levels inside them, enough
        // to reach a client within a manager's frame.
        found = search_title(dpy, DefaultRootWindow(dpy), title, 3);
        return found != 0;
    }, timeout);
    return found;
}

WindowGeometry window_geometry(Display* dpy, Window w) {
    WindowGeometry g;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a)) return g;
    Window child;
    int rx = 0, ry = 0;
    // The position in the attributes is relative to the parent, which may be a manager's frame, so
    // the window's origin is translated to the root instead. That origin lies inside the border:
    // at 105 with a border of 2, x becomes 103. Width and height stay without the border.
    XTranslateCoordinates(dpy, w, a.root, 0, 0, &rx, &ry, &child);
    g.x = rx - a.border_width;
    g.y = ry - a.border_width;
    g.width = a.width;
    g.height = a.height;
    g.ok = true;
    return g;
}

void send_button_press(Display* dpy, Window w, int x, int y, unsigned int button) {
    deliver(dpy, w, pointer_event(dpy, w, ButtonPress, x, y, button));
}

void send_button_release(Display* dpy, Window w, int x, int y, unsigned int button) {
    deliver(dpy, w, pointer_event(dpy, w, ButtonRelease, x, y, button));
}

void send_click(Display* dpy, Window w, int x, int y, unsigned int button) {
    send_button_press(dpy, w, x, y, button);
    send_button_release(dpy, w, x, y, button);
}

void send_motion(Display* dpy, Window w, int x, int y) { deliver(dpy, w, pointer_event(dpy, w, MotionNotify, x, y)); }

void send_key(Display* dpy, Window w, KeySym keysym, unsigned int modifiers) {
    deliver(dpy, w, key_event(dpy, w, keysym, modifiers));
}

void send_text(Display* dpy, Window w, const std::string& text) {
    // For printable ASCII the keysym equals the character code, so 'A' is simply 0x41. The
    // unsigned type keeps a byte above 0x7F from turning into a negative number.
    for (unsigned char c : text) send_key(dpy, w, static_cast<KeySym>(c));
}

void send_delete_window(Display* dpy, Window w, bool another_atom) {
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(
        another_atom ? XInternAtom(dpy, "WM_TAKE_FOCUS", False) : XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the message to the client that created the window,
    // whatever events that client selected.
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XSync(dpy, False);
}

PrivateXvfb::~PrivateXvfb() {
    // pid is still -1 when no server was started, and kill with -1 would signal every process this
    // user may signal.
    if (pid <= 0) return;
    // The server only notes a SIGTERM and acts on it before its next wait: one that
    // comes after that check and before the wait leaves it asleep until its screen
    // saver's timer, ten minutes on. So the signal is repeated until it ends, and
    // after 10 s it is killed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        kill(pid, SIGTERM);
        // Waits up to 50 times 10 ms, so the signal is repeated about every half second. waitpid
        // also reaps the child, leaving no zombie.
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) return;
            usleep(10000);
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

bool PrivateXvfb::start(const std::string& screen_spec, std::string* error) {
    int fds[2];
    if (pipe(fds) != 0) {
        if (error) *error = "pipe failed";
        return false;
    }
    pid_t child = fork();
    if (child < 0) {
        if (error) *error = "fork failed";
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        // The write end of the pipe stays open across the exec, and its number goes to the server
        // as an argument. With -displayfd the server picks a free display number itself and writes
        // it there, so servers running side by side do not clash.
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen_spec.c_str(), "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers
        // copied from the test program, which exit would run and flush a second time.
        _exit(127);
    }
    // While the parent held this end open, read would never report the end of the pipe, and a
    // child that died early would go unnoticed until the deadline.
    close(fds[1]);
    // Stored before the wait, so the destructor also ends a server that never reported its number.
    pid = child;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits in slices of 100 ms so that the deadline is checked between them. The number is
        // read byte by byte up to its newline: "12\n" gives the display ":12".
        if (poll(&p, 1, 100) > 0) {
            char c;
            ssize_t n = read(fds[0], &c, 1);
            if (n <= 0) break;
            if (c == '\n') break;
            number += c;
        }
    }
    close(fds[0]);
    if (number.empty()) {
        if (error) *error = "Xvfb did not report a display number (is Xvfb installed?)";
        return false;
    }
    display_name = ":" + number;
    return true;
}

void send_expose(Display* dpy, Window w, int x, int y, int width, int height) {
    deliver(dpy, w, expose_event(dpy, w, x, y, width, height));
}

void paint_rect(Display* dpy, Window w, int x, int y, int width, int height, uint32_t rgb) {
    GC gc = XCreateGC(dpy, w, 0, nullptr);
    // rgb is used directly as the pixel value, which holds for 24-bit TrueColor with the usual
    // masks.
    XSetForeground(dpy, gc, rgb);
    XFillRectangle(dpy, w, gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(dpy, gc);
    // The rectangle is on the window when this returns. Drawing causes no Expose, so the window's
    // owner is not told that its pixels were overwritten.
    XSync(dpy, False);
}

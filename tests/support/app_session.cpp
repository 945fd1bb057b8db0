// Test bed: warmtrace on a private Xvfb.
#include "support/app_session.h"

#include <algorithm>

#include "monitor/window_content.h"

// The body runs before any member is destroyed, so the connection closes while xvfb still exists.
// Members then go in reverse order of declaration, which ends proc's lifetime before that of the
// server it draws on.
AppSession::~AppSession() {
    if (dpy) XCloseDisplay(dpy);
}

bool AppSession::start_server(const std::string& screen) {
    if (!xvfb.start(screen, &error)) return false;
    dpy = XOpenDisplay(xvfb.display_name.c_str());
    if (!dpy) {
        error = "cannot connect to private Xvfb " + xvfb.display_name;
        return false;
    }
    return true;
}

bool AppSession::launch(const std::vector<std::string>& args, const EnvChanges& env,
                        const SysfsFixture* sysfs, bool wait_for_window) {
    // An open connection is reused, so a test that wants another screen size calls start_server
    // itself first.
    if (!dpy && !start_server()) return false;
    std::vector<std::string> argv{warmtrace_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (sysfs) argv = in_sysfs_namespace(*sysfs, argv);
    EnvChanges e = env;
    // Set after the copy of env, so a DISPLAY given by the caller is overridden.
    e["DISPLAY"] = xvfb.display_name;
    if (!start_process(proc, argv, e, &error, closed_streams)) return false;
    // window keeps its earlier value here, 0 in a new session; pixel, events_handled and close all
    // need it set.
    if (!wait_for_window) return true;
    window = find_window_by_title(dpy, warmtrace_title, std::chrono::seconds(10));
    if (!window) {
        error = "warmtrace's window did not appear; stderr: " + proc.err;
        return false;
    }
    if (!wait_viewable(dpy, window, std::chrono::seconds(10))) {
        error = "warmtrace's window did not become viewable";
        return false;
    }
    return true;
}

uint32_t AppSession::pixel(int x, int y) const { return read_pixel(dpy, window, x, y); }

bool AppSession::events_handled() {
    constexpr WindowRow message = window_row("message_label");
    constexpr uint32_t magenta = 0xFF00FF;
    // With the row at x 20, y 600, 920 wide and 28 high, the 4 by 4 square starts at (930, 620),
    // inside the label's area, and the pixel polled is (931, 621).
    const int x = message.right() - 10, y = message.y + 20;
    paint_rect(dpy, window, x, y, 4, 4, magenta);
    send_expose(dpy, window, x, y, 4, 4);
    return poll_until([&] { return pixel(x + 1, y + 1) != magenta; }, std::chrono::seconds(10));
}

bool AppSession::samples_taken_by(std::chrono::steady_clock::time_point due) {
    // Waits in slices of at most 50 ms. The cast drops fractions, so 0.4 ms left would become 0;
    // the added millisecond keeps that last wait from being empty.
    for (auto now = std::chrono::steady_clock::now(); now < due; now = std::chrono::steady_clock::now())
        proc.pump(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(due - now) + std::chrono::milliseconds(1),
                           std::chrono::milliseconds(50)));
    if (!events_handled() || !events_handled()) return false;
    proc.pump(std::chrono::milliseconds(0));
    return true;
}

ProcessResult AppSession::close(std::chrono::milliseconds timeout) {
    send_delete_window(dpy, window);
    return proc.wait(timeout);
}

// End to end: the screenshot of a window that another client's window covers, in part
// or wholly, is the window's own picture in every render mode and look. The test is the
// window manager: it maps the cover first and warmtrace's window under it, so the
// window is covered from its first frame until the screenshot has been taken.
#include "support/app_session.h"  // first: it orders gtest before Xlib

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/png_decode.h"

namespace fs = std::filesystem;

namespace {

using std::chrono::seconds;
using Pixels = std::vector<uint32_t>;  // 0xRRGGBB, row by row

constexpr int window_width = 960, window_height = 680;

struct Look {
    const char* name;
    std::vector<std::string> args;
};
const Look looks[] = {{"plain", {}}, {"nord", {"--theme", "nord"}}};
const char* const modes[] = {"immediate", "dirty", "retained"};

// A window of another client over warmtrace's, in root coordinates (warmtrace's window
// lies at 20,20).
struct Cover {
    const char* name;
    int x, y, width, height;
};
const Cover covers[] = {{"uncovered", 0, 0, 0, 0},
                        {"partly covered", 320, 220, 500, 350},
                        {"wholly covered", 0, 0, 1280, 1024}};

Pixels window_pixels(Display* dpy, Window w) {
    Pixels px;
    XImage* img = XGetImage(dpy, w, 0, 0, window_width, window_height, AllPlanes, ZPixmap);
    if (!img) return px;
    px.reserve(static_cast<size_t>(window_width) * window_height);
    for (int y = 0; y < window_height; ++y)
        for (int x = 0; x < window_width; ++x) px.push_back(static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFFu);
    XDestroyImage(img);
    return px;
}

Pixels png_pixels(const fs::path& p, std::string& error) {
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = decode_png(p, w, h, error);
    if (rgb.empty()) return {};
    if (w != window_width || h != window_height) {
        error = "the picture is " + std::to_string(w) + "x" + std::to_string(h);
        return {};
    }
    Pixels px(rgb.size() / 3);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
    return px;
}

// Empty when equal; else how many pixels differ, where and how.
std::string difference(const Pixels& got, const Pixels& want) {
    if (got.size() != want.size()) return "sizes differ";
    long count = 0;
    int x0 = window_width, y0 = window_height, x1 = 0, y1 = 0;
    std::ostringstream first;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        const int x = static_cast<int>(i) % window_width, y = static_cast<int>(i) / window_width;
        if (count++ == 0) first << std::hex << " first at (" << std::dec << x << ", " << y << "): " << std::hex
                                << got[i] << " instead of " << want[i];
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    }
    if (count == 0) return "";
    std::ostringstream s;
    s << count << " pixels differ within (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ");" << first.str();
    return s.str();
}

// Waits, up to the deadline, for warmtrace to ask for its window to be mapped (the
// session's connection redirects the root's children), maps the cover over it, if it
// has a size, and then the window under the cover. The window, or 0.
Window map_under_cover(AppSession& app, const Cover& cover, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Window w = 0;
    while (!w && std::chrono::steady_clock::now() < deadline) {
        if (!XPending(app.dpy)) {
            pollfd p{ConnectionNumber(app.dpy), POLLIN, 0};
            poll(&p, 1, 50);
            continue;
        }
        XEvent e;
        XNextEvent(app.dpy, &e);
        if (e.type == MapRequest) w = e.xmaprequest.window;
    }
    if (!w) return 0;
    if (cover.width > 0) {
        // Made after warmtrace's window, so above it among the root's children.
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = 0xFF00FF;
        const Window c = XCreateWindow(app.dpy, DefaultRootWindow(app.dpy), cover.x, cover.y,
                                       static_cast<unsigned>(cover.width), static_cast<unsigned>(cover.height), 0,
                                       CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapWindow(app.dpy, c);
    }
    XMapWindow(app.dpy, w);
    XSync(app.dpy, False);
    return w;
}

// warmtrace with args, on a fixture without sensors (nothing changes once the window
// is drawn), its window mapped by the session under the cover.
bool launch_covered(AppSession& app, const SysfsFixture& sysfs, const std::vector<std::string>& args,
                    const Cover& cover) {
    if (!app.start_server()) return false;
    XSelectInput(app.dpy, DefaultRootWindow(app.dpy), SubstructureRedirectMask);
    XSync(app.dpy, False);
    if (!app.launch(args, {}, &sysfs, false)) return false;
    app.window = map_under_cover(app, cover, std::chrono::seconds(20));
    if (!app.window) app.error = "warmtrace never asked for its window to be mapped; stderr: " + app.proc.err;
    return app.window != 0;
}

// The uncovered window of a run without a screenshot, once it shows a frame: a frame
// composed off screen reaches the window in one copy, so in the retained mode the
// first picture that is not all background is the whole frame.
Pixels retained_window(const Look& look, std::string& error) {
    AppSession app;
    SysfsFixture sysfs;
    std::vector<std::string> args = look.args;
    args.insert(args.end(), {"--render-mode", "retained"});
    if (!launch_covered(app, sysfs, args, covers[0])) {
        error = app.error;
        return {};
    }
    Pixels shown;
    const bool drawn = poll_until([&] {
        Pixels now = window_pixels(app.dpy, app.window);
        const bool framed = !now.empty() && std::any_of(now.begin(), now.end(), [&](uint32_t v) { return v != now[0]; });
        const bool steady = framed && now == shown;
        shown = std::move(now);
        return steady;
    }, seconds(20));
    if (!drawn) error = "the retained window never showed a steady frame";
    const ProcessResult r = app.close();
    if (!r.exited || r.exit_code != 0) error += " and did not close with status 0: " + r.err;
    return drawn ? shown : Pixels{};
}

// One mode of one look: its uncovered window shows the reference, and the screenshot of
// the window uncovered, partly covered and wholly covered is the reference.
void check_mode(const Look& look, const char* mode, const Pixels& reference) {
    SCOPED_TRACE(std::string(look.name) + ", " + mode);
    std::vector<std::string> args = look.args;
    args.insert(args.end(), {"--render-mode", mode});
    {
        AppSession app;
        SysfsFixture sysfs;
        ASSERT_TRUE(launch_covered(app, sysfs, args, covers[0])) << app.error;
        std::string last;
        EXPECT_TRUE(poll_until([&] {
            last = difference(window_pixels(app.dpy, app.window), reference);
            return last.empty();
        }, seconds(20))) << "the uncovered window: " << last;
        EXPECT_EQ(app.close().exit_code, 0);
    }
    for (const Cover& cover : covers) {
        SCOPED_TRACE(cover.name);
        AppSession app;
        SysfsFixture sysfs;
        char name[] = "/tmp/screenshot_covered_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        const fs::path shot = fs::path(name) / "shot.png";
        std::vector<std::string> shot_args = args;
        shot_args.insert(shot_args.end(), {"--screenshot", shot.string()});
        ASSERT_TRUE(launch_covered(app, sysfs, shot_args, cover)) << app.error;
        const ProcessResult r = app.proc.wait(seconds(30));
        EXPECT_TRUE(r.exited && r.exit_code == 0) << "status " << r.exit_code << ": " << r.err;
        std::string error;
        const Pixels picture = png_pixels(shot, error);
        fs::remove_all(name);
        ASSERT_FALSE(picture.empty()) << error;
        EXPECT_EQ(difference(picture, reference), "");
    }
}

TEST(CoveredScreenshot, IsTheUncoveredWindowInEveryModeAndLook) {
    XInitThreads();
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        std::string error;
        const Pixels reference = retained_window(look, error);
        ASSERT_FALSE(reference.empty()) << error;
        // Each mode on servers of its own, side by side.
        std::vector<std::thread> runs;
        for (const char* mode : modes) runs.emplace_back([&look, mode, &reference] { check_mode(look, mode, reference); });
        for (std::thread& t : runs) t.join();
    }
}

}  // namespace

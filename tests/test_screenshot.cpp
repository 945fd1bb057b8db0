// Window capture against a private Xvfb: a painted window decodes to exactly what was
// drawn, a late paint is caught by a retry, and unpainted, off-screen or unmapped
// windows fail with their messages while the connection lives on.
#include "support/x_session.h"  // first: it orders gtest before Xlib

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "frame/screenshot.h"
#include "frame/x_errors.h"
#include "support/png_decode.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

using Rgb24 = std::vector<uint8_t>;

struct Rect { int x, y, w, h; unsigned long pixel; };

// The picture the rectangles make in memory, as the screen should hold it.
Rgb24 render_rects(int width, int height, const std::vector<Rect>& rects) {
    Rgb24 rgb(static_cast<size_t>(width) * height * 3, 0);
    for (const Rect& r : rects)
        for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, height); ++y)
            for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, width); ++x) {
                uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                p[0] = static_cast<uint8_t>(r.pixel >> 16);
                p[1] = static_cast<uint8_t>(r.pixel >> 8);
                p[2] = static_cast<uint8_t>(r.pixel);
            }
    return rgb;
}

void draw_rects(Display* dpy, Window w, const std::vector<Rect>& rects) {
    GC gc = XCreateGC(dpy, w, 0, nullptr);
    for (const Rect& r : rects) {
        XSetForeground(dpy, gc, r.pixel);
        XFillRectangle(dpy, w, gc, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
    }
    XFreeGC(dpy, gc);
    XSync(dpy, False);
}

// A private 320 x 240 TrueColor screen, so no other test's window covers ours.
class ScreenshotTest : public ::testing::Test {
protected:
    PrivateXvfb xvfb;
    Display* dpy = nullptr;
    fs::path dir;
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(xvfb.start("320x240x24", &error)) << error;
        dpy = XOpenDisplay(xvfb.display_name.c_str());
        ASSERT_NE(dpy, nullptr) << "cannot open " << xvfb.display_name;
        install_x_error_handler();
        char name[] = "/tmp/screenshot_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        if (dpy) XCloseDisplay(dpy);
        if (!dir.empty()) fs::remove_all(dir);
    }
    Window make_window(int x, int y, int w, int h, bool map = true) {
        Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, static_cast<unsigned>(w),
                                         static_cast<unsigned>(h), 0, 0, 0);
        if (map) {
            XMapWindow(dpy, win);
            XSync(dpy, False);
            EXPECT_TRUE(wait_viewable(dpy, win, std::chrono::seconds(3)));
        }
        return win;
    }
    void expect_png(const fs::path& p, int width, int height, const Rgb24& expected) {
        int w = 0, h = 0;
        std::string error;
        const Rgb24 decoded = decode_png(p, w, h, error);
        ASSERT_FALSE(decoded.empty()) << error;
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_TRUE(decoded == expected);
    }
};

}  // namespace

TEST_F(ScreenshotTest, PaintedWindowIsWrittenExactly) {
    const int width = 61, height = 37;
    const std::vector<Rect> rects = {
        {0, 0, width, height, 0x204060}, {5, 5, 20, 10, 0xFF0000},   {30, 20, 31, 17, 0x00FF80},
        {0, 0, 1, 1, 0xFFFFFF},          {60, 36, 1, 1, 0x010203},   {12, 25, 3, 3, 0x0000FF},
    };
    const Window win = make_window(10, 10, width, height);
    draw_rects(dpy, win, rects);
    const fs::path p = dir / "shots" / "window.png";
    std::string error;
    // The size given is ignored while the window's own attributes can be read.
    ASSERT_TRUE(capture_window_png(dpy, win, 5, 5, p.string(), &error)) << error;
    expect_png(p, width, height, render_rects(width, height, rects));
}

TEST_F(ScreenshotTest, PaintLandingAfterTheFirstGrabIsCaughtByARetry) {
    const int width = 40, height = 30;
    const Window win = make_window(20, 20, width, height);
    // A second client paints between the first grab (after 300 ms) and the last (after 900 ms).
    std::thread painter([&] {
        Display* other = XOpenDisplay(xvfb.display_name.c_str());
        if (!other) return;
        usleep(450000);
        draw_rects(other, win, {{0, 0, width, height, 0x336699}});
        XCloseDisplay(other);
    });
    const fs::path p = dir / "late.png";
    std::string error;
    const bool ok = capture_window_png(dpy, win, 0, 0, p.string(), &error);
    painter.join();
    ASSERT_TRUE(ok) << error;
    expect_png(p, width, height, render_rects(width, height, {{0, 0, width, height, 0x336699}}));
}

TEST_F(ScreenshotTest, FailuresLeaveNoFileAndTheConnectionUsable) {
    struct Case { const char* name; int x; bool map; const char* message; };
    const Case cases[] = {
        {"never painted", 10, true, "screenshot is solid black after retries"},
        {"partly off the screen", 280, true, "XGetImage failed"},
        {"not mapped", 10, false, "XGetImage failed"},
    };
    const int errors_before = x_errors_ignored();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Window win = make_window(c.x, 10, 100, 50, c.map);
        const fs::path p = dir / "fail.png";
        std::string error;
        EXPECT_FALSE(capture_window_png(dpy, win, 0, 0, p.string(), &error));
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(fs::exists(p));
        XDestroyWindow(dpy, win);
        XSync(dpy, False);
    }
    EXPECT_EQ(x_errors_ignored() - errors_before, 2);
    const Window win = make_window(0, 0, 8, 8);
    draw_rects(dpy, win, {{0, 0, 8, 8, 0x808080}});
    EXPECT_EQ(read_pixel(dpy, win, 3, 3), 0x808080u);
}

namespace {

// The real program with --screenshot onto a node of a private /dev: a tmpfs over /dev
// in a private mount namespace, holding only the null device (made with mknod as root,
// else /dev/null bind-mounted onto a file there) and a link to it. After each run the
// script prints the exit status and what /dev/null then is.
constexpr const char* private_dev_script =
    "set -e\n"
    "dir=$1; shift\n"
    "mkdir \"$dir/dev\"\n"
    "mount --rbind /dev \"$dir/dev\"\n"
    "mount -t tmpfs tmpfs /dev\n"
    "if ! mknod -m 666 /dev/null c 1 3 2>>\"$dir/log\"; then\n"
    "  : >/dev/null; mount --bind \"$dir/dev/null\" /dev/null\n"
    "fi\n"
    "ln -s null /dev/shot.png\n"
    "for target in /dev/null /dev/shot.png; do\n"
    "  status=0; \"$@\" --screenshot \"$target\" >>\"$dir/log\" 2>&1 || status=$?\n"
    "  echo \"$target status $status: $(stat -c '%F %t,%T' /dev/null) $(ls /dev | tr '\\n' ' ')\"\n"
    "done\n";

}  // namespace

TEST(ScreenshotProgram, ANullDeviceTargetIsWrittenInPlace) {
    PrivateXvfb xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start("1280x1024x24", &error)) << error;
    char name[] = "/tmp/screenshot_dev_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    std::vector<std::string> argv{"/usr/bin/unshare"};
    if (geteuid() != 0) argv.insert(argv.end(), {"--user", "--map-root-user"});
    argv.insert(argv.end(), {"--mount", "--", "/bin/sh", "-c", private_dev_script, "sh", name, warmtrace_binary()});
    const ProcessResult r = run_process(argv, {{"DISPLAY", xvfb.display_name}}, std::chrono::seconds(60));
    std::ifstream log_file(fs::path(name) / "log");
    const std::string log((std::istreambuf_iterator<char>(log_file)), std::istreambuf_iterator<char>());
    // The mounts lived in the child's namespace only: here dev is the empty folder it was.
    if (fs::is_empty(fs::path(name) / "dev")) fs::remove_all(name);
    else ADD_FAILURE() << name << "/dev is not empty; left in place";
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err << log;
    EXPECT_EQ(r.out, "/dev/null status 0: character special file 1,3 null shot.png \n"
                     "/dev/shot.png status 0: character special file 1,3 null shot.png \n")
        << r.err << log;
}

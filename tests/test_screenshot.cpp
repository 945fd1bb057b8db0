// Window capture against a private Xvfb: a painted window decodes to exactly what was
// drawn, a late paint is caught by a retry, and unpainted, off-screen or unmapped
// windows fail with their messages while the connection lives on.
#include "support/x_session.h"  // first: it orders gtest before Xlib

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "frame/screenshot.h"
#include "frame/x_errors.h"
#include "monitor/presentation.h"
#include "monitor/window_content.h"
#include "support/app_session.h"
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

void draw_rects(Display* dpy, Drawable w, const std::vector<Rect>& rects) {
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

namespace {

// A second client that paints the window just before the second grab, once the first
// has read it black: the grab-source hook runs before every grab.
struct LatePainter {
    Display* other = nullptr;
    Window window = 0;
    int width = 0, height = 0;
    int grabs = 0;
};
LatePainter late_painter;
GrabSource paint_before_the_second_grab(Display*, Window) {
    if (++late_painter.grabs == 2)
        draw_rects(late_painter.other, late_painter.window, {{0, 0, late_painter.width, late_painter.height, 0x336699}});
    return {};
}

}  // namespace

TEST_F(ScreenshotTest, PaintLandingAfterTheFirstGrabIsCaughtByARetry) {
    const int width = 40, height = 30;
    const Window win = make_window(20, 20, width, height);
    Display* other = XOpenDisplay(xvfb.display_name.c_str());
    ASSERT_NE(other, nullptr);
    late_painter = {other, win, width, height, 0};
    const fs::path p = dir / "late.png";
    std::string error;
    const bool ok = capture_window_png(dpy, win, 0, 0, p.string(), &error, paint_before_the_second_grab);
    XCloseDisplay(other);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(late_painter.grabs, 2);
    expect_png(p, width, height, render_rects(width, height, {{0, 0, width, height, 0x336699}}));
}

TEST_F(ScreenshotTest, AWakeByteEndsTheGrabWhileItWaitsUnlocked) {
    const int width = 20, height = 10;
    const Window win = make_window(30, 30, width, height);
    draw_rects(dpy, win, {{0, 0, width, height, 0x112233}});
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    GrabbedImage image;
    std::string error;
    // Nothing on the pipe: the grab waits its 300 ms and reads the window.
    EXPECT_EQ(grab_window_rgb(dpy, win, 0, 0, nullptr, fds[0], image, &error), Grab::grabbed) << error;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_TRUE(image.rgb == render_rects(width, height, {{0, 0, width, height, 0x112233}}));
    // A byte (a signal's) ends the wait before anything is read.
    late_painter = {nullptr, win, width, height, 0};
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    GrabbedImage none;
    EXPECT_EQ(grab_window_rgb(dpy, win, 0, 0, paint_before_the_second_grab, fds[0], none, &error), Grab::cancelled);
    EXPECT_EQ(late_painter.grabs, 0) << "a grab was made after the wake byte";
    EXPECT_TRUE(none.rgb.empty());
    close(fds[0]);
    close(fds[1]);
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

GrabSource offered_source;  // what the grab-source hook below hands the capture
GrabSource offer_source(Display*, Window) { return offered_source; }

}  // namespace

TEST_F(ScreenshotTest, ACoveredWindowIsGrabbedFromTheFrameItsApplicationOffers) {
    // The window's frame also sits in a pixmap, as the back buffer holds it; another
    // window covers part of it, or all of it.
    const int width = 80, height = 50;
    const std::vector<Rect> rects = {{0, 0, width, height, 0x204060}, {10, 10, 30, 20, 0xFFCC00},
                                     {50, 5, 25, 40, 0x00FF80}};
    const Window win = make_window(100, 100, width, height);
    draw_rects(dpy, win, rects);
    const Pixmap frame = XCreatePixmap(dpy, win, width, height, static_cast<unsigned>(DefaultDepth(dpy, 0)));
    draw_rects(dpy, frame, rects);
    const Rgb24 expected = render_rects(width, height, rects);
    struct Case { const char* name; int x, y, w, h; GrabSource source; bool hooked, matches; };
    const Case cases[] = {
        {"partly covered, frame offered", 130, 90, 100, 40, {frame, width, height}, true, true},
        {"wholly covered, frame offered", 90, 90, 120, 80, {frame, width, height}, true, true},
        {"partly covered, nothing offered", 130, 90, 100, 40, {}, true, false},
        {"partly covered, no hook", 130, 90, 100, 40, {}, false, false},
        {"partly covered, a frame of another size", 130, 90, 100, 40, {frame, width - 1, height}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Window cover = create_mapped_window(dpy, c.x, c.y, c.w, c.h, 0xFF00FF);
        ASSERT_TRUE(wait_viewable(dpy, cover, std::chrono::seconds(3)));
        offered_source = c.source;
        const fs::path p = dir / "covered.png";
        std::string error;
        const bool ok = capture_window_png(dpy, win, 0, 0, p.string(), &error, c.hooked ? offer_source : nullptr);
        if (c.matches) {
            ASSERT_TRUE(ok) << error;
            expect_png(p, width, height, expected);
        } else if (ok) {
            int w = 0, h = 0;
            EXPECT_FALSE(decode_png(p, w, h, error) == expected) << "the window itself was grabbed";
        }
        fs::remove(p);
        XDestroyWindow(dpy, cover);
        XSync(dpy, False);
    }
    XFreePixmap(dpy, frame);
}

TEST(PixelConversion, ChannelBitsOfMasks) {
    struct Case { unsigned long mask; int shift; unsigned long max; };
    const Case cases[] = {
        {0xFF0000, 16, 255}, {0x00FF00, 8, 255}, {0x0000FF, 0, 255},  // depth 24
        {0xF800, 11, 31},    {0x07E0, 5, 63},    {0x001F, 0, 31},     // depth 16
        {0x7C00, 10, 31},    {0x03E0, 5, 31},                         // depth 15
        {0xE0, 5, 7},        {0x03, 0, 3},                            // 3-3-2 at depth 8
        {0x3FF00000, 20, 1023},                                       // 10 bits per channel
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        const ChannelBits bits = channel_bits(c.mask);
        EXPECT_EQ(bits.shift, c.shift) << std::hex << c.mask;
        EXPECT_EQ(bits.max, c.max) << std::hex << c.mask;
    }
}

TEST(PixelConversion, ChannelsScaleExactlyToTheFullRange) {
    struct Case { unsigned long value, max; int expected; };
    const Case cases[] = {
        {0, 31, 0},   {31, 31, 255}, {16, 31, 132}, {15, 31, 123}, {1, 3, 85},      {2, 3, 170},
        {1, 7, 36},   {4, 7, 146},   {63, 63, 255}, {32, 63, 130}, {512, 1023, 128}, {1023, 1023, 255},
        {0, 0, 0},    {0, 1, 0},     {1, 1, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scale_channel(c.value, c.max), c.expected) << c.value << " of " << c.max;
    for (unsigned long v = 0; v < 256; ++v) EXPECT_EQ(scale_channel(v, 255), v);
    // Colormap components: c x 257 is c exactly; the halfway point 32767.5 splits 127 | 128.
    for (int c = 0; c < 256; ++c) EXPECT_EQ(scale_colormap_component(static_cast<unsigned short>(c * 257)), c);
    EXPECT_EQ(scale_colormap_component(0xFFFF), 255);
    EXPECT_EQ(scale_colormap_component(0x7FFF), 127);
    EXPECT_EQ(scale_colormap_component(0x8000), 128);
    EXPECT_EQ(scale_colormap_component(0xFF00), 254);
}

TEST(PixelConversion, PixelsOfEachLayout) {
    const PixelFormat rgb888 = mask_pixel_format(0xFF0000, 0x00FF00, 0x0000FF);
    const PixelFormat rgb565 = mask_pixel_format(0xF800, 0x07E0, 0x001F);
    const PixelFormat rgb555 = mask_pixel_format(0x7C00, 0x03E0, 0x001F);
    const PixelFormat bgr233 = mask_pixel_format(0x07, 0x38, 0xC0);
    PixelFormat palette;
    palette.indexed = true;
    palette.palette = {0, 0, 0, 255, 255, 255, 18, 52, 86};
    struct Case { const char* name; const PixelFormat& format; unsigned long pixel; std::array<int, 3> rgb; };
    const Case cases[] = {
        {"888 white", rgb888, 0xFFFFFF, {255, 255, 255}},
        {"888 colour", rgb888, 0x123456, {0x12, 0x34, 0x56}},
        {"888 ignores the bits above", rgb888, 0xFF000000ul | 0x010203, {1, 2, 3}},
        {"565 white", rgb565, 0xFFFF, {255, 255, 255}},
        {"565 red", rgb565, 0xF800, {255, 0, 0}},
        {"565 green", rgb565, 0x07E0, {0, 255, 0}},
        {"565 blue", rgb565, 0x001F, {0, 0, 255}},
        {"565 mid", rgb565, (16ul << 11) | (32ul << 5) | 15, {132, 130, 123}},
        {"555 white", rgb555, 0x7FFF, {255, 255, 255}},
        {"555 red", rgb555, 0x7C00, {255, 0, 0}},
        {"555 top bit unused", rgb555, 0x8000, {0, 0, 0}},
        {"233 white", bgr233, 0xFF, {255, 255, 255}},
        {"233 blue", bgr233, 0x80, {0, 0, 170}},
        {"palette 1", palette, 1, {255, 255, 255}},
        {"palette 2", palette, 2, {18, 52, 86}},
        {"beyond the palette", palette, 3, {0, 0, 0}},
        {"far beyond the palette", palette, 0xFFFFFFFFul, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t out[3] = {7, 7, 7};
        pixel_to_rgb(c.format, c.pixel, out);
        EXPECT_EQ((std::array<int, 3>{out[0], out[1], out[2]}), c.rgb) << c.name;
    }
}

namespace {

// Colours drawn in every depth test: the corners of the colour cube read back exactly at
// any depth; the others read back as the server says it holds them.
struct Wanted { uint8_t r, g, b; bool exact; };
const Wanted wanted_colours[] = {
    {255, 255, 255, true}, {0, 0, 0, true},     {255, 0, 0, true},   {0, 255, 0, true},
    {0, 0, 255, true},     {255, 255, 0, true}, {128, 64, 192, false}, {18, 52, 86, false},
};

// A window of the given visual (with a colormap of its own unless it is the default),
// painted with stripes of the wanted colours as allocated in its colormap. expected holds
// the picture as the server holds it; false with a message when a colour is refused.
struct PaintedWindow {
    Window window = 0;
    Rgb24 expected;
};
bool paint_stripes(Display* dpy, const XVisualInfo& info, bool default_visual, int width, int height,
                   PaintedWindow& out, std::string& message) {
    const Window root = DefaultRootWindow(dpy);
    Colormap cmap = default_visual ? DefaultColormap(dpy, DefaultScreen(dpy))
                                   : XCreateColormap(dpy, root, info.visual, AllocNone);
    XSetWindowAttributes attrs {};
    attrs.colormap = cmap;
    attrs.border_pixel = 0;
    attrs.background_pixel = 0;
    out.window = XCreateWindow(dpy, root, 10, 10, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                               info.depth, InputOutput, info.visual, CWColormap | CWBorderPixel | CWBackPixel,
                               &attrs);
    XMapWindow(dpy, out.window);
    XSync(dpy, False);
    if (!wait_viewable(dpy, out.window, std::chrono::seconds(3))) {
        message = "window never viewable";
        return false;
    }
    out.expected.assign(static_cast<size_t>(width) * height * 3, 0);
    GC gc = XCreateGC(dpy, out.window, 0, nullptr);
    const int n = static_cast<int>(std::size(wanted_colours));
    for (int i = 0; i < n; ++i) {
        const Wanted& w = wanted_colours[i];
        XColor c {};
        c.red = static_cast<unsigned short>(w.r * 257);
        c.green = static_cast<unsigned short>(w.g * 257);
        c.blue = static_cast<unsigned short>(w.b * 257);
        c.flags = DoRed | DoGreen | DoBlue;
        if (!XAllocColor(dpy, cmap, &c)) {
            message = "colour " + std::to_string(i) + " refused";
            return false;
        }
        uint8_t held[3];
        if (info.c_class == TrueColor) {
            // The server's own colour for a pixel repeats its bits (5-bit 13 reads as 0x6B6B),
            // which can be one off the exact scaling: compute that from the pixel instead.
            const unsigned long masks[3] = {info.red_mask, info.green_mask, info.blue_mask};
            for (int k = 0; k < 3; ++k) {
                const double max = static_cast<double>(masks[k] >> std::countr_zero(masks[k]));
                const double v = static_cast<double>((c.pixel & masks[k]) >> std::countr_zero(masks[k]));
                held[k] = static_cast<uint8_t>(std::lround(v * 255.0 / max));
            }
        } else {
            held[0] = scale_colormap_component(c.red);
            held[1] = scale_colormap_component(c.green);
            held[2] = scale_colormap_component(c.blue);
        }
        // Only visuals that can show the colour at all must give it exactly.
        const bool greys_only = info.c_class == GrayScale || info.c_class == StaticGray;
        if (w.exact && !greys_only && (held[0] != w.r || held[1] != w.g || held[2] != w.b)) {
            message = "colour " + std::to_string(i) + " held as " + std::to_string(held[0]) + "," +
                      std::to_string(held[1]) + "," + std::to_string(held[2]);
            return false;
        }
        const int x0 = i * width / n, x1 = (i + 1) * width / n;
        XSetForeground(dpy, gc, c.pixel);
        XFillRectangle(dpy, out.window, gc, x0, 0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(height));
        for (int y = 0; y < height; ++y)
            for (int x = x0; x < x1; ++x)
                std::copy(held, held + 3, &out.expected[(static_cast<size_t>(y) * width + x) * 3]);
    }
    XFreeGC(dpy, gc);
    XSync(dpy, False);
    return true;
}

}  // namespace

// Every screen depth with its default visual, and at depth 8 every visual class.
TEST(ScreenshotDepths, PixelsEqualTheColoursDrawn) {
    struct Case { const char* screen; int depth; int c_class; bool default_visual; };
    const Case cases[] = {
        {"320x240x24", 24, TrueColor, true},   {"320x240x16", 16, TrueColor, true},
        {"320x240x15", 15, TrueColor, true},   {"320x240x8", 8, PseudoColor, true},
        {"320x240x8", 8, StaticColor, false},  {"320x240x8", 8, GrayScale, false},
        {"320x240x8", 8, StaticGray, false},   {"320x240x8", 8, TrueColor, false},
        {"320x240x24", 24, DirectColor, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " class " + std::to_string(c.c_class));
        PrivateXvfb xvfb;
        std::string error;
        ASSERT_TRUE(xvfb.start(c.screen, &error)) << error;
        Display* dpy = XOpenDisplay(xvfb.display_name.c_str());
        ASSERT_NE(dpy, nullptr);
        install_x_error_handler();
        XVisualInfo info {};
        ASSERT_TRUE(XMatchVisualInfo(dpy, DefaultScreen(dpy), c.depth, c.c_class, &info));
        if (c.default_visual) {
            ASSERT_EQ(info.visual, DefaultVisual(dpy, DefaultScreen(dpy)));
        }
        const int width = 64, height = 9;
        PaintedWindow painted;
        std::string message;
        const bool drawn = paint_stripes(dpy, info, c.default_visual, width, height, painted, message);
        char name[] = "/tmp/screenshot_depth_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        const fs::path p = fs::path(name) / "shot.png";
        const bool ok = drawn && capture_window_png(dpy, painted.window, 0, 0, p.string(), &error);
        if (c.c_class == DirectColor) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, "cannot convert the pixels of a DirectColor window");
            EXPECT_FALSE(fs::exists(p));
        } else {
            ASSERT_TRUE(drawn) << message;
            EXPECT_TRUE(ok) << error;
            int w = 0, h = 0;
            const Rgb24 decoded = decode_png(p, w, h, error);
            EXPECT_EQ(w, width);
            EXPECT_EQ(h, height);
            EXPECT_TRUE(decoded == painted.expected);
            for (int i = 0; i < 8 && decoded.size() == painted.expected.size(); ++i) {
                const size_t at = static_cast<size_t>(i * width / 8 + 1) * 3;
                EXPECT_EQ((std::array<int, 3>{decoded[at], decoded[at + 1], decoded[at + 2]}),
                          (std::array<int, 3>{painted.expected[at], painted.expected[at + 1], painted.expected[at + 2]}))
                    << "stripe " << i;
            }
        }
        fs::remove_all(name);
        XCloseDisplay(dpy);
    }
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

TEST(ScreenshotProgram, TheWindowKeepsItsColoursAtEveryDepth) {
    // No theme: the plain look is all greys (a white background, near-black text), which
    // every depth shows as greys within one step of its coarsest channel.
    const struct { const char* screen; int step; } cases[] = {
        {"1280x1024x16", 9}, {"1280x1024x15", 9}, {"1280x1024x8", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        PrivateXvfb xvfb;
        std::string error;
        ASSERT_TRUE(xvfb.start(c.screen, &error)) << error;
        char name[] = "/tmp/screenshot_depth_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        const fs::path p = fs::path(name) / "shot.png";
        const ProcessResult r = run_process({warmtrace_binary(), "--screenshot", p.string()},
                                            {{"DISPLAY", xvfb.display_name}}, std::chrono::seconds(60));
        EXPECT_TRUE(r.exited && r.exit_code == 0) << r.err;
        int w = 0, h = 0;
        const Rgb24 decoded = decode_png(p, w, h, error);
        fs::remove_all(name);
        ASSERT_EQ(decoded.size(), 960u * 680u * 3) << error;
        EXPECT_EQ((std::array<int, 3>{decoded[0], decoded[1], decoded[2]}), (std::array<int, 3>{255, 255, 255}));
        bool dark = false;
        size_t not_grey = 0;
        for (size_t i = 0; i + 2 < decoded.size(); i += 3) {
            const int r8 = decoded[i], g8 = decoded[i + 1], b8 = decoded[i + 2];
            dark = dark || (r8 < 40 && g8 < 40 && b8 < 40);
            not_grey += std::abs(r8 - g8) > c.step || std::abs(g8 - b8) > c.step || std::abs(r8 - b8) > c.step;
        }
        EXPECT_TRUE(dark) << "no dark text";
        EXPECT_EQ(not_grey, 0u);
    }
}

namespace {

// Pixels of a drawable's rectangle as 0xRRGGBB (a 24-bit TrueColor screen).
std::vector<uint32_t> read_region(Display* dpy, Drawable d, int x, int y, int w, int h) {
    std::vector<uint32_t> pixels;
    XImage* img = XGetImage(dpy, d, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!img) return pixels;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) pixels.push_back(static_cast<uint32_t>(XGetPixel(img, i, j)) & 0xFFFFFFu);
    XDestroyImage(img);
    return pixels;
}

}  // namespace

TEST(ScreenshotProgram, WindowsOnTopDoNotShowInTheScreenshot) {
    // The rows of entries and buttons do not change while the program runs. They are
    // read from the window first; then another window covers part of it, or all of it,
    // before the screenshot is taken (the program is stopped meanwhile, so it cannot
    // take it early), and the picture must still show those rows as they were.
    // From just above the entries to just below the buttons, the window's width across.
    const int rx = 0, ry = window_row("count_entry").y - 5, rw = default_window_width,
              rh = window_row("sample_button").bottom() + 6 - ry;
    struct Case { const char* name; int x, y, w, h; };
    const Case cases[] = {{"partly covered", 300, 450, 500, 300}, {"wholly covered", 0, 0, 1280, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSession app;
        ASSERT_TRUE(app.start_server()) << app.error;
        char name[] = "/tmp/screenshot_cover_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        const fs::path p = fs::path(name) / "shot.png";
        ASSERT_TRUE(app.launch({"--screenshot", p.string()})) << app.error;
        // Painted once the button row shows more than the background.
        ASSERT_TRUE(poll_until([&] {
            const auto px = read_region(app.dpy, app.window, rx, ry, rw, rh);
            return !px.empty() && std::any_of(px.begin(), px.end(), [&](uint32_t v) { return v != px[0]; });
        }, std::chrono::seconds(10)));
        app.proc.send_signal(SIGSTOP);
        std::vector<uint32_t> before;
        // Whatever the program sent before it stopped has been drawn once two reads agree.
        ASSERT_TRUE(poll_until([&] {
            auto now = read_region(app.dpy, app.window, rx, ry, rw, rh);
            const bool same = now == before;
            before = std::move(now);
            return same;
        }, std::chrono::seconds(10)));
        const Window cover = create_mapped_window(app.dpy, c.x, c.y, c.w, c.h, 0xFF00FF);
        ASSERT_TRUE(wait_viewable(app.dpy, cover, std::chrono::seconds(3)));
        app.proc.send_signal(SIGCONT);
        const ProcessResult r = app.proc.wait(std::chrono::seconds(30));
        EXPECT_TRUE(r.exited && r.exit_code == 0) << r.err;
        int w = 0, h = 0;
        std::string error;
        const Rgb24 decoded = decode_png(p, w, h, error);
        fs::remove_all(name);
        ASSERT_EQ(w, 960) << error;
        ASSERT_EQ(h, 680);
        size_t differing = 0;
        for (int j = 0; j < rh; ++j)
            for (int i = 0; i < rw; ++i) {
                const uint8_t* px = &decoded[(static_cast<size_t>(ry + j) * w + rx + i) * 3];
                const uint32_t v = (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
                differing += v != before[static_cast<size_t>(j) * rw + i];
            }
        EXPECT_EQ(differing, 0u);
    }
}

namespace {

// In a private mount namespace with a fresh shared /tmp (mode 1777): nobody, or the
// user, plants /tmp/shot.png, a link to the user's file or to a name in the user's
// folder, and the user ($1: 0 for root) runs the program with --screenshot /tmp/shot.png.
// The X server is reached through its abstract socket, which the new /tmp does not hide.
constexpr const char* planted_link_script =
    "set -e\n"
    "user=$1; bin=$2; shift 2\n"
    "umask 022\n"
    // The build tree may itself lie under /tmp, which the new /tmp hides: the program
    // is copied over, read through a descriptor opened before the mount.
    "exec 3<\"$bin\"\n"
    "mount -t tmpfs -o mode=1777 tmpfs /tmp\n"
    "mkdir -m 755 /tmp/bin; cat <&3 >/tmp/bin/warmtrace; chmod 755 /tmp/bin/warmtrace; exec 3<&-\n"
    "mkdir -m 700 /tmp/x\n"
    "for case in 65534:/tmp/x/victim.conf 65534:/tmp/x/made.png $user:/tmp/x/victim.conf; do\n"
    "  who=${case%%:*}; target=${case#*:}\n"
    "  rm -f /tmp/shot.png /tmp/x/made.png\n"
    "  echo secret >/tmp/x/victim.conf; chmod 600 /tmp/x/victim.conf; chown -R $user:$user /tmp/x\n"
    "  setpriv --reuid=$who --regid=$who --clear-groups ln -s \"$target\" /tmp/shot.png\n"
    "  status=0\n"
    "  setpriv --reuid=$user --regid=$user --clear-groups /tmp/bin/warmtrace \"$@\" --screenshot /tmp/shot.png >/dev/null 2>/tmp/err ||"
    " status=$?\n"
    "  kept=replaced; [ \"$(cat /tmp/x/victim.conf)\" = secret ] && kept=secret\n"
    "  echo \"$who's link to $target: status $status: $(head -c 200 /tmp/err) | $kept"
    " $(stat -c '%a %u' /tmp/x/victim.conf) | $(ls /tmp/x | tr '\\n' ' ')| $(stat -c '%F %u' /tmp/shot.png)\"\n"
    "done\n";

}  // namespace

TEST(ScreenshotProgram, ALinkAnotherUserPlantedInTmpIsNotFollowed) {
    ASSERT_EQ(geteuid(), 0u) << "needs root: the link is planted by another user";
    PrivateXvfb xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start("1280x1024x24", &error)) << error;
    for (const char* user : {"0", "4242"}) {
        SCOPED_TRACE(std::string("run by user ") + user);
        const ProcessResult r = run_process({"/usr/bin/unshare", "--mount", "--", "/bin/sh", "-c",
                                             planted_link_script, "sh", user, warmtrace_binary()},
                                            {{"DISPLAY", xvfb.display_name}}, std::chrono::seconds(60));
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string u = user;
        const std::string refused_link =
            "refusing to follow the link /tmp/shot.png, owned by user 65534 in a sticky world-writable directory";
        EXPECT_EQ(r.out,
                  "65534's link to /tmp/x/victim.conf: status 1: error: cannot write screenshot /tmp/shot.png: " +
                      refused_link + " | secret 600 " + u + " | victim.conf | symbolic link 65534\n"
                  "65534's link to /tmp/x/made.png: status 1: error: cannot write screenshot /tmp/shot.png: " +
                      refused_link + " | "
                  "secret 600 " + u + " | victim.conf | symbolic link 65534\n" +
                  u + "'s link to /tmp/x/victim.conf: status 0: screenshot written to /tmp/shot.png | "
                  "replaced 644 " + u + " | victim.conf | symbolic link " + u + "\n")
            << r.err;
    }
}

// --zone '*' with --screenshot pictures a run of every sensor: the graph holds a line in
// each sensor's colour of the palette (the legend's and the plot's).
TEST(ScreenshotProgram, ZoneStarPicturesARunOfEverySensor) {
    SysfsFixture sysfs;
    sysfs.add_thermal_zone(0, "acpitz\n", "45000\n");
    sysfs.add_thermal_zone(1, "x86_pkg_temp\n", "52000\n");
    sysfs.add_thermal_zone(2, "cpu_zone\n", "47000\n");
    char dir[] = "/tmp/warmtrace-every-shot-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string shot = std::string(dir) + "/every.png";
    AppSession app;
    ASSERT_TRUE(app.launch({"--zone", "*", "--count", "3", "--sample-interval", "0", "--screenshot", shot},
                           {{"ORVEL_THEME", std::nullopt}}, &sysfs))
        << app.error;
    const ProcessResult r = app.proc.wait(std::chrono::seconds(30));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("warmtrace: tracking * (3 sensors)\n  acpitz\n  x86_pkg_temp\n  cpu_zone\n", 0), 0u) << r.out;
    int width = 0, height = 0;
    std::string error;
    const std::vector<uint8_t> pixels = decode_png(shot, width, height, error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(width, default_window_width);
    const WindowRow graph = window_row("graph");
    for (std::size_t k = 0; k < 3; ++k) {
        const Rgb c = series_palette_color(k);
        int n = 0;
        for (int y = graph.y; y < graph.bottom(); ++y)
            for (int x = graph.x; x < graph.right(); ++x) {
                const uint8_t* p = &pixels[static_cast<std::size_t>((y * width + x) * 3)];
                n += p[0] == c.r && p[1] == c.g && p[2] == c.b;
            }
        EXPECT_GE(n, 15) << "sensor " << k << "'s colour";
    }
    fs::remove_all(dir);
}

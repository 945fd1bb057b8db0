// Test bed for drawing tests: the one display connection a test program shares, a
// toolkit context with the tests' "default" style, a pixmap to draw on, pixels read back.
#pragma once
#include "support/x_session.h"  // first: it orders gtest before Xlib

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/box_image.h"
#include "toolkit/composite.h"  // composited_box_spec: the key of a composited box
#include "toolkit/style.h"

// The core font the drawing tests measure with: 7 pixels a character, ascent 11, descent 2.
inline constexpr const char* test_font = "-misc-fixed-medium-r-normal--13-*";

// The program's one connection to DISPLAY. Cases that draw through the toolkit use
// it instead of opening their own: a reopened connection may get the address of the
// closed one, and the toolkit's font and colour caches are keyed by the Display
// pointer. Holding it also keeps a server that resets when its last client leaves
// from refusing the connections that cases of other programs open meanwhile.
struct SharedDisplay {
    Display* dpy = nullptr;  // null before the environment is set up, or without a server
    std::string error;       // why it could not be opened
};
extern SharedDisplay shared_display;

// Opens shared_display with open_test_display (which retries a refused connection)
// before the first case and closes it after the last; a failure to open fails the
// program. Register once per test program, at namespace scope:
//   ::testing::Environment* const display_env = ::testing::AddGlobalTestEnvironment(new SharedDisplayEnvironment);
class SharedDisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

// Adds the style "default" as the widget tests use it: these colours, corner radius 6,
// border width 1, test_font.
void add_default_style(ToolkitContext& ctx, Rgb background, Rgb pressed, Rgb border, Rgb text);

// Pixels read back from a drawable, 0xRRGGBB, row by row.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> data;
    uint32_t at(int x, int y) const { return data[static_cast<std::size_t>(y * width + x)]; }
    int count(uint32_t rgb) const;  // pixels of exactly that colour
    friend bool operator==(const Pixels&, const Pixels&) = default;
};

// The width x height pixels at (x, y) of the drawable in one request. Empty, with a
// test failure, when the server refuses the read-back.
Pixels read_pixels(Display* dpy, Drawable d, int x, int y, int width, int height);

// A case on the shared connection. SetUp fails fatally without it; ctx is set to the
// display, screen and default GC, with no window and no styles.
class SharedDisplayTest : public ::testing::Test {
protected:
    Display* dpy = nullptr;
    int screen = 0;
    GC gc = nullptr;  // the screen's default GC
    ToolkitContext ctx;
    void SetUp() override;
};

// A case drawing into a pixmap of the given size on the shared connection, which SetUp
// creates (24-bit TrueColor required, fatally), fills with background and makes
// ctx's window; TearDown frees it and leaves the connection open.
class SharedPixmapTest : public SharedDisplayTest {
protected:
    const int pixmap_width, pixmap_height;
    const uint32_t background;  // 0xRRGGBB
    Pixmap pixmap = 0;

    SharedPixmapTest(int width, int height, uint32_t background_rgb)
        : pixmap_width(width), pixmap_height(height), background(background_rgb) {}
    void SetUp() override;
    void TearDown() override;
    // Fills the whole pixmap with the background again.
    void clear();
    uint32_t px(int x, int y) const { return read_pixel(dpy, pixmap, x, y); }
    // The pixels of x0..x1-1 by y0..y1-1, row by row, in one request.
    std::vector<uint32_t> grab(int x0, int y0, int x1, int y1) const;
};

// A pixmap case in the plain look: the rounded look and the box operations' state
// start from their defaults (and are reset after), with the style
// "default" in grey on black text.
class PlainLookPixmapTest : public SharedPixmapTest {
protected:
    using SharedPixmapTest::SharedPixmapTest;
    void SetUp() override;
    void TearDown() override;
};

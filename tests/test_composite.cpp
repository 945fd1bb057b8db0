// composite_box against a real X server: blended pixels read back from windows and
// pixmaps, clipping, the opaque variant when reading back fails, unsuitable visuals.
#include "support/widget_display.h"  // first: it orders gtest before Xlib

#include <cstdint>
#include <vector>

#include "frame/x_errors.h"
#include "toolkit/box_cache.h"
#include "toolkit/box_image.h"
#include "toolkit/composite.h"
#include "toolkit/rounded_look.h"

namespace {

constexpr uint32_t background = 0x808080;
const Rgb top{60, 120, 200};
const Rgb bottom{20, 80, 160};
const Rgb border{230, 230, 230};

// The spec composite_box builds for a box of this size at strength.
BoxSpec spec_for(int w, int h, int radius, double strength) {
    return composited_box_spec(w, h, radius, strength, top, bottom, border);
}

// What a drawable that held only the background shows after the box image was put
// with its top-left at (ox, oy).
uint32_t expected(const BoxImage& box, int ox, int oy, int x, int y) {
    const int col = x - ox, row = y - oy;
    if (col < 0 || row < 0 || col >= box.width || row >= box.height) return background;
    return blend_pixel(box.pixels[static_cast<std::size_t>(row * box.width + col)], background);
}

// Every pixel of the drawable equals the box blended over the background.
void expect_composited(const Pixels& got, const BoxImage& box, int ox, int oy) {
    ASSERT_FALSE(got.data.empty());
    int wrong = 0;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            if (got.at(x, y) != expected(box, ox, oy, x, y) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got.at(x, y) << " not "
                              << expected(box, ox, oy, x, y);
    EXPECT_EQ(wrong, 0);
}

uint32_t red(uint32_t p) {
    return (p >> 16) & 0xFF;
}

class CompositeTest : public XDisplayTest {
protected:
    GC gc = nullptr;
    void SetUp() override {
        XDisplayTest::SetUp();
        ASSERT_NE(dpy, nullptr);
        install_x_error_handler();
        rounded_look = RoundedLook{};
        gc = DefaultGC(dpy, screen);
    }
    Pixmap make_pixmap(int w, int h) {
        Pixmap p = XCreatePixmap(dpy, RootWindow(dpy, screen), static_cast<unsigned>(w), static_cast<unsigned>(h),
                                 static_cast<unsigned>(DefaultDepth(dpy, screen)));
        fill(p, w, h);
        return p;
    }
    void fill(Drawable d, int w, int h) {
        XSetForeground(dpy, gc, background);
        XFillRectangle(dpy, d, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }
};

}  // namespace

TEST_F(CompositeTest, VisualCheckAcceptsTheDefaultScreen) {
    EXPECT_TRUE(composite_visual_ok(dpy));
}

TEST_F(CompositeTest, BlendsOverWhatTheWindowHolds) {
    Window w = make_window(10, 10, 300, 160, background);
    ASSERT_TRUE(composite_box(dpy, w, gc, 40, 40, 220, 74, 8, top, bottom, border, 1.0));
    const BoxImage& box = cached_box_image(spec_for(180, 34, 8, 1.0));
    ASSERT_EQ(box.margin, 24);
    const Pixels got = read_pixels(dpy, w, 0, 0, 300, 160);
    expect_composited(got, box, 16, 16);
    EXPECT_LT(red(got.at(130, 77)), red(background)) << "the shadow darkens below the box";
    const Rgb mid = box_row_color(box.spec, 17);
    EXPECT_EQ(got.at(130, 57), static_cast<uint32_t>(mid.r << 16 | mid.g << 8 | mid.b));
    EXPECT_EQ(got.at(5, 5), background);
}

TEST_F(CompositeTest, OneImageForOneAppearanceWhereverItIsDrawn) {
    Window w = make_window(10, 10, 300, 200, background);
    const std::size_t before = box_cache_size();
    ASSERT_TRUE(composite_box(dpy, w, gc, 30, 30, 101, 63, 8, top, {1, 2, 3}, border, 1.0));
    ASSERT_TRUE(composite_box(dpy, w, gc, 130, 120, 201, 153, 8, top, {1, 2, 3}, border, 1.0));
    EXPECT_EQ(box_cache_size(), before + 1);
    ASSERT_TRUE(composite_box(dpy, w, gc, 130, 120, 201, 153, 8, top, {1, 2, 3}, border, 0.5));
    EXPECT_EQ(box_cache_size(), before + 2);
}

TEST_F(CompositeTest, ClipsToTheDrawable) {
    struct Case {
        int x0, y0;  // box 180 x 34
    };
    const Case cases[] = {{-50, 10}, {200, 150}, {-100, -20}};
    for (const Case& c : cases) {
        Pixmap p = make_pixmap(300, 180);
        ASSERT_TRUE(composite_box(dpy, p, gc, c.x0, c.y0, c.x0 + 180, c.y0 + 34, 8, top, bottom, border, 1.0));
        const BoxImage& box = cached_box_image(spec_for(180, 34, 8, 1.0));
        expect_composited(read_pixels(dpy, p, 0, 0, 300, 180), box, c.x0 - 24, c.y0 - 24);
        XFreePixmap(dpy, p);
    }
}

TEST_F(CompositeTest, WhollyOutsideIsTrueAndChangesNothing) {
    Window w = make_window(10, 10, 300, 160, background);
    const Pixels before = read_pixels(dpy, w, 0, 0, 300, 160);
    // The image reaches 24 pixels beyond the box; these stop just short of the window.
    const int boxes[][4] = {{324, 10, 504, 44}, {-204, 10, -24, 44}, {10, -58, 190, -24}, {10, 184, 190, 218}};
    for (const auto& b : boxes) EXPECT_TRUE(composite_box(dpy, w, gc, b[0], b[1], b[2], b[3], 8, top, bottom, border, 1.0));
    EXPECT_EQ(read_pixels(dpy, w, 0, 0, 300, 160), before);
}

TEST_F(CompositeTest, DegenerateBoxesDecline) {
    Window w = make_window(10, 10, 100, 100, background);
    EXPECT_FALSE(composite_box(dpy, w, gc, 10, 10, 12, 50, 8, top, bottom, border, 1.0));
    EXPECT_FALSE(composite_box(dpy, w, gc, 10, 10, 50, 12, 8, top, bottom, border, 1.0));
    EXPECT_FALSE(composite_box(dpy, w, gc, 50, 10, 10, 50, 8, top, bottom, border, 1.0));
    EXPECT_TRUE(composite_box(dpy, w, gc, 10, 10, 13, 13, 8, top, bottom, border, 1.0));
}

// A frame composed in a refilled back buffer is the same however often it is drawn;
// compositing over the previous frame instead lets the shadow pile up.
TEST_F(CompositeTest, RefilledPixmapKeepsTheFirstDrawExactly) {
    const int w = 300, h = 120;
    Pixmap p = make_pixmap(w, h);
    ASSERT_TRUE(composite_box(dpy, p, gc, 40, 30, 220, 64, 8, top, bottom, border, 1.0));
    const Pixels first = read_pixels(dpy, p, 0, 0, w, h);
    expect_composited(first, cached_box_image(spec_for(180, 34, 8, 1.0)), 16, 6);
    for (int i = 1; i < 500; ++i) {
        fill(p, w, h);
        ASSERT_TRUE(composite_box(dpy, p, gc, 40, 30, 220, 64, 8, top, bottom, border, 1.0));
    }
    EXPECT_EQ(read_pixels(dpy, p, 0, 0, w, h), first);

    for (int i = 0; i < 10; ++i) ASSERT_TRUE(composite_box(dpy, p, gc, 40, 30, 220, 64, 8, top, bottom, border, 1.0));
    const Pixels piled = read_pixels(dpy, p, 0, 0, w, h);
    EXPECT_LT(red(piled.at(130, 68)), red(first.at(130, 68))) << "without refilling the shadow darkens";
    XFreePixmap(dpy, p);
}

// A window partly off the screen cannot be read back (BadMatch): the opaque variant
// is painted instead and the program goes on.
TEST_F(CompositeTest, UnreadableWindowGetsTheOpaqueVariant) {
    const int sw = DisplayWidth(dpy, screen);
    Window w = make_window(sw - 50, 20, 300, 100, background);
    const int ignored = x_errors_ignored();
    ASSERT_TRUE(composite_box(dpy, w, gc, 10, 30, 190, 64, 8, top, bottom, border, 1.0));
    XSync(dpy, False);
    EXPECT_GT(x_errors_ignored(), ignored) << "the read-back was refused";
    const BoxImage opaque = render_box_opaque(spec_for(180, 34, 8, 1.0));
    const Pixels visible = read_pixels(dpy, w, 0, 0, 50, 100);
    ASSERT_FALSE(visible.data.empty());
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 50; ++x) {
            const int col = x + 14, row = y - 6;
            const uint32_t want =
                row >= 0 && row < opaque.height ? opaque.pixels[static_cast<std::size_t>(row * opaque.width + col)] : background;
            ASSERT_EQ(visible.at(x, y), want) << x << "," << y;
        }
    }

    // An unmapped window cannot be read back either.
    XUnmapWindow(dpy, w);
    XSync(dpy, False);
    EXPECT_TRUE(composite_box(dpy, w, gc, 10, 30, 190, 64, 8, top, bottom, border, 1.0));
    XSync(dpy, False);
}

TEST(CompositeVisual, SixteenBitVisualDeclines) {
    PrivateXvfb xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start("800x600x16", &error)) << error;
    Display* dpy = XOpenDisplay(xvfb.display_name.c_str());
    ASSERT_NE(dpy, nullptr) << "cannot open " << xvfb.display_name;
    install_x_error_handler();
    EXPECT_FALSE(composite_visual_ok(dpy));
    Window w = create_mapped_window(dpy, 0, 0, 200, 100, 0);
    EXPECT_FALSE(composite_box(dpy, w, DefaultGC(dpy, DefaultScreen(dpy)), 10, 10, 190, 44, 8, top, bottom, border,
                               1.0));
    XCloseDisplay(dpy);
}

// composite_box against a real X server: blended pixels read back from windows and
// pixmaps, clipping, the same pixels as blending the whole image area, the opaque
// variant when reading back fails, unsuitable visuals; how a draw is split.
#include "support/widget_display.h"  // first: it orders gtest before Xlib
#include "support/composite_box.h"

#include <cstdint>
#include <string>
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

// The box key composite_box builds for a box of this size at strength.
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

void put_words(Display* dpy, Drawable d, GC gc, std::vector<uint32_t>& words, int x, int y, int w, int h) {
    const int scr = DefaultScreen(dpy);
    XImage* img = XCreateImage(dpy, DefaultVisual(dpy, scr), static_cast<unsigned>(DefaultDepth(dpy, scr)), ZPixmap, 0,
                               reinterpret_cast<char*>(words.data()), static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 32, 0);
    ASSERT_NE(img, nullptr);
    img->byte_order = LSBFirst;
    XPutImage(dpy, d, gc, img, 0, 0, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    img->data = nullptr;
    XDestroyImage(img);
}

// A horizontal red ramp, a vertical green ramp and a blue checkerboard, so that a
// pixel blended over the wrong place or not at all shows.
void paint_pattern(Display* dpy, Drawable d, GC gc, int w, int h) {
    std::vector<uint32_t> words;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            words.push_back(static_cast<uint32_t>(x * 255 / (w - 1)) << 16 | static_cast<uint32_t>(y * 255 / (h - 1)) << 8 |
                            (((x / 7 + y / 5) & 1) != 0 ? 0xE0u : 0x20u));
    put_words(dpy, d, gc, words, 0, 0, w, h);
}

// composite_box as it was before it skipped any pixel: the whole clipped image area
// read back in one request, every pixel blended with blend_pixel and put back.
void reference_composite(Display* dpy, Drawable d, GC gc, const BoxImage& box, int x0, int y0) {
    Window root;
    int gx = 0, gy = 0;
    unsigned dw = 0, dh = 0, bw = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(dpy, d, &root, &gx, &gy, &dw, &dh, &bw, &depth));
    const int ox = x0 - box.margin, oy = y0 - box.margin;
    const int cx0 = std::max(ox, 0), cy0 = std::max(oy, 0);
    const int cx1 = std::min(static_cast<int>(dw), ox + box.width), cy1 = std::min(static_cast<int>(dh), oy + box.height);
    if (cx0 >= cx1 || cy0 >= cy1) return;
    const int cw = cx1 - cx0, ch = cy1 - cy0;
    XImage* under = XGetImage(dpy, d, cx0, cy0, static_cast<unsigned>(cw), static_cast<unsigned>(ch), AllPlanes, ZPixmap);
    ASSERT_NE(under, nullptr);
    std::vector<uint32_t> out;
    for (int j = 0; j < ch; ++j)
        for (int i = 0; i < cw; ++i)
            out.push_back(blend_pixel(box.pixels[static_cast<std::size_t>((cy0 - oy + j) * box.width + cx0 - ox + i)],
                                      static_cast<uint32_t>(XGetPixel(under, i, j))));
    XDestroyImage(under);
    put_words(dpy, d, gc, out, cx0, cy0, cw, ch);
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

namespace {

struct BoxCase {
    const char* what;
    int x0, y0, w, h, radius;
    double strength;
};

// On a 1000 x 260 drawable: inside, across each edge and a corner, tiny, without
// shadow, square-cornered, and only the transparent margin on the drawable.
const BoxCase identity_cases[] = {
    {"button inside", 400, 100, 180, 34, 8, 1.0},
    {"button across the left edge", -60, 100, 180, 34, 8, 1.0},
    {"button across the right edge", 880, 100, 180, 34, 8, 1.0},
    {"button across the top edge", 400, -20, 180, 34, 8, 1.0},
    {"button across the bottom edge", 400, 240, 180, 34, 8, 1.0},
    {"button across the top-left corner", -100, -25, 180, 34, 8, 1.0},
    {"button mostly beyond the bottom-right corner", 900, 250, 180, 34, 8, 0.5},
    {"plot inside", 40, 40, 920, 175, 17, 1.0},
    {"plot across the left edge", -30, 40, 920, 175, 17, 1.0},
    {"plot across the right edge", 120, 40, 920, 175, 17, 1.0},
    {"plot across the top edge", 40, -60, 920, 175, 17, 1.0},
    {"plot across the bottom edge", 40, 150, 920, 175, 17, 1.0},
    {"plot wider than the drawable", -20, 30, 1040, 175, 17, 1.0},
    {"tiny", 10, 10, 3, 3, 8, 1.0},
    {"tiny across the right edge", 997, 100, 5, 4, 2, 0.5},
    {"shadowless inside", 100, 100, 200, 60, 10, 0.0},
    {"shadowless across the top-left corner", -50, -20, 200, 60, 10, 0.0},
    {"shadowless wide", 50, 30, 900, 200, 12, 0.0},
    {"square corners", 500, 150, 100, 50, 0, 1.0},
    {"only the clear margin on the drawable", 1010, 100, 180, 34, 8, 1.0},
};

}  // namespace

// Skipping opaque and transparent pixels changes no pixel: every case gives exactly
// what blending the whole clipped image area gives, on a pixmap and on a window.
TEST_F(CompositeTest, SamePixelsAsBlendingTheWholeArea) {
    const int w = 1000, h = 260;
    const Drawable targets[] = {make_pixmap(w, h), make_window(0, 0, w, h, background)};
    for (const Drawable d : targets) {
        for (const BoxCase& c : identity_cases) {
            SCOPED_TRACE(std::string(c.what) + (d == targets[0] ? " on a pixmap" : " on a window"));
            const BoxSpec spec = spec_for(c.w, c.h, c.radius, c.strength);
            paint_pattern(dpy, d, gc, w, h);
            ASSERT_NO_FATAL_FAILURE(reference_composite(dpy, d, gc, cached_box_image(spec), c.x0, c.y0));
            const Pixels want = read_pixels(dpy, d, 0, 0, w, h);
            paint_pattern(dpy, d, gc, w, h);
            ASSERT_TRUE(composite_box(dpy, d, gc, c.x0, c.y0, c.x0 + c.w, c.y0 + c.h, c.radius, top, bottom, border,
                                      c.strength));
            const Pixels got = read_pixels(dpy, d, 0, 0, w, h);
            ASSERT_FALSE(got.data.empty());
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (got.at(x, y) != want.at(x, y) && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got.at(x, y) << " not "
                                      << want.at(x, y);
            EXPECT_EQ(wrong, 0);
        }
    }
    XFreePixmap(dpy, targets[0]);
}

// Reading back stops at the first strip the server refuses: the box as a whole gets
// the opaque variant, also when an earlier strip was read.
TEST_F(CompositeTest, RefusedLaterStripGetsTheOpaqueVariantForTheWholeBox) {
    const int sh = DisplayHeight(dpy, screen);
    Window w = make_window(20, sh - 150, 1000, 300, background);
    const BoxSpec spec = spec_for(920, 175, 17, 1.0);
    const CompositePlan plan = plan_composite(cached_box_image(spec), 16, -4, 1000, 300);
    ASSERT_EQ(plan.strip_count, 4);
    ASSERT_LT(plan.strips[0].y1, 150) << "the first strip lies on the screen";
    const int ignored = x_errors_ignored();
    ASSERT_TRUE(composite_box(dpy, w, gc, 40, 20, 960, 195, 17, top, bottom, border, 1.0));
    XSync(dpy, False);
    EXPECT_EQ(x_errors_ignored(), ignored + 1) << "one strip was refused";
    const BoxImage opaque = render_box_opaque(spec);
    const Pixels visible = read_pixels(dpy, w, 0, 0, 1000, 150);
    ASSERT_FALSE(visible.data.empty());
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 1000; ++x) {
            const int col = x - 16, row = y + 4;
            const uint32_t want = col >= 0 && col < opaque.width && row < opaque.height
                                      ? opaque.pixels[static_cast<std::size_t>(row * opaque.width + col)]
                                      : background;
            ASSERT_EQ(visible.at(x, y), want) << x << "," << y;
        }
    }
}

// Each pixel the image does not leave transparent on the drawable is written once,
// from the interior or from one strip; the large plot box skips most of its pixels.
TEST(CompositePlan, InteriorAndStripsCoverTheVisibleAreaOnce) {
    rounded_look = RoundedLook{};
    const int dw = 1000, dh = 260;
    for (const BoxCase& c : identity_cases) {
        SCOPED_TRACE(c.what);
        const BoxImage box = render_box_rgba(spec_for(c.w, c.h, c.radius, c.strength));
        const int ox = c.x0 - box.margin, oy = c.y0 - box.margin;
        const CompositePlan plan = plan_composite(box, ox, oy, dw, dh);
        std::vector<int> writes(static_cast<std::size_t>(dw * dh), 0);
        const auto mark = [&](const PixelRect& r) {
            ASSERT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= dw && r.y1 <= dh);
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x) ++writes[static_cast<std::size_t>(y * dw + x)];
        };
        ASSERT_LE(plan.strip_count, 4);
        for (int k = 0; k < plan.strip_count; ++k) {
            EXPECT_FALSE(plan.strips[k].empty());
            mark(plan.strips[k]);
        }
        mark(plan.interior);
        for (int y = plan.interior.y0; y < plan.interior.y1; ++y)
            for (int x = plan.interior.x0; x < plan.interior.x1; ++x)
                ASSERT_EQ(box.pixels[static_cast<std::size_t>((y - oy) * box.width + x - ox)] >> 24, 255u);
        for (int y = 0; y < dh; ++y) {
            for (int x = 0; x < dw; ++x) {
                const int col = x - ox, row = y - oy;
                const bool on_image = col >= 0 && row >= 0 && col < box.width && row < box.height;
                const bool clear = !on_image || box.pixels[static_cast<std::size_t>(row * box.width + col)] == 0;
                const int n = writes[static_cast<std::size_t>(y * dw + x)];
                const bool in_area = x >= plan.area.x0 && x < plan.area.x1 && y >= plan.area.y0 && y < plan.area.y1;
                ASSERT_EQ(n, in_area ? 1 : 0) << x << "," << y;
                if (!clear) {
                    ASSERT_TRUE(in_area) << x << "," << y << " is not transparent";
                }
            }
        }
    }
    const BoxImage plot = render_box_rgba(spec_for(920, 175, 17, 1.0));
    const CompositePlan inside = plan_composite(plot, 16, 16, dw, dh);
    const PixelRect& in = inside.interior;
    EXPECT_GT((in.x1 - in.x0) * (in.y1 - in.y0), 150000) << "the plot box is written mostly without reading back";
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

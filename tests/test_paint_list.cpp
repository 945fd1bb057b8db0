// Submitting paint lists on the test server: each command draws what its Xlib call
// draws, colours given as Rgb come out exact, a clip holds only within the list, and
// box commands composite or fall back as the box operations do.
#include "support/widget_display.h"  // first: it orders gtest before Xlib

#include <array>
#include <cstdlib>

#include "support/box_operations.h"
#include "support/x_session.h"
#include "toolkit/box_drawing.h"
#include "toolkit/paint_list.h"
#include "toolkit/paint_submit.h"
#include "toolkit/rounded_look.h"
#include "toolkit/settings.h"
#include "toolkit/text_measure.h"

namespace {

::testing::Environment* const display_env = ::testing::AddGlobalTestEnvironment(new SharedDisplayEnvironment);

// Width and height of both the pixmap and the window, so a fully covered surface counts 120 * 120
// = 14400 pixels.
constexpr int side = 120;

// The pixel counts below rely on the pixmap starting white: a test that draws on it a second time
// must clear it, overpaint it entirely, or count a colour not yet present.
class PaintListTest : public PlainLookPixmapTest {
protected:
    PaintListTest() : PlainLookPixmapTest(side, side, 0xFFFFFF) {}
    void SetUp() override {
        // Set before the base set-up runs, so that anything it derives from the settings already
        // sees this value.
        toolkit_settings().rounded_allowed = true;
        ASSERT_NO_FATAL_FAILURE(PlainLookPixmapTest::SetUp());
    }
    // The caller frees the pixmap. A new pixmap has undefined contents, and the white fill goes
    // through the shared GC, so a clip still set there would leave part of it undefined. The GC's
    // foreground is white afterwards.
    Pixmap blank() {
        Pixmap p = XCreatePixmap(dpy, RootWindow(dpy, screen), side, side, 24);
        XSetForeground(dpy, gc, 0xFFFFFF);
        XFillRectangle(dpy, p, gc, 0, 0, side, side);
        return p;
    }
    Pixels all(Drawable d) { return read_pixels(dpy, d, 0, 0, side, side); }
    // The limit is passed by address, so the vector must outlive the submit call.
    DrawTarget target(Drawable d, const std::vector<PixelRect>* limit = nullptr) {
        return DrawTarget{dpy, screen, d, gc, 0, 0, 0, limit};
    }
    // Restores only the line width, the line style and the clip; foreground and font stay as the
    // last drawing left them. XChangeGC reads just the fields named in its mask, so the rest of v
    // may stay unset.
    void reset_gc() {
        XGCValues v;
        v.line_width = 0;
        v.line_style = LineSolid;
        XChangeGC(dpy, gc, GCLineWidth | GCLineStyle, &v);
        XSetClipMask(dpy, gc, None);
    }
};

// The same scene is drawn twice, through a list and by direct Xlib calls, and compared over the
// whole surface. List commands take two corners where Xlib takes a corner and a size, so the
// numbers differ between the halves.
TEST_F(PaintListTest, EachCommandDrawsWhatItsXlibCallDraws) {
    XFontStruct* font = find_style(&ctx, "").font;
    ASSERT_NE(font, nullptr);
    PaintList list;
    list.fill(5, 6, 40, 30, pixel_color(0xFF0000));
    // Line width and style hold for the commands recorded after them, so their order among the
    // drawing commands matters.
    list.line_width(3);
    list.rect(50, 5, 90, 25, pixel_color(0x00FF00));
    list.line(5, 40, 100, 60, pixel_color(0x0000FF));
    list.line_style(LineOnOffDash);
    list.line(5, 70, 100, 70, pixel_color(0x0000FF));
    list.line_style(LineSolid);
    list.line_width(1);
    const XPoint pts[] = {{10, 80}, {30, 110}, {60, 85}, {90, 115}};
    list.polyline(pts, 4, pixel_color(0x804000));
    list.fill_arc(60, 30, 90, 60, 0, 180 * 64, pixel_color(0x008080));
    // Angles are in 64ths of a degree, counterclockwise from three o'clock: starting at the top
    // and sweeping 270 degrees leaves the upper right quarter open.
    list.arc(90, 30, 118, 58, 90 * 64, 270 * 64, pixel_color(0x800080));
    list.text(40, 100, font, pixel_color(0x202020), "Text");
    reset_gc();
    submit_paint_list(target(pixmap), list);

    Pixmap expected = blank();
    reset_gc();
    XSetForeground(dpy, gc, 0xFF0000);
    // Corners (5, 6) and (40, 30) become a size of 40 - 5 = 35 by 30 - 6 = 24; the far column and
    // row are not filled.
    XFillRectangle(dpy, expected, gc, 5, 6, 35, 24);
    XGCValues v;
    v.line_width = 3;
    XChangeGC(dpy, gc, GCLineWidth, &v);
    XSetForeground(dpy, gc, 0x00FF00);
    // XDrawRectangle outlines one pixel more than its size, so unlike a fill, this outline runs
    // along column 90 and row 25 themselves.
    XDrawRectangle(dpy, expected, gc, 50, 5, 40, 20);
    XSetForeground(dpy, gc, 0x0000FF);
    XDrawLine(dpy, expected, gc, 5, 40, 100, 60);
    v.line_style = LineOnOffDash;
    XChangeGC(dpy, gc, GCLineStyle, &v);
    XDrawLine(dpy, expected, gc, 5, 70, 100, 70);
    v.line_style = LineSolid;
    v.line_width = 1;
    XChangeGC(dpy, gc, GCLineStyle | GCLineWidth, &v);
    XSetForeground(dpy, gc, 0x804000);
    // XDrawLines takes a pointer to non-const points, so the const array above cannot be passed.
    XPoint copy[] = {{10, 80}, {30, 110}, {60, 85}, {90, 115}};
    XDrawLines(dpy, expected, gc, copy, 4, CoordModeOrigin);
    XSetForeground(dpy, gc, 0x008080);
    XFillArc(dpy, expected, gc, 60, 30, 30, 30, 0, 180 * 64);
    XSetForeground(dpy, gc, 0x800080);
    XDrawArc(dpy, expected, gc, 90, 30, 28, 28, 90 * 64, 270 * 64);
    XSetFont(dpy, gc, font->fid);
    XSetForeground(dpy, gc, 0x202020);
    XDrawString(dpy, expected, gc, 40, 100, "Text", 4);

    const Pixels got = all(pixmap);
    EXPECT_EQ(got, all(expected));
    // Equality alone would also hold if both surfaces had stayed blank; this pixel and the text
    // count rule that out.
    EXPECT_EQ(got.at(20, 20), 0xFF0000u);
    EXPECT_GT(got.count(0x202020), 20) << "the text is drawn";
    XFreePixmap(dpy, expected);
    reset_gc();
}

TEST_F(PaintListTest, RgbColoursComeOutExactAndTheClipEndsWithTheList) {
    PaintList list;
    list.clip(10, 10, 30, 30);
    list.fill(0, 0, side, side, rgb_color({12, 34, 56}));
    submit_paint_list(target(pixmap), list);
    const Pixels got = all(pixmap);
    // The colour is 12, 34, 56 in hex: 0C, 22, 38. The clip spans 10 up to but not including 30 on
    // each axis, so (10, 10) is painted and (30, 30) is not.
    EXPECT_EQ(got.count(0x0C2238), 400) << "only the 20 x 20 clip is filled";
    EXPECT_EQ(got.at(10, 10), 0x0C2238u);
    EXPECT_EQ(got.at(30, 30), 0xFFFFFFu);

    // A plain Xlib fill with the same GC shows any clip left behind: it would then blacken only
    // 400 pixels.
    XSetForeground(dpy, gc, 0x000000);
    XFillRectangle(dpy, pixmap, gc, 0, 0, side, side);
    EXPECT_EQ(all(pixmap).count(0), side * side) << "the GC is unclipped after the list";

    PaintList lifted;
    lifted.clip(10, 10, 30, 30);
    lifted.clip(0, 0, 0, 0);  // an empty box lifts it
    lifted.fill(0, 0, side, side, pixel_color(0x00FF00));
    submit_paint_list(target(pixmap), lifted);
    EXPECT_EQ(all(pixmap).count(0x00FF00), side * side);
}

TEST_F(PaintListTest, ClearRestoresTheWindowBackground) {
    // Clearing needs a window, since a pixmap has no background to restore. The list first covers
    // the window in white so that the cleared area stands out.
    Window w = create_mapped_window(dpy, 0, 0, side, side, 0x112233);
    PaintList list;
    list.fill(0, 0, side, side, pixel_color(0xFFFFFF));
    list.clear_area(20, 20, 60, 50);
    submit_paint_list(target(w), list);
    const Pixels got = all(w);
    EXPECT_EQ(got.count(0x112233), 40 * 30);
    EXPECT_EQ(got.at(20, 20), 0x112233u);
    EXPECT_EQ(got.at(60, 50), 0xFFFFFFu);
    XDestroyWindow(dpy, w);
}

TEST_F(PaintListTest, BoxCommandsCompositeOrFallBackAsTheBoxOperations) {
    const Style style = find_style(&ctx, "");
    // Rounded look: a panel as a list and as draw_panel give the same pixels.
    rounded_look.look_on = true;
    PaintList list;
    paint_panel(list, style, 20, 20, 100, 54);
    ASSERT_EQ(list.boxes.size(), 1u);
    // Whether a box is composited is settled when it is recorded, before any submit, so changing
    // the look later requires recording the list again.
    EXPECT_TRUE(list.boxes[0].composite);
    submit_paint_list(target(pixmap), list);
    Pixmap expected = blank();
    draw_panel(dpy, expected, gc, style, 20, 20, 100, 54);
    EXPECT_EQ(all(pixmap), all(expected));

    // A box of a side of 2 is never composited: the plain look, as draw_panel draws it.
    clear();
    XSetForeground(dpy, gc, 0xFFFFFF);
    XFillRectangle(dpy, expected, gc, 0, 0, side, side);
    list.clear();
    paint_panel(list, style, 20, 20, 22, 54);
    EXPECT_FALSE(list.boxes[0].composite);
    submit_paint_list(target(pixmap), list);
    draw_panel(dpy, expected, gc, style, 20, 20, 22, 54);
    EXPECT_EQ(all(pixmap), all(expected));
    // Column 21 is inside the box, which spans 20 to 22; the fixed value shows that something was
    // drawn, which matching surfaces would not.
    EXPECT_EQ(read_pixel(dpy, pixmap, 21, 30), 0xC8C8C8u);

    // An outlined plot draws its border where it is not composited; a composited plot
    // has its own.
    list.clear();
    paint_plot_rect(list, style, {255, 255, 255}, true, 1.0, 10, 10, 110, 110, true, pixel_color(0xFFFFFF), true);
    // Red occurs nowhere else in this scene, so counting red pixels counts the border alone.
    list.boxes.back().border = pixel_color(0xFF0000);
    clear();
    submit_paint_list(target(pixmap), list);
    EXPECT_EQ(all(pixmap).count(0xFF0000), 0);
    rounded_look.look_on = false;
    list.clear();
    paint_plot_rect(list, style, {255, 255, 255}, true, 1.0, 10, 10, 110, 110, true, pixel_color(0xFFFFFF), true);
    list.boxes.back().border = pixel_color(0xFF0000);
    // The pixmap is not cleared first; the count above found no red, so any red now comes from
    // this submit.
    submit_paint_list(target(pixmap), list);
    // The outline runs from 10 to 110 inclusive, one pixel wide: 101 * 101 - 99 * 99 = 400.
    EXPECT_EQ(all(pixmap).count(0xFF0000), 400);
    XFreePixmap(dpy, expected);
}

TEST_F(PaintListTest, EachPartStartsFromTheLinesOfAFreshGc) {
    // The back leaves a wide dashed line behind; the front's line is drawn as on its own.
    PaintList list;
    list.line_width(5);
    list.line_style(LineOnOffDash);
    list.line(5, 10, 110, 10, pixel_color(0x0000FF));
    list.begin_front();
    list.line(5, 60, 110, 60, pixel_color(0xFF0000));
    submit_paint_list(target(pixmap), list);
    PaintList alone;
    alone.line(5, 60, 110, 60, pixel_color(0xFF0000));
    Pixmap expected = blank();
    submit_paint_list(target(expected), alone);
    const Pixels got = all(pixmap);
    EXPECT_EQ(got.count(0xFF0000), all(expected).count(0xFF0000));
    // Columns 5 to 110 inclusive make 106 pixels; a leftover dash pattern would give fewer and a
    // leftover width of 5 several times more.
    EXPECT_EQ(got.count(0xFF0000), 106) << "one pixel wide and solid";
    XFreePixmap(dpy, expected);
    reset_gc();
}

TEST_F(PaintListTest, ALimitKeepsEverythingOutsideItsAreasAndMeetsTheListsClip) {
    const std::vector<PixelRect> limit = {{0, 0, 40, 40}, {80, 80, 120, 120}};
    // XRectangle holds a size where the limit holds a far corner, so {80, 80, 120, 120} becomes
    // {80, 80, 40, 40}.
    XSetClipRectangles(dpy, gc, 0, 0, std::array<XRectangle, 2>{{{0, 0, 40, 40}, {80, 80, 40, 40}}}.data(), 2,
                       Unsorted);  // the frame clips its GC to the limit before it submits
    PaintList list;
    list.fill(0, 0, side, side, pixel_color(0xFF0000));
    // Meets the limit in two squares of 20 by 20, one from 20 to 40 and one from 80 to 100 on both
    // axes.
    list.clip(20, 20, 100, 100);
    list.fill(0, 0, side, side, pixel_color(0x00FF00));
    // Lifting the list's clip must return to the limit, not to an unclipped GC; the blue strip,
    // columns 50 to 60 between the two areas, would show otherwise.
    list.clip(0, 0, 0, 0);
    list.fill(50, 0, 60, side, pixel_color(0x0000FF));  // meets neither area
    submit_paint_list(target(pixmap, &limit), list);
    XSetClipMask(dpy, gc, None);
    const Pixels got = all(pixmap);
    // Each 40 by 40 area starts with 1600 red pixels and loses 400 to the green fill, which leaves
    // 2400 in all.
    EXPECT_EQ(got.count(0xFF0000), 2 * 1600 - 2 * 400);
    EXPECT_EQ(got.count(0x00FF00), 2 * 400) << "the list's clip within the limit";
    EXPECT_EQ(got.count(0x0000FF), 0);
    EXPECT_EQ(got.count(0xFFFFFF), side * side - 2 * 1600);
}

}  // namespace

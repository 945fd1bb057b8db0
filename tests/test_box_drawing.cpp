// The box and caption operations drawn on a real X server and read back: the plain
// look's fills and arcs, composited boxes, the skipped outline, the plot fill,
// caption placement and elision, and the plain fallback on a 16-bit visual.
#include "support/widget_display.h"  // first: it orders gtest before Xlib

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frame/x_errors.h"
#include "support/box_operations.h"
#include "toolkit/box_cache.h"
#include "toolkit/box_drawing.h"
#include "toolkit/box_image.h"
#include "toolkit/font_cache.h"
#include "toolkit/rounded_look.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"

namespace {

// Every case that uses the fixture starts from this grey. It is dark but not black, so a black
// shadow blended over it can still lower a channel: the rounded panel test needs a blue value
// below 0x20 under the box.
constexpr uint32_t canvas = 0x202020;

// Channels must lie in 0..255, since nothing is masked: {50, 100, 170} becomes 0x3264AA. The
// result serves as a pixel value only on a 24-bit TrueColor visual, so the 16-bit case at the end
// allocates its colours instead.
uint32_t pack(Rgb c) {
    return static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
}

// The box key a composited box of this style colour takes (gradient of base).
BoxSpec gradient_spec(Rgb base, Rgb border, int w, int h, int radius, double strength) {
    // The tint and shade are read from the global look at the time of the call. The key therefore
    // equals the one used for drawing only while the look still has the values it had then.
    return composited_box_spec(w, h, radius, strength, lighten_rgb(base, rounded_look.highlight_tint),
                               darken_rgb(base, rounded_look.shade), border);
}

// Cases draw into an off-screen pixmap and compare pixels read back from it. The look is a global
// of the program, so it is reset both before and after each case.
class BoxDrawingTest : public XDisplayTest {
protected:
    GC gc = nullptr;
    Style style;
    static constexpr int pw = 320, ph = 200;
    Pixmap pix = 0;

    void SetUp() override {
        // The base class provides dpy and screen, which everything below needs.
        XDisplayTest::SetUp();
        ASSERT_NE(dpy, nullptr);
        install_x_error_handler();
        // This permits the rounded look but does not switch it on: a case that wants it sets
        // look_on itself.
        toolkit_settings().rounded_allowed = true;
        rounded_look = RoundedLook{};
        // A GC works with drawables of the root and depth it was made for. The pixmap below takes
        // the default depth, which is the root window's, so this one GC serves both.
        gc = XCreateGC(dpy, RootWindow(dpy, screen), 0, nullptr);
        style.background_rgb = {50, 100, 170};
        style.pressed_rgb = {30, 60, 120};
        style.border_rgb = {220, 220, 100};
        style.text_rgb = {255, 255, 255};
        style.background_pixel = pack(style.background_rgb);
        style.pressed_pixel = pack(style.pressed_rgb);
        style.border_pixel = pack(style.border_rgb);
        style.text_pixel = pack(style.text_rgb);
        style.has_rgb = true;
        style.corner_radius = 6;
        style.border_width = 1;
        style.font = load_font(dpy, test_font);
        ASSERT_NE(style.font, nullptr);
        style.name = "default";
        pix = XCreatePixmap(dpy, RootWindow(dpy, screen), pw, ph, static_cast<unsigned>(DefaultDepth(dpy, screen)));
        // The contents of a new pixmap are undefined in X, so it has to be painted before a case
        // can expect canvas anywhere.
        clear(pix);
    }
    void TearDown() override {
        rounded_look = RoundedLook{};
        // TearDown also runs when SetUp stopped at the failed connection, and then there is
        // nothing to free.
        if (dpy) {
            XFreePixmap(dpy, pix);
            XFreeGC(dpy, gc);
            // The fonts go while dpy is still usable, ahead of the base class's TearDown.
            forget_fonts(dpy);
        }
        XDisplayTest::TearDown();
    }
    // Leaves the GC's foreground at canvas. Code that draws in the caller's foreground must set it
    // again after a clear.
    void clear(Drawable d) {
        XSetForeground(dpy, gc, canvas);
        XFillRectangle(dpy, d, gc, 0, 0, pw, ph);
    }
    // The server handles one connection's requests in order, so the read sees all earlier drawing
    // without an XSync.
    Pixels snapshot() { return read_pixels(dpy, pix, 0, 0, pw, ph); }
};

}  // namespace

TEST_F(BoxDrawingTest, PlainPanelIsArcRoundedFillWithOutline) {
    // The outline runs on x1 and y1 themselves, so the panel covers columns 20 to 120 and (121,
    // 61) is the first pixel outside. With radius 6 the corner arc is centred near (26, 26): (20,
    // 20) is about 8.5 away and cut off, (23, 23) about 4.2 away and filled.
    draw_panel(dpy, pix, gc, style, 20, 20, 120, 60);
    const Pixels got = snapshot();
    EXPECT_EQ(got.at(70, 40), style.background_pixel);
    EXPECT_EQ(got.at(23, 23), style.background_pixel) << "inside the corner arc";
    EXPECT_EQ(got.at(20, 20), canvas) << "the corner is cut off";
    EXPECT_EQ(got.at(121, 61), canvas);
    EXPECT_EQ(got.at(70, 20), style.border_pixel) << "top line";
    EXPECT_EQ(got.at(70, 60), style.border_pixel) << "bottom line at y1";
    EXPECT_EQ(got.at(20, 40), style.border_pixel) << "left line";
    EXPECT_EQ(got.at(120, 40), style.border_pixel) << "right line at x1";
    EXPECT_EQ(got.at(70, 21), style.background_pixel) << "one pixel wide";
}

TEST_F(BoxDrawingTest, SmallBoxIsAPlainRectangle) {
    // 12 wide: 2r is not below the width, so no arcs.
    fill_rounded_rect(dpy, pix, gc, style, 20, 20, 32, 50);
    // Here x1 and y1 are exclusive, unlike the panel's outline: the fill ends at column 31 and row
    // 49.
    const Pixels got = snapshot();
    EXPECT_EQ(got.at(20, 20), style.background_pixel);
    EXPECT_EQ(got.at(31, 49), style.background_pixel);
    EXPECT_EQ(got.at(32, 35), canvas);
    EXPECT_EQ(got.at(25, 50), canvas);
}

TEST_F(BoxDrawingTest, RoundedPanelIsCompositedOverTheDrawable) {
    rounded_look.look_on = true;
    draw_panel(dpy, pix, gc, style, 40, 40, 220, 74);
    const Pixels got = snapshot();
    // The box is 220 - 40 = 180 by 74 - 40 = 34, and its centre (90, 17) falls on pixel (130, 57).
    const BoxSpec spec = gradient_spec(style.background_rgb, style.border_rgb, 180, 34, 8, 1.0);
    EXPECT_EQ(got.at(130, 57), pack(box_row_color(spec, 17))) << "centre in the gradient colour";
    // The image has a margin of 24 on each side, hence the row length 180 + 48 = 228. Row 24,
    // column 24 + 90 is the middle of the box's top edge.
    EXPECT_EQ(got.at(130, 40), blend_pixel(cached_box_image(spec).pixels[24 * 228 + 24 + 90], canvas));
    EXPECT_LT(got.at(130, 78) & 0xFF, canvas & 0xFF) << "shadow below the box";
    // The image starts at 40 - 24 = 16, so this pixel is beyond even the shadow's margin.
    EXPECT_EQ(got.at(5, 5), canvas);
}

TEST_F(BoxDrawingTest, OutlinedFillLeavesItsOutlineToTheCompositedBorder) {
    struct Case {
        bool rounded;
        int border_width;
        bool outline_drawn;
    };
    // The outline is left out only when the box is composited and the style's border is at most
    // one pixel wide. A border of 2, or the plain look, still gets it.
    const Case cases[] = {{true, 1, false}, {true, 0, false}, {true, 2, true}, {false, 1, true}};
    for (const Case& c : cases) {
        clear(pix);
        rounded_look.look_on = c.rounded;
        Style s = style;
        s.border_width = c.border_width;
        fill_rounded_rect(dpy, pix, gc, s, 40, 40, 220, 74);
        const Pixels filled = snapshot();
        // A composited shadow blends with what is already there, so a second drawing without this
        // clear would come out darker than the first.
        clear(pix);
        outlined_fill_rect(dpy, pix, gc, s, s, 40, 40, 220, 74);
        const Pixels after = snapshot();
        if (c.outline_drawn) {
            EXPECT_EQ(after.at(130, 40), style.border_pixel) << "bw " << c.border_width << " rounded " << c.rounded;
        } else {
            // Comparing whole pixmaps shows that the outline left no pixel anywhere, not just none
            // at the top edge.
            EXPECT_EQ(after, filled) << "bw " << c.border_width;
        }
    }
}

TEST_F(BoxDrawingTest, ButtonFaceUsesTheSmallRadius) {
    rounded_look.look_on = true;
    draw_button_face(dpy, pix, gc, style, 20, 20, 320, 120);  // large box, still radius 8
    // Counted before the lookup below: if the face had been drawn under another key, that lookup
    // would add an image and the count would grow.
    const std::size_t after_draw = box_cache_size();
    const BoxSpec spec = gradient_spec(style.background_rgb, style.border_rgb, 300, 100, 8, 1.0);
    const BoxImage& img = cached_box_image(spec);
    EXPECT_EQ(box_cache_size(), after_draw) << "the face used exactly this box key";
    const Pixels got = snapshot();
    // Image position (24, 24) is the box's own corner pixel, where a different radius would show
    // first.
    EXPECT_EQ(got.at(20, 20), blend_pixel(img.pixels[24 * img.width + 24], canvas));
    EXPECT_EQ(got.at(21, 21), blend_pixel(img.pixels[25 * img.width + 25], canvas));
}

TEST_F(BoxDrawingTest, PlotRect) {
    // Plain look: one rectangle in the caller's foreground.
    XSetForeground(dpy, gc, 0x00FF00);
    // White is passed as the colour, but the plain look paints the GC's foreground, so the result
    // is green.
    fill_plot_rect(dpy, pix, gc, style, {255, 255, 255}, true, 1.0, 10, 10, 60, 40, true);
    EXPECT_EQ(snapshot().at(10, 10), 0x00FF00u);
    fill_plot_rect(dpy, pix, gc, style, {255, 255, 255}, true, 1.0, 10, 10, 60, 40, true, true);
    EXPECT_EQ(snapshot().at(10, 10), style.border_pixel) << "outlined: the border square round the fill";
    EXPECT_EQ(snapshot().at(60, 40), style.border_pixel);
    // The outline takes the outermost pixels only; one step in, the fill is still the caller's
    // green.
    EXPECT_EQ(snapshot().at(11, 11), 0x00FF00u);

    rounded_look.look_on = true;
    XSetForeground(dpy, gc, 0x0000FF);
    // The look is on, yet with false passed before the strength the plot stays a flat fill in the
    // caller's foreground.
    fill_plot_rect(dpy, pix, gc, style, {255, 255, 255}, false, 1.0, 70, 10, 120, 40, true);
    EXPECT_EQ(snapshot().at(70, 10), 0x0000FFu);

    // White is replaced by the style's background.
    clear(pix);
    fill_plot_rect(dpy, pix, gc, style, {255, 255, 255}, true, 1.0, 40, 40, 220, 74, true, true);
    // Row 74 is y1, where the plain look would put the bottom line of its square.
    EXPECT_NE(snapshot().at(130, 74), style.border_pixel) << "a composited plot has its own border";
    const BoxSpec replaced = gradient_spec(style.background_rgb, style.border_rgb, 180, 34, 8, 1.0);
    EXPECT_EQ(snapshot().at(130, 57), pack(box_row_color(replaced, 17)));

    // Without style colours the border is the base darkened by 22%.
    clear(pix);
    Style bare = style;
    bare.has_rgb = false;
    const Rgb base{200, 100, 50};
    fill_plot_rect(dpy, pix, gc, bare, base, true, 1.0, 40, 40, 220, 74, true);
    // Each channel keeps 78%: 200, 100 and 50 become 156, 78 and 39.
    const BoxSpec own = gradient_spec(base, Rgb{156, 78, 39}, 180, 34, 8, 1.0);
    const BoxImage& img = cached_box_image(own);
    const Pixels got = snapshot();
    EXPECT_EQ(got.at(130, 57), pack(box_row_color(own, 17)));
    EXPECT_EQ(got.at(40, 57), blend_pixel(img.pixels[(24 + 17) * img.width + 24], canvas)) << "left border";
    // Without this check a left edge in the plain gradient colour could go unnoticed.
    EXPECT_NE(got.at(40, 57), pack(box_row_color(own, 17)));
}

TEST(CaptionPlacement, CentredInsetOrLeft) {
    struct Case {
        int x0, x1, text_w, p, want;
    };
    // The wanted value is x0 + max(t, p), where t is half the free width: the second case has (100
    // - 51) / 2 = 24, plus 10.
    const Case cases[] = {
        {0, 100, 50, 2, 25},   // centred
        {10, 110, 51, 2, 34},  // odd remainder rounds down
        {0, 100, 99, 2, 2},    // centring would sit inside the inset
        {0, 20, 14, 4, 4},     // t = 3 < p
        {0, 40, 60, 2, 2},     // wider than the box: left at the inset
    };
    for (const Case& c : cases)
        EXPECT_EQ(centered_text_x(c.x0, c.x1, c.text_w, c.p), c.want) << c.x0 << ".." << c.x1 << " w " << c.text_w;
}

TEST(ButtonFace, RadiusDoesNotGrowWithTheBox) {
    // There is no fixture here to reset the look, so the case does it.
    rounded_look = RoundedLook{};
    struct Case {
        int w, h, font_h, want;
    };
    // Half the shorter side is the upper limit: height 10 gives 5, and height 34 with font 50
    // gives 17. At height 60 the limit is 30, so font 50 reaches its own 20. A width of zero or
    // less gives 0.
    const Case cases[] = {{180, 34, 13, 8}, {900, 300, 13, 8}, {180, 10, 13, 5}, {0, 34, 0, 0},
                          {-10, 34, 0, 0},  {180, 34, 50, 17}, {180, 60, 50, 20}};
    for (const Case& c : cases)
        EXPECT_EQ(button_face_radius(c.w, c.h, c.font_h), c.want) << c.w << "x" << c.h << " font " << c.font_h;
}

TEST_F(BoxDrawingTest, CaptionIsCentredAndElided) {
    ASSERT_EQ(text_width(style.font, "A"), 7) << "the test assumes the 7-pixel fixed font";
    struct Case {
        int x0, x1;
        std::string text, shown;
    };
    // Plain look: inset 2. "..." is 21 pixels wide.
    const Case cases[] = {
        {20, 120, "Start", "Start"},
        {20, 60, "ABCDEFGHIJ", "AB..."},  // 36 pixels available
        {20, 40, "ABCDEFGHIJ", "AB"},     // 16 available: not even "..." fits
    };
    // The expected string is drawn here with plain Xlib calls, so the comparison covers position,
    // elision and stray pixels at once.
    Pixmap ref = XCreatePixmap(dpy, RootWindow(dpy, screen), pw, ph, static_cast<unsigned>(DefaultDepth(dpy, screen)));
    for (const Case& c : cases) {
        clear(pix);
        clear(ref);
        draw_centered_text(dpy, pix, gc, style, c.x0, 30, c.x1, 60, c.text);
        const int x = centered_text_x(c.x0, c.x1, text_width(style.font, c.shown), 2);
        // Centres the font's ascent plus descent in the 30 rows of the box: the space above the
        // text is (30 - ascent - descent) / 2, and the baseline lies one ascent below that.
        const int y = 30 + ((30 + style.font->ascent - style.font->descent) >> 1);
        XSetForeground(dpy, gc, style.text_pixel);
        XDrawString(dpy, ref, gc, x, y, c.shown.data(), static_cast<int>(c.shown.size()));
        EXPECT_EQ(snapshot(), read_pixels(dpy, ref, 0, 0, pw, ph)) << c.text << " in " << c.x0 << ".." << c.x1;
    }
    XFreePixmap(dpy, ref);

    // The clear inside also prepares the pixmap for the three draws that follow, none of which may
    // leave a pixel.
    const Pixels blank = [&] { clear(pix); return snapshot(); }();
    draw_centered_text(dpy, pix, gc, style, 20, 30, 120, 60, "");
    Style no_font = style;
    no_font.font = nullptr;
    draw_centered_text(dpy, pix, gc, no_font, 20, 30, 120, 60, "Start");
    draw_centered_text(dpy, pix, gc, style, 20, 30, 24, 60, "Start");  // no room at all
    EXPECT_EQ(snapshot(), blank);
}

TEST(BoxDrawingVisual, SixteenBitVisualDrawsThePlainLook) {
    PrivateXvfb xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start("800x600x16", &error)) << error;
    Display* dpy = XOpenDisplay(xvfb.display_name.c_str());
    ASSERT_NE(dpy, nullptr) << "cannot open " << xvfb.display_name;
    install_x_error_handler();
    toolkit_settings().rounded_allowed = true;
    rounded_look = RoundedLook{};
    rounded_look.look_on = true;
    const int scr = DefaultScreen(dpy);
    // The server picks the pixel for a colour on this visual. Multiplying by 256 widens 8 bits to
    // the 16 that XColor takes; 255 gives 65280, which still fits.
    auto alloc = [&](Rgb c) {
        XColor xc{};
        xc.red = static_cast<unsigned short>(c.r * 256);
        xc.green = static_cast<unsigned short>(c.g * 256);
        xc.blue = static_cast<unsigned short>(c.b * 256);
        xc.flags = DoRed | DoGreen | DoBlue;
        XAllocColor(dpy, DefaultColormap(dpy, scr), &xc);
        return xc.pixel;
    };
    Style s;
    s.background_rgb = {50, 100, 170};
    s.border_rgb = {220, 220, 100};
    s.background_pixel = alloc(s.background_rgb);
    s.border_pixel = alloc(s.border_rgb);
    s.has_rgb = true;
    s.corner_radius = 6;
    s.border_width = 1;
    Pixmap pix = XCreatePixmap(dpy, RootWindow(dpy, scr), 300, 200, static_cast<unsigned>(DefaultDepth(dpy, scr)));
    GC gc = XCreateGC(dpy, pix, 0, nullptr);
    XSetForeground(dpy, gc, 0);
    XFillRectangle(dpy, pix, gc, 0, 0, 300, 200);

    draw_panel(dpy, pix, gc, s, 20, 20, 200, 54);
    draw_button_face(dpy, pix, gc, s, 20, 70, 200, 104);
    outlined_fill_rect(dpy, pix, gc, s, s, 20, 120, 200, 154);
    // The plain plot fill uses the GC's foreground, which the boxes drawn before may have changed.
    XSetForeground(dpy, gc, s.background_pixel);
    fill_plot_rect(dpy, pix, gc, s, {255, 255, 255}, true, 1.0, 210, 20, 290, 190, true, true);

    const Pixels got = read_pixels(dpy, pix, 0, 0, 300, 200);
    // Both boxes are 180 by 34 starting at x 20, so column 110 is their middle and y + 17 is well
    // inside.
    for (int y : {20, 70}) {
        EXPECT_EQ(got.at(110, y), s.border_pixel) << "outline at " << y;
        EXPECT_EQ(got.at(110, y + 17), s.background_pixel) << "fill at " << y;
        EXPECT_EQ(got.at(20, y), 0u) << "arc-cut corner at " << y;
    }
    EXPECT_EQ(got.at(110, 137), s.background_pixel);
    EXPECT_EQ(got.at(110, 120), s.border_pixel) << "a declined fill draws its outline";
    EXPECT_EQ(got.at(250, 100), s.background_pixel) << "plain plot fill";
    EXPECT_EQ(got.at(210, 100), s.border_pixel) << "a declined plot draws its border";
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pix);
    XCloseDisplay(dpy);
    rounded_look = RoundedLook{};
}

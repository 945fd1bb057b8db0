// What a frame recomposing only changes redraws: the reach of a paint list holds every
// pixel submitting it changes (checked on the test server, shadows, thick lines and
// their miter joins, text and lines running off the drawable included), and the
// damaged areas and the widgets drawn again follow from the reaches before and now.
#include "support/widget_display.h"  // first: it orders gtest before Xlib
#include "support/paint_reach.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/box_drawing.h"
#include "toolkit/frame_damage.h"
#include "toolkit/paint_list.h"
#include "toolkit/rounded_look.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"

namespace {

::testing::Environment* const display_env = ::testing::AddGlobalTestEnvironment(new SharedDisplayEnvironment);

// The pixmap is a square of this many pixels, which sets both the area the cases draw across and
// the row length by which grabbed pixels are indexed: pixel (3, 2) is entry 2 * 200 + 3 = 403.
constexpr int side = 200;
constexpr uint32_t white = 0xFFFFFF;

// Fixture over a white pixmap: a drawn pixel is recognised by no longer being white, so a case has
// to draw in some other colour to count as having changed anything.
class PaintReach : public PlainLookPixmapTest {
protected:
    PaintReach() : PlainLookPixmapTest(side, side, white) {}
};

// One list to check. The look is set from rounded before build is called, and what goes into the
// trace of a failing check.
struct ReachCase {
    const char* what;
    bool rounded;
    std::function<void(PaintList&, const Style&)> build;
};

// Every pixel the list changes on a white pixmap lies within its reach, and the reach
// is not empty when something was drawn.
TEST_F(PaintReach, HoldsEveryPixelTheListChanges) {
    // Glyphs of many widths (xfonts-base): measured, where the fixed font is bounded whole.
    XFontStruct* proportional = XLoadQueryFont(dpy, "-mutt-clearlyu-medium-r-normal--17-*-*-*-p-*-iso10646-1");
    // A server without this font ends the test here. The next check makes sure its glyph widths
    // really vary, since a fixed-width font would leave the measuring of single glyphs untested.
    ASSERT_NE(proportional, nullptr);
    ASSERT_NE(proportional->min_bounds.width, proportional->max_bounds.width);
    std::vector<ReachCase> cases = {
        {"composited panel with its shadow", true,
         [](PaintList& l, const Style& s) { paint_panel(l, s, 60, 60, 140, 100); }},
        {"composited box across the drawable's edge", true,
         [](PaintList& l, const Style& s) { paint_button_face(l, s, -20, 150, 80, 184); }},
        {"plain panel with arcs and outline", false,
         [](PaintList& l, const Style& s) { paint_panel(l, s, 30, 30, 90, 70); }},
        {"thick line and its caps", false,
         [](PaintList& l, const Style&) {
             l.line_width(5);
             l.line(20, 20, 150, 120, pixel_color(0));
         }},
        {"dashed lines", false,
         [](PaintList& l, const Style&) {
             l.line_style(LineOnOffDash);
             l.line(10, 100, 190, 100, pixel_color(0));
             l.line(100, 10, 100, 190, pixel_color(0));
         }},
        {"polyline running off the drawable", false,
         [](PaintList& l, const Style&) {
             // Both ends lie far outside the 200 px pixmap, so only the middle of the line shows.
             // The reach may run past the drawable; it just has to hold the pixels that do show.
             const XPoint pts[] = {{-500, 40}, {50, 60}, {120, 20}, {900, 150}};
             l.line_width(2);
             l.polyline(pts, 4, pixel_color(0));
         }},
        {"arcs and outlines", false,
         [](PaintList& l, const Style&) {
             l.arc(40, 40, 80, 80, 0, 360 * 64, pixel_color(0));
             l.fill_arc(100, 100, 150, 130, 0, 180 * 64, pixel_color(0));
             l.rect(10, 150, 60, 190, pixel_color(0));
         }},
        {"text with descenders", false,
         [](PaintList& l, const Style& s) {
             l.text(30, 80, s.font, pixel_color(0), std::string("gjpqy ABC |_ Wj"));
             l.text(5, 12, s.font, pixel_color(0), std::string("top"));
         }},
        {"text in a proportional font", false,
         [proportional](PaintList& l, const Style&) {
             l.text(-3, 40, proportional, pixel_color(0), std::string("Wj|gq mmm iii @_"));
             l.text(120, 190, proportional, pixel_color(0), std::string("Qy"));
         }},
        {"centred caption", false,
         [](PaintList& l, const Style& s) { paint_centered_text(l, s, 20, 120, 180, 150, "Show example data", pixel_color(0)); }},
        {"a dense zigzag with repeated points, width 2", false,
         [](PaintList& l, const Style&) {
             std::vector<XPoint> pts;
             // Odd x puts the point at y 30 and even x far below it: x = 20 gives 20 % 7 = 6 and
             // 170 - 54 = 116, x = 22 gives 170 - 9 = 161. The steep narrow turns make many sharp
             // joins, and every fifth x is pushed twice, which adds segments of no length.
             for (short x = 20; x < 180; ++x) {
                 const short y = static_cast<short>(x % 2 ? 30 : 170 - (x % 7) * 9);
                 pts.push_back(XPoint{x, y});
                 if (x % 5 == 0) pts.push_back(XPoint{x, y});
             }
             l.line_width(2);
             l.polyline(pts.data(), pts.size(), pixel_color(0));
         }},
        {"a polyline far beyond a clip, then one after the clip is lifted", false,
         [](PaintList& l, const Style&) {
             const XPoint far[] = {{-900, 10}, {100, 100}, {1000, 190}};
             const XPoint near[] = {{150, 20}, {190, 60}};
             // The first polyline is cut to this clip, whose right edge is 120, while the second
             // starts at x 150 after the lift. A reach still held to the old clip would leave the
             // whole second line outside.
             l.clip(40, 50, 120, 140);
             l.line_width(2);
             l.polyline(far, 3, pixel_color(0));
             l.clip(0, 0, 0, 0);
             l.polyline(near, 2, pixel_color(0));
         }},
        {"a closed triangle with a sharp corner at its ends, width 3", false,
         [](PaintList& l, const Style&) {
             // The last point repeats the first, and X then joins the two end segments at that
             // corner as well. A reach that looked at the inner vertices alone would miss the tip
             // above (100, 20).
             const XPoint pts[] = {{100, 20}, {130, 180}, {75, 180}, {100, 20}};
             l.line_width(3);
             l.polyline(pts, 4, pixel_color(0));
         }},
    };
    // Miter joins of 11 degrees and more reach far past the vertex (about 10 px at width
    // 2): spikes of several angles, widths and directions, each alone.
    for (const double degrees : {5.0, 9.0, 11.0, 12.0, 14.0, 17.0, 23.0, 40.0, 90.0}) {
        for (const int width : {1, 2, 5}) {
            for (const int direction : {0, 1, 2, 3}) {
                // Captured by copy because the builders run after these loops are over. The spikes
                // share one name, so the case number in the trace tells them apart: 13 cases come
                // first, then 12 per angle and 4 per width. Case 45 is 13 + 2 * 12 + 2 * 4, the
                // third angle (11 degrees) at width 5, pointing up.
                cases.push_back({"a miter spike", false, [=](PaintList& l, const Style&) {
                                     // Each arm is 80 px long and leaves the tip at half the
                                     // angle. For 90 degrees dx and dy are both 56.57; pointing
                                     // up, the ends land on (43, 117) and (157, 117) and the tip
                                     // on (100, 60).
                                     const double half = degrees / 2 * M_PI / 180, arm = 80;
                                     const double dx = arm * std::sin(half), dy = arm * std::cos(half);
                                     // Pointing up, down, left or right from the middle.
                                     auto at = [&](double along, double across) {
                                         // Here along runs towards the tip and across at right
                                         // angles to it. Directions 0 and 1 map along to y, with
                                         // up as minus; 2 and 3 map it to x, with left as minus.
                                         const double x = direction < 2 ? across : (direction == 2 ? -along : along);
                                         const double y = direction < 2 ? (direction == 0 ? -along : along) : across;
                                         return XPoint{static_cast<short>(std::lround(100 + x)),
                                                       static_cast<short>(std::lround(100 + y))};
                                     };
                                     // The tip sits 40 px from the middle, which leaves 60 px to
                                     // the pixmap's edge: room for the longest miter to be drawn
                                     // and checked in full.
                                     const XPoint pts[] = {at(-dy + 40, -dx), at(40, 0), at(-dy + 40, dx)};
                                     l.line_width(width);
                                     l.polyline(pts, 3, pixel_color(0));
                                 }});
            }
        }
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const ReachCase& c = cases[k];
        SCOPED_TRACE(std::string(c.what) + " (case " + std::to_string(k) + ")");
        clear();
        // Set before the style is found and the list built, because the same paint calls give
        // composited or plain boxes depending on the look.
        rounded_look.look_on = c.rounded;
        const Style style = find_style(&ctx, "");
        PaintList list;
        c.build(list, style);
        submit_paint_list(dpy, screen, pixmap, gc, list);
        // The GC is shared by all cases and some lists set a width or a dash style without setting
        // it back, so the line state is restored here before the next list is drawn.
        XGCValues reset;
        reset.line_width = 0;
        reset.line_style = LineSolid;
        XChangeGC(dpy, gc, GCLineWidth | GCLineStyle, &reset);
        const PixelRect reach = paint_reach(list);
        const std::vector<uint32_t> px = grab(0, 0, side, side);
        int changed = 0, outside = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                if (px[static_cast<std::size_t>(y * side + x)] == white) continue;
                ++changed;
                // The reach is half open: x1 and y1 are the first column and row beyond it, so a
                // changed pixel there already counts as outside.
                if (x < reach.x0 || x >= reach.x1 || y < reach.y0 || y >= reach.y1) ++outside;
            }
        }
        // Without this, a case that drew nothing would pass, as no pixel could then lie outside
        // its reach.
        EXPECT_GT(changed, 0);
        EXPECT_EQ(outside, 0) << "reach " << reach.x0 << "," << reach.y0 << " to " << reach.x1 << "," << reach.y1;
    }
    XFreeFont(dpy, proportional);
}

// A clipped command reaches no further than its clip: the reach of a list whose line
// runs far off the drawable under a clip is the clip; an empty clip lifts it.
TEST(PaintReachOfLists, EndsAtTheClip) {
    const XPoint far[] = {{-9000, 10}, {100, 100}, {9000, 190}};
    PaintList clipped;
    clipped.clip(40, 50, 120, 140);
    clipped.line_width(2);
    clipped.polyline(far, 3, pixel_color(0));
    // Unclipped, the line spans x -9000 to 9000 and y 10 to 190, which contains the clip on all
    // sides, so cutting it leaves exactly the clip.
    EXPECT_EQ(paint_reach(clipped), (PixelRect{40, 50, 120, 140}));
    // The copy keeps the clipped polyline and adds an unclipped one, so the reach has to join a
    // part held to the clip with a part that starts near x -9000.
    PaintList lifted = clipped;
    lifted.clip(0, 0, 0, 0);
    lifted.polyline(far, 3, pixel_color(0));
    EXPECT_LT(paint_reach(lifted).x0, -8000);
    // A change under the clip damages only the clip.
    PaintList moved;
    // All three points differ from those of the first list, so the change runs the whole length of
    // the line and the clip alone keeps the damage small.
    const XPoint other[] = {{-9000, 20}, {100, 110}, {9000, 180}};
    moved.clip(40, 50, 120, 140);
    moved.line_width(2);
    moved.polyline(other, 3, pixel_color(0));
    EXPECT_EQ(changed_reach(clipped, moved), (PixelRect{40, 50, 120, 140}));
}

// A fixed-font text wider than XCharStruct's shorts hold, starting far left of the
// drawable, still reaches its last glyph (bounded in int, not wrapped).
TEST_F(PaintReach, WideFixedTextReachesItsLastGlyph) {
    const Style style = find_style(&ctx, "");
    ASSERT_NE(style.font, nullptr);
    ASSERT_EQ(style.font->min_bounds.width, style.font->max_bounds.width);
    const int glyph = style.font->max_bounds.width;
    ASSERT_GT(glyph, 0);
    // Enough glyphs to pass 40000 px. With a 6 px glyph that is 6666 + 1 = 6667 glyphs or 40002
    // px, so the text ends at -20000 + 40002 = 20002; a 16-bit short would hold the width as
    // -25534 and put the end left of the start.
    const std::string text(40000 / static_cast<std::size_t>(glyph) + 1, 'W');
    const int x = -20000;
    const PixelRect r = text_ink_bounds(style.font, x, 50, text.data(), static_cast<int>(text.size()));
    EXPECT_GE(r.x1, x + static_cast<int>(text.size()) * glyph);
    EXPECT_LE(r.x0, x);
    // In whole pixels these two say that the top is no lower than the ascent above baseline 50 and
    // the bottom no higher than the descent below it.
    EXPECT_LT(r.y0, 50 - style.font->ascent + 1);
    EXPECT_GT(r.y1, 50 + style.font->descent - 1);
}

// Two lists of one widget drawn over the same pixels differ only within changed_reach.
TEST_F(PaintReach, ListsDifferOnlyWhereTheirChangedReachSays) {
    const PaintColor black = pixel_color(0), grey = pixel_color(0x808080);
    const XPoint was[] = {{10, 150}, {60, 120}, {110, 160}}, is[] = {{10, 150}, {60, 110}, {110, 160}};
    // A pair is one builder called twice, with false for the earlier list and true for the later.
    // The flag same says whether the two must give equal pixels, and so an empty changed reach.
    struct PairCase {
        const char* what;
        std::function<void(PaintList&, const Style&, bool)> build;  // bool: the later list
        bool same;
    } cases[] = {
        {"the same list", [&](PaintList& l, const Style& s, bool) { paint_panel(l, s, 20, 20, 90, 60); }, true},
        {"a shorter text after a panel",
         [&](PaintList& l, const Style& s, bool later) {
             paint_panel(l, s, 20, 20, 180, 60);
             // The old text is longer, so its tail has to lie in the changed reach although the
             // later list draws nothing there.
             l.text(30, 45, s.font, black, std::string(later ? "t=  9s" : "t= 10s  51.0 C"));
             l.line(20, 100, 180, 100, black);
         }, false},
        {"a line width set before an unchanged line",
         [&](PaintList& l, const Style&, bool later) {
             l.fill(10, 10, 40, 40, grey);
             // Only the state command differs, while the line command after it is equal in both
             // lists. Comparing commands one by one without the state they are drawn under would
             // miss the thicker line.
             l.line_width(later ? 5 : 1);
             l.line(20, 150, 180, 150, black);
         }, false},
        {"a line style set before unchanged lines",
         [&](PaintList& l, const Style&, bool later) {
             l.line_style(later ? LineOnOffDash : LineSolid);
             l.line(20, 150, 180, 150, black);
             l.line(100, 20, 100, 190, black);
         }, false},
        {"a clip set before an unchanged fill",
         [&](PaintList& l, const Style&, bool later) {
             // The fill is the same command both times but stops at x 100 in the later list, so
             // the pixels from 100 to 189 change through the clip alone.
             l.clip(0, 0, later ? 100 : 200, 200);
             l.fill(10, 10, 190, 190, black);
             l.clip(0, 0, 0, 0);
         }, false},
        {"an outline after a fill that became rounded",
         [&](PaintList& l, const Style& s, bool later) {
             PaintBox fill;
             fill.kind = BoxKind::fill;
             fill.fill = grey;
             fill.corner_radius = later ? 8 : 0;
             l.box(30, 30, 170, 170, fill);
             paint_outline_rounded_rect(l, s, 30, 30, 170, 170);
         }, false},
        {"a polyline point moved",
         [&](PaintList& l, const Style&, bool later) {
             // Only the middle point moves, from y 120 to y 110, but both segments that meet there
             // change with it.
             l.fill(120, 10, 190, 60, grey);
             l.line_width(2);
             l.polyline(later ? is : was, 3, black);
         }, false},
        {"a command appended",
         [&](PaintList& l, const Style&, bool later) {
             l.fill(10, 10, 60, 60, grey);
             // The lists differ in length here, so the extra command has no partner in the earlier
             // one and its own reach is the change.
             if (later) l.rect(100, 100, 150, 150, black);
         }, false},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Style style = find_style(&ctx, "");
        PaintList lists[2];
        std::vector<uint32_t> px[2];
        for (int k = 0; k < 2; ++k) {
            c.build(lists[k], style, k == 1);
            // Each list is drawn alone on a cleared pixmap with plain line state, so px[0] and
            // px[1] differ through the lists and not through what was drawn before.
            clear();
            XGCValues reset;
            reset.line_width = 0;
            reset.line_style = LineSolid;
            XChangeGC(dpy, gc, GCLineWidth | GCLineStyle, &reset);
            submit_paint_list(dpy, screen, pixmap, gc, lists[k]);
            px[k] = grab(0, 0, side, side);
        }
        const PixelRect r = changed_reach(lists[0], lists[1]);
        // Checked in both directions: an unchanged list must cost no redraw, and a changed one
        // must not be taken for the same.
        EXPECT_EQ(r.empty(), c.same);
        int differ = 0, outside = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * side + x);
                if (px[0][i] == px[1][i]) continue;
                ++differ;
                if (x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1) ++outside;
            }
        // Guards the pairs themselves: one marked as different whose pixels came out equal would
        // leave the check below with nothing to test.
        EXPECT_EQ(differ > 0, !c.same);
        EXPECT_EQ(outside, 0) << "changed reach " << r.x0 << "," << r.y0 << " to " << r.x1 << "," << r.y1;
    }
    // What is the same at both ends stays out: a text changed between a panel and a line.
    PaintList a, b;
    const Style style = find_style(&ctx, "");
    paint_panel(a, style, 20, 20, 180, 60);
    paint_panel(b, style, 20, 20, 180, 60);
    a.text(30, 45, style.font, black, std::string("one"));
    b.text(30, 45, style.font, black, std::string("two"));
    a.line(20, 150, 180, 150, black);
    b.line(20, 150, 180, 150, black);
    const PixelRect r = changed_reach(a, b);
    EXPECT_FALSE(r.empty());
    // The panel starts at x 20 and the text at x 30, so a left edge beyond 20 shows that the equal
    // panel was left out; the bottom above 100 shows the same for the line at y 150.
    EXPECT_GT(r.x0, 20);
    EXPECT_LT(r.y1, 100);
}

TEST(PaintReachOfLists, ComesFromTheListAlone) {
    PaintList empty;
    EXPECT_TRUE(paint_reach(empty).empty());

    PaintList fill;
    fill.fill(10, 20, 30, 40, pixel_color(0));
    EXPECT_EQ(paint_reach(fill), (PixelRect{10, 20, 30, 40}));

    // A composited box reaches its shadow margin beyond every side (24 by default).
    rounded_look = RoundedLook{};
    rounded_look.look_on = true;
    // The style is filled by hand instead of by find_style; the checks on box.boxes below make
    // sure that this still gives one composited box.
    Style style;
    style.has_rgb = true;
    PaintList box;
    paint_panel(box, style, 100, 100, 180, 134);
    ASSERT_EQ(box.boxes.size(), 1u);
    ASSERT_TRUE(box.boxes[0].composite);
    const int m = box_margin(box.boxes[0].key);
    EXPECT_EQ(m, 24);
    const PixelRect r = paint_reach(box);
    // With a margin of 24 the reach must hold at least (76, 76) to (204, 158). The bounds are
    // one-sided, so a reach somewhat larger also passes.
    EXPECT_LE(r.x0, 100 - m);
    EXPECT_LE(r.y0, 100 - m);
    EXPECT_GE(r.x1, 180 + m);
    EXPECT_GE(r.y1, 134 + m);
    // The look is global, so it goes back to its defaults before other tests run.
    rounded_look = RoundedLook{};

    // A wide line set anywhere in the list pads every line of it.
    PaintList lines;
    lines.line(50, 50, 60, 50, pixel_color(0));
    const PixelRect thin = paint_reach(lines);
    lines.line_width(6);
    const PixelRect wide = paint_reach(lines);
    EXPECT_LT(wide.y0, thin.y0);
    EXPECT_GT(wide.y1, thin.y1);
}

// Short form for the cases below, which vary the two reaches and the changed flag; the last two
// members stay false and empty.
DamageItem item(PixelRect before, PixelRect now, bool changed) { return DamageItem{before, now, changed, false, {}}; }

// The expected lists also fix the order: the area an item covered before comes ahead of the one it
// covers now, and empty areas are dropped.
TEST(DamagedAreas, AreWhatChangedItemsCoveredAndCover) {
    const PixelRect a{10, 10, 50, 30}, b{10, 10, 30, 30}, c{100, 100, 140, 120};
    struct Case {
        const char* what;
        std::vector<DamageItem> items;
        std::vector<PixelRect> expected;
    } cases[] = {
        {"nothing changed", {item(a, a, false), item(c, c, false)}, {}},
        {"a shorter text: the longer old one is damaged too", {item(a, b, true), item(c, c, false)}, {a, b}},
        {"the same reach once", {item(a, a, true)}, {a}},
        {"a widget appearing", {item({}, c, true)}, {c}},
        {"a widget vanishing", {item(c, {}, true)}, {c}},
        {"cut to the frame", {item(PixelRect{-30, -30, 20, 20}, PixelRect{190, 190, 260, 260}, true)},
         {PixelRect{0, 0, 20, 20}, PixelRect{190, 190, 200, 200}}},
        {"wholly outside the frame", {item(PixelRect{300, 0, 400, 50}, PixelRect{300, 0, 410, 50}, true)}, {}},
    };
    // The frame is 200 by 200. An area from (190, 190) to (260, 260) is cut to end at (200, 200),
    // and one starting at x 300 has nothing left.
    for (const Case& k : cases) EXPECT_EQ(damaged_areas(k.items, 200, 200), k.expected) << k.what;
}

TEST(DamagedAreas, RedrawEveryItemReachingIntoThem) {
    // A graph whose shadow reaches over the list below it, a label apart from both,
    // and a button whose reach only touches the list's edge.
    const PixelRect graph{0, 0, 100, 80}, list{0, 70, 100, 150}, label{120, 0, 200, 20}, button{0, 150, 100, 180};
    std::vector<DamageItem> items = {item(graph, graph, false), item(list, list, true), item(label, label, false),
                                     item(button, button, false)};
    // Only the list changed, so the one area is y 70 to 150. The graph ends at 80 and meets it,
    // while the button starts at 150, the first row beyond it, and stays out.
    const std::vector<PixelRect> areas = damaged_areas(items, 200, 200);
    EXPECT_EQ(items_to_redraw(items, areas), (std::vector<bool>{true, true, false, false}));
    // The areas decide, not the changed flag: the list is marked as changed, yet without an area
    // nothing is drawn again.
    EXPECT_EQ(items_to_redraw(items, {}), (std::vector<bool>{false, false, false, false}));
    // An item with nothing to draw is never drawn again.
    items.push_back(item({}, {}, true));
    EXPECT_FALSE(items_to_redraw(items, damaged_areas(items, 200, 200)).back());
}

TEST(LeadingFill, IsTheFirstDrawingWhenItFillsASquareRectangle) {
    const auto box = [](BoxKind kind, bool composite, int radius) {
        PaintBox b;
        b.kind = kind;
        b.composite = composite;
        b.corner_radius = radius;
        return b;
    };
    // Cases that expect this rectangle reach a square, unclipped fill as their first drawing, with
    // line state before it ignored. The others expect an empty one, even where a proper fill
    // follows later.
    const PixelRect r{10, 20, 60, 50};
    struct Case {
        const char* what;
        std::function<void(PaintList&)> build;
        PixelRect expected;
    } cases[] = {
        {"a fill", [](PaintList& l) { l.fill(10, 20, 60, 50, pixel_color(1)); }, r},
        {"after line state", [](PaintList& l) { l.line_width(2); l.line_style(LineSolid); l.fill(10, 20, 60, 50, pixel_color(1)); }, r},
        {"a plot box, rounded or not", [&](PaintList& l) { l.box(10, 20, 60, 50, box(BoxKind::plot, false, 6)); }, r},
        {"a square panel", [&](PaintList& l) { l.box(10, 20, 60, 50, box(BoxKind::panel, false, 0)); }, r},
        {"a rounded fill leaves its corners", [&](PaintList& l) { l.box(10, 20, 60, 50, box(BoxKind::fill, false, 4)); }, {}},
        {"a composited box blends", [&](PaintList& l) { l.box(10, 20, 60, 50, box(BoxKind::plot, true, 0)); }, {}},
        {"an outline first", [&](PaintList& l) { l.box(10, 20, 60, 50, box(BoxKind::outline, false, 0)); l.fill(10, 20, 60, 50, pixel_color(1)); }, {}},
        {"a text first", [](PaintList& l) { l.text(10, 30, nullptr, pixel_color(1), "x"); l.fill(10, 20, 60, 50, pixel_color(1)); }, {}},
        {"clipped", [](PaintList& l) { l.clip(0, 0, 20, 20); l.fill(10, 20, 60, 50, pixel_color(1)); }, {}},
        {"an empty fill", [](PaintList& l) { l.fill(60, 20, 10, 50, pixel_color(1)); }, {}},
        {"nothing", [](PaintList&) {}, {}},
    };
    for (const Case& c : cases) {
        PaintList l;
        c.build(l);
        EXPECT_EQ(leading_fill(l), c.expected) << c.what;
    }
}

// Every pixel of the areas lies in exactly one part or in a cover, and no part in a cover.
TEST(UncoveredParts, LeaveExactlyWhatNoCoverHolds) {
    // The cover sets try no cover, a hole inside an area, both areas covered, one area covered
    // exactly, covers across the edges, covers that overlap each other, and one that only touches
    // a corner at (200, 200).
    const std::vector<PixelRect> areas{{0, 0, 100, 60}, {150, 150, 200, 200}};
    const std::vector<std::vector<PixelRect>> cover_sets = {
        {}, {{10, 10, 90, 50}}, {{-10, -10, 300, 300}}, {{0, 0, 100, 60}}, {{50, 0, 120, 30}, {0, 20, 40, 80}},
        {{160, 140, 170, 210}, {10, 10, 20, 20}, {15, 15, 30, 30}}, {{200, 200, 220, 220}}};
    for (const auto& covers : cover_sets) {
        const std::vector<PixelRect> parts = uncovered_parts(areas, covers);
        for (int y = -5; y < 210; ++y)
            for (int x = -5; x < 210; ++x) {
                // A rectangle of one pixel turns the overlap tests into tests of a single point.
                // The loops start at -5 and end past 200, so parts that spill out of the areas are
                // caught too.
                const PixelRect px{x, y, x + 1, y + 1};
                int in_parts = 0;
                for (const PixelRect& p : parts) in_parts += rects_meet(p, px);
                const bool wanted = meets_any(px, areas) && !meets_any(px, covers);
                // A count of 2 would mean overlapping parts. ASSERT stops at the first wrong
                // pixel, where each cover set tries 215 * 215 = 46225 of them.
                ASSERT_EQ(in_parts, wanted ? 1 : 0) << x << "," << y << " with " << covers.size() << " covers";
            }
    }
}

TEST(FirstFills, AreTheLeadingFillsNothingDrawnBeforeReaches) {
    // A panel under a label drawn before it, a graph nobody reaches, and a list whose
    // fill the graph's reach overlaps; the button is not drawn again.
    const PixelRect label{0, 0, 50, 20}, panel{0, 10, 100, 40}, graph{0, 50, 100, 100}, list{0, 95, 100, 150},
        button{0, 160, 50, 180};
    const std::vector<DamageItem> items = {item(label, label, true), item(panel, panel, false),
                                           item(graph, graph, true), item(list, list, false),
                                           item(button, button, false)};
    // One entry per item, in the same order; the label's is empty as it has no leading fill.
    const std::vector<PixelRect> fills = {{}, panel, graph, list, button};
    // The label covers y 0 to 20 and is drawn before the panel, which starts at 10, so the panel's
    // fill cannot go first. The graph from 50 to 100 meets neither, but overlaps the list from 95
    // on and rules that out; the button is not drawn again.
    EXPECT_EQ(first_fills(items, {true, true, true, true, false}, fills), (std::vector<PixelRect>{graph}));
    // Without the label drawn again, the panel's fill comes first where it lies.
    EXPECT_EQ(first_fills(items, {false, true, true, false, false}, fills), (std::vector<PixelRect>{panel, graph}));
}

}  // namespace

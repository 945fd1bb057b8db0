// What a frame draws again follows from each list part's reach and digest: the reach
// holds every pixel submitting the part changes (checked on the test server, shadows,
// thick lines and their miter joins, text and lines running off the drawable
// included), the digest changes with everything the part paints, and where a front
// lies under a later list's back is read from the parts alone.
#include "support/widget_display.h"  // first: it orders gtest before Xlib
#include "support/paint_reach.h"

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "toolkit/box_drawing.h"
#include "toolkit/compose.h"
#include "toolkit/line_reach.h"
#include "toolkit/paint_list.h"
#include "toolkit/paint_measures.h"
#include "toolkit/paint_submit.h"
#include "toolkit/rounded_look.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"

namespace {

::testing::Environment* const display_env = ::testing::AddGlobalTestEnvironment(new SharedDisplayEnvironment);

// Wide enough that the shadows and miter tips under test land on the drawable, where stray pixels
// can be seen; pixels beyond its edge cannot be checked.
constexpr int side = 200;
constexpr uint32_t white = 0xFFFFFF;

class PaintReach : public PlainLookPixmapTest {
protected:
    PaintReach() : PlainLookPixmapTest(side, side, white) {}
};

// One list to draw and measure. The rounded flag is put into the global look before build runs,
// because the paint functions record there and then whether a box is composited.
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
             for (short x = 20; x < 180; ++x) {
                 const short y = static_cast<short>(x % 2 ? 30 : 170 - (x % 7) * 9);
                 pts.push_back(XPoint{x, y});
                 if (x % 5 == 0) pts.push_back(XPoint{x, y});
             }
             l.line_width(2);
             l.polyline(pts.data(), pts.size(), pixel_color(0));
         }},
        {"600 points in spikes of 15 degrees, width 2 (past long_polyline_points)", false,
         [](PaintList& l, const Style&) {
             // Ten vertices, each repeated: their tips reach about 7 px past the points.
             std::vector<XPoint> pts;
             for (int i = 0; i < 600; ++i)
                 pts.push_back(XPoint{static_cast<short>(30 + i / 60 * 15), static_cast<short>(i / 60 % 2 ? 150 : 40)});
             l.line_width(2);
             l.polyline(pts.data(), pts.size(), pixel_color(0));
         }},
        {"a polyline far beyond a clip, then one after the clip is lifted", false,
         [](PaintList& l, const Style&) {
             const XPoint far[] = {{-900, 10}, {100, 100}, {1000, 190}};
             const XPoint near[] = {{150, 20}, {190, 60}};
             l.clip(40, 50, 120, 140);
             l.line_width(2);
             l.polyline(far, 3, pixel_color(0));
             l.clip(0, 0, 0, 0);
             l.polyline(near, 2, pixel_color(0));
         }},
        {"a closed triangle with a sharp corner at its ends, width 3", false,
         [](PaintList& l, const Style&) {
             const XPoint pts[] = {{100, 20}, {130, 180}, {75, 180}, {100, 20}};
             l.line_width(3);
             l.polyline(pts, 4, pixel_color(0));
         }},
    };
    // Miter joins of 11 degrees and more reach far past the vertex (about 10 px at width
    // 2): spikes of several angles, widths and directions, each alone.
    // With beyond > 0 a fourth point lies that far past the spike's vertex, off to the
    // side: the vertex is then near the points' bounds, not on them, and its tip still
    // reaches past them.
    const auto spike = [](double degrees, int width, int direction, int beyond) {
        return [=](PaintList& l, const Style&) {
            const double half = degrees / 2 * M_PI / 180, arm = 80;
            const double dx = arm * std::sin(half), dy = arm * std::cos(half);
            // Pointing up, down, left or right from the middle.
            auto at = [&](double along, double across) {
                const double x = direction < 2 ? across : (direction == 2 ? -along : along);
                const double y = direction < 2 ? (direction == 0 ? -along : along) : across;
                return XPoint{static_cast<short>(std::lround(100 + x)), static_cast<short>(std::lround(100 + y))};
            };
            const XPoint pts[] = {at(-dy + 40, -dx), at(40, 0), at(-dy + 40, dx), at(40 + beyond, 60)};
            l.line_width(width);
            l.polyline(pts, beyond > 0 ? 4 : 3, pixel_color(0));
        };
    };
    for (const double degrees : {5.0, 9.0, 11.0, 12.0, 14.0, 17.0, 23.0, 40.0, 90.0})
        for (const int width : {1, 2, 5})
            for (const int direction : {0, 1, 2, 3})
                cases.push_back({"a miter spike", false, spike(degrees, width, direction, 0)});
    for (const double degrees : {11.0, 14.0, 23.0})
        for (const int width : {2, 5})
            for (const int direction : {0, 1, 2, 3})
                for (const int beyond : {3, 12})
                    cases.push_back({"a miter spike near the points' bounds", false,
                                     spike(degrees, width, direction, beyond)});
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const ReachCase& c = cases[k];
        SCOPED_TRACE(std::string(c.what) + " (case " + std::to_string(k) + ")");
        clear();
        rounded_look.look_on = c.rounded;
        const Style style = find_style(&ctx, "");
        PaintList list;
        c.build(list, style);
        submit_paint_list(DrawTarget{dpy, screen, pixmap, gc, side, side, 24, nullptr}, list);
        const PixelRect reach = paint_reach(list);
        const std::vector<uint32_t> px = grab(0, 0, side, side);
        int changed = 0, outside = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                if (px[static_cast<std::size_t>(y * side + x)] == white) continue;
                ++changed;
                if (x < reach.x0 || x >= reach.x1 || y < reach.y0 || y >= reach.y1) ++outside;
            }
        }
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
    // Equality and not mere containment: the line passes through the clip from far left to far
    // right, yet neither its points nor its width may widen the result.
    EXPECT_EQ(paint_reach(clipped), (PixelRect{40, 50, 120, 140}));
    PaintList lifted = clipped;
    lifted.clip(0, 0, 0, 0);
    lifted.polyline(far, 3, pixel_color(0));
    // The line starts at -9000; the looser bound leaves room for whatever padding the reach adds.
    EXPECT_LT(paint_reach(lifted).x0, -8000);
    // A change under the clip damages only the clip: the old and the new reach are it.
    PaintList moved;
    const XPoint other[] = {{-9000, 20}, {100, 110}, {9000, 180}};
    moved.clip(40, 50, 120, 140);
    moved.line_width(2);
    moved.polyline(other, 3, pixel_color(0));
    // The reaches of both lists are equal, so the reach alone could not reveal the moved points.
    // The digest tells that a part changed, the reach tells where.
    EXPECT_NE(part_digest(moved, 0, moved.cmds.size()), part_digest(clipped, 0, clipped.cmds.size()));
    EXPECT_EQ(paint_reach(moved), (PixelRect{40, 50, 120, 140}));
    // A part starts unclipped: a clip in the back bounds nothing of the front.
    PaintList parts;
    parts.clip(40, 50, 120, 140);
    parts.polyline(far, 3, pixel_color(0));
    parts.begin_front();
    parts.polyline(far, 3, pixel_color(0));
    // The same polyline is in both parts. Bounded in the back and unbounded in the front, it shows
    // that the clip state is dropped where the front begins.
    EXPECT_EQ(part_reach(parts, 0, parts.back_end()), (PixelRect{40, 50, 120, 140}));
    EXPECT_LT(part_reach(parts, parts.front_begin(0), parts.front_end(0)).x0, -8000);
}

// A part of polylines over one another (a graph's series) reaches what its commands reach
// each alone, clipped or not, however sharp their joins; the outer bound holds each reach.
TEST(PaintReachOfLists, OverlappingPolylinesReachAsEachAlone) {
    const unsigned seed = 20270104;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int trial = 0; trial < 200; ++trial) {
        PaintList list;
        const bool clipped = trial % 2 == 1;
        if (clipped) list.clip(60, 40, 300, 200);
        list.line_width(trial % 3 == 0 ? 3 : 2);
        const int lines = 1 + trial % 16;
        std::vector<std::vector<XPoint>> kept;
        for (int k = 0; k < lines; ++k) {
            // Spread from narrow zig-zags (sharp miters) to wide ones, some past the clip.
            std::vector<XPoint> pts(2 + random() % 60);
            const int spread = 4 + static_cast<int>(random() % 200);
            for (std::size_t i = 0; i < pts.size(); ++i)
                pts[i] = XPoint{static_cast<short>(40 + 5 * static_cast<int>(i)),
                                static_cast<short>(100 + static_cast<int>(random() % spread) - spread / 2)};
            list.polyline(pts.data(), pts.size(), pixel_color(0));
            kept.push_back(pts);
        }
        const int pad = line_pad(list);
        PixelRect each;
        for (std::size_t i = 0; i < list.cmds.size(); ++i) {
            PixelRect r = command_reach(list, list.cmds[i], pad);
            if (list.cmds[i].op == PaintOp::polyline) {
                const PaintCmd& c = list.cmds[i];
                const PixelRect outer = polyline_outer_reach(list.points.data() + c.first, c.count, pad - 1, pad);
                EXPECT_EQ(bounding(outer, r), outer) << trial << " " << i;
            }
            if (clipped) r = intersection_of(r, PixelRect{60, 40, 300, 200});
            each = bounding(each, r);
        }
        EXPECT_EQ(part_reach(list, 0, list.cmds.size()), each) << trial;
    }
}

// A fixed-font text wider than XCharStruct's shorts hold, starting far left of the
// drawable, still reaches its last glyph (bounded in int, not wrapped).
TEST_F(PaintReach, WideFixedTextReachesItsLastGlyph) {
    const Style style = find_style(&ctx, "");
    ASSERT_NE(style.font, nullptr);
    ASSERT_EQ(style.font->min_bounds.width, style.font->max_bounds.width);
    const int glyph = style.font->max_bounds.width;
    ASSERT_GT(glyph, 0);
    // Enough glyphs to pass 40000 pixels, beyond the 32767 a short holds. With a glyph 6 wide
    // there are 6667 of them, 40002 pixels; wrapped to 16 bits that would be -25534, and the right
    // edge would land left of the start.
    const std::string text(40000 / static_cast<std::size_t>(glyph) + 1, 'W');
    const int x = -20000;
    const PixelRect r = text_ink_bounds(style.font, x, 50, text.data(), static_cast<int>(text.size()));
    EXPECT_GE(r.x1, x + static_cast<int>(text.size()) * glyph);
    EXPECT_LE(r.x0, x);
    // In whole pixels this asks for a top at or above the ascent line, and the next check for an
    // exclusive bottom at or below the descent line.
    EXPECT_LT(r.y0, 50 - style.font->ascent + 1);
    EXPECT_GT(r.y1, 50 + style.font->descent - 1);
}

// Two lists of one widget drawn over the same pixels differ only within the old and the
// new reach (a frame's damage for a changed part), and their digests differ exactly when
// they draw differently.
TEST_F(PaintReach, ListsDifferOnlyWithinTheirReaches) {
    const PaintColor black = pixel_color(0), grey = pixel_color(0x808080);
    // Only the middle point differs, 120 against 110, but both segments touching it move.
    const XPoint was[] = {{10, 150}, {60, 120}, {110, 160}}, is[] = {{10, 150}, {60, 110}, {110, 160}};
    struct PairCase {
        const char* what;
        std::function<void(PaintList&, const Style&, bool)> build;  // bool: the later list
        // Stands for two expectations at once: equal digests and equal pixels.
        bool same;
    } cases[] = {
        {"the same list", [&](PaintList& l, const Style& s, bool) { paint_panel(l, s, 20, 20, 90, 60); }, true},
        {"a shorter text after a panel",
         [&](PaintList& l, const Style& s, bool later) {
             // The later text is shorter, so glyphs of the earlier one vanish to its right. Only
             // the old reach is sure to cover those pixels.
             paint_panel(l, s, 20, 20, 180, 60);
             l.text(30, 45, s.font, black, std::string(later ? "t=  9s" : "t= 10s  51.0 C"));
             l.line(20, 100, 180, 100, black);
         }, false},
        {"a line width set before an unchanged line",
         [&](PaintList& l, const Style&, bool later) {
             l.fill(10, 10, 40, 40, grey);
             // The line command itself is the same in both lists; what it draws changes through
             // the setting before it. Digesting or bounding only the drawing commands that differ
             // would miss this.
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
             // Halving the clip takes away columns 100 to 189 of the fill. They lie outside the
             // new reach, so the old one has to be part of the damage.
             l.clip(0, 0, later ? 100 : 200, 200);
             l.fill(10, 10, 190, 190, black);
             l.clip(0, 0, 0, 0);
         }, false},
        {"an outline after a fill that became rounded",
         [&](PaintList& l, const Style& s, bool later) {
             PaintBox fill;
             fill.kind = BoxKind::fill;
             fill.fill = grey;
             // A radius of 8 in place of 0 cuts the corners of the fill, while its box and the
             // outline command after it keep their coordinates.
             fill.corner_radius = later ? 8 : 0;
             l.box(30, 30, 170, 170, fill);
             paint_outline_rounded_rect(l, s, 30, 30, 170, 170);
         }, false},
        {"a polyline point moved",
         [&](PaintList& l, const Style&, bool later) {
             l.fill(120, 10, 190, 60, grey);
             l.line_width(2);
             l.polyline(later ? is : was, 3, black);
         }, false},
        {"a command appended",
         [&](PaintList& l, const Style&, bool later) {
             l.fill(10, 10, 60, 60, grey);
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
            // Each list is drawn on white by itself, so the comparison is between two complete
            // pictures and not one drawn over the other.
            clear();
            submit_paint_list(DrawTarget{dpy, screen, pixmap, gc, side, side, 24, nullptr}, lists[k]);
            px[k] = grab(0, 0, side, side);
        }
        EXPECT_EQ(part_digest(lists[0], 0, lists[0].cmds.size()) == part_digest(lists[1], 0, lists[1].cmds.size()),
                  c.same);
        // The union is needed because a pixel may differ by having been drawn only by the first
        // list or only by the second.
        const PixelRect r = bounding(paint_reach(lists[0]), paint_reach(lists[1]));
        int differ = 0, outside = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * side + x);
                if (px[0][i] == px[1][i]) continue;
                ++differ;
                if (x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1) ++outside;
            }
        // Ties the expectation to the pixels: a pair marked as different must really look
        // different, and the same list must give the same picture twice.
        EXPECT_EQ(differ > 0, !c.same);
        EXPECT_EQ(outside, 0) << "reaches " << r.x0 << "," << r.y0 << " to " << r.x1 << "," << r.y1;
    }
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
    Style style;
    style.has_rgb = true;
    PaintList box;
    paint_panel(box, style, 100, 100, 180, 134);
    ASSERT_EQ(box.boxes.size(), 1u);
    ASSERT_TRUE(box.boxes[0].composite);
    const int m = box_margin(box.boxes[0].key);
    EXPECT_EQ(m, 24);
    const PixelRect r = paint_reach(box);
    EXPECT_LE(r.x0, 100 - m);
    EXPECT_LE(r.y0, 100 - m);
    EXPECT_GE(r.x1, 180 + m);
    EXPECT_GE(r.y1, 134 + m);
    rounded_look = RoundedLook{};

    // A wide line anywhere in the list pads every line of it.
    PaintList lines;
    lines.line(50, 50, 60, 50, pixel_color(0));
    const PixelRect thin = command_reach(lines, lines.cmds[0], line_pad(lines));
    lines.line_width(6);
    lines.line(150, 150, 160, 150, pixel_color(0));
    const PixelRect wide = command_reach(lines, lines.cmds[0], line_pad(lines));
    EXPECT_LT(wide.y0, thin.y0);
    EXPECT_GT(wide.y1, thin.y1);
}

// The digest of a part tells lists apart by what they paint, not by where their bytes
// are kept: equal parts digest equally, whatever comes before them.
TEST(PartDigest, IsEqualForEqualParts) {
    const XPoint pts[] = {{10, 20}, {30, 40}, {50, 25}};
    // Appends an identical front to whichever list it gets, using points, text and a box, so the
    // three stores the commands refer into are all involved. The null font is harmless here
    // because nothing is drawn or measured.
    auto front = [&](PaintList& l) {
        l.begin_front();
        l.line_width(2);
        l.polyline(pts, std::size(pts), rgb_color({1, 2, 3}));
        l.text(5, 30, nullptr, pixel_color(7), "42.5 C");
        PaintBox b;
        b.kind = BoxKind::fill;
        b.fill = pixel_color(9);
        l.box(10, 10, 40, 40, b);
    };
    PaintList a, b;
    a.fill(0, 0, 10, 10, pixel_color(1));
    front(a);
    // Another back: other commands, text bytes, points and boxes before the front.
    const XPoint other[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    // These put four points, some text and a box in front of those of the shared front. Its
    // commands then refer to other positions than in list a, and a digest of the raw positions
    // would differ.
    b.polyline(other, std::size(other), pixel_color(4));
    b.text(1, 12, nullptr, pixel_color(4), "header text");
    b.box(0, 0, 5, 5, PaintBox{});
    front(b);
    EXPECT_EQ(part_digest(a, a.front_begin(0), a.front_end(0)), part_digest(b, b.front_begin(0), b.front_end(0)));
    EXPECT_NE(part_digest(a, 0, a.back_end()), part_digest(b, 0, b.back_end()));
    PaintList again;
    again.fill(0, 0, 10, 10, pixel_color(1));
    front(again);
    // A list built anew by the same calls has its own storage, so equality here shows that no
    // address of that storage enters the digest.
    EXPECT_EQ(part_digest(a, 0, a.cmds.size()), part_digest(again, 0, again.cmds.size()));
    // An empty part, and a range past the end, digest as nothing.
    PaintList empty;
    EXPECT_EQ(part_digest(empty, 0, 0), part_digest(a, a.cmds.size(), a.cmds.size() + 5));
}

// Every field a part paints with changes its digest: one command of each kind, each
// field changed in turn.
TEST(PartDigest, ChangesWithEachFieldAPartPaintsWith) {
    XFontStruct* font_a = reinterpret_cast<XFontStruct*>(0x1000);  // compared, never read
    XFontStruct* font_b = reinterpret_cast<XFontStruct*>(0x2000);
    const XPoint pts[] = {{10, 20}, {30, 40}, {50, 25}};
    rounded_look = RoundedLook{};
    rounded_look.look_on = true;
    Style style;
    style.has_rgb = true;
    PaintList base;
    base.fill(1, 2, 3, 4, pixel_color(5));                         // 0
    base.rect(5, 6, 7, 8, rgb_color({9, 10, 11}));                 // 1
    base.line(1, 1, 9, 9, pixel_color(2));                         // 2
    base.polyline(pts, std::size(pts), pixel_color(3));            // 3
    base.fill_arc(0, 0, 20, 20, 0, 90 * 64, pixel_color(4));       // 4
    base.arc(0, 0, 20, 20, 45 * 64, 180 * 64, pixel_color(4));     // 5
    base.text(3, 15, font_a, pixel_color(6), "text");              // 6
    PaintBox plain;
    plain.kind = BoxKind::fill;
    plain.fill = pixel_color(7);
    plain.border = pixel_color(8);
    plain.corner_radius = 4;
    plain.border_width = 1;
    plain.outlined = true;
    base.box(10, 10, 60, 40, plain);                               // 7
    paint_panel(base, style, 100, 100, 180, 134);                  // 8: composited
    base.clip(0, 0, 50, 50);                                       // 9
    rounded_look = RoundedLook{};
    ASSERT_EQ(base.cmds.size(), 10u);
    ASSERT_EQ(base.cmds[8].op, PaintOp::box);
    ASSERT_TRUE(base.boxes[base.cmds[8].first].composite);
    auto box_of = [](PaintList& l, std::size_t i) -> PaintBox& { return l.boxes[l.cmds[i].first]; };
    const struct {
        const char* what;
        std::function<void(PaintList&)> change;
    } fields[] = {
        {"an op", [](PaintList& l) { l.cmds[0].op = PaintOp::rect; }},
        {"x0", [](PaintList& l) { ++l.cmds[0].x0; }},
        {"y0", [](PaintList& l) { ++l.cmds[0].y0; }},
        {"x1", [](PaintList& l) { ++l.cmds[0].x1; }},
        {"y1", [](PaintList& l) { ++l.cmds[0].y1; }},
        {"an arc's start", [](PaintList& l) { ++l.cmds[5].a; }},
        {"an arc's sweep", [](PaintList& l) { ++l.cmds[5].b; }},
        {"a pixel", [](PaintList& l) { l.cmds[0].color.pixel = 6; }},
        {"a pixel becoming an Rgb", [](PaintList& l) { l.cmds[0].color = rgb_color({0, 0, 5}); }},
        {"an Rgb's red", [](PaintList& l) { ++l.cmds[1].color.rgb.r; }},
        {"an Rgb's green", [](PaintList& l) { ++l.cmds[1].color.rgb.g; }},
        {"an Rgb's blue", [](PaintList& l) { ++l.cmds[1].color.rgb.b; }},
        {"a font", [=](PaintList& l) { l.cmds[6].font = font_b; }},
        {"a text byte", [](PaintList& l) { l.chars[l.cmds[6].first + 1] = 'a'; }},
        {"a text shortened", [](PaintList& l) { --l.cmds[6].count; }},
        {"a point's x", [](PaintList& l) { ++l.points[l.cmds[3].first + 1].x; }},
        {"a point's y", [](PaintList& l) { ++l.points[l.cmds[3].first + 2].y; }},
        {"a point fewer", [](PaintList& l) { --l.cmds[3].count; }},
        {"a box's kind", [&](PaintList& l) { box_of(l, 7).kind = BoxKind::panel; }},
        {"a box composited", [&](PaintList& l) { box_of(l, 7).composite = true; }},
        {"a box's fill", [&](PaintList& l) { box_of(l, 7).fill = pixel_color(70); }},
        {"a box's border", [&](PaintList& l) { box_of(l, 7).border = rgb_color({1, 1, 1}); }},
        {"a box's corner radius", [&](PaintList& l) { ++box_of(l, 7).corner_radius; }},
        {"a box's border width", [&](PaintList& l) { ++box_of(l, 7).border_width; }},
        {"a box's outline", [&](PaintList& l) { box_of(l, 7).outlined = false; }},
        {"a composited box's width", [&](PaintList& l) { ++box_of(l, 8).key.width; }},
        {"a composited box's height", [&](PaintList& l) { ++box_of(l, 8).key.height; }},
        {"a composited box's radius", [&](PaintList& l) { ++box_of(l, 8).key.radius; }},
        {"a composited box's border width", [&](PaintList& l) { ++box_of(l, 8).key.border_width; }},
        {"a composited box's shadow offset", [&](PaintList& l) { ++box_of(l, 8).key.shadow_offset; }},
        {"a composited box's shadow blur", [&](PaintList& l) { ++box_of(l, 8).key.shadow_blur; }},
        {"a composited box's shadow", [&](PaintList& l) { box_of(l, 8).key.shadow_alpha *= 0.5; }},
        {"a composited box's top", [&](PaintList& l) { ++box_of(l, 8).key.top.g; }},
        {"a composited box's bottom", [&](PaintList& l) { ++box_of(l, 8).key.bottom.b; }},
        {"a composited box's border colour", [&](PaintList& l) { ++box_of(l, 8).key.border.r; }},
        {"a composited box's backdrop", [&](PaintList& l) { ++box_of(l, 8).key.backdrop.r; }},
        {"a clip", [](PaintList& l) { ++l.cmds[9].x1; }},
        {"a line width", [](PaintList& l) { l.cmds[2].line_width = 3; }},
        {"a line style", [](PaintList& l) { l.cmds[2].line_style = LineOnOffDash; }},
        {"a command appended", [](PaintList& l) { l.fill(0, 0, 1, 1, pixel_color(0)); }},
        {"a command taken away", [](PaintList& l) { l.cmds.pop_back(); }},
    };
    const uint64_t before = part_digest(base, 0, base.cmds.size());
    for (const auto& f : fields) {
        PaintList changed = base;
        f.change(changed);
        EXPECT_NE(part_digest(changed, 0, changed.cmds.size()), before) << f.what;
    }
}

// A list's parts: one front part of that reach (none when empty), its back showing there.
FramePart part(PixelRect front, PixelRect back_shows, PixelRect back_reach = {}) {
    FramePart p;
    // An empty rectangle adds no front at all, so the case of an empty front tests a list without
    // fronts.
    if (!front.empty()) p.fronts.push_back(PartSummary{1, front});
    p.back_shows = back_shows;
    // What shows of a back is always within its reach, so the two are joined. A case can still
    // give a reach with nothing showing, and that must yield no conflict.
    p.back.reach = bounding(back_reach, back_shows);
    return p;
}

// Where a front lies under a later list's visible back; nothing else is a conflict.
TEST(LayerConflicts, AreFrontsUnderLaterBacks) {
    // The overlap of text and shadow takes the larger starts and the smaller ends: 40, 20 to 50,
    // 30. That rectangle recurs in the expected results.
    const PixelRect text{10, 10, 50, 30}, shadow{40, 20, 90, 60}, elsewhere{200, 200, 220, 220};
    FramePart two_fronts = part(text, {});
    // This front meets nothing and must leave no entry, while the one after it lies wholly inside
    // the shadow and comes back uncut.
    two_fronts.fronts.push_back(PartSummary{2, elsewhere});
    two_fronts.fronts.push_back(PartSummary{3, PixelRect{60, 30, 70, 40}});
    const struct {
        const char* what;
        // The order is the drawing order: a list's back covers the fronts of the lists before it,
        // while its own front and later ones are drawn above it.
        std::vector<FramePart> parts;
        std::vector<PixelRect> expected;
    } cases[] = {
        {"no lists", {}, {}},
        {"a front under a later back", {part(text, {}), part({}, shadow)}, {{40, 20, 50, 30}}},
        {"a front over an earlier back", {part({}, shadow), part(text, {})}, {}},
        {"a list's front over its own back", {part(text, shadow)}, {}},
        {"apart", {part(text, {}), part({}, elsewhere)}, {}},
        {"edges touching", {part(text, {}), part({}, {50, 10, 60, 30})}, {}},
        {"a back reaching there with nothing visible", {part(text, {}), part({}, {}, shadow)}, {}},
        {"an empty front", {part({}, {}), part({}, shadow)}, {}},
        {"the back two lists later, past one between",
         {part(text, {}), part(elsewhere, {}), part({}, shadow)}, {{40, 20, 50, 30}}},
        {"under two later backs, and a later front under the last",
         {part(text, {}), part({}, {0, 0, 20, 20}), part({60, 30, 70, 40}, {}), part({}, shadow)},
         {{10, 10, 20, 20}, {40, 20, 50, 30}, {60, 30, 70, 40}}},
        {"each front part of a list, in order", {two_fronts, part({}, shadow)}, {{40, 20, 50, 30}, {60, 30, 70, 40}}},
    };
    // The vectors are compared in order: conflicts follow the fronts, and for one front the later
    // backs in turn. Overlaps are listed separately and not merged, and rectangles that share only
    // an edge give none because ends are exclusive.
    for (const auto& c : cases) EXPECT_EQ(layer_conflicts(c.parts), c.expected) << c.what;
}

}  // namespace

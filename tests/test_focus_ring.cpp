// The focus ring of the graph and the list, in the plain and the rounded look: drawn
// only while the view is focused with show_focus_ring set, and then exactly on the two
// columns and rows just outside its box, in its focus colour, every other pixel as the
// view draws it without the ring, and inside the paint list's reach. Without it the
// paint list is the one the view paints unfocused, part for part.
#include "support/widget_display.h"  // first: it orders gtest before Xlib
#include "support/paint_reach.h"

#include <string>
#include <vector>

#include "toolkit/paint_submit.h"
#include "toolkit/rounded_look.h"
#include "toolkit/settings.h"
#include "widgets/graph.h"
#include "widgets/list_view.h"

namespace {

::testing::Environment* const display_env = ::testing::AddGlobalTestEnvironment(new SharedDisplayEnvironment);

constexpr uint32_t canvas = 0x102030;
constexpr int width = 460, height = 260;
constexpr int view_x = 20, view_y = 30, view_width = 400, view_height = 190;

uint32_t word(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b); }

class FocusRing : public SharedPixmapTest {
protected:
    FocusRing() : SharedPixmapTest(width, height, canvas) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SharedPixmapTest::SetUp());
        toolkit_settings().rounded_allowed = true;
        add_default_style(ctx, {240, 240, 240}, {200, 200, 200}, {10, 20, 200}, {0, 0, 0});
    }
    void TearDown() override {
        rounded_look.look_on = false;
        SharedPixmapTest::TearDown();
    }

    // The view's paint list in a focus state, and the pixmap's pixels once it is drawn.
    template <class View>
    PaintList paint(View& v, bool focused, bool ring, std::vector<uint32_t>* pixels = nullptr) {
        v.focused = focused;
        v.show_focus_ring = ring;
        PaintList list;
        v.paint(list);
        if (pixels) {
            clear();
            submit_paint_list(DrawTarget{dpy, screen, pixmap, gc, width, height, 24, nullptr}, list);
            *pixels = grab(0, 0, width, height);
        }
        return list;
    }

    template <class View>
    void check(View& v, const char* what) {
        SCOPED_TRACE(what);
        std::vector<uint32_t> plain, ringed;
        const PaintList unfocused = paint(v, false, false, &plain);
        EXPECT_EQ(paint(v, true, false), unfocused) << "focused by a click";
        EXPECT_EQ(paint(v, false, true), unfocused) << "a ring asked for without the focus";
        const PaintList with_ring = paint(v, true, true, &ringed);
        const PixelRect reach = paint_reach(with_ring);

        // The ring: columns x0 - 2, x0 - 1, x1, x1 + 1 and the rows likewise, corners included.
        const auto on_ring = [&](int x, int y) {
            const bool in_outer = x >= v.x0 - 2 && x <= v.x1 + 1 && y >= v.y0 - 2 && y <= v.y1 + 1;
            const bool in_inner = x >= v.x0 && x < v.x1 && y >= v.y0 && y < v.y1;
            return in_outer && !in_inner;
        };
        int ring_pixels = 0, wrong = 0, changed = 0, outside_reach = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * width + x);
                if (on_ring(x, y)) {
                    ++ring_pixels;
                    wrong += ringed[i] != word(v.focus_border);
                } else {
                    changed += ringed[i] != plain[i];
                }
                if (ringed[i] != canvas && (x < reach.x0 || x >= reach.x1 || y < reach.y0 || y >= reach.y1))
                    ++outside_reach;
            }
        EXPECT_GT(ring_pixels, 0);
        EXPECT_EQ(wrong, 0) << "ring pixels not in the focus colour";
        EXPECT_EQ(changed, 0) << "pixels off the ring changed";
        EXPECT_EQ(outside_reach, 0);
    }
};

TEST_F(FocusRing, TheGraphsAndTheListsInBothLooks) {
    for (const bool rounded : {false, true}) {
        rounded_look.look_on = rounded;
        SCOPED_TRACE(rounded ? "rounded" : "plain");
        ASSERT_EQ(rounding_active(), rounded);
        Graph g(dpy, screen, pixmap, gc, &ctx, view_x, view_y, view_width, view_height);
        g.focus_border = {250, 10, 130};
        check(g, "graph");
        // Its own part after the crosshair's: the five parts before it stay as they are.
        const PaintList without = paint(g, true, false), with = paint(g, true, true);
        ASSERT_EQ(with.front_count(), without.front_count() + 1);
        EXPECT_EQ(with.fronts[without.fronts.size()], without.cmds.size());

        ListView l(dpy, screen, pixmap, gc, &ctx, view_x, view_y, view_width, view_height);
        check(l, "list");
        // The list stays one part: its rows change at sample rate anyway.
        EXPECT_EQ(paint(l, true, true).fronts, paint(l, true, false).fronts);
    }
}

}  // namespace

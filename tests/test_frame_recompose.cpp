// In process, the program's window in both looks: a frame over an unchanged state
// sends nothing (not even a copy to the window), a changed status line recomposes only
// around it, the frames that must be whole are (a new pixmap, another background,
// immediate mode, ORVEL_NO_CACHE), and an Expose the back buffer could not repair puts
// the last frame whole. What each shows is guarded byte for byte by test_frame_identity;
// here, what each costs in X requests.
#include "support/main_window_bed.h"
#include "support/recompose_whole.h"
#include "support/x_session.h"

#include <cstdlib>

#include "monitor/app.h"
#include "monitor/window_content.h"
#include "toolkit/back_buffer.h"
#include "toolkit/cache_switch.h"
#include "toolkit/paint_list.h"
#include "toolkit/paint_submit.h"
#include "toolkit/style.h"
#include "toolkit/render_mode.h"
#include "toolkit/window_state.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"

namespace {

// One look a process: plain, or RECOMPOSE_THEME (CTest runs it once more with nord).
const char* theme() {
    const char* t = std::getenv("RECOMPOSE_THEME");
    return t && *t ? t : nullptr;
}

const auto* const environment = ::testing::AddGlobalTestEnvironment(new MainWindowEnvironment(theme()));

// The requests one redraw_all (or the given frame) sends.
unsigned long frame_requests(void (*frame)() = redraw_all) {
    const unsigned long first = NextRequest(app_display);
    frame();
    const unsigned long sent = NextRequest(app_display) - first;
    XSync(app_display, True);
    return sent;
}

class Recompose : public ::testing::TestWithParam<RenderMode> {
protected:
    void SetUp() override {
        ASSERT_NE(app_display, nullptr);
        render_mode() = GetParam();
        back_buffer.exposed = true;
        recompose_whole_next();
        frame_requests();
    }
};

TEST_P(Recompose, UnchangedFrameSendsNothing) {
    recompose_whole_next();
    const unsigned long whole = frame_requests();
    const unsigned long unchanged = frame_requests();
    if (!caching_enabled()) {
        // ORVEL_NO_CACHE (CTest runs this case and the immediate one so): the reference
        // path, every frame whole.
        EXPECT_GE(unchanged + 2, whole);
        return;
    }
    // Nothing was recomposed, so there is nothing to put on the window either.
    EXPECT_EQ(unchanged, 0u) << "whole frame " << whole;
    EXPECT_GT(whole, 0u);  // what a whole frame of today's window sends, bench_redraw reports and checks
}

// A mark put on the back buffer at (x, y) with a GC of its own (the frame's keeps its
// state); false when the pixel already has the mark's colour.
constexpr uint32_t mark_pixel = 0xFF00FF;
bool put_mark(int x, int y) {
    if ((read_pixel(app_display, back_buffer.pixmap, x, y) & 0xFFFFFFu) == mark_pixel) return false;
    GC gc = XCreateGC(app_display, back_buffer.pixmap, 0, nullptr);
    XSetForeground(app_display, gc, mark_pixel);
    XDrawPoint(app_display, back_buffer.pixmap, gc, x, y);
    XFreeGC(app_display, gc);
    return true;
}

// A changed status line recomposes only around it: marks on the back buffer in the
// middle of the graph and of the list survive its frames, which send fewer requests
// than a whole one (how many fewer follows the widget count: bench_redraw checks it).
TEST_P(Recompose, ChangedStatusLineRecomposesOnlyAroundIt) {
    recompose_whole_next();
    const unsigned long whole = frame_requests();
    ASSERT_NE(back_buffer.pixmap, 0u);
    struct Mark {
        const char* where;
        int x, y;
    };
    const Mark marks[] = {
        {"graph", (graph->x0 + graph->x1) / 2, (graph->y0 + graph->y1) / 2},
        {"list", (list_view->x0 + list_view->x1) / 2, (list_view->y0 + list_view->y1) / 2},
    };
    for (const Mark& m : marks) ASSERT_TRUE(put_mark(m.x, m.y)) << m.where;
    status_line_label->set_text("a shorter status");
    const unsigned long changed = frame_requests();
    status_line_label->set_text("Tracking example: a much longer status line than before, 11 samples");
    const unsigned long longer = frame_requests();
    for (const Mark& m : marks)
        EXPECT_EQ(read_pixel(app_display, back_buffer.pixmap, m.x, m.y) & 0xFFFFFFu, mark_pixel)
            << "the frames recomposed the " << m.where << " for a status line";
    EXPECT_LT(changed, whole);
    EXPECT_LT(longer, whole);
    EXPECT_GT(changed, 4u);  // something was drawn
    recompose_whole_next();
    frame_requests();
}

TEST_P(Recompose, FramesThatMustBeWholeAre) {
    recompose_whole_next();
    const unsigned long whole = frame_requests();
    ASSERT_LE(frame_requests(), 4u);
    // An Expose the back buffer cannot repair (its frame not valid for it): the frame,
    // unchanged, is put whole from the back buffer, which holds it all the same.
    back_buffer.valid = false;
    EXPECT_FALSE(handle_expose(app_display, main_window, 0, 0, 10, 10));
    show_whole_next();  // as the event loop does for it
    EXPECT_LE(frame_requests(), caching_enabled() ? 4u : whole + 2);
    EXPECT_TRUE(back_buffer.valid);
    // The back buffer lost: a new pixmap gets a whole frame.
    XFreePixmap(app_display, back_buffer.pixmap);
    back_buffer.pixmap = 0;
    EXPECT_GE(frame_requests(), whole);
    // Another background (a change of theme): whole.
    const unsigned long background = app_background_pixel;
    app_background_pixel = background ^ 0x010101;
    EXPECT_GE(frame_requests(), whole);
    app_background_pixel = background;
    EXPECT_GE(frame_requests(), whole);
    ASSERT_LE(frame_requests(), 4u);
}

// Every frame paints every widget: whatever changed one, with or without an event, the
// next frame draws it, and the one after sends nothing more.
TEST_P(Recompose, AWidgetChangedWithoutAnEventIsDrawnByTheNextFrame) {
    recompose_whole_next();
    frame_requests();
    const std::string title = title_label->text;
    title_label->set_text("a title no sample writes");
    EXPECT_GT(frame_requests(), 4u);
    if (caching_enabled()) {
        EXPECT_EQ(frame_requests(), 0u);
    }
    title_label->set_text(title);
    frame_requests();
}

// A frame recomposing one small area sends, of a list spread over the window, only the
// draws that reach into it (the others the clip would throw away), and draws those.
TEST_P(Recompose, DrawsOutsideTheAreasAreNotSent) {
    recompose_whole_next();
    frame_requests();
    const Style style = find_style(&toolkit_context, "default");
    PaintList list;
    for (int y = 20; y < 600; y += 40) {
        list.fill(10, y, 200, y + 10, rgb_color({200, 0, 0}));
        list.line(300, y, 600, y + 5, rgb_color({0, 0, 200}));
        list.text(700, y + 10, style.font, rgb_color({0, 120, 0}), std::string("text"));
    }
    const std::vector<PixelRect> area{{0, 55, 250, 65}};  // the fill at y 60 alone
    const Drawable d = begin_frame(app_display, main_window);
    ASSERT_EQ(d, back_buffer.pixmap);
    XRectangle clip{0, 55, 250, 10};
    XSetClipRectangles(app_display, app_gc, 0, 0, &clip, 1, Unsorted);  // as the frame clips its GC
    const unsigned long first = NextRequest(app_display);
    submit_paint_list(DrawTarget{app_display, DefaultScreen(app_display), d, app_gc, back_buffer.width,
                                 back_buffer.height, known_window.depth, &area},
                      list);
    const unsigned long sent = NextRequest(app_display) - first;
    XSetClipMask(app_display, app_gc, None);
    refresh_back_buffer(app_display, main_window, area);
    XSync(app_display, False);
    EXPECT_LE(sent, 3u);  // the colour (allocated on first use), the foreground and the fill
    EXPECT_EQ(read_pixel(app_display, back_buffer.pixmap, 100, 62) & 0xFFFFFFu, 0xC80000u);
    EXPECT_NE(read_pixel(app_display, back_buffer.pixmap, 100, 22) & 0xFFFFFFu, 0xC80000u);
    recompose_whole_next();
    frame_requests();
}

// Straight onto the window every frame is whole.
TEST(RecomposeImmediate, EveryFrameIsWhole) {
    render_mode() = RenderMode::immediate;
    const unsigned long first = frame_requests();
    EXPECT_GT(first, 0u);
    // Within a request or two: the GC may already hold a colour the last frame left.
    EXPECT_GE(frame_requests() + 2, first);
}

INSTANTIATE_TEST_SUITE_P(Modes, Recompose, ::testing::Values(RenderMode::dirty, RenderMode::retained),
                         [](const ::testing::TestParamInfo<RenderMode>& info) {
                             return info.param == RenderMode::dirty ? std::string("dirty") : std::string("retained");
                         });

}  // namespace

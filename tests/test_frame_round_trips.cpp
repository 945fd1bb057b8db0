// In process: a frame in steady state asks the server nothing. The window's size,
// depth and map state come from its creation and its structure events, so a redraw
// and an Expose repair send requests but never wait for a reply nor cause an event
// (plain look, every render mode); the back buffer's validity still follows those events.
#include "support/main_window_bed.h"
#include "support/round_trips.h"
#include "support/x_session.h"

#include "monitor/app.h"
#include "monitor/window_content.h"
#include "toolkit/back_buffer.h"
#include "toolkit/render_mode.h"
#include "toolkit/window_state.h"

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new MainWindowEnvironment);

// Hands the window's queued structure events to its known state, as the event loop does.
void structure_events() {
    XSync(app_display, False);
    while (XPending(app_display)) {
        XEvent e;
        XNextEvent(app_display, &e);
        track_window_event(known_window, e);
    }
}

class FrameRoundTrips : public ::testing::TestWithParam<RenderMode> {
protected:
    void SetUp() override {
        ASSERT_NE(app_display, nullptr);
        render_mode() = GetParam();
        back_buffer.exposed = true;  // as after the first Expose
        redraw_all();                // fonts, colours and text widths are cached from here on
        structure_events();
    }
};

TEST_P(FrameRoundTrips, RedrawAndExposeRepairWaitForNoReply) {
    const long before = round_trips();
    for (int i = 0; i < 5; ++i) {
        redraw_all();
        if (!handle_expose(app_display, main_window, 100, 100, 50, 50)) redraw_all();
    }
    XFlush(app_display);
    EXPECT_EQ(round_trips() - before, 0);
    EXPECT_EQ(back_buffer.valid, GetParam() != RenderMode::immediate);
    // The count is live: one XSync is one round trip.
    XSync(app_display, False);
    EXPECT_EQ(round_trips() - before, 1);
    // Nor does anything come back: the copies from the pixmap report no NoExpose, and
    // the default GC keeps its graphics exposures for everyone else.
    EXPECT_EQ(XPending(app_display), 0);
    XGCValues values;
    ASSERT_TRUE(XGetGCValues(app_display, DefaultGC(app_display, DefaultScreen(app_display)), GCGraphicsExposures,
                             &values));
    EXPECT_TRUE(values.graphics_exposures);
}

INSTANTIATE_TEST_SUITE_P(Modes, FrameRoundTrips,
                         ::testing::Values(RenderMode::immediate, RenderMode::dirty, RenderMode::retained),
                         [](const auto& info) {
                             switch (info.param) {
                             case RenderMode::immediate: return "immediate";
                             case RenderMode::dirty: return "dirty";
                             default: return "retained";
                             }
                         });

class BackBufferEvents : public FrameRoundTrips {};

TEST_P(BackBufferEvents, ResizeAndUnmapReachTheBackBufferThroughEvents) {
    ASSERT_TRUE(back_buffer.valid);
    XResizeWindow(app_display, main_window, 1000, 700);
    structure_events();
    EXPECT_FALSE(handle_expose(app_display, main_window, 0, 0, 1000, 700));
    redraw_all();
    EXPECT_EQ(back_buffer.width, 1000);
    EXPECT_EQ(back_buffer.height, 700);
    EXPECT_TRUE(back_buffer.valid);

    XUnmapWindow(app_display, main_window);
    structure_events();
    redraw_all();
    EXPECT_FALSE(back_buffer.valid);
    EXPECT_FALSE(handle_expose(app_display, main_window, 0, 0, 10, 10));

    XMapWindow(app_display, main_window);
    XResizeWindow(app_display, main_window, 960, 680);
    structure_events();
    ASSERT_TRUE(known_window.mapped);
    redraw_all();
    EXPECT_EQ(back_buffer.width, 960);
    EXPECT_TRUE(back_buffer.valid);
    EXPECT_TRUE(handle_expose(app_display, main_window, 0, 0, 10, 10));
}

INSTANTIATE_TEST_SUITE_P(Modes, BackBufferEvents, ::testing::Values(RenderMode::dirty, RenderMode::retained),
                         [](const auto& info) { return info.param == RenderMode::dirty ? "dirty" : "retained"; });

}  // namespace

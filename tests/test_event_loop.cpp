// In process: the event loop never sleeps over an event already read. It looks at the
// queue without reading after a frame, because a frame's closing flush has read what
// the server sent; here, in every render mode and in frames whole or recomposed, an
// event the server sent before the frame is in the queue after it. And a series of
// exposures costs one frame at most in every mode.
#include "support/main_window_bed.h"
#include "support/recompose_whole.h"
#include "support/x_session.h"

#include <poll.h>

#include "monitor/app.h"
#include "monitor/window_content.h"
#include "toolkit/back_buffer.h"
#include "toolkit/render_mode.h"
#include "widgets/label.h"

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new MainWindowEnvironment);

// Empties the queue and waits, up to 5 s, until the server has written an event sent
// from another connection to the program's socket, unread.
bool event_waiting_unread(Display* outside) {
    XSync(app_display, False);
    while (XPending(app_display)) {
        XEvent e;
        XNextEvent(app_display, &e);
    }
    send_delete_window(outside, main_window, true);
    pollfd p{ConnectionNumber(app_display), POLLIN, 0};
    return poll(&p, 1, 5000) == 1 && XEventsQueued(app_display, QueuedAlready) == 0;
}

class FrameReadsTheQueue : public ::testing::TestWithParam<RenderMode> {};

TEST_P(FrameReadsTheQueue, AnEventSentBeforeAFrameIsQueuedAfterIt) {
    ASSERT_NE(app_display, nullptr);
    render_mode() = GetParam();
    Display* outside = XOpenDisplay(nullptr);
    ASSERT_NE(outside, nullptr);
    struct Frame {
        const char* what;
        void (*change)();
    } frames[] = {
        {"whole", [] { recompose_whole_next(); }},
        {"unchanged", [] {}},
        {"a changed label", [] { status_line_label->set_text("a status line of its own"); }},
    };
    for (const Frame& f : frames) {
        ASSERT_TRUE(event_waiting_unread(outside)) << f.what;
        f.change();
        redraw_all();
        EXPECT_EQ(XEventsQueued(app_display, QueuedAlready), 1) << f.what;
    }
    XCloseDisplay(outside);
}

INSTANTIATE_TEST_SUITE_P(Modes, FrameReadsTheQueue,
                         ::testing::Values(RenderMode::immediate, RenderMode::dirty, RenderMode::retained));

// Sends a series of exposures tiling the window (counts n - 1 down to 0, as the server
// numbers one) from another connection, and waits, up to 5 s, until all are queued.
bool queue_expose_series(Display* outside, int n) {
    for (int i = 0; i < n; ++i) {
        XEvent e = expose_event(outside, main_window, (i % 20) * 48, (i / 20 % 20) * 34, 48, 34, n - 1 - i);
        send_event(outside, main_window, e);
    }
    XSync(outside, False);
    return poll_until([&] { return XEventsQueued(app_display, QueuedAfterReading) >= n; }, std::chrono::seconds(5));
}

// Requests the event loop sends from now until it would sleep (no run is active).
unsigned long requests_until_idle() {
    const unsigned long before = NextRequest(app_display);
    EventLoop loop;
    while (event_loop_turn(loop).at_once()) {
    }
    return NextRequest(app_display) - before;
}

class ExposeSeries : public ::testing::TestWithParam<RenderMode> {};

TEST_P(ExposeSeries, CostsOneFrameAtMost) {
    ASSERT_NE(app_display, nullptr);
    render_mode() = GetParam();
    XSelectInput(app_display, main_window, StructureNotifyMask | ExposureMask);
    Display* outside = XOpenDisplay(nullptr);
    ASSERT_NE(outside, nullptr);
    // A first exposure and its frame: in the dirty and retained modes the back buffer
    // then repairs the rest.
    ASSERT_TRUE(queue_expose_series(outside, 1));
    requests_until_idle();
    // What one whole frame sends, and one repair without a frame.
    unsigned long before = NextRequest(app_display);
    recompose_whole_next();
    show_whole_next();
    redraw_all();
    const unsigned long frame = NextRequest(app_display) - before;
    before = NextRequest(app_display);
    const bool repaired = handle_expose(app_display, main_window, 0, 0, 48, 34);
    const unsigned long repair = NextRequest(app_display) - before;
    EXPECT_EQ(repaired, GetParam() != RenderMode::immediate);
    XSync(app_display, False);
    constexpr int series = 200;
    ASSERT_TRUE(queue_expose_series(outside, series)) << "the exposures never arrived";
    const unsigned long drained = requests_until_idle();
    // Immediate mode draws the frame owed once, dirty mode copies each rectangle, and the
    // retained mode copies the whole frame once, at the series' end; two frames would be more.
    const unsigned long repairs = GetParam() == RenderMode::dirty ? series * repair : repair;
    EXPECT_LT(drained, 2 * frame + repairs) << "a frame sends " << frame << ", a repair " << repair;
    EXPECT_GE(drained, GetParam() == RenderMode::immediate ? frame / 2 : repairs);
    XSync(app_display, False);
    EXPECT_EQ(XEventsQueued(app_display, QueuedAfterReading), 0);
    XCloseDisplay(outside);
}

INSTANTIATE_TEST_SUITE_P(Modes, ExposeSeries,
                         ::testing::Values(RenderMode::immediate, RenderMode::dirty, RenderMode::retained));

}  // namespace

// In process: the event loop never sleeps over an event already read. It looks at the
// queue without reading after a frame, because a frame's closing flush has read what
// the server sent; here, in every render mode and in frames whole or recomposed, an
// event the server sent before the frame is in the queue after it.
#include "support/main_window_bed.h"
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

}  // namespace

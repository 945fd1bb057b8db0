// Tests of the back buffer against the test X server: frames composed off-screen, and
// Expose repair of the clipped rectangle (dirty) or the whole frame (retained).
#include "support/widget_display.h"  // first: it orders gtest before Xlib

#include "toolkit/back_buffer.h"
#include "toolkit/render_mode.h"
#include "toolkit/window_state.h"

namespace {

// The cases open connections of their own; the program's shared one, held
// throughout, keeps a server that resets when its last client leaves from refusing them.
::testing::Environment* const display_env = ::testing::AddGlobalTestEnvironment(new SharedDisplayEnvironment);

constexpr uint32_t frame_rgb = 0x2040A0;   // what begin() composes a whole frame of
constexpr uint32_t window_rgb = 0xC03010;  // painted straight onto the window afterwards
constexpr uint32_t mark_rgb = 0x10E020;

class BackBufferTest : public XDisplayTest {
protected:
    Window w = 0;
    void SetUp() override {
        XDisplayTest::SetUp();
        back_buffer = BackBuffer{};
        known_window = WindowState{};
        render_mode() = RenderMode::retained;
    }
    void TearDown() override {
        back_buffer = BackBuffer{};
        known_window = WindowState{};
        XDisplayTest::TearDown();
    }
    // A mapped window that the back buffer knows, as the program knows its own: its
    // structure events are selected and fed to track_window_event by structure_events().
    Window known(int x, int y, int width, int height) {
        Window k = make_window(x, y, width, height, BlackPixel(dpy, screen));
        XSelectInput(dpy, k, StructureNotifyMask);
        know_window(k, width, height, DefaultDepth(dpy, screen), true);
        return k;
    }
    // Waits for the server, then hands every queued event to the known window's state.
    void structure_events() {
        XSync(dpy, False);
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            track_window_event(known_window, e);
        }
    }
    void fill(Drawable d, uint32_t rgb, int x, int y, int width, int height) {
        GC gc = DefaultGC(dpy, screen);
        XSetForeground(dpy, gc, rgb);  // 24-bit TrueColor: the pixel is the colour
        XFillRectangle(dpy, d, gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(dpy, False);
    }
    // A window whose pixmap holds a frame valid for repair, with the window painted over.
    void valid_frame(int width, int height) {
        w = known(0, 0, width, height);
        EXPECT_FALSE(handle_expose(dpy, w, 0, 0, width, height));  // the first Expose redraws
        Drawable d = begin(w);
        EXPECT_EQ(d, back_buffer.pixmap);
        refresh_back_buffer(dpy, w);
        EXPECT_TRUE(back_buffer.valid);
        fill(w, window_rgb, 0, 0, width, height);
    }
    uint32_t at(int x, int y) { return read_pixel(dpy, w, x, y); }
    // begin_frame, with a whole frame of frame_rgb composed in the pixmap.
    Drawable begin(Window win) {
        const Drawable d = begin_frame(dpy, win);
        if (d == back_buffer.pixmap && d != 0) fill(d, frame_rgb, 0, 0, back_buffer.width, back_buffer.height);
        return d;
    }
};

TEST(ClipExposeRect, ClipsToThePixmap) {
    struct Case {
        int x, y, width, height;
        bool copied;
        ClipRect clip;
    };
    const Case cases[] = {
        {-10, -10, 30, 30, true, {0, 0, 20, 20}},   {5, 6, 7, 8, true, {5, 6, 7, 8}},
        {90, 95, 30, 30, true, {90, 95, 10, 5}},     {-50, 10, 40, 10, false, {}},
        {100, 0, 5, 5, false, {}},                   {0, 100, 5, 5, false, {}},
        {10, 10, 0, 5, false, {}},                   {-5, -5, 200, 200, true, {0, 0, 100, 100}},
    };
    for (const Case& c : cases) {
        ClipRect out;
        ASSERT_EQ(clip_expose_rect(c.x, c.y, c.width, c.height, 100, 100, out), c.copied) << c.x << "," << c.y;
        if (c.copied) {
            EXPECT_EQ(out.x, c.clip.x);
            EXPECT_EQ(out.y, c.clip.y);
            EXPECT_EQ(out.width, c.clip.width);
            EXPECT_EQ(out.height, c.clip.height);
        }
    }
}

TEST_F(BackBufferTest, FrameIsComposedInThePixmapAndCopiedOnce) {
    render_mode() = RenderMode::dirty;
    w = known(0, 0, 120, 90);
    Drawable d = begin(w);
    EXPECT_TRUE(back_buffer.fresh) << "a new pixmap holds no frame yet";
    ASSERT_NE(back_buffer.pixmap, 0u);
    ASSERT_EQ(d, back_buffer.pixmap);
    EXPECT_EQ(back_buffer.width, 120);
    EXPECT_EQ(back_buffer.height, 90);
    EXPECT_EQ(back_buffer.window, w);
    fill(d, mark_rgb, 10, 10, 20, 20);
    EXPECT_EQ(at(15, 15), 0x000000u);  // nothing reaches the window before the frame ends
    refresh_back_buffer(dpy, w);
    XSync(dpy, False);
    EXPECT_EQ(at(15, 15), mark_rgb);
    EXPECT_EQ(at(5, 5), frame_rgb);
    EXPECT_EQ(at(119, 89), frame_rgb);
    EXPECT_FALSE(back_buffer.valid);  // no Expose seen yet: the first one still redraws

    // The window is never copied back, and the pixmap keeps the frame: the next one is
    // composed over it.
    EXPECT_FALSE(back_buffer.fresh);
    const Pixmap same = back_buffer.pixmap;
    EXPECT_EQ(begin_frame(dpy, w), same);
    EXPECT_FALSE(back_buffer.fresh);
    EXPECT_EQ(read_pixel(dpy, same, 15, 15), mark_rgb);
}

// A frame puts only the areas it changed on the window (the rest is there from the
// frames before); after show_whole_next the next one puts the whole pixmap, so what
// somebody else drew on the window is gone. Areas reaching past the window are clipped.
TEST_F(BackBufferTest, FramePutsWhatChangedAndAConsumedEventTheWhole) {
    for (RenderMode mode : {RenderMode::dirty, RenderMode::retained}) {
        SCOPED_TRACE(static_cast<int>(mode));
        render_mode() = mode;
        back_buffer = BackBuffer{};
        valid_frame(100, 80);  // a whole frame, then the window painted over
        const std::vector<PixelRect> areas{{10, 10, 30, 20}, {90, 70, 130, 95}};
        Drawable d = begin_frame(dpy, w);
        ASSERT_EQ(d, back_buffer.pixmap);
        fill(d, mark_rgb, 0, 0, 100, 80);  // the areas say what changed
        refresh_back_buffer(dpy, w, areas);
        XSync(dpy, False);
        EXPECT_EQ(at(10, 10), mark_rgb);
        EXPECT_EQ(at(29, 19), mark_rgb);
        EXPECT_EQ(at(99, 79), mark_rgb);
        EXPECT_EQ(at(30, 19), window_rgb);
        EXPECT_EQ(at(50, 40), window_rgb);
        EXPECT_TRUE(back_buffer.valid);

        show_whole_next();
        begin_frame(dpy, w);
        fill(back_buffer.pixmap, frame_rgb, 0, 0, 5, 5);
        refresh_back_buffer(dpy, w, {{0, 0, 5, 5}});
        XSync(dpy, False);
        EXPECT_EQ(at(50, 40), mark_rgb);
        EXPECT_EQ(at(2, 2), frame_rgb);
        // Only the one frame after it: the next one puts its areas alone again.
        fill(w, window_rgb, 0, 0, 100, 80);
        begin_frame(dpy, w);
        refresh_back_buffer(dpy, w, {{0, 0, 5, 5}});
        XSync(dpy, False);
        EXPECT_EQ(at(2, 2), frame_rgb);
        EXPECT_EQ(at(50, 40), window_rgb);
        // A frame that changed nothing puts nothing.
        fill(w, window_rgb, 0, 0, 100, 80);
        begin_frame(dpy, w);
        refresh_back_buffer(dpy, w, {});
        XSync(dpy, False);
        EXPECT_EQ(at(2, 2), window_rgb);
        XDestroyWindow(dpy, w);
        structure_events();
    }
}

// Frames while the window is unmapped put nothing on it, and the first frame after it
// is mapped again puts all of it, however little it recomposed.
TEST_F(BackBufferTest, FramesWhileUnmappedPutNothingAndTheNextPutsAll) {
    valid_frame(60, 40);
    XUnmapWindow(dpy, w);
    structure_events();
    begin_frame(dpy, w);
    fill(back_buffer.pixmap, mark_rgb, 0, 0, 60, 40);
    refresh_back_buffer(dpy, w, {{0, 0, 60, 40}});
    EXPECT_FALSE(back_buffer.valid);
    XMapWindow(dpy, w);
    structure_events();
    fill(w, window_rgb, 0, 0, 60, 40);
    begin_frame(dpy, w);
    refresh_back_buffer(dpy, w, {{0, 0, 5, 5}});
    XSync(dpy, False);
    EXPECT_EQ(at(30, 20), mark_rgb);
    EXPECT_TRUE(back_buffer.valid);
}

TEST_F(BackBufferTest, DirtyExposeCopiesOnlyTheClippedRectangle) {
    render_mode() = RenderMode::dirty;
    valid_frame(100, 80);
    ASSERT_TRUE(handle_expose(dpy, w, -10, -10, 30, 30));
    XSync(dpy, False);
    EXPECT_EQ(at(0, 0), frame_rgb);
    EXPECT_EQ(at(19, 19), frame_rgb);
    EXPECT_EQ(at(20, 5), window_rgb);
    EXPECT_EQ(at(5, 20), window_rgb);
    EXPECT_EQ(at(20, 20), window_rgb);
    EXPECT_EQ(at(99, 79), window_rgb);

    // Entirely outside: nothing to copy, yet repaired.
    EXPECT_TRUE(handle_expose(dpy, w, 200, 200, 10, 10));
    XSync(dpy, False);
    EXPECT_EQ(at(99, 79), window_rgb);

    // An empty rectangle copies the whole frame.
    EXPECT_TRUE(handle_expose(dpy, w, 50, 50, 0, 10));
    XSync(dpy, False);
    EXPECT_EQ(at(99, 79), frame_rgb);
    EXPECT_EQ(at(50, 20), frame_rgb);
}

TEST_F(BackBufferTest, RetainedExposeCopiesTheWholeFrame) {
    valid_frame(100, 80);
    ASSERT_TRUE(handle_expose(dpy, w, 10, 10, 5, 5));
    XSync(dpy, False);
    for (auto [x, y] : {std::pair{0, 0}, {12, 12}, {50, 40}, {99, 79}}) EXPECT_EQ(at(x, y), frame_rgb) << x << "," << y;
}

TEST_F(BackBufferTest, ResizeInvalidatesUntilTheNextFrame) {
    valid_frame(100, 80);
    XResizeWindow(dpy, w, 150, 120);
    structure_events();
    EXPECT_EQ(known_window.width, 150);
    EXPECT_EQ(known_window.height, 120);
    EXPECT_FALSE(handle_expose(dpy, w, 0, 0, 150, 120));
    EXPECT_FALSE(back_buffer.valid);
    EXPECT_FALSE(handle_expose(dpy, w, 0, 0, 10, 10));

    const Pixmap before = back_buffer.pixmap;
    Drawable d = begin(w);
    EXPECT_EQ(d, back_buffer.pixmap);
    EXPECT_EQ(back_buffer.width, 150);
    EXPECT_EQ(back_buffer.height, 120);
    Window root;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    ASSERT_TRUE(XGetGeometry(dpy, back_buffer.pixmap, &root, &x, &y, &width, &height, &border, &depth));
    EXPECT_EQ(width, 150u);
    EXPECT_EQ(height, 120u);
    EXPECT_NE(back_buffer.pixmap, before);
    refresh_back_buffer(dpy, w);
    EXPECT_TRUE(back_buffer.valid);
    EXPECT_TRUE(handle_expose(dpy, w, 0, 0, 150, 120));
}

TEST_F(BackBufferTest, AnotherWindowGetsItsOwnPixmap) {
    valid_frame(100, 80);
    Window other = known(200, 0, 100, 80);
    EXPECT_FALSE(handle_expose(dpy, other, 0, 0, 10, 10));
    EXPECT_EQ(begin(other), back_buffer.pixmap);
    EXPECT_EQ(back_buffer.window, other);
    EXPECT_FALSE(back_buffer.valid);
    EXPECT_FALSE(handle_expose(dpy, w, 0, 0, 10, 10));
}

TEST_F(BackBufferTest, UnmappedWindowIsNotValid) {
    w = known(0, 0, 60, 40);
    handle_expose(dpy, w, 0, 0, 60, 40);
    XUnmapWindow(dpy, w);
    structure_events();
    EXPECT_FALSE(known_window.mapped);
    begin(w);
    refresh_back_buffer(dpy, w);
    EXPECT_FALSE(back_buffer.valid);
    EXPECT_FALSE(handle_expose(dpy, w, 0, 0, 60, 40));

    // Mapped again: the next frame is valid for repair once more.
    XMapWindow(dpy, w);
    structure_events();
    EXPECT_TRUE(known_window.mapped);
    begin(w);
    refresh_back_buffer(dpy, w);
    EXPECT_TRUE(back_buffer.valid);
    EXPECT_TRUE(handle_expose(dpy, w, 0, 0, 60, 40));
}

TEST_F(BackBufferTest, WindowNobodyTracksIsDrawnStraight) {
    valid_frame(100, 80);
    Window stranger = make_window(200, 0, 100, 80, BlackPixel(dpy, screen));
    EXPECT_EQ(begin(stranger), stranger);
    refresh_back_buffer(dpy, stranger);
    EXPECT_FALSE(back_buffer.valid);
    EXPECT_FALSE(handle_expose(dpy, stranger, 0, 0, 10, 10));
}

// What the window's own events say, and nothing about other windows or other events.
TEST(TrackWindowEvent, AppliesOnlyTheKnownWindowsStructureEvents) {
    WindowState state{42, 100, 80, 24, false};
    XEvent e{};
    e.type = MapNotify;
    e.xmap.window = 42;
    EXPECT_TRUE(track_window_event(state, e));
    EXPECT_TRUE(state.mapped);
    e.xmap.window = 43;
    e.type = UnmapNotify;
    e.xunmap.window = 43;
    EXPECT_FALSE(track_window_event(state, e));
    EXPECT_TRUE(state.mapped);
    e.xunmap.window = 42;
    EXPECT_TRUE(track_window_event(state, e));
    EXPECT_FALSE(state.mapped);
    XEvent c{};
    c.type = ConfigureNotify;
    c.xconfigure.window = 42;
    c.xconfigure.width = 300;
    c.xconfigure.height = 200;
    EXPECT_TRUE(track_window_event(state, c));
    EXPECT_EQ(state.width, 300);
    EXPECT_EQ(state.height, 200);
    EXPECT_EQ(state.depth, 24);
    c.type = Expose;
    EXPECT_FALSE(track_window_event(state, c));
    WindowState none{};
    c.type = ConfigureNotify;
    c.xconfigure.window = 0;
    EXPECT_FALSE(track_window_event(none, c));
    EXPECT_EQ(none.width, 0);
}

TEST_F(BackBufferTest, ImmediateModeKeepsNoBuffer) {
    render_mode() = RenderMode::immediate;
    w = known(0, 0, 60, 40);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(handle_expose(dpy, w, 0, 0, 60, 40));
        EXPECT_EQ(begin(w), w);
        refresh_back_buffer(dpy, w);
    }
    EXPECT_EQ(back_buffer.pixmap, 0u);
    EXPECT_FALSE(back_buffer.valid);
    EXPECT_TRUE(back_buffer.exposed);
    XSync(dpy, False);
    EXPECT_EQ(at(5, 5), 0x000000u);  // begin_frame leaves the window untouched
}

}  // namespace

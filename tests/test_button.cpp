// Button: the press/release/key state machine, the rounded hit test and the face
// drawn on the test server.
#include "support/widget_display.h"  // first: it orders gtest before Xlib
#include "support/widget_draw.h"

#include <X11/keysym.h>
#include <cstdlib>
#include <string>

#include "frame/theme.h"
#include "toolkit/rounded_look.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "widgets/button.h"

namespace {

::testing::Environment* const display_env = ::testing::AddGlobalTestEnvironment(new SharedDisplayEnvironment);

// Fixture for tests that share a 300 x 120 pixmap and one style. The rounded-look settings it
// touches are globals that outlive a test, so both SetUp and TearDown put them back to square one.
class ButtonTest : public SharedPixmapTest {
protected:
    // Counts on_click calls from buttons built by make(). Table-driven tests set it back to 0 for
    // each row, because the fixture lives for the whole test.
    int clicks = 0;

    ButtonTest() : SharedPixmapTest(300, 120, 0xFFFFFF) {}

    void SetUp() override {
        // A fatal failure in the base SetUp only returns from that function; the wrapper makes
        // this one stop too.
        ASSERT_NO_FATAL_FAILURE(SharedPixmapTest::SetUp());
        toolkit_settings().rounded_allowed = true;
        rounded_look = RoundedLook{};
        // The pixel tests rely on these values: 200 is the resting face (0xC8C8C8), 100 the
        // pressed face (0x646464), and 10, 20, 30 the outlines (0x0A141E).
        add_default_style(ctx, {200, 200, 200}, {100, 100, 100}, {10, 20, 30}, {0, 0, 0});
        ASSERT_EQ(ctx.styles.size(), 1u);
    }
    void TearDown() override {
        toolkit_settings().rounded_allowed = true;
        rounded_look = RoundedLook{};
        SharedPixmapTest::TearDown();
    }
    // 140 x 34 at (20, 20): corners (20, 20) and (160, 54).
    Button make() {
        Button b(dpy, screen, pixmap, gc, &ctx, 20, 20, 140, 34);
        b.command_id = 7;
        // Captures the fixture, not the local button, so the callback stays valid after the button
        // is returned by value.
        b.on_click = [this] { ++clicks; };
        return b;
    }
};

TEST_F(ButtonTest, Constructor) {
    Button b(dpy, screen, pixmap, gc, &ctx, 20, 20, 140, 34);
    EXPECT_EQ(b.class_name, "GtkButton");
    EXPECT_EQ(b.text, "Button");
    EXPECT_EQ(b.x1, 160);
    EXPECT_EQ(b.y1, 54);
    EXPECT_FALSE(b.pressed || b.focused || b.is_default || b.activated);
    EXPECT_EQ(b.command_id, 0);
    // Its colours, with and without a theme: tests/test_theme_colors.cpp, on screen.
}

TEST_F(ButtonTest, PressReleaseStateMachine) {
    struct Case {
        const char* name;
        bool enabled, visible;
        int px, py;
        unsigned press_button;
        int rx, ry;
        unsigned release_button;
        bool press_consumed, release_consumed, activated, pressed_after;
    };
    // Both corners of the box count as inside, so x = 160 hits while x = 161 misses. Moving out
    // still consumes the release and clears pressed, but does not activate. Releasing button 3 is
    // ignored and leaves the button pressed.
    const Case cases[] = {
        {"click", true, true, 90, 37, 1, 90, 37, 1, true, true, true, false},
        {"edges inclusive", true, true, 160, 54, 1, 20, 20, 1, true, true, true, false},
        {"move out", true, true, 90, 37, 1, 161, 37, 1, true, true, false, false},
        {"button 3", true, true, 90, 37, 3, 90, 37, 3, false, false, false, false},
        {"disabled", false, true, 90, 37, 1, 90, 37, 1, false, false, false, false},
        {"hidden", true, false, 90, 37, 1, 90, 37, 1, false, false, false, false},
        {"outside", true, true, 19, 37, 1, 90, 37, 1, false, false, false, false},
        {"release with 3", true, true, 90, 37, 1, 90, 37, 3, true, false, false, true},
    };
    for (const Case& c : cases) {
        clicks = 0;
        // A new button for each row keeps pressed, focused and the activation record of one case
        // out of the next.
        Button b = make();
        b.enabled = c.enabled;
        b.visible = c.visible;
        EXPECT_EQ(b.press(c.px, c.py, c.press_button), c.press_consumed) << c.name;
        EXPECT_EQ(b.pressed, c.press_consumed) << c.name;
        EXPECT_EQ(b.focused, c.press_consumed) << c.name;
        EXPECT_EQ(b.release(c.rx, c.ry, c.release_button), c.release_consumed) << c.name;
        EXPECT_EQ(b.activated, c.activated) << c.name;
        EXPECT_EQ(b.last_command, c.activated ? 7 : 0) << c.name;
        EXPECT_EQ(clicks, c.activated ? 1 : 0) << c.name;
        EXPECT_EQ(b.pressed, c.pressed_after) << c.name;
    }
}

// Hiding a button while it is held must not leave it stuck: the release is still consumed and
// clears pressed, but no click follows.
TEST_F(ButtonTest, HiddenAfterPressReleasesWithoutActivation) {
    Button b = make();
    ASSERT_TRUE(b.press(90, 37, 1));
    b.visible = false;
    EXPECT_TRUE(b.release(90, 37, 1));
    EXPECT_FALSE(b.pressed);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, RoundedCornerHitTest) {
    struct Case {
        const char* env;  // ORVEL_ROUNDED, null = unset
        int x, y;
        bool hit;
    };
    // With rounding on, the exact corners miss, while points 8 pixels along an edge, (28, 20) and
    // (160, 46), hit. "0" and "off" turn rounding off, so the corner hits again; "OFF" does not,
    // as the match is case-sensitive.
    const Case cases[] = {
        {nullptr, 20, 20, false}, {nullptr, 28, 20, true}, {nullptr, 160, 46, true},
        {nullptr, 160, 54, false}, {"0", 20, 20, true},     {"off", 20, 20, true},
        {"OFF", 20, 20, false},
    };
    rounded_look.look_on = true;
    for (const Case& c : cases) {
        // Passes the value as an argument and copies only the one resulting flag, so the process
        // environment stays unchanged.
        toolkit_settings().rounded_allowed = settings_from_environment(nullptr, c.env, nullptr).rounded_allowed;
        Button b = make();
        EXPECT_EQ(b.press(c.x, c.y, 1), c.hit) << (c.env ? c.env : "unset") << " " << c.x << "," << c.y;
        // The release uses the same test: a press in the middle released on the corner does not activate.
        Button r = make();
        ASSERT_TRUE(r.press(90, 37, 1));
        EXPECT_TRUE(r.release(c.x, c.y, 1));
        EXPECT_EQ(r.activated, c.hit);
    }
}

// Command 0 means there is nothing to record: the callback still runs, but activated and
// last_command keep their earlier values.
TEST_F(ButtonTest, ActivateWithAndWithoutCommand) {
    Button b = make();
    b.command_id = 0;
    b.activate();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b.activated);
    EXPECT_EQ(b.last_command, 0);

    Button quiet(dpy, screen, pixmap, gc, &ctx, 20, 20, 140, 34);
    quiet.command_id = 3;
    quiet.activate();  // no on_click: only the record
    EXPECT_TRUE(quiet.activated);
    EXPECT_EQ(quiet.last_command, 3);
    quiet.command_id = 0;
    quiet.activate();
    EXPECT_TRUE(quiet.activated);  // never reset by the button
    EXPECT_EQ(quiet.last_command, 3);
}

TEST_F(ButtonTest, KeysOnlyWhenFocusedAndEnabled) {
    struct Case {
        bool focused, enabled;
        KeySym key;
        bool consumed;
    };
    // Return and space work only with both focus and enabled set; the keypad Enter is not treated
    // as Return.
    const Case cases[] = {
        {true, true, XK_Return, true},   {true, true, XK_space, true},   {true, true, XK_KP_Enter, false},
        {true, true, XK_a, false},       {false, true, XK_Return, false}, {false, true, XK_space, false},
        {true, false, XK_Return, false},
    };
    for (const Case& c : cases) {
        clicks = 0;
        Button b = make();
        b.focused = c.focused;
        b.enabled = c.enabled;
        EXPECT_EQ(b.key(c.key), c.consumed) << c.key;
        EXPECT_EQ(clicks, c.consumed ? 1 : 0) << c.key;
        EXPECT_EQ(b.activated, c.consumed) << c.key;
    }
}

TEST_F(ButtonTest, FaceColoursPlainLook) {
    Button b = make();
    draw_widget(b);
    EXPECT_EQ(px(30, 30), 0xC8C8C8u);  // background 200
    EXPECT_EQ(px(90, 20), 0x0A141Eu);  // outline in the border colour
    // x = 23 is 3 pixels in from the left edge at 20, where the focus outline appears after the
    // press.
    EXPECT_EQ(px(23, 37), 0xC8C8C8u);  // no focus outline yet

    ASSERT_TRUE(b.press(90, 37, 1));
    draw_widget(b);
    EXPECT_EQ(px(30, 30), 0x646464u);  // pressed colour
    EXPECT_EQ(px(23, 37), 0x0A141Eu);  // focus outline 3 pixels in

    b.release(90, 37, 1);
    b.is_default = true;
    draw_widget(b);
    EXPECT_EQ(px(30, 30), 0xC8C8C8u);
    EXPECT_EQ(px(21, 37), 0x0A141Eu);  // default outline 1 pixel in
    // The pixel next to the default outline is plain face, which shows the outline is one pixel
    // wide here.
    EXPECT_EQ(px(22, 37), 0xC8C8C8u);
}

TEST_F(ButtonTest, DisabledCaptionColour) {
    Button b = make();
    b.text = "MMMM";
    b.enabled = false;
    draw_widget(b);
    const Pixels face = read_pixels(dpy, pixmap, 20, 20, 140, 34);
    // Without this check an empty read-back would satisfy the zero count of black pixels below.
    ASSERT_FALSE(face.data.empty());
    EXPECT_GT(face.count(0x8C8C8C), 0);
    EXPECT_EQ(face.count(0x000000), 0);
}

}  // namespace

// Tests of the rounded look: theme switch, its forbidding setting, corner radius, hit test,
// text inset and the gradient colour steps.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frame/theme.h"
#include "toolkit/rounded_look.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"

namespace {

// The bool marks a dark theme and selects the shadow opacity: 0.45 here, 0.18 for the light theme
// below. The first colour becomes the backdrop of the look.
const Theme dark_theme{"night", "Night", "dark test theme", true, {{30, 40, 50}, {200, 200, 200}}};
const Theme light_theme{"paper", "Paper", "light test theme", false, {{250, 248, 240}, {20, 20, 20}}};

// The look and the toolkit settings are globals shared by every test in the process, so each test
// starts from, and leaves behind, rounding allowed and a default look.
class RoundedLookTest : public ::testing::Test {
protected:
    // Writing the permission here overrides whatever ORVEL_ROUNDED gave when the settings were
    // first read, so the results don't depend on the caller's environment.
    void SetUp() override {
        toolkit_settings().rounded_allowed = true;
        rounded_look = RoundedLook{};
    }
    void TearDown() override {
        toolkit_settings().rounded_allowed = true;
        rounded_look = RoundedLook{};
    }
    // Sets the flag alone, without a theme, so the scales, opacity and backdrop keep their
    // defaults.
    static void look_on() { rounded_look.look_on = true; }
};

// SetUp has just assigned a fresh RoundedLook, so these are its default member values. The radius
// and inset cases below are worked out from them, for example 1.1 * 16 = 17.6, rounded to 18.
TEST_F(RoundedLookTest, StartsPlainWithTheInitialParameters) {
    const RoundedLook& l = rounded_look;
    EXPECT_FALSE(l.look_on);
    EXPECT_DOUBLE_EQ(l.large_scale, 1.1);
    EXPECT_DOUBLE_EQ(l.small_scale, 0.5);
    EXPECT_DOUBLE_EQ(l.inset_scale, 0.9);
    EXPECT_EQ(l.base_radius, 16);
    EXPECT_EQ(l.border_width, 1);
    EXPECT_EQ(l.shadow_offset, 6);
    EXPECT_EQ(l.shadow_blur, 16);
    EXPECT_DOUBLE_EQ(l.shadow_opacity, 0.45);
    EXPECT_DOUBLE_EQ(l.highlight_tint, 0.07);
    EXPECT_DOUBLE_EQ(l.shade, 0.05);
    EXPECT_EQ(l.backdrop_rgb, (Rgb{13, 17, 23}));
    EXPECT_FALSE(rounding_active());
}

TEST_F(RoundedLookTest, ThemeSwitchesTheLookOnWithItsOpacityAndBackdrop) {
    apply_theme_look(nullptr);
    EXPECT_FALSE(rounded_look.look_on);

    rounded_look.base_radius = 3;  // a theme restores every parameter
    apply_theme_look(&light_theme);
    EXPECT_TRUE(rounded_look.look_on);
    EXPECT_TRUE(rounding_active());
    EXPECT_DOUBLE_EQ(rounded_look.shadow_opacity, 0.18);
    EXPECT_EQ(rounded_look.backdrop_rgb, (Rgb{250, 248, 240}));
    EXPECT_EQ(rounded_look.base_radius, 16);

    // Going straight from light to dark, with no reset between, shows that nothing of the previous
    // theme is left over.
    apply_theme_look(&dark_theme);
    EXPECT_DOUBLE_EQ(rounded_look.shadow_opacity, 0.45);
    EXPECT_EQ(rounded_look.backdrop_rgb, (Rgb{30, 40, 50}));
}

TEST_F(RoundedLookTest, OrvelRoundedForbidsOnlyExactZeroOrOff) {
    struct Case {
        const char* value;
        bool look_on;
    };
    const Case cases[] = {{"off", false}, {"0", false}, {"OFF", true}, {"0 ", true},
                          {"no", true},   {"false", true}, {"", true}, {nullptr, true}};
    for (const Case& c : cases) {
        // Without this reset, the look switched on by an earlier case would carry over into the
        // next one.
        rounded_look = RoundedLook{};
        // The value goes in as an argument, so the process environment stays untouched; null
        // stands for an unset variable.
        toolkit_settings().rounded_allowed = settings_from_environment(nullptr, c.value, nullptr).rounded_allowed;
        apply_theme_look(&dark_theme);
        const std::string shown = c.value ? std::string("\"") + c.value + "\"" : "(unset)";
        EXPECT_EQ(rounded_look.look_on, c.look_on) << shown;
        EXPECT_EQ(rounding_active(), c.look_on) << shown;
        if (!c.look_on) {
            // A forbidden look leaves the theme's colours unapplied too: the backdrop is still the
            // default, not 30, 40, 50.
            EXPECT_EQ(rounded_look.backdrop_rgb, (Rgb{13, 17, 23}));
        }
    }
}

// The variable is read once, at start-up: setting it later changes nothing; the setting
// it gave turns the look off even when it is on.
TEST_F(RoundedLookTest, TheSettingNotTheVariableDecides) {
    apply_theme_look(&dark_theme);
    ASSERT_TRUE(rounding_active());
    setenv("ORVEL_ROUNDED", "off", 1);
    EXPECT_TRUE(rounding_active());
    apply_theme_look(&dark_theme);
    EXPECT_TRUE(rounding_active());
    unsetenv("ORVEL_ROUNDED");
    // look_on stays true here. rounding_active() needs both the flag and the permission, so giving
    // the permission back restores rounding without applying the theme again.
    toolkit_settings().rounded_allowed = false;
    EXPECT_FALSE(rounding_active());
    toolkit_settings().rounded_allowed = true;
    EXPECT_TRUE(rounding_active());
}

// The basis is the font height held between 16 and 40, times the large or small scale, rounded,
// then capped at half the shorter side. Width 299 still takes the small scale (0.5 * 16 = 8),
// width 300 the large one. An empty or negative size gives 0.
TEST_F(RoundedLookTest, BoxRadiusFollowsSizeAndFont) {
    struct Case {
        int width, height, font_height, radius;
    };
    const Case cases[] = {
        {920, 26, 13, 13},   // 18 limited by half of 26
        {70, 34, 13, 8},     {920, 175, 13, 18}, {299, 89, 0, 8},
        {300, 20, 0, 10},    // 18 limited by half of 20
        {1000, 1000, 50, 44}, {200, 60, 50, 20},  // a 50-pixel font: basis 40
        {200, 60, 17, 9},    // lround(8.5) rounds away from zero
        {0, 100, 13, 0},     {100, 0, 13, 0},     {-5, 100, 0, 0},    {100, -4, 0, 0},
        {1, 1, 0, 0},        {3, 3, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box_radius(c.width, c.height, c.font_height), c.radius)
            << c.width << "x" << c.height << " font " << c.font_height;
}

// With radius 8 the top left corner's centre is (18, 28). Point (13, 23) is 5 off both ways, 50 <=
// 64, so inside; (12, 22) is 6 off, 72 > 64, so outside. A distance of exactly 8, as at (18, 20),
// still counts as inside.
TEST_F(RoundedLookTest, HitTestCutsTheCornersWhileRoundingIsActive) {
    struct Case {
        int px, py;
        bool rounded, plain;
    };
    // Box (10, 20) - (60, 50), radius 8; right and bottom edges are inclusive.
    const Case cases[] = {
        {10, 20, false, true}, {18, 20, true, true},  {60, 42, true, true},  {60, 50, false, true},
        {13, 23, true, true},  {12, 22, false, true}, {35, 20, true, true},  {35, 50, true, true},
        {10, 35, true, true},  {60, 35, true, true},  {9, 35, false, false}, {61, 35, false, false},
        {35, 19, false, false}, {35, 51, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hit_rounded_rect(c.px, c.py, 10, 20, 60, 50, 8), c.plain) << c.px << "," << c.py;
    look_on();
    for (const Case& c : cases)
        EXPECT_EQ(hit_rounded_rect(c.px, c.py, 10, 20, 60, 50, 8), c.rounded) << c.px << "," << c.py;
    // No radius: a plain rectangle even with rounding active.
    EXPECT_TRUE(hit_rounded_rect(10, 20, 10, 20, 60, 50, 0));
    EXPECT_TRUE(hit_rounded_rect(10, 20, 10, 20, 60, 50, -3));
    // The look is still on, but without the permission the corner point counts as inside again.
    toolkit_settings().rounded_allowed = false;
    EXPECT_TRUE(hit_rounded_rect(10, 20, 10, 20, 60, 50, 8));
}

TEST_F(RoundedLookTest, HitTestRadiusIsLimitedByTheShortSide) {
    look_on();
    // 40 x 4: the radius 8 shrinks to 2, so the middle of the left edge is inside.
    EXPECT_TRUE(hit_rounded_rect(0, 2, 0, 0, 40, 4, 8));
    EXPECT_FALSE(hit_rounded_rect(0, 0, 0, 0, 40, 4, 8));
    EXPECT_TRUE(hit_rounded_rect(2, 0, 0, 0, 40, 4, 8));
    // A one-pixel box: the limit is 0, its only point is inside.
    EXPECT_TRUE(hit_rounded_rect(5, 5, 5, 5, 5, 5, 8));
}

TEST_F(RoundedLookTest, TextInsetWidensWithTheLook) {
    // Only ascent and descent are filled in, as their sum is the font height: 13, 24 and 50. The
    // styles hold pointers to these locals, so the fonts must outlive the calls below.
    XFontStruct font13{};
    font13.ascent = 11;
    font13.descent = 2;
    XFontStruct font24{};
    font24.ascent = 20;
    font24.descent = 4;
    XFontStruct font50{};
    font50.ascent = 40;
    font50.descent = 10;
    Style none, s13, s24, s50;
    s13.font = &font13;
    s24.font = &font24;
    s50.font = &font50;

    EXPECT_EQ(text_inset(s13), 2);
    look_on();
    // Without a font the basis is the base radius: 0.9 * 16 = 14.4, rounded to 14. Font height 13
    // lies below 16 and gives the same.
    EXPECT_EQ(text_inset(none), 14);
    EXPECT_EQ(text_inset(s13), 14);
    EXPECT_EQ(text_inset(s24), 22);  // lround(21.6)
    EXPECT_EQ(text_inset(s50), 36);  // basis limited to 40
    rounded_look.inset_scale = 0.01;
    EXPECT_EQ(text_inset(s13), 2);  // never below 2
}

TEST_F(RoundedLookTest, GradientStepsRoundHalfAwayFromZero) {
    // Each channel moves towards 255 by the given share of what is left: 100 + 155 * 0.07 =
    // 110.85, rounded to 111, while 255 stays put.
    EXPECT_EQ(lighten_rgb(Rgb{0, 100, 255}, 0.07), (Rgb{18, 111, 255}));
    EXPECT_EQ(lighten_rgb(Rgb{245, 0, 0}, 0.05), (Rgb{246, 13, 13}));  // 245.5 and 12.75
    EXPECT_EQ(lighten_rgb(Rgb{7, 8, 9}, 0.0), (Rgb{7, 8, 9}));
    EXPECT_EQ(lighten_rgb(Rgb{7, 8, 9}, 1.0), (Rgb{255, 255, 255}));
    // Darkening scales each channel by one minus the share: 255 * 0.95 = 242.25, rounded to 242.
    EXPECT_EQ(darken_rgb(Rgb{100, 255, 0}, 0.05), (Rgb{95, 242, 0}));
    EXPECT_EQ(darken_rgb(Rgb{10, 30, 50}, 0.05), (Rgb{10, 29, 48}));  // 9.5, 28.5, 47.5
    EXPECT_EQ(darken_rgb(Rgb{10, 30, 50}, 1.0), (Rgb{0, 0, 0}));
}

}  // namespace

// The main window's table: every widget inside the default window, none over another,
// and the orders the routing reads from it.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "monitor/window_content.h"

namespace {

// Boxes as half-open ranges: a caption ending at x 90 and an entry starting there touch.
bool overlap(const WindowRow& a, const WindowRow& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

std::vector<std::string> names_of(WidgetRole role) {
    std::vector<std::string> out;
    for (const WindowRow& row : window_rows)
        if (row.role == role) out.emplace_back(row.name);
    return out;
}

}  // namespace

TEST(WindowTable, EveryWidgetLiesInsideTheDefaultWindowAndNoneOverlaps) {
    for (const WindowRow& row : window_rows) {
        EXPECT_GE(row.x, 0);
        EXPECT_GE(row.y, 0);
        EXPECT_GT(row.width, 0);
        EXPECT_GT(row.height, 0);
        EXPECT_LE(row.right(), default_window_width);
        EXPECT_LE(row.bottom(), default_window_height);
    }
    for (auto a = std::begin(window_rows); a != std::end(window_rows); ++a)
        for (auto b = a + 1; b != std::end(window_rows); ++b)
            EXPECT_FALSE(overlap(*a, *b)) << a->name << " and " << b->name;
}

TEST(WindowTable, OfferOrdersFollowTheTable) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(names_of(WidgetRole::action), (Names{"sample_button", "stop_button", "example_button", "selftest_button"}));
    EXPECT_EQ(names_of(WidgetRole::input), (Names{"count_entry", "interval_entry", "zone_entry"}));
    EXPECT_EQ(names_of(WidgetRole::view), (Names{"graph", "list_view"}));
    EXPECT_EQ(names_of(WidgetRole::readout), (Names{"state_label", "status_line_label", "message_label"}));
}

// The window's own keys: Tab forward whatever else is held but Shift, Shift+Tab in both
// spellings backward, Ctrl with Q or W (either case, other modifiers too) the close.
TEST(WindowTable, WindowKeysMatchTheirKeysymAndModifiers) {
    using A = WindowKeyAction;
    struct Case {
        const char* what;
        KeySym keysym;
        unsigned int state;
        WindowKeyAction action;
    } cases[] = {
        {"Tab", XK_Tab, 0, A::focus_next},
        {"Tab with Num Lock", XK_Tab, Mod2Mask, A::focus_next},
        {"Ctrl+Tab", XK_Tab, ControlMask, A::focus_next},
        {"Shift+Tab", XK_Tab, ShiftMask, A::focus_previous},
        {"ISO_Left_Tab", XK_ISO_Left_Tab, ShiftMask, A::focus_previous},
        {"ISO_Left_Tab without Shift", XK_ISO_Left_Tab, 0, A::focus_previous},
        {"Ctrl+q", XK_q, ControlMask, A::close},
        {"Ctrl+Q", XK_Q, ControlMask | ShiftMask, A::close},
        {"Ctrl+w with Caps Lock", XK_W, ControlMask | LockMask, A::close},
        {"Ctrl+Alt+w", XK_w, ControlMask | Mod1Mask, A::close},
        {"q", XK_q, 0, A::none},
        {"Shift+W", XK_W, ShiftMask, A::none},
        {"Alt+q", XK_q, Mod1Mask, A::none},
        {"Ctrl+x", XK_x, ControlMask, A::none},
        {"Return", XK_Return, ControlMask, A::none},
    };
    for (const Case& c : cases) EXPECT_EQ(window_key_action(c.keysym, c.state), c.action) << c.what;
}

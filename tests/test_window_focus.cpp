// In process, the window's one focus: Tab and Shift+Tab move it through the entries,
// the buttons, the graph and the list, in that order; a press that focuses a widget
// gives it the focus alone; keys reach the focused widget and no other; Ctrl+Q and
// Ctrl+W ask for the close. The widgets' own flags are read here; the end-to-end tests
// read the rings on the screen.
#include "support/main_window_bed.h"
#include "support/synthetic_events.h"

#include <X11/keysym.h>
#include <string>
#include <vector>

#include "monitor/main_window.h"
#include "monitor/window_content.h"
#include "widgets/button.h"
#include "widgets/graph.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

namespace {

::testing::Environment* const window_env = ::testing::AddGlobalTestEnvironment(new MainWindowEnvironment);

using Names = std::vector<std::string>;

KeyOutcome route(KeySym keysym, unsigned int modifiers = 0) {
    XEvent e = key_event(app_display, main_window, keysym, modifiers);
    return route_key(e.xkey);
}

bool press(const Widget* w, unsigned int button = 1) {
    return route_press((w->x0 + w->x1) / 2, (w->y0 + w->y1) / 2, button);
}

// A button-1 click: the release ends a button's press or the graph's drag; what a
// button asked for is dropped, so that no run starts.
void click(const Widget* w) {
    press(w);
    route_release((w->x0 + w->x1) / 2, (w->y0 + w->y1) / 2, 1);
    requested_action = WindowAction::none;
}

// The rows whose widget has its focused flag set.
Names focused_rows() {
    Names names;
    for (const WindowRow& row : window_rows)
        if (row_widget(row)->focused) names.emplace_back(row.name);
    return names;
}

std::string focus_name() { return window_focus.row ? window_focus.row->name : ""; }

// Tabs until the widget named so has the focus; false when a round of the window's
// widgets does not reach it.
bool tab_to(const std::string& name) {
    for (int i = 0; i < 32 && focus_name() != name; ++i) route(XK_Tab);
    return focus_name() == name;
}

class WindowFocusTest : public ::testing::Test {
protected:
    // Each case starts with no widget focused, as the window starts.
    void SetUp() override {
        ASSERT_NE(app_display, nullptr);
        window_focus = WindowFocus{};
        for (const WindowRow& row : window_rows) row_widget(row)->focused = false;
        graph->show_focus_ring = list_view->show_focus_ring = false;
        requested_action = WindowAction::none;
    }
};

const Names tab_order = {"count_entry",   "interval_entry",  "zone_entry", "sample_button", "stop_button",
                         "example_button", "selftest_button", "graph",      "list_view"};

// Only a view reached by the keyboard shows its ring.
void expect_rings(const std::string& on) {
    EXPECT_EQ(graph->show_focus_ring, on == "graph");
    EXPECT_EQ(list_view->show_focus_ring, on == "list_view");
}

TEST_F(WindowFocusTest, TabVisitsEveryWidgetInOrderAndWraps) {
    for (int lap = 0; lap < 2; ++lap) {
        for (const std::string& name : tab_order) {
            SCOPED_TRACE(name);
            EXPECT_EQ(route(XK_Tab), KeyOutcome::consumed);
            EXPECT_EQ(focused_rows(), Names{name});
            EXPECT_EQ(focus_name(), name);
            EXPECT_TRUE(window_focus.by_keyboard);
            expect_rings(name);
        }
    }
}

TEST_F(WindowFocusTest, ShiftTabGoesBackwardInBothSpellings) {
    struct Spelling {
        const char* what;
        KeySym keysym;
        unsigned int modifiers;
    } spellings[] = {{"Tab with Shift", XK_Tab, ShiftMask}, {"ISO_Left_Tab", XK_ISO_Left_Tab, 0}};
    for (const Spelling& s : spellings) {
        SetUp();
        SCOPED_TRACE(s.what);
        // From none to the last, then on backwards past the first to the last again.
        for (int i = 0; i <= static_cast<int>(tab_order.size()); ++i) {
            const std::string& name = tab_order[(tab_order.size() * 2 - 1 - static_cast<std::size_t>(i)) % tab_order.size()];
            EXPECT_EQ(route(s.keysym, s.modifiers), KeyOutcome::consumed);
            EXPECT_EQ(focused_rows(), Names{name});
            expect_rings(name);
        }
    }
}

TEST_F(WindowFocusTest, TabPassesOverWidgetsThatCannotTakeTheFocus) {
    stop_button->enabled = false;
    selftest_button->visible = false;
    Names visited;
    for (std::size_t i = 0; i < tab_order.size(); ++i) {
        route(XK_Tab);
        visited.push_back(focus_name());
    }
    stop_button->enabled = true;
    selftest_button->visible = true;
    EXPECT_EQ(visited, (Names{"count_entry", "interval_entry", "zone_entry", "sample_button", "example_button", "graph",
                              "list_view", "count_entry", "interval_entry"}));
}

TEST_F(WindowFocusTest, TabIsNeverTypedIntoAnEntry) {
    click(zone_entry);
    const std::string before = zone_entry->text;
    EXPECT_EQ(route(XK_Tab), KeyOutcome::consumed);
    EXPECT_EQ(zone_entry->text, before);
    EXPECT_EQ(focused_rows(), Names{"sample_button"});
}

// Each press in turn, from the focus the one before left.
TEST_F(WindowFocusTest, APressThatFocusesAWidgetGivesItTheFocusAlone) {
    struct Case {
        const char* what;
        const Widget* on;  // null: outside every widget
        unsigned int button;
        bool redraws;
        const char* focus;  // afterwards
    } cases[] = {
        {"button 1 on the Count entry", count_entry, 1, true, "count_entry"},
        {"button 1 on Stop", stop_button, 1, true, "stop_button"},
        {"button 1 on the Zone entry", zone_entry, 1, true, "zone_entry"},
        {"the wheel on the graph zooms and leaves the focus", graph, 4, true, "zone_entry"},
        {"the wheel down, too", graph, 5, true, "zone_entry"},
        {"button 3 on the graph: not consumed, but the focus moves", graph, 3, true, "graph"},
        {"button 3 on the graph again: nothing changes", graph, 3, false, "graph"},
        {"button 1 on the list", list_view, 1, true, "list_view"},
        {"a press outside every widget keeps it", nullptr, 1, false, "list_view"},
        {"button 3 on an entry takes nothing", interval_entry, 3, false, "list_view"},
        {"button 1 on the graph", graph, 1, true, "graph"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool redraws = c.on ? press(c.on, c.button) : route_press(5, 5, c.button);
        EXPECT_EQ(redraws, c.redraws);
        route_release(c.on ? (c.on->x0 + c.on->x1) / 2 : 5, c.on ? (c.on->y0 + c.on->y1) / 2 : 5, c.button);
        requested_action = WindowAction::none;
        EXPECT_EQ(focused_rows(), Names{c.focus});
        EXPECT_EQ(focus_name(), c.focus);
        EXPECT_FALSE(window_focus.by_keyboard);
        expect_rings("");
    }
}

TEST_F(WindowFocusTest, AClickOnAViewReachedByTabTakesItsRingAway) {
    for (const Widget* view : {static_cast<const Widget*>(graph), static_cast<const Widget*>(list_view)}) {
        SetUp();
        const std::string name = view == graph ? "graph" : "list_view";
        SCOPED_TRACE(name);
        ASSERT_TRUE(tab_to(name));
        expect_rings(name);
        EXPECT_TRUE(press(view));
        route_release((view->x0 + view->x1) / 2, (view->y0 + view->y1) / 2, 1);
        EXPECT_EQ(focused_rows(), Names{name});
        expect_rings("");
    }
}

TEST_F(WindowFocusTest, KeysGoToTheFocusedWidgetAndNoOther) {
    const std::string zone_text = zone_entry->text;
    const double span = graph->visible_count();
    // "+" is the graph's zoom and a character an entry takes.
    click(zone_entry);
    EXPECT_EQ(route(XK_plus), KeyOutcome::consumed);
    EXPECT_EQ(zone_entry->text, zone_text + "+");
    EXPECT_EQ(graph->visible_count(), span);
    zone_entry->set_text(zone_text);

    click(graph);
    EXPECT_EQ(route(XK_plus), KeyOutcome::consumed);
    EXPECT_LT(graph->visible_count(), span);
    EXPECT_EQ(zone_entry->text, zone_text);
    EXPECT_EQ(route(XK_a), KeyOutcome::ignored);  // the graph's no key, and no entry's
    EXPECT_EQ(zone_entry->text, zone_text);
    EXPECT_EQ(route(XK_r), KeyOutcome::consumed);

    // Left is the graph's pan too: with the list focused it moves the list's selection.
    click(list_view);
    list_view->selected = 2;
    const double start = graph->view_start;
    EXPECT_EQ(route(XK_Left), KeyOutcome::consumed);
    EXPECT_EQ(list_view->selected, 1);
    EXPECT_EQ(graph->view_start, start);

    // A button takes Return and space, and characters reach no entry.
    ASSERT_TRUE(tab_to("example_button"));
    const std::string count_text = count_entry->text;
    EXPECT_EQ(route(XK_7), KeyOutcome::ignored);
    EXPECT_EQ(count_entry->text, count_text);
    EXPECT_EQ(route(XK_Return), KeyOutcome::consumed);
    EXPECT_EQ(requested_action, WindowAction::show_example);
    requested_action = WindowAction::none;
    EXPECT_EQ(route(XK_space), KeyOutcome::consumed);
    EXPECT_EQ(requested_action, WindowAction::show_example);
    requested_action = WindowAction::none;

    // Without a focus no key is taken.
    SetUp();
    for (KeySym k : {XK_plus, XK_Return, XK_Left, XK_1}) EXPECT_EQ(route(k), KeyOutcome::ignored) << k;
}

TEST_F(WindowFocusTest, ControlQAndControlWAskForTheClose) {
    struct Case {
        const char* what;
        KeySym keysym;
        unsigned int modifiers;
        bool closes;
    } cases[] = {
        {"Ctrl+Q", XK_q, ControlMask, true},
        {"Ctrl+W", XK_w, ControlMask, true},
        {"Ctrl+Shift+Q", XK_Q, ControlMask, true},
        {"Ctrl+W with Num Lock", XK_w, ControlMask | Mod2Mask, true},
        {"Ctrl+Q with Caps Lock", XK_q, ControlMask | LockMask, true},
        {"q alone", XK_q, 0, false},
        {"Ctrl+X", XK_x, ControlMask, false},
        {"Alt+Q", XK_q, Mod1Mask, false},
    };
    for (const bool entry_focused : {false, true}) {
        SetUp();
        if (entry_focused) click(zone_entry);
        const std::string zone_text = zone_entry->text;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (entry_focused ? ", an entry focused" : ""));
            EXPECT_EQ(route(c.keysym, c.modifiers) == KeyOutcome::close, c.closes);
        }
        zone_entry->set_text(zone_text);
    }
}

}  // namespace

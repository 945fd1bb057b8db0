// Every row of the theme colour table as it shows on screen: each widget drawn with a
// theme whose seven colours all differ, in the state where that colour is used,
// shows the theme colour its row names (and, where the window once disagreed with a
// constructor, not the other one); without a theme it shows its built-in colour.
#include "support/widget_display.h"  // first: it orders gtest before Xlib
#include "support/widget_draw.h"

#include <functional>
#include <string>

#include "frame/theme.h"
#include "toolkit/rounded_look.h"
#include "widgets/button.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"
#include "widgets/theme_colors.h"

namespace {

::testing::Environment* const display_env = ::testing::AddGlobalTestEnvironment(new SharedDisplayEnvironment);

constexpr uint32_t canvas = 0x102030;  // the pixmap's fill, no theme colour

// Theme colour n is (40 + 30n, 200 - 20n, 90 + 10n): seven colours, none the canvas,
// the style's or a built-in widget colour.
const Theme distinct_theme = [] {
    Theme t{"distinct", "Distinct", "every colour differs", true, {}};
    // Entry 7 repeats entry 0 because of n % 7, so only slots 0 to 6 can be told apart, and the
    // table below names none above 6. At n = 6 the channels are 220, 80 and 150, so each one fits
    // its byte.
    for (int n = 0; n < 18; ++n) {
        t.colors[n][0] = static_cast<unsigned char>(40 + 30 * (n % 7));
        t.colors[n][1] = static_cast<unsigned char>(200 - 20 * (n % 7));
        t.colors[n][2] = static_cast<unsigned char>(90 + 10 * (n % 7));
    }
    return t;
}();

// Packs a slot's channels as 0xRRGGBB, the form in which pixels are counted and built-in colours
// are written. Slot 2 holds (100, 160, 110) and becomes 0x64A06E.
uint32_t slot_rgb(int n) {
    const Rgb c = theme_rgb(distinct_theme, n);
    return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b);
}

// Draws into one offscreen pixmap with distinct_theme active. The theme and the rounded look are
// globals, so SetUp puts both into a known state before each test, and TearDown takes the theme
// away so that it does not reach the next one.
class ThemeColours : public SharedPixmapTest {
protected:
    ThemeColours() : SharedPixmapTest(420, 220, canvas) {}
    void SetUp() override {
        // The base SetUp comes first. If it fails fatally the macro returns at once, and no style
        // is added to a context that was never prepared.
        ASSERT_NO_FATAL_FAILURE(SharedPixmapTest::SetUp());
        rounded_look = RoundedLook{};
        // None of these greys is a theme colour or a built-in colour of the table, so a pixel
        // drawn from the style cannot make a row pass.
        add_default_style(ctx, {250, 250, 250}, {128, 128, 128}, {5, 5, 5}, {0, 0, 0});
        current_theme = &distinct_theme;
    }
    void TearDown() override {
        current_theme = nullptr;
        SharedPixmapTest::TearDown();
    }
    // Counts exact matches over the whole pixmap, so a pixel blended with its surroundings does
    // not count.
    int count(uint32_t rgb) { return read_pixels(dpy, pixmap, 0, 0, pixmap_width, pixmap_height).count(rgb); }
};

// One row of the table, used by both tests: slot and not_slot matter with the theme, builtin
// without it. Where slot is -1, builtin is expected in both.
struct Case {
    const char* what;
    int slot;          // the theme colour the row names; -1: the built-in colour stays with a theme too
    int not_slot;      // a theme colour that must not show; -1: none
    uint32_t builtin;  // the colour shown without a theme
    // Builds a new widget on each call, so a row drawn once with and once without the theme
    // carries no state from one to the other.
    std::function<void(Display*, int, Pixmap, GC, ToolkitContext*)> draw;
};

Label label(Display* d, int s, Pixmap p, GC g, ToolkitContext* c, const std::string& text) {
    Label l(d, s, p, g, c, 10, 10, 300, 26);
    l.set_text(text);
    return l;
}
TextEntry entry(Display* d, int s, Pixmap p, GC g, ToolkitContext* c, const std::string& text) {
    TextEntry e(d, s, p, g, c, 10, 10, 150, 34);
    e.set_text(text);
    return e;
}
// Row 1 is selected in advance, so a single drawing holds the background, the grid and the
// selection band that separate rows look for.
ListView list(Display* d, int s, Pixmap p, GC g, ToolkitContext* c) {
    ListView v(d, s, p, g, c, 10, 10, 380, 190);
    v.selected = 1;
    return v;
}

const Case cases[] = {
    {"label: disabled text", 6, -1, 0x8C8C8C,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) {
         Label l = label(d, s, p, g, c, "disabled words");
         l.enabled = false;
         draw_widget(l);
     }},
    {"label: selection", 2, -1, 0xA0BEE6,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) {
         Label l = label(d, s, p, g, c, "selected words");
         l.selectable = true;
         l.selection_start = 0;
         l.selection_end = 8;
         draw_widget(l);
     }},
    {"entry: background (the window's surface, not colour 0)", 2, 0, 0xFFFFFF,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) { draw_widget(entry(d, s, p, g, c, "11")); }},
    {"entry: disabled background", 2, 0, 0xEBEBEB,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) {
         TextEntry e = entry(d, s, p, g, c, "11");
         e.enabled = false;
         draw_widget(e);
     }},
    {"entry: focus border", 3, -1, 0x3C78C8,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) {
         TextEntry e = entry(d, s, p, g, c, "11");
         e.focused = true;
         draw_widget(e);
     }},
    {"entry: selection", 4, -1, 0xB4CDF5,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) {
         TextEntry e = entry(d, s, p, g, c, "selected");
         e.focused = true;
         // The caret stays at the end, where set_text left it, so an anchor at 0 selects all eight
         // bytes.
         e.anchor = 0;
         draw_widget(e);
     }},
    {"entry: placeholder", 6, -1, 0x969696,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) { draw_widget(entry(d, s, p, g, c, "")); }},
    {"entry: disabled text", 6, -1, 0x8C8C8C,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) {
         TextEntry e = entry(d, s, p, g, c, "disabled");
         e.enabled = false;
         draw_widget(e);
     }},
    {"entry: caret", 1, -1, 0x141414,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) {
         TextEntry e = entry(d, s, p, g, c, "ab");
         e.focused = true;
         draw_widget(e);
     }},
    {"list: background (the window's surface, not colour 0)", 2, 0, 0xFFFFFF,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) { draw_widget(list(d, s, p, g, c)); }},
    {"list: selection", 4, -1, 0xB4CDF0, [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) { draw_widget(list(d, s, p, g, c)); }},
    {"list: grid", 5, -1, 0xD7D7D7, [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) { draw_widget(list(d, s, p, g, c)); }},
    {"list: disabled text (the window's foreground, not muted)", 1, 6, 0x8C8C8C,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) {
         ListView v = list(d, s, p, g, c);
         v.enabled = false;
         draw_widget(v);
     }},
    {"graph: background", 0, -1, 0xFFFFFF,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) { draw_widget(Graph(d, s, p, g, c, 10, 10, 380, 200)); }},
    {"graph: grid", 5, -1, 0xE1E1E1,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) { draw_widget(Graph(d, s, p, g, c, 10, 10, 380, 200)); }},
    {"graph: axis", 6, -1, 0x969696,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) { draw_widget(Graph(d, s, p, g, c, 10, 10, 380, 200)); }},
    {"graph: focus ring (an entry's focus colour)", 3, -1, 0x3C78C8,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) {
         Graph graph(d, s, p, g, c, 10, 10, 380, 200);
         // The ring has its own switch beside the focus, so both are set; the entry's focus border
         // above needs only focused.
         graph.focused = graph.show_focus_ring = true;
         draw_widget(graph);
     }},
    {"list: focus ring (an entry's focus colour)", 3, -1, 0x3C78C8,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) {
         ListView v = list(d, s, p, g, c);
         v.focused = v.show_focus_ring = true;
         draw_widget(v);
     }},
    {"button: disabled caption (no theme colour)", -1, -1, 0x8C8C8C,
     [](Display* d, int s, Pixmap p, GC g, ToolkitContext* c) {
         Button b(d, s, p, g, c, 10, 10, 180, 34);
         b.text = "Stop";
         b.enabled = false;
         draw_widget(b);
     }},
};

TEST_F(ThemeColours, EachRowShowsItsThemeColour) {
    for (const Case& c : cases) {
        // Without this the pixels of the row before would still be counted, and a widget that drew
        // nothing could pass on what was left.
        clear();
        c.draw(dpy, screen, pixmap, gc, &ctx);
        if (c.slot >= 0) {
            EXPECT_GT(count(slot_rgb(c.slot)), 0) << c.what << ": theme colour " << c.slot;
        } else {
            EXPECT_GT(count(c.builtin), 0) << c.what;
        }
        // Finding the right colour somewhere is not enough for these rows: the list's background
        // must show slot 2, (100, 160, 110), and not one pixel of slot 0, (40, 200, 90).
        if (c.not_slot >= 0) {
            EXPECT_EQ(count(slot_rgb(c.not_slot)), 0) << c.what << ": theme colour " << c.not_slot;
        }
    }
}

// Without a theme nothing of the table applies: each widget shows its built-in colour.
TEST_F(ThemeColours, WithoutAThemeTheBuiltInColoursShow) {
    // SetUp has just made distinct_theme current, so it is taken away before the first row is
    // drawn.
    current_theme = nullptr;
    for (const Case& c : cases) {
        clear();
        c.draw(dpy, screen, pixmap, gc, &ctx);
        EXPECT_GT(count(c.builtin), 0) << c.what;
        if (c.slot >= 0) {
            EXPECT_EQ(count(slot_rgb(c.slot)), 0) << c.what;
        }
    }
}

}  // namespace

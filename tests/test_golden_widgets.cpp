// Golden pixels of every widget kind in its states, in the plain look and the rounded
// look of the "nord" theme: each case draws on a fresh pixmap with a fresh GC and
// compares a hash of the pixels read back with the one recorded from the drawing
// code as it stood before drawing went through paint lists.
#include "support/widget_display.h"  // first: it orders gtest before Xlib
#include "support/widget_draw.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "frame/theme.h"
#include "toolkit/rounded_look.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "widgets/button.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

namespace {

::testing::Environment* const display_env = ::testing::AddGlobalTestEnvironment(new SharedDisplayEnvironment);

// Every pixel of the canvas goes into the hash, so a change to its size or background changes
// every recorded value. The lists and graphs span x 20 to 400, which leaves a 20 pixel rim where
// drawing outside a widget's box would show up.
constexpr int canvas_width = 420;
constexpr int canvas_height = 300;
constexpr uint32_t canvas_background = 0x2E3440;

// What one case draws with: the connection, a fresh GC on the pixmap and a context
// holding the program's "default" style for the look.
struct Canvas {
    Display* dpy;
    int screen;
    Pixmap pixmap;
    GC gc;
    // Points at a context local to render(), so a case may use it only while its draw runs and
    // must not keep it.
    ToolkitContext* ctx;
};

// One row of the table. The same draw runs for both looks, so it must take its colours and fonts
// from the Canvas and the current theme and not choose a look itself.
struct GoldenCase {
    const char* name;
    uint64_t plain;  // hash of the pixels in the plain look
    uint64_t nord;   // and in the rounded look of the "nord" theme
    std::function<void(const Canvas&)> draw;
};

// Hashes three bytes of each pixel, lowest first: the word 0x2E3440 feeds in 0x40, 0x34, then
// 0x2E. The recorded values depend on the start value, the multiplier, the byte order and xor
// coming before multiply, so none can change without recording the whole table again.
uint64_t fnv1a(const Pixels& p) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t word : p.data) {
        // Three rounds, not four: the top byte of the word is left out, so whatever the server
        // returns there cannot change a hash.
        for (int k = 0; k < 3; ++k) {
            h ^= (word >> (8 * k)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

// The helpers from here on return widgets by value, so a case can draw one at once or first set
// the fields that make up its state.
Label label(const Canvas& c, int x, int y, int w, int h, const std::string& text) {
    Label l(c.dpy, c.screen, c.pixmap, c.gc, c.ctx, x, y, w, h);
    l.set_text(text);
    return l;
}

Button button(const Canvas& c, int x, int y, int w, int h, const std::string& caption) {
    Button b(c.dpy, c.screen, c.pixmap, c.gc, c.ctx, x, y, w, h);
    b.text = caption;
    return b;
}

// Clearing the placeholder means that an empty entry shows one only where the case sets its own,
// as "entry disabled placeholder" does after this call.
TextEntry entry(const Canvas& c, int x, int y, int w, int h, const std::string& text) {
    TextEntry e(c.dpy, c.screen, c.pixmap, c.gc, c.ctx, x, y, w, h);
    e.set_text(text);
    e.placeholder.clear();
    return e;
}

// The rows carry three cells, none and one, so how a mode draws a row with fewer cells than
// columns is part of its hash.
ListView list(const Canvas& c, ListViewMode mode) {
    ListView v(c.dpy, c.screen, c.pixmap, c.gc, c.ctx, 20, 20, 380, 190);
    v.mode = mode;
    v.add_row({"a-much-longer-file-name.txt", "1 KB", "Text file with a long type"});
    v.add_row({});
    v.add_row({"theta"});
    v.selected = 2;
    return v;
}

// A new Graph already holds its demo candles and moving average, so the cases that want other
// content call clear_series() first.
Graph graph(const Canvas& c) { return Graph(c.dpy, c.screen, c.pixmap, c.gc, c.ctx, 20, 20, 380, 200); }

// Sets no kind, so the series is drawn as the one Series starts with.
Series line_series(const std::string& name, Rgb colour, std::vector<double> values) {
    Series s;
    s.name = name;
    s.color = colour;
    s.values = std::move(values);
    return s;
}

// Rows are independent of each other, because render() clears the pixmap and makes a new GC for
// each. For a new row, run with WARMTRACE_GOLDEN_PRINT set and copy its hashes, plain before nord.
const GoldenCase cases[] = {
    {"label plain", 0xc81e5c450d3dad9dull, 0xce524b31f6d1d52aull, [](const Canvas& c) { draw_widget(label(c, 20, 20, 300, 26, "Count: 11 samples")); }},
    {"label disabled", 0xacfaab14b1b55373ull, 0x63379dee32f76985ull,
     [](const Canvas& c) {
         Label l = label(c, 20, 20, 300, 26, "disabled text");
         l.enabled = false;
         draw_widget(l);
     }},
    {"label aligned", 0xc26383f9af1364a3ull, 0x2f60b48c9e9a8e69ull,
     [](const Canvas& c) {
         Label l = label(c, 20, 20, 300, 26, "centre");
         l.xalign = 0.5;
         draw_widget(l);
         // This label lies 40 pixels below the first, so neither covers the other. Its text has a
         // single and a doubled ampersand, which puts the handling of both into the hash.
         Label r = label(c, 20, 60, 300, 26, "&right && left");
         r.xalign = 1.0;
         r.yalign = 0.0;
         draw_widget(r);
     }},
    {"label selection", 0x66f8375caca54b59ull, 0xa178aa654b30cc12ull,
     [](const Canvas& c) {
         Label l = label(c, 20, 20, 300, 26, "selected words here");
         l.selectable = true;
         // Offsets 3 and 12 fall inside "selected" and "words", so the highlight begins and ends
         // in mid word and crosses a space.
         l.selection_start = 3;
         l.selection_end = 12;
         draw_widget(l);
     }},
    {"label wrapped", 0x39b0058cd1eb0863ull, 0x0ecbae5afccded8bull,
     [](const Canvas& c) {
         // The two spaces before "several" put the wrapping of repeated blanks into the hash.
         Label l = label(c, 20, 20, 120, 90, "a label whose words wrap onto  several lines of text");
         l.wrap = true;
         draw_widget(l);
     }},
    {"button idle", 0x5858fe012f966572ull, 0xbdc5347e29ab053full, [](const Canvas& c) { draw_widget(button(c, 20, 20, 180, 34, "Sample now")); }},
    {"button pressed focused", 0xd125dd41b58c9f3dull, 0x40e5022d53c29182ull,
     [](const Canvas& c) {
         Button b = button(c, 20, 20, 180, 34, "Stop");
         b.pressed = true;
         b.focused = true;
         draw_widget(b);
     }},
    {"button disabled default", 0xf27527d79ff41e69ull, 0x3149fd799b3d382full,
     [](const Canvas& c) {
         Button b = button(c, 20, 20, 140, 34, "Run selftest");
         b.enabled = false;
         b.is_default = true;
         draw_widget(b);
     }},
    {"button elided small", 0xba57887fc7aee1ccull, 0x011ea9e705cdc14eull,
     [](const Canvas& c) {
         // Two ways to run out of room: a long caption in 60 pixels, and a box of 10 by 10 for a
         // single letter.
         draw_widget(button(c, 20, 20, 60, 34, "Show example data"));
         draw_widget(button(c, 20, 80, 10, 10, "x"));
     }},
    {"entry idle", 0xc39a658ed3a92980ull, 0x0189c45484b6e701ull, [](const Canvas& c) { draw_widget(entry(c, 20, 20, 150, 34, "11")); }},
    {"entry focused caret", 0xa4e0a386ee10a301ull, 0x84ee4b2ae34fec53ull,
     [](const Canvas& c) {
         TextEntry e = entry(c, 20, 20, 150, 34, "hello");
         e.focused = true;
         // With caret and anchor equal nothing is selected, so the caret after "he" is what this
         // case adds to a focused entry.
         e.caret = e.anchor = 2;
         draw_widget(e);
     }},
    {"entry selection", 0x9728aafdbe55a121ull, 0xf6ea2b2a704bf9feull,
     [](const Canvas& c) {
         TextEntry e = entry(c, 20, 20, 150, 34, "selection");
         e.focused = true;
         e.anchor = 1;
         e.caret = 6;
         draw_widget(e);
         // The second entry has a range set but no focus, which records how a selection looks in
         // an entry that is not being edited.
         TextEntry u = entry(c, 20, 80, 150, 34, "unfocused");
         u.anchor = 0;
         u.caret = 4;
         draw_widget(u);
     }},
    {"entry disabled placeholder", 0x9ce82083fb8be2d5ull, 0x827ce8abf1622203ull,
     [](const Canvas& c) {
         TextEntry e = entry(c, 20, 20, 150, 34, "off");
         e.enabled = false;
         draw_widget(e);
         TextEntry p = entry(c, 20, 80, 150, 34, "");
         p.placeholder = "Type here...";
         p.focused = true;
         draw_widget(p);
     }},
    {"entry scrolled password aligned", 0x40ed2657a17f34ddull, 0xc0a0cc19d6060f37ull,
     [](const Canvas& c) {
         // Sixteen characters are too many for 70 pixels, so part of the text must be cut away.
         // The four entries start 60 pixels apart and are 34 high, so they cannot overlap.
         TextEntry e = entry(c, 20, 20, 70, 34, "0123456789abcdef");
         e.focused = true;
         draw_widget(e);
         TextEntry p = entry(c, 20, 80, 150, 34, "secret");
         p.password = true;
         draw_widget(p);
         TextEntry r = entry(c, 20, 140, 150, 34, "right");
         r.align = 2;
         draw_widget(r);
         TextEntry m = entry(c, 20, 200, 150, 34, "mid");
         m.align = 1;
         m.focused = true;
         draw_widget(m);
     }},
    {"list details", 0xcb3d4d7e07165ef9ull, 0x279504999069e70dull, [](const Canvas& c) { draw_widget(list(c, ListViewMode::details)); }},
    {"list details scrolled disabled", 0x81dbb72d6a3f7cbdull, 0x999d877f83913416ull,
     [](const Canvas& c) {
         ListView v = list(c, ListViewMode::details);
         for (int i = 0; i < 12; ++i) v.add_row({"row " + std::to_string(i), std::to_string(i * 7)});
         v.selected = 10;
         // Comes after the rows and the selection are set, since the scroll position follows from
         // both.
         v.ensure_selection_visible();
         v.enabled = false;
         draw_widget(v);
     }},
    {"list small", 0x340ddfe6a8bd76cfull, 0x5e067ca1133c2ebbull, [](const Canvas& c) { draw_widget(list(c, ListViewMode::small_list)); }},
    {"list large", 0x38dad46ed906db75ull, 0xcac9a8bae71b53b5ull, [](const Canvas& c) { draw_widget(list(c, ListViewMode::large_list)); }},
    {"list icons", 0xb241214561069bacull, 0xb7740aa730e6ee68ull, [](const Canvas& c) { draw_widget(list(c, ListViewMode::icons)); }},
    {"graph demo candles", 0xef4299d7c862ded4ull, 0xb1acc2e6dcd295b7ull, [](const Canvas& c) { draw_widget(graph(c)); }},
    {"graph demo crosshair", 0xc7861a4e68907e69ull, 0x345c443da7fdc76dull,
     [](const Canvas& c) {
         Graph g = graph(c);
         g.hover = true;
         g.hover_x = 200;
         g.hover_y = 90;
         draw_widget(g);
         // Drawn over the first picture without clearing, so the hash also shows whether the
         // second drawing covers the first readout and crosshair. A box 12 pixels right of the
         // pointer would start at 382, with the plot ending at 392.
         g.hover_x = 370;  // the readout box pushed left of the plot's right edge, cut at the border
         draw_widget(g);
     }},
    {"graph ohlc zoomed", 0x81f92d13e019ab76ull, 0x3c7ba1cfdc0ede14ull,
     [](const Canvas& c) {
         Graph g = graph(c);
         // The demo candles stay and just their kind changes, so this draws the same data as
         // "graph demo candles" in another form.
         g.series[0].kind = SeriesKind::ohlc;
         // The span becomes 48 * 0.5 = 24 points and the start 0.3 * (48 - 24) = 7.2, so both ends
         // of the view cut through the data.
         g.zoom(0.5, 0.3);  // the bars and labels of the points beyond the view are cut away
         draw_widget(g);
     }},
    {"graph lines fixed range", 0x3795321107097375ull, 0xc7e3ee92c2eead6aull,
     [](const Canvas& c) {
         Graph g = graph(c);
         g.clear_series();
         // Series of seven, one and no values share the plot. The longest gives the point count,
         // which matches the seven labels; a single value has no line to draw.
         g.add_series(line_series("cpu", {230, 126, 34}, {48, 55.4, 53.8, 60, 58.5, 52, 49.25}));
         g.add_series(line_series("one", {52, 152, 219}, {50}));
         g.add_series(line_series("none", {155, 89, 182}, {}));
         g.set_x_labels({"0s", "1s", "2s", "3s", "4s", "5s", "6s"});
         // With the range fixed at 40 to 70 the ticks fall on every 5, whatever the values are.
         g.auto_range = false;
         g.y_min = 40;
         g.y_max = 70;
         g.hover = true;
         g.hover_x = 120;
         g.hover_y = 150;
         draw_widget(g);
     }},
    {"graph empty", 0x4521e4893461eb5dull, 0x776e50926b523315ull,
     [](const Canvas& c) {
         Graph g = graph(c);
         g.clear_series();
         g.set_x_labels({});
         draw_widget(g);
     }},
    // Several widgets on one GC in the window's order: what one leaves in the GC (the
    // line width of a focused entry's outline) does not change the next one, which starts
    // from fresh lines. In the rounded look "Interval(s):" takes a narrower inset, so it
    // ends inside its box.
    {"window strip", 0x838f0e53d4ad4214ull, 0xcbeee500cd5cd837ull,
     [](const Canvas& c) {
         draw_widget(label(c, 10, 4, 300, 26, "live sampling"));
         ListView v = list(c, ListViewMode::details);
         // Moves the list by its corner fields after construction; x stays at 20 to 400. The graph
         // at the end is squeezed into the strip the same way.
         v.y0 = 30;
         v.y1 = 130;
         draw_widget(v);
         TextEntry e = entry(c, 10, 140, 70, 34, "11");
         e.focused = true;
         draw_widget(e);
         draw_widget(label(c, 90, 140, 95, 34, "Interval(s):"));
         Button b = button(c, 10, 190, 180, 34, "Sample now");
         b.focused = true;
         b.is_default = true;
         draw_widget(b);
         Button s = button(c, 200, 190, 140, 34, "Stop");
         s.focused = true;
         draw_widget(s);
         TextEntry z = entry(c, 200, 140, 150, 34, "zone");
         draw_widget(z);
         Graph g = graph(c);
         g.y0 = 232;
         g.y1 = 296;
         draw_widget(g);
     }},
};

// Owns the globals that decide the look (current_theme and rounded_look) for the length of a test,
// and draws each case from the same starting point through render().
class GoldenWidgetsTest : public SharedPixmapTest {
protected:
    GoldenWidgetsTest() : SharedPixmapTest(canvas_width, canvas_height, canvas_background) {}

    void SetUp() override {
        // A fatal failure in the base SetUp returns from that function alone; the macro makes this
        // one stop too, before anything draws without a display.
        ASSERT_NO_FATAL_FAILURE(SharedPixmapTest::SetUp());
        toolkit_settings().rounded_allowed = true;
    }
    void TearDown() override {
        current_theme = nullptr;
        rounded_look = RoundedLook{};
        SharedPixmapTest::TearDown();
    }

    // The case drawn in the look of theme (null: plain) with the program's colours.
    uint64_t render(const GoldenCase& gc_case, const Theme* theme) {
        // Comes first because theme_color_or() below is handed no theme and so has to find the
        // current one.
        current_theme = theme;
        // Starts from an empty look, so a plain case drawn after a nord one inherits nothing from
        // it.
        rounded_look = RoundedLook{};
        apply_theme_look(theme);
        // A copy, so the style added for one look does not pile up in the fixture's context or
        // reach the next case.
        ToolkitContext context = ctx;
        // The second argument of each is the colour used when no theme gives one, so these greys
        // are part of the plain hashes.
        add_default_style(context, theme_color_or(2, {225, 225, 225}), theme_color_or(5, {120, 120, 120}),
                          theme_color_or(1, {60, 60, 60}), theme_color_or(1, {20, 20, 20}));
        clear();
        // With a zero value mask the GC has the X defaults, so line width, font and clip left by
        // an earlier case cannot matter.
        GC fresh = XCreateGC(dpy, pixmap, 0, nullptr);
        gc_case.draw(Canvas{dpy, screen, pixmap, fresh, &context});
        XFreeGC(dpy, fresh);
        const uint64_t hash = fnv1a(read_pixels(dpy, pixmap, 0, 0, canvas_width, canvas_height));
        current_theme = nullptr;
        rounded_look = RoundedLook{};
        return hash;
    }
};

TEST_F(GoldenWidgetsTest, EveryKindAndStateDrawsTheRecordedPixels) {
    const Theme* nord = find_theme("nord");
    ASSERT_NE(nord, nullptr);
    const bool print = std::getenv("WARMTRACE_GOLDEN_PRINT") != nullptr;
    clear();
    // The hash of the bare canvas, compared below so that a case which draws nothing is not
    // accepted on the strength of a recorded value.
    const uint64_t empty = fnv1a(read_pixels(dpy, pixmap, 0, 0, canvas_width, canvas_height));
    for (const GoldenCase& c : cases) {
        const uint64_t plain = render(c, nullptr);
        const uint64_t rounded = render(c, nord);
        // Prints the start of a table row, with the hashes padded to 16 digits. The checks below
        // still run, so a printing run fails as usual where pixels changed.
        if (print) std::printf("    {\"%s\", 0x%016llxull, 0x%016llxull,\n", c.name,
                               static_cast<unsigned long long>(plain), static_cast<unsigned long long>(rounded));
        // These checks go on after a failure, so one run lists every case that changed and in
        // which look.
        EXPECT_EQ(plain, c.plain) << c.name << " (plain)";
        EXPECT_EQ(rounded, c.nord) << c.name << " (nord)";
        EXPECT_NE(plain, rounded) << c.name << ": the two looks differ";
        EXPECT_NE(plain, empty) << c.name << " draws something";
    }
}

// Tells unsteady drawing from changed drawing: a failure here means that something carries over
// between renders or varies by itself, and then new recorded hashes would not help.
TEST_F(GoldenWidgetsTest, DrawingTwiceGivesTheSameHash) {
    const Theme* nord = find_theme("nord");
    for (const GoldenCase& c : cases) {
        EXPECT_EQ(render(c, nullptr), render(c, nullptr)) << c.name;
        EXPECT_EQ(render(c, nord), render(c, nord)) << c.name;
    }
}

}  // namespace

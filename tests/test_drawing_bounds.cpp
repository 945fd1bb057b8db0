// End to end: nothing a widget draws leaves its place, in the plain look and a dark and
// a light theme, in each render mode. The graph's line, ticks and labels stay in the
// plot through wheel zooms and drag pans to both ends; a caption's ink stays off its
// entry; the list's header panels stay inside its outline; one focus ring shows at a
// time.
#include "support/app_session.h"
#include "support/count_of.h"

#include <X11/keysym.h>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "frame/theme.h"
#include "monitor/window_content.h"

namespace {

using std::chrono::seconds;

constexpr uint32_t magenta = 0xFF00FF;
constexpr uint32_t series_colour = 0xC83C3C;  // the presentation's line, 200,60,60

constexpr WindowRow graph_row = window_row("graph"), list_row = window_row("list_view"),
                    message = window_row("message_label"), count_row = window_row("count_entry"),
                    interval_caption = window_row("interval_caption"), interval_row = window_row("interval_entry"),
                    zone_row = window_row("zone_entry"), sample_row = window_row("sample_button"),
                    example_row = window_row("example_button");
// The plot's rows: 6 below the graph's top, 143 high (175 - 20 for the labels - 12).
constexpr int plot_top = graph_row.y + 6, plot_bottom = plot_top + graph_row.height - 20 - 12;

uint32_t word(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b); }

// The colours of a look: the program's defaults, or the theme's.
struct LookColours {
    uint32_t background, axis, text, border, entry_focus;
};
LookColours colours_of(const Theme* theme) {
    if (!theme) return {0xFFFFFF, 0x969696, 0x141414, 0x3C3C3C, 0x3C78C8};
    return {word(theme_rgb(*theme, 0)), word(theme_rgb(*theme, 6)), word(theme_rgb(*theme, 1)),
            word(theme_rgb(*theme, 1)), word(theme_rgb(*theme, 3))};
}

struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y * width + x)]; }
    bool any_in(int x0, int y0, int x1, int y1, uint32_t rgb) const {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (at(x, y) == rgb) return true;
        return false;
    }
};

// warmtrace with no sensor, so nothing redraws on its own, in one look and mode.
struct BoundsApp {
    SysfsFixture sysfs;
    AppSession app;

    uint32_t text = 0;  // the look's text colour

    bool start(const char* theme, const char* mode, uint32_t text_colour) {
        text = text_colour;
        std::vector<std::string> args{"--render-mode", mode};
        if (theme) args.insert(args.end(), {"--theme", theme});
        if (!app.launch(args, {}, &sysfs)) return false;
        if (!app.proc.wait_for_output("no temperature sensor found", seconds(10))) return false;
        return barrier() && barrier();
    }
    // Returns once every event sent before has been handled and the frame after them is
    // whole: an Expose of a spot painted over in the message label's area comes back
    // repaired, and then the label's text shows. Drawn straight onto the window, the
    // frame clears that area first and draws the label last of all.
    bool barrier() {
        if (!app.events_handled()) return false;
        return poll_until([&] { return grab().any_in(message.x, message.y, message.right(), message.bottom(), text); },
                          seconds(10));
    }
    Frame grab() {
        Frame f;
        XImage* img = XGetImage(app.dpy, app.window, 0, 0, default_window_width, default_window_height, AllPlanes,
                                ZPixmap);
        if (!img) return f;
        f.width = default_window_width;
        f.height = default_window_height;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) f.px.push_back(static_cast<uint32_t>(XGetPixel(img, x, y) & 0xFFFFFF));
        XDestroyImage(img);
        return f;
    }
    // The example data with this many samples: the Count entry rewritten, then the button.
    bool run_example(int samples) {
        send_click(app.dpy, app.window, count_row.right() - 5, count_row.mid_y());
        for (int i = 0; i < 8; ++i) send_key(app.dpy, app.window, XK_BackSpace);
        send_text(app.dpy, app.window, std::to_string(samples));
        const size_t runs = count_of(app.proc.out, "samples: ");
        send_click(app.dpy, app.window, example_row.mid_x(), example_row.mid_y());
        return poll_until([&] {
            app.proc.pump(std::chrono::milliseconds(20));
            return count_of(app.proc.out, "samples: ") > runs;
        }, seconds(10)) && app.proc.out.find("samples: " + std::to_string(samples) + "  min") != std::string::npos &&
               barrier();
    }
    void wheel(int x, unsigned int button, int times) {
        for (int i = 0; i < times; ++i) {
            send_button_press(app.dpy, app.window, x, graph_row.mid_y(), button);
            send_button_release(app.dpy, app.window, x, graph_row.mid_y(), button);
        }
    }
    void drag(int from_x, int to_x) {
        send_button_press(app.dpy, app.window, from_x, graph_row.mid_y(), 1);
        send_motion(app.dpy, app.window, (from_x + to_x) / 2, graph_row.mid_y());
        send_motion(app.dpy, app.window, to_x, graph_row.mid_y());
        send_button_release(app.dpy, app.window, to_x, graph_row.mid_y(), 1);
    }
};

// The plot's left and right frame columns: the columns of the graph drawn in the axis
// colour over (nearly) the plot's whole height. A dashed crosshair gives only half.
bool find_plot_columns(const Frame& f, uint32_t axis, int& left, int& right) {
    left = right = -1;
    for (int x = graph_row.x; x < graph_row.right(); ++x) {
        int n = 0;
        for (int y = plot_top; y <= plot_bottom; ++y) n += f.at(x, y) == axis;
        if (n < plot_bottom - plot_top - 4) continue;
        if (left < 0) left = x;
        right = x;
    }
    return left >= 0 && right > left;
}

struct LookAndMode {
    const char* theme;  // null: the plain look
    const char* mode;
};
std::string look_name(const ::testing::TestParamInfo<LookAndMode>& info) {
    std::string name = std::string(info.param.theme ? info.param.theme : "plain") + "_" + info.param.mode;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

class DrawingBounds : public ::testing::TestWithParam<LookAndMode> {
protected:
    BoundsApp q;
    LookColours c{};
    void SetUp() override {
        const Theme* theme = GetParam().theme ? find_theme(GetParam().theme) : nullptr;
        ASSERT_TRUE(!GetParam().theme || theme) << GetParam().theme;
        c = colours_of(theme);
        ASSERT_TRUE(q.start(GetParam().theme, GetParam().mode, c.text)) << q.app.error << q.app.proc.out;
    }
};

// After each zoom or pan the series' colour shows only inside the plot, and outside the
// plot and the strip of x labels under it the window is what it was at the full view.
TEST_P(DrawingBounds, GraphDrawsOnlyInsideThePlotAfterZoomAndPan) {
    const int mid = graph_row.mid_x();
    struct Step {
        const char* what;
        std::function<void(BoundsApp&)> send;
    };
    const std::vector<Step> steps = {
        {"zoomed in about the middle to the least span", [&](BoundsApp& a) { a.wheel(mid, 4, 8); }},
        {"dragged to the first point", [&](BoundsApp& a) { a.drag(mid, graph_row.right() - 2); }},
        {"dragged to the last point", [&](BoundsApp& a) { a.drag(mid, graph_row.x + 2); }},
        {"dragged back by part of a point", [&](BoundsApp& a) { a.drag(mid, mid + 37); }},
        {"dragged on by part of a point", [&](BoundsApp& a) { a.drag(mid, mid - 111); }},
        {"zoomed out over the right end", [&](BoundsApp& a) { a.wheel(graph_row.right() - 10, 5, 1); }},
        {"zoomed in over the left end", [&](BoundsApp& a) { a.wheel(graph_row.x + 60, 4, 3); }},
        {"zoomed out to the whole run", [&](BoundsApp& a) { a.wheel(mid, 5, 12); }},
    };
    for (int samples : {11, 2, 1}) {
        SCOPED_TRACE("samples " + std::to_string(samples));
        ASSERT_TRUE(q.run_example(samples)) << q.app.proc.out;
        // The drags give the graph the focus, and the example button's ring goes: a click
        // on the graph (no pan without motion) takes it before the full view, not in a step.
        send_click(q.app.dpy, q.app.window, mid, graph_row.mid_y());
        ASSERT_TRUE(q.barrier());
        const Frame full = q.grab();
        ASSERT_EQ(full.width, default_window_width);
        int left = 0, right = 0;
        ASSERT_TRUE(find_plot_columns(full, c.axis, left, right));
        // Outside the graph's box and in the rows of the x labels at the full view.
        auto in_label_strip = [&](int x, int y) {
            return x >= left - 8 && x < graph_row.right() - 1 && y > plot_bottom && y < graph_row.bottom() - 1;
        };
        auto in_plot = [&](int x, int y) { return x >= left && x <= right && y >= plot_top && y <= plot_bottom; };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.send(q);
            ASSERT_TRUE(q.barrier());
            const Frame f = q.grab();
            ASSERT_EQ(f.width, default_window_width);
            int line_pixels = 0, outside = 0, changed = 0, first_x = -1, first_y = -1;
            for (int y = 0; y < f.height; ++y) {
                for (int x = 0; x < f.width; ++x) {
                    const uint32_t p = f.at(x, y);
                    if (p == series_colour) {
                        ++line_pixels;
                        if (!in_plot(x, y) && outside++ == 0) first_x = x, first_y = y;
                    }
                    if (!in_plot(x, y) && !in_label_strip(x, y) && p != full.at(x, y) && changed++ == 0)
                        first_x = x, first_y = y;
                }
            }
            EXPECT_EQ(outside, 0) << "series pixels outside the plot " << left << ".." << right << ", first at "
                                  << first_x << "," << first_y;
            EXPECT_EQ(changed, 0) << "pixels changed outside the plot and its label strip, first at " << first_x
                                  << "," << first_y;
            // Two points or more draw a line beyond the legend's 18 x 2.
            if (samples >= 2) {
                EXPECT_GT(line_pixels, 60);
            }
        }
    }
}

// "Interval(s):" ends before its entry's drawing begins. In each row of the caption,
// walking left from the entry's left edge over what the entry draws there (its border,
// and in the rounded look its shadow) reaches the background before any of the
// caption's ink (its text colour, or that colour darkened by the shadow over it).
TEST_P(DrawingBounds, CaptionInkStaysOffItsEntry) {
    const Frame f = q.grab();
    ASSERT_EQ(f.width, default_window_width);
    auto ink = [&](uint32_t p) {
        for (int shift : {16, 8, 0})
            if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((c.text >> shift) & 0xFF)) > 40)
                return false;
        return true;
    };
    int ink_pixels = 0;
    for (int y = interval_caption.y; y < interval_caption.bottom(); ++y) {
        for (int x = interval_caption.x; x < interval_caption.right(); ++x) ink_pixels += ink(f.at(x, y));
        int x = interval_row.x - 1;
        while (x > interval_caption.x && f.at(x, y) != c.background && !ink(f.at(x, y))) --x;
        EXPECT_FALSE(ink(f.at(x, y))) << "caption ink at " << x << "," << y << " meets the entry's drawing";
    }
    EXPECT_GT(ink_pixels, 50) << "the caption shows";
}

// p is base darkened toward black by some amount (what a shadow does to it), or base.
bool darkened(uint32_t p, uint32_t base) {
    const int b[3] = {int(base >> 16 & 0xFF), int(base >> 8 & 0xFF), int(base & 0xFF)};
    const int v[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
    const int k = b[0] >= b[1] && b[0] >= b[2] ? 0 : b[1] >= b[2] ? 1 : 2;  // the brightest channel
    if (b[k] == 0) return p == base;
    const double f = double(v[k]) / b[k];
    if (f > 1.0) return false;
    for (int c = 0; c < 3; ++c)
        if (std::abs(v[c] - b[c] * f) > 3) return false;
    return true;
}

// The header's panels and their rounded caps stay inside the list's outline: in the
// header's rows the outline's columns and the window beside the list show only their
// own colour, at most darkened by the panels' soft shadows.
TEST_P(DrawingBounds, ListHeaderStaysInsideTheListsOutline) {
    const Frame f = q.grab();
    ASSERT_EQ(f.width, default_window_width);
    for (int y = list_row.y + 1; y < list_row.y + 20; ++y) {
        EXPECT_TRUE(darkened(f.at(list_row.x, y), c.border)) << "left outline at row " << y;
        EXPECT_TRUE(darkened(f.at(list_row.right() - 1, y), c.border)) << "right outline at row " << y;
        for (int x = list_row.right(); x < list_row.right() + 16; ++x)
            EXPECT_TRUE(darkened(f.at(x, y), c.background)) << "beside the list at " << x << "," << y << ": "
                                                            << std::hex << f.at(x, y);
    }
}

// One focus ring at a time: an entry's in the focus colour on its left edge, a
// button's in the border colour three pixels inside its face.
TEST_P(DrawingBounds, OneFocusRingAtATime) {
    struct Focusable {
        const char* what;
        WindowRow row;
        bool entry;
    };
    const Focusable all[] = {{"count entry", count_row, true},
                             {"interval entry", interval_row, true},
                             {"zone entry", zone_row, true},
                             {"sample button", sample_row, false},
                             {"example button", example_row, false}};
    auto ringed = [&](const Frame& f, const Focusable& w) {
        return w.entry ? f.at(w.row.x, w.row.mid_y()) == c.entry_focus : f.at(w.row.x + 3, w.row.mid_y()) == c.border;
    };
    // Clicked in turn: an entry then a button, a button then an entry, entry to entry.
    const Focusable* clicks[] = {&all[0], &all[3], &all[2], &all[1], &all[4], &all[0]};
    for (const Focusable* clicked : clicks) {
        SCOPED_TRACE(clicked->what);
        send_click(q.app.dpy, q.app.window, clicked->row.mid_x(), clicked->row.mid_y());
        ASSERT_TRUE(q.barrier());
        const Frame f = q.grab();
        ASSERT_EQ(f.width, default_window_width);
        for (const Focusable& w : all) EXPECT_EQ(ringed(f, w), &w == clicked) << w.what;
    }
}

// Tab and Shift+Tab move that one ring through the entries, the buttons, the graph and
// the list, wrapping around. A view's ring lies in the focus colour on the two columns
// and rows just outside its box, and a click on a view reached so takes it away.
TEST_P(DrawingBounds, TabMovesTheOneRingThroughEveryWidget) {
    enum Kind { entry, button, view };
    struct Focusable {
        const char* what;
        WindowRow row;
        Kind kind;
    };
    const Focusable all[] = {{"count entry", count_row, entry},
                             {"interval entry", interval_row, entry},
                             {"zone entry", zone_row, entry},
                             {"sample button", sample_row, button},
                             {"stop button", window_row("stop_button"), button},
                             {"example button", example_row, button},
                             {"selftest button", window_row("selftest_button"), button},
                             {"graph", graph_row, view},
                             {"list", list_row, view}};
    constexpr int n = static_cast<int>(std::size(all));
    auto ringed = [&](const Frame& f, const Focusable& w) {
        const WindowRow& r = w.row;
        switch (w.kind) {
        case entry: return f.at(r.x, r.mid_y()) == c.entry_focus;
        case button: return f.at(r.x + 3, r.mid_y()) == c.border;
        case view:
            for (int d : {1, 2})
                if (f.at(r.x - d, r.mid_y()) != c.entry_focus || f.at(r.right() + d - 1, r.mid_y()) != c.entry_focus ||
                    f.at(r.mid_x(), r.y - d) != c.entry_focus || f.at(r.mid_x(), r.bottom() + d - 1) != c.entry_focus ||
                    f.at(r.x - d, r.y - d) != c.entry_focus)
                    return false;
            return true;
        }
        return false;
    };
    auto expect_ring_on = [&](const Focusable* on) {
        ASSERT_TRUE(q.barrier());
        const Frame f = q.grab();
        ASSERT_EQ(f.width, default_window_width);
        for (const Focusable& w : all) EXPECT_EQ(ringed(f, w), &w == on) << w.what;
        if (on && on->kind == view) {
            // Two pixels wide, no more.
            EXPECT_NE(f.at(on->row.x - 3, on->row.mid_y()), c.entry_focus);
            EXPECT_NE(f.at(on->row.right() + 2, on->row.mid_y()), c.entry_focus);
        }
    };
    for (int i = 0; i <= n; ++i) {
        SCOPED_TRACE("Tab " + std::to_string(i + 1));
        send_key(q.app.dpy, q.app.window, XK_Tab);
        expect_ring_on(&all[i % n]);
    }
    for (int i = 0; i <= n; ++i) {
        SCOPED_TRACE("Shift+Tab " + std::to_string(i + 1));
        send_key(q.app.dpy, q.app.window, XK_Tab, ShiftMask);
        expect_ring_on(&all[(2 * n - 1 - i) % n]);
    }
    // Now on the list: a click keeps the focus there without a ring.
    send_click(q.app.dpy, q.app.window, list_row.mid_x(), list_row.mid_y());
    expect_ring_on(nullptr);
    // The graph reached by Shift+Tab, then clicked.
    send_key(q.app.dpy, q.app.window, XK_ISO_Left_Tab);
    expect_ring_on(&all[n - 2]);
    send_click(q.app.dpy, q.app.window, graph_row.mid_x(), graph_row.mid_y());
    expect_ring_on(nullptr);
}

INSTANTIATE_TEST_SUITE_P(, DrawingBounds,
                         ::testing::Values(LookAndMode{nullptr, "immediate"}, LookAndMode{nullptr, "dirty"},
                                           LookAndMode{nullptr, "retained"}, LookAndMode{"nord", "immediate"},
                                           LookAndMode{"nord", "dirty"}, LookAndMode{"nord", "retained"},
                                           LookAndMode{"github-light", "immediate"},
                                           LookAndMode{"github-light", "dirty"},
                                           LookAndMode{"github-light", "retained"}),
                         look_name);

}  // namespace

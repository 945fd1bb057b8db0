// In process, the rounded look: boxes blended over what the frame itself drew are
// copied from kept pixmaps instead of read back, and the frame is byte for byte the
// one that reading back every box gives, in every state the window shows, in a dark
// and a light theme, at the full size and cut off at the window's edges.
#include "support/main_window_bed.h"
#include "support/recompose_whole.h"
#include "support/round_trips.h"
#include "support/x_session.h"

#include <X11/keysym.h>
#include <cstdlib>
#include <functional>

#include "monitor/app.h"
#include "monitor/presentation.h"
#include "monitor/run_view.h"
#include "monitor/window_content.h"
#include "toolkit/back_buffer.h"
#include "toolkit/box_drawing.h"
#include "toolkit/font_cache.h"
#include "toolkit/frame_layers.h"
#include "toolkit/paint_list.h"
#include "toolkit/render_mode.h"
#include "toolkit/rounded_look.h"
#include "toolkit/style.h"
#include "toolkit/window_state.h"
#include "widgets/text_entry.h"

namespace {

// One theme a process: nord, or KNOWN_BOXES_THEME (CTest runs it once more light).
const char* theme_name() {
    const char* t = std::getenv("KNOWN_BOXES_THEME");
    return t && *t ? t : "nord";
}

const auto* const environment = ::testing::AddGlobalTestEnvironment(new MainWindowEnvironment(theme_name(), true));

// One frame composed in the back buffer, read back whole.
std::vector<uint32_t> frame() {
    redraw_all();
    std::vector<uint32_t> px;
    XImage* img = XGetImage(app_display, back_buffer.pixmap, 0, 0, static_cast<unsigned>(back_buffer.width),
                            static_cast<unsigned>(back_buffer.height), AllPlanes, ZPixmap);
    if (!img) return px;
    for (int y = 0; y < back_buffer.height; ++y)
        for (int x = 0; x < back_buffer.width; ++x) px.push_back(static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF);
    XDestroyImage(img);
    return px;
}

size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

class KnownBoxes : public ::testing::TestWithParam<RenderMode> {
protected:
    void SetUp() override {
        ASSERT_NE(app_display, nullptr);
        render_mode() = GetParam();
        back_buffer.exposed = true;
        keep_known_boxes = true;
    }
    // Frames of lists leave the back buffer unlike the window's last frame.
    void TearDown() override {
        keep_known_boxes = true;
        recompose_whole_next();
    }
    // The frame recomposing what the step changed; then whole frames: with every box
    // read back, then twice with kept boxes (the first keeps them, the second copies
    // them). All the same.
    void expect_same_as_read_back(const char* what) {
        const std::vector<uint32_t> recomposed = frame();
        keep_known_boxes = false;
        recompose_whole_next();
        frame();  // a draw may settle widget state (an entry's scroll), so the second is the reference
        recompose_whole_next();
        const std::vector<uint32_t> reference = frame();
        ASSERT_FALSE(reference.empty());
        keep_known_boxes = true;
        EXPECT_EQ(differing(recomposed, reference), 0u) << what << " (recomposed what changed)";
        recompose_whole_next();
        EXPECT_EQ(differing(frame(), reference), 0u) << what << " (first frame)";
        recompose_whole_next();
        EXPECT_EQ(differing(frame(), reference), 0u) << what << " (kept boxes)";
    }
};

// A sample as a live run takes it: one more reading, then the status line, the graph
// and the list as they follow it.
void take_sample_like(double celsius) {
    monitor_state.samples.push_back(celsius);
    monitor_state.sample_count = static_cast<int>(monitor_state.samples.size());
    update_status_line();
    refresh_views();
}

TEST_P(KnownBoxes, EveryStateIsTheFrameThatReadingBackGives) {
    struct Step {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"as built", [] {}},
        {"hover over the graph", [] { route_motion(400, 180); }},
        {"hover at the graph's edge", [] { route_motion(21, 101); }},
        {"button pressed", [] { route_press(100, 560, 1); }},
        {"button released elsewhere", [] { route_release(5, 5, 1); }},
        {"entry focused and typed into",
         [] {
             route_press(500, 512, 1);
             route_release(500, 512, 1);
             zone_entry->key(XK_c, "c");
             zone_entry->key(XK_p, "p");
         }},
        {"entry text selected", [] {
             route_press(415, 512, 1);
             route_motion(540, 512);
             route_release(540, 512, 1);
         }},
        {"text shortened", [] { zone_entry->key(XK_BackSpace, ""); }},
        {"list row selected", [] { route_press(300, 330, 1); route_release(300, 330, 1); }},
        {"graph zoomed and panned",
         [] {
             route_press(300, 180, 4);
             route_press(300, 180, 1);
             route_motion(360, 180);
             route_release(360, 180, 1);
         }},
        {"pointer off the graph", [] { route_motion(5, 5); }},
        {"a sample taken (status line, graph, a list row)", [] { take_sample_like(49.5); }},
        {"another sample", [] { take_sample_like(62.25); }},
    };
    for (const Step& s : steps) {
        s.act();
        expect_same_as_read_back(s.what);
    }
    EXPECT_GT(kept_box_pixmaps(), 0u);
}

// In steady state no box reads back: not those over what the frame only knows as
// drawing requests (the list's header cells over its outline, the Interval entry's
// shadow over its caption's colon), neither in a whole frame nor in one recomposing
// what a sample changed.
TEST_P(KnownBoxes, SteadyFramesReadNothingBack) {
    keep_known_boxes = false;
    frame();
    recompose_whole_next();
    long before = round_trips();
    redraw_all();
    const long reading_back = round_trips() - before;
    EXPECT_GT(reading_back, 0);
    keep_known_boxes = true;
    recompose_whole_next();
    frame();  // keeps what it reads back
    recompose_whole_next();
    before = round_trips();
    redraw_all();
    EXPECT_EQ(round_trips() - before, 0) << "a second whole frame; " << reading_back << " reading every box back";
    for (double celsius : {48.5, 51.25, 47.0}) {
        take_sample_like(celsius);
        ASSERT_TRUE(can_recompose(main_window, app_background_pixel));  // recomposes what changed
        before = round_trips();
        redraw_all();
        EXPECT_EQ(round_trips() - before, 0) << "the frame after a sample of " << celsius;
    }
}

// Frames of a few boxes and draws on the back buffer alone, submitted as one list.
using ListBuild = std::function<void(PaintList&, const Style&)>;
struct ListCase {
    const char* what;
    ListBuild build;
    bool reads_back;  // a steady frame still reads back: some box lies over something unknown
};

// One frame of list on the back buffer: whole, or (areas given) recomposing only those
// areas of the last one. The GC starts each list with the lines redraw_all gives it.
std::vector<uint32_t> list_frame(const PaintList& list, unsigned long background, long* trips,
                                 const std::vector<PixelRect>* areas = nullptr) {
    if (areas) {
        EXPECT_TRUE(can_recompose(main_window, background));
    }
    const Drawable d = areas ? begin_partial_frame(app_display, main_window, background, *areas)
                             : begin_frame(app_display, main_window, background);
    EXPECT_EQ(d, back_buffer.pixmap);
    XGCValues lines;
    lines.line_width = 0;
    lines.line_style = LineSolid;
    XChangeGC(app_display, app_gc, GCLineWidth | GCLineStyle, &lines);
    const long before = round_trips();
    submit_paint_list(app_display, DefaultScreen(app_display), d, app_gc, list);
    XFlush(app_display);
    if (trips) *trips = round_trips() - before;
    std::vector<uint32_t> px;
    XImage* img = XGetImage(app_display, d, 0, 0, static_cast<unsigned>(back_buffer.width),
                            static_cast<unsigned>(back_buffer.height), AllPlanes, ZPixmap);
    if (img) {
        for (int y = 0; y < back_buffer.height; ++y)
            for (int x = 0; x < back_buffer.width; ++x)
                px.push_back(static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF);
        XDestroyImage(img);
    }
    refresh_back_buffer(app_display, main_window);
    return px;
}

PaintList built(const ListBuild& build, const Style& style) {
    PaintList list;
    build(list, style);
    return list;
}

// The whole frame of list with every box read back.
std::vector<uint32_t> reference_frame(const PaintList& list, unsigned long background = app_background_pixel) {
    keep_known_boxes = false;
    std::vector<uint32_t> px = list_frame(list, background, nullptr);
    keep_known_boxes = true;
    return px;
}

// A dark background no frame of this process has been drawn over yet, so that no box
// is kept for it; each call gives a new one, with room for a few more after it.
unsigned long unused_background() {
    static unsigned long next = 0x081018;
    next += 0x40;
    return next;
}

TEST_P(KnownBoxes, BoxesOverKnownLayersAreCopiedAndExact) {
    const Style style = find_style(&toolkit_context, "default");
    const XPoint zigzag[] = {{90, 150}, {130, 95}, {170, 160}, {230, 90}};
    const ListCase cases[] = {
        {"two boxes whose shadows overlap",
         [](PaintList& l, const Style& st) {
             paint_fill_rounded_rect(l, st, 100, 100, 200, 140);
             paint_fill_rounded_rect(l, st, 210, 100, 300, 140);
             paint_fill_rounded_rect(l, st, 150, 130, 260, 170);  // over both
         },
         false},
        {"a box over a plain fill",
         [](PaintList& l, const Style& st) {
             l.fill(80, 80, 400, 200, rgb_color({200, 30, 90}));
             paint_fill_rounded_rect(l, st, 100, 100, 200, 140);
         },
         false},
        {"boxes past every edge of the frame",
         [](PaintList& l, const Style& st) {
             paint_fill_rounded_rect(l, st, -40, -20, 60, 30);
             paint_fill_rounded_rect(l, st, 900, 640, 1000, 700);
         },
         false},
        {"a box over text",
         [](PaintList& l, const Style& st) {
             l.text(190, 120, st.font, rgb_color({255, 255, 0}), "under the shadow");
             paint_fill_rounded_rect(l, st, 100, 100, 200, 140);
         },
         false},
        {"a box over a line",
         [](PaintList& l, const Style& st) {
             l.line(90, 90, 300, 160, rgb_color({0, 255, 0}));
             paint_fill_rounded_rect(l, st, 100, 100, 200, 140);
         },
         false},
        {"a box over a wide dashed line and an outline",
         [](PaintList& l, const Style& st) {
             l.line_width(3);
             l.line_style(LineOnOffDash);
             l.line(90, 150, 300, 90, rgb_color({0, 255, 0}));
             l.line_style(LineSolid);
             l.rect(80, 85, 230, 155, rgb_color({255, 0, 0}));
             paint_fill_rounded_rect(l, st, 100, 100, 200, 140);
         },
         false},
        {"a box over a polyline, an arc and a filled arc",
         [&](PaintList& l, const Style& st) {
             l.polyline(zigzag, std::size(zigzag), rgb_color({0, 200, 255}));
             l.arc(80, 80, 150, 170, 0, 270 * 64, rgb_color({255, 255, 255}));
             l.fill_arc(170, 120, 230, 170, 45 * 64, 200 * 64, rgb_color({250, 120, 0}));
             paint_fill_rounded_rect(l, st, 100, 100, 200, 140);
         },
         false},
        {"a box over text drawn within a clip",
         [](PaintList& l, const Style& st) {
             l.clip(150, 100, 205, 160);
             l.text(120, 152, st.font, rgb_color({255, 255, 0}), "half of it clipped away");
             l.fill(190, 90, 260, 110, rgb_color({20, 200, 20}));
             l.clip(0, 0, 0, 0);
             paint_fill_rounded_rect(l, st, 100, 100, 200, 140);
         },
         false},
        {"a box over one read back over text, and one over both",
         [](PaintList& l, const Style& st) {
             l.text(110, 155, st.font, rgb_color({255, 255, 0}), "shadowed");
             paint_fill_rounded_rect(l, st, 100, 100, 200, 140);
             paint_fill_rounded_rect(l, st, 190, 120, 280, 150);
             l.text(200, 165, st.font, rgb_color({0, 255, 255}), "between");
             paint_fill_rounded_rect(l, st, 150, 130, 260, 170);
         },
         false},
        {"a clipped box, then a box over it",
         [](PaintList& l, const Style& st) {
             l.clip(100, 100, 150, 160);
             paint_fill_rounded_rect(l, st, 100, 100, 200, 140);
             l.clip(0, 0, 0, 0);
             paint_fill_rounded_rect(l, st, 120, 120, 220, 160);
         },
         true},
    };
    for (const ListCase& c : cases) {
        const PaintList list = built(c.build, style);
        for (unsigned long background : {app_background_pixel, 0x102030ul}) {
            keep_known_boxes = false;
            long reference_trips = 0;
            const std::vector<uint32_t> reference = list_frame(list, background, &reference_trips);
            keep_known_boxes = true;
            EXPECT_EQ(differing(list_frame(list, background, nullptr), reference), 0u) << c.what << " (first frame)";
            long trips = 0;
            EXPECT_EQ(differing(list_frame(list, background, &trips), reference), 0u) << c.what;
            EXPECT_GT(reference_trips, 0) << c.what;
            EXPECT_EQ(trips > 0, c.reads_back) << c.what << ": " << trips << " round trips";
        }
    }
}

// Two lists drawing the same box over layers that differ in one thing only: a frame of
// either is its own, never the other's kept box.
TEST_P(KnownBoxes, ChangedLayersUnderAKeptBoxAreNotTakenForIt) {
    const Style style = find_style(&toolkit_context, "default");
    // Of one size, so that only the glyphs tell them apart (xfonts-base has them).
    XFontStruct* regular = load_font(app_display, "7x13");
    XFontStruct* bold = load_font(app_display, "7x13bold");
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    auto box = [](PaintList& l, const Style& st) { paint_fill_rounded_rect(l, st, 100, 100, 200, 140); };
    auto text = [&](const char* s, Rgb color, XFontStruct* f) {
        return [=](PaintList& l, const Style& st) {
            l.text(110, 155, f ? f : st.font, rgb_color(color), s);
            box(l, st);
        };
    };
    auto line = [&](int width, int style_, int y1) {
        return [=](PaintList& l, const Style& st) {
            l.line_width(width);
            l.line_style(style_);
            l.line(90, 150, 300, y1, rgb_color({0, 255, 0}));
            box(l, st);
        };
    };
    auto outline = [&](Rgb color) {
        return [=](PaintList& l, const Style& st) {
            l.rect(90, 85, 230, 150, rgb_color(color));  // its left side and bottom under the shadow
            box(l, st);
        };
    };
    auto zigzag = [&](short y) {
        return [=](PaintList& l, const Style& st) {
            const XPoint pts[] = {{90, 150}, {130, y}, {170, 160}};
            l.polyline(pts, std::size(pts), rgb_color({0, 200, 255}));
            box(l, st);
        };
    };
    auto arc = [&](int sweep) {
        return [=](PaintList& l, const Style& st) {
            l.arc(80, 80, 150, 170, 0, sweep, rgb_color({255, 255, 255}));
            box(l, st);
        };
    };
    auto clipped_text = [&](int clip_x0) {
        return [=](PaintList& l, const Style& st) {
            l.clip(clip_x0, 100, 205, 170);
            l.text(110, 155, st.font, rgb_color({255, 255, 0}), "clipped away");
            l.clip(0, 0, 0, 0);
            box(l, st);
        };
    };
    auto fill_then_text = [&](Rgb fill) {
        return [=](PaintList& l, const Style& st) {
            l.fill(90, 145, 150, 162, rgb_color(fill));
            l.text(110, 155, st.font, rgb_color({255, 255, 0}), "on a fill");
            box(l, st);
        };
    };
    auto clipped_box = [&](bool clip) {
        return [=](PaintList& l, const Style& st) {
            l.text(110, 155, st.font, rgb_color({255, 255, 0}), "shadowed");
            if (clip) l.clip(100, 60, 150, 200);
            box(l, st);
            if (clip) l.clip(0, 0, 0, 0);
        };
    };
    const struct {
        const char* what;
        ListBuild a, b;
        bool a_kept = true;  // false: a's box lies within a clip, read back while nothing is kept for b
    } pairs[] = {
        {"text colour", text("shadowed", {255, 255, 0}, nullptr), text("shadowed", {0, 255, 255}, nullptr)},
        {"text bytes", text("shadowed", {255, 255, 0}, nullptr), text("shadowes", {255, 255, 0}, nullptr)},
        {"text font", text("shadowed", {255, 255, 0}, regular), text("shadowed", {255, 255, 0}, bold)},
        {"line width", line(1, LineSolid, 90), line(3, LineSolid, 90)},
        {"line width 0 and 1", line(0, LineSolid, 90), line(1, LineSolid, 90)},
        {"line style", line(1, LineSolid, 90), line(1, LineOnOffDash, 90)},
        {"line end", line(1, LineSolid, 90), line(1, LineSolid, 95)},
        {"outline colour", outline({255, 0, 0}), outline({255, 0, 1})},
        {"a point of a polyline", zigzag(95), zigzag(96)},
        {"an arc's sweep", arc(270 * 64), arc(200 * 64)},
        {"the clip of a text", clipped_text(150), clipped_text(130)},
        {"the fill under a text", fill_then_text({200, 30, 90}), fill_then_text({30, 200, 90})},
        {"a clip on the box", clipped_box(true), clipped_box(false), false},
    };
    unsigned long background = unused_background();
    for (const auto& p : pairs) {
        // A background of its own: no box of another case is kept for it.
        ++background;
        const PaintList a = built(p.a, style), b = built(p.b, style);
        const std::vector<uint32_t> ref_a = reference_frame(a, background), ref_b = reference_frame(b, background);
        ASSERT_GT(differing(ref_a, ref_b), 0u) << p.what << ": the lists draw the same";
        long trips = 0;
        list_frame(a, background, nullptr);
        EXPECT_EQ(differing(list_frame(a, background, &trips), ref_a), 0u) << p.what;
        EXPECT_EQ(trips == 0, p.a_kept) << p.what << " (a kept)";
        EXPECT_EQ(differing(list_frame(b, background, &trips), ref_b), 0u) << p.what << " (b after a)";
        EXPECT_GT(trips, 0) << p.what << " (b read back)";
        EXPECT_EQ(differing(list_frame(b, background, &trips), ref_b), 0u) << p.what << " (b kept)";
        EXPECT_EQ(trips, 0) << p.what << " (b kept)";
        EXPECT_EQ(differing(list_frame(a, background, &trips), ref_a), 0u) << p.what << " (a again)";
        EXPECT_EQ(trips, 0) << p.what << " (a still kept, or b's copied within the clip)";
    }
}

// A frame recomposed in part holds, outside its damaged areas, the last frame's
// finished pixels, drawn over later in that frame: a box read back across the edge of
// the damage is not kept. One whose damaged part has the layers of a kept box there is
// copied, whatever lies under the rest of it.
TEST_P(KnownBoxes, PartialFramesKeepOnlyWhatTheyComposed) {
    const Style style = find_style(&toolkit_context, "default");
    // A wide box with text in its shadow, left (l, from x 110) and right (from x 330),
    // and text drawn over the shadow after it (o, from x 220; none when without_o).
    auto scene = [&](Rgb l, bool with_l, bool with_o, Rgb o) {
        PaintList p;
        if (with_l) p.text(110, 158, style.font, rgb_color(l), "left");
        p.text(330, 158, style.font, rgb_color({255, 255, 255}), "right");
        paint_fill_rounded_rect(p, style, 100, 100, 400, 140);
        if (with_o) p.text(220, 158, style.font, rgb_color(o), "over");
        return p;
    };
    const Rgb yellow{255, 255, 0}, cyan{0, 255, 255}, red{255, 40, 40}, green{40, 255, 40};
    const std::vector<PixelRect> left{{95, 140, 160, 170}}, left_and_over{{95, 140, 280, 170}},
        over_and_right{{210, 140, 390, 170}};
    const PaintList first = scene(yellow, true, true, cyan), second = scene(red, true, true, cyan),
                    no_over = scene(red, true, false, cyan), third = scene(red, true, true, yellow),
                    third_redrawn = scene(red, false, true, yellow), fourth = scene(green, true, true, yellow);
    const unsigned long bg = unused_background();
    const std::vector<uint32_t> second_frame = reference_frame(second, bg), no_over_frame = reference_frame(no_over, bg),
                                third_frame = reference_frame(third, bg), fourth_frame = reference_frame(fourth, bg);
    long trips = 0;
    list_frame(first, bg, nullptr);
    // The left text changes: the box is read back, across the damage's edge.
    EXPECT_EQ(differing(list_frame(second, bg, &trips, &left), second_frame), 0u);
    EXPECT_GT(trips, 0);
    // The text over it goes, in a frame recomposing the left of the box and that text:
    // were the box kept above, its pixels would hold the text, and match here.
    EXPECT_EQ(differing(list_frame(no_over, bg, nullptr, &left_and_over), no_over_frame), 0u);
    list_frame(no_over, bg, nullptr);
    EXPECT_EQ(differing(list_frame(no_over, bg, &trips), no_over_frame), 0u);
    EXPECT_EQ(trips, 0);
    // The text over it changes, and the left text, outside the damage, is not drawn
    // again: where the damage meets the box, the right text lies under it, as in the
    // box kept for the list without the text over it, so that is copied.
    list_frame(second, bg, nullptr);
    EXPECT_EQ(differing(list_frame(third_redrawn, bg, &trips, &over_and_right), third_frame), 0u);
    EXPECT_EQ(trips, 0);
    // The left text changes with the box wholly inside the damage: read back and kept.
    const std::vector<PixelRect> all{{0, 0, back_buffer.width, back_buffer.height}};
    list_frame(third, bg, nullptr);
    EXPECT_EQ(differing(list_frame(fourth, bg, &trips, &all), fourth_frame), 0u);
    EXPECT_GT(trips, 0);
    EXPECT_EQ(differing(list_frame(fourth, bg, &trips), fourth_frame), 0u);
    EXPECT_EQ(trips, 0);
}

TEST_P(KnownBoxes, BoxesCutOffAtTheWindowsEdges) {
    // A smaller window: the list, the entries, the buttons and the graph reach past it.
    XResizeWindow(app_display, main_window, 700, 520);
    know_window(main_window, 700, 520, DefaultDepth(app_display, DefaultScreen(app_display)), true);
    expect_same_as_read_back("700 x 520");
    XResizeWindow(app_display, main_window, 960, 680);
    know_window(main_window, 960, 680, DefaultDepth(app_display, DefaultScreen(app_display)), true);
    expect_same_as_read_back("960 x 680 again");
}

INSTANTIATE_TEST_SUITE_P(Modes, KnownBoxes, ::testing::Values(RenderMode::dirty, RenderMode::retained),
                         [](const auto& info) { return info.param == RenderMode::dirty ? "dirty" : "retained"; });

}  // namespace

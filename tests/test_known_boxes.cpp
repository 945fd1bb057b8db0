// In process, the rounded look: boxes blended over what the frame itself drew are
// copied from kept pixmaps instead of read back, and the frame is byte for byte the
// one that reading back every box gives, in every state the window shows, in a dark
// and a light theme, at the full size and cut off at the window's edges.
#include "support/main_window_bed.h"
#include "support/round_trips.h"
#include "support/x_session.h"

#include <X11/keysym.h>
#include <cstdlib>
#include <functional>

#include "monitor/app.h"
#include "monitor/window_content.h"
#include "toolkit/back_buffer.h"
#include "toolkit/box_drawing.h"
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

class RoundedWindowEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(open_main_window_with_example_data(theme_name(), &error)) << error;
        ASSERT_TRUE(rounding_active());
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new RoundedWindowEnvironment);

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
    void TearDown() override { keep_known_boxes = true; }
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
    };
    for (const Step& s : steps) {
        s.act();
        expect_same_as_read_back(s.what);
    }
    EXPECT_GT(kept_box_pixmaps(), 0u);
}

// Only boxes over something the frame cannot know (the list's header cells over its
// outline, the Interval entry's shadow over its caption's colon) still read back.
// Whole frames: a steady one that recomposes only what changed draws nothing at all.
TEST_P(KnownBoxes, SteadyFrameReadsLittleBack) {
    keep_known_boxes = false;
    frame();
    recompose_whole_next();
    long before = round_trips();
    redraw_all();
    const long reading_back = round_trips() - before;
    keep_known_boxes = true;
    frame();
    recompose_whole_next();
    before = round_trips();
    redraw_all();
    const long kept = round_trips() - before;
    EXPECT_LT(kept * 2, reading_back) << kept << " round trips with kept boxes, " << reading_back << " without";
}

// Frames of a few boxes and draws on the back buffer alone, submitted as one list.
struct ListCase {
    const char* what;
    std::function<void(PaintList&, const Style&)> build;
    bool reads_back;  // some box lies over something unknown
};

std::vector<uint32_t> list_frame(const PaintList& list, unsigned long background, long* trips) {
    const Drawable d = begin_frame(app_display, main_window, background);
    EXPECT_EQ(d, back_buffer.pixmap);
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

TEST_P(KnownBoxes, BoxesOverKnownLayersAreCopiedAndExact) {
    const Style style = find_style(&toolkit_context, "default");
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
         true},
        {"a box over a line",
         [](PaintList& l, const Style& st) {
             l.line(90, 90, 300, 160, rgb_color({0, 255, 0}));
             paint_fill_rounded_rect(l, st, 100, 100, 200, 140);
         },
         true},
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
        PaintList list;
        c.build(list, style);
        for (unsigned long background : {app_background_pixel, 0x102030ul}) {
            keep_known_boxes = false;
            long reference_trips = 0;
            const std::vector<uint32_t> reference = list_frame(list, background, &reference_trips);
            keep_known_boxes = true;
            list_frame(list, background, nullptr);
            long trips = 0;
            EXPECT_EQ(differing(list_frame(list, background, &trips), reference), 0u) << c.what;
            EXPECT_GT(reference_trips, 0) << c.what;
            EXPECT_EQ(trips > 0, c.reads_back) << c.what << ": " << trips << " round trips";
        }
    }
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

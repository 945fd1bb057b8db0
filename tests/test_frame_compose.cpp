// In process, the rounded look: a frame composed from the backdrop (the background and
// every list's back) with the fronts drawn over a copy of it is, byte for byte, every
// list drawn whole in draw order over the background. Scenes of lists are stepped
// through changes (a front, a back, a box moving, a front under a later list's back,
// which is drawn whole in order), with boxes over text, lines and clips, overlapping
// shadows and boxes past the edges; so is the real window in its states, at its full
// size and cut off at its edges, in a dark and a light theme. Frames that change only
// fronts read nothing back, and nothing changes outside the areas a frame returns.
#include "support/quiet_stdout.h"
#include "support/main_window_bed.h"
#include "support/recompose_whole.h"
#include "support/round_trips.h"
#include "support/synthetic_events.h"
#include "support/x_session.h"

#include <X11/keysym.h>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <unistd.h>

#include "frame/theme.h"
#include "monitor/app.h"
#include "monitor/main_window.h"
#include "monitor/run_view.h"
#include "monitor/window_content.h"
#include "toolkit/back_buffer.h"
#include "toolkit/box_drawing.h"
#include "toolkit/font_cache.h"
#include "toolkit/compose.h"
#include "toolkit/paint_list.h"
#include "toolkit/render_mode.h"
#include "toolkit/rounded_look.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "toolkit/window_state.h"
#include "widgets/button.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

namespace {

// One theme a process: nord, or FRAME_COMPOSE_THEME (CTest runs it once more light).
const char* theme_name() {
    const char* t = std::getenv("FRAME_COMPOSE_THEME");
    return t && *t ? t : "nord";
}

const auto* const environment = ::testing::AddGlobalTestEnvironment(new MainWindowEnvironment(theme_name(), true));

// The pixels of a drawable, 0xRRGGBB, row by row; empty (with a failure) when the
// server refuses the read-back.
std::vector<uint32_t> pixels_of(Drawable d, int width, int height) {
    std::vector<uint32_t> px;
    XImage* img = XGetImage(app_display, d, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
    if (!img) {
        ADD_FAILURE() << "cannot read back " << width << " x " << height;
        return px;
    }
    px.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) px.push_back(static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFFu);
    XDestroyImage(img);
    return px;
}

// Empty when a and b hold the same pixels; else how many differ, where, and the first.
std::string difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width) {
    if (a.size() != b.size() || a.empty()) return "the frames are of different sizes or unread";
    long count = 0;
    PixelRect where;
    std::ostringstream first;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
        if (count++ == 0)
            first << " first at (" << x << ", " << y << "): " << std::hex << a[i] << " against " << b[i];
        where = bounding(where, PixelRect{x, y, x + 1, y + 1});
    }
    if (count == 0) return "";
    std::ostringstream s;
    s << count << " pixels differ within (" << where.x0 << ", " << where.y0 << ")-(" << where.x1 << ", " << where.y1
      << ");" << first.str();
    return s.str();
}

// Empty when every pixel that differs between the frames lies in one of the areas.
std::string changed_outside(const std::vector<uint32_t>& before, const std::vector<uint32_t>& now, int width,
                            const std::vector<PixelRect>& areas) {
    if (before.size() != now.size()) return "the frames are of different sizes";
    long count = 0;
    PixelRect where;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (before[i] == now[i]) continue;
        const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
        const PixelRect px{x, y, x + 1, y + 1};
        if (meets_any(px, areas)) continue;
        ++count;
        where = bounding(where, px);
    }
    if (count == 0) return "";
    std::ostringstream s;
    s << count << " pixels changed outside the frame's areas, within (" << where.x0 << ", " << where.y0 << ")-("
      << where.x1 << ", " << where.y1 << ")";
    return s.str();
}


// ---- Scenes of lists composed in a back buffer of their own ----

constexpr int scene_width = 480, scene_height = 320;
const PixelRect whole_scene{0, 0, scene_width, scene_height};

int depth() { return DefaultDepth(app_display, DefaultScreen(app_display)); }

// A back buffer, its GC and what its last frame left.
struct Composer {
    Pixmap buffer = 0;
    GC gc = nullptr;
    LastFrame last;
    bool fresh = true;
    Composer() {
        buffer = XCreatePixmap(app_display, main_window, scene_width, scene_height, static_cast<unsigned>(depth()));
        gc = XCreateGC(app_display, buffer, 0, nullptr);
    }
    ~Composer() {
        XFreePixmap(app_display, buffer);
        if (last.backdrop) XFreePixmap(app_display, last.backdrop);
        XFreeGC(app_display, gc);
    }
    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;
    DrawTarget target(Drawable d) const {
        return DrawTarget{app_display, DefaultScreen(app_display), d, gc, scene_width, scene_height, depth(), nullptr};
    }
};

// The lists drawn whole in draw order on a fresh pixmap filled with the background.
std::vector<uint32_t> in_order(const Composer& c, const std::vector<PaintList>& lists, unsigned long background) {
    const Pixmap fresh =
        XCreatePixmap(app_display, main_window, scene_width, scene_height, static_cast<unsigned>(depth()));
    XSetForeground(app_display, c.gc, background);
    XFillRectangle(app_display, fresh, c.gc, 0, 0, scene_width, scene_height);
    draw_in_order(c.target(fresh), lists);
    std::vector<uint32_t> px = pixels_of(fresh, scene_width, scene_height);
    XFreePixmap(app_display, fresh);
    return px;
}

struct Composed {
    std::vector<PixelRect> areas;
    long trips = 0;               // round trips of the frame
    unsigned long requests = 0;   // requests it sent
};

// Composes one frame of lists; the buffer must then equal the lists drawn in order, and
// may have changed only within the areas the frame returns.
Composed compose_and_check(Composer& c, const std::vector<PaintList>& lists, unsigned long background,
                           const std::string& what) {
    std::vector<uint32_t> before;
    if (!c.fresh) before = pixels_of(c.buffer, scene_width, scene_height);
    // First, so that the colours the lists name are known when the frame is counted.
    const std::vector<uint32_t> reference = in_order(c, lists, background);
    Composed r;
    const long trips = round_trips();
    const unsigned long first = NextRequest(app_display);
    r.areas = compose_frame(c.last, c.target(c.buffer), background, lists, c.fresh);
    r.requests = NextRequest(app_display) - first;
    r.trips = round_trips() - trips;
    c.fresh = false;
    const std::vector<uint32_t> now = pixels_of(c.buffer, scene_width, scene_height);
    EXPECT_EQ(difference(now, reference, scene_width), "") << what;
    if (!before.empty()) {
        EXPECT_EQ(changed_outside(before, now, scene_width, r.areas), "") << what;
    }
    return r;
}

// What a scene's steps change: the front that changes, the back that changes, the box
// that moves by dx.
struct Knobs {
    int front = 0;
    int back = 0;
    int dx = 0;
};

// A colour that follows a knob.
Rgb tone(Rgb base, int k) {
    return Rgb{base.r, static_cast<unsigned char>((base.g + 70 * k) % 256), static_cast<unsigned char>((base.b + 40 * k) % 256)};
}

// The rounded look's box in one of two kinds: a fill (strength 0.5) or a panel (1.0).
void box(PaintList& l, const Style& st, int x0, int y0, int x1, int y1, int kind = 0) {
    if (kind % 2 == 0) paint_fill_rounded_rect(l, st, x0, y0, x1, y1);
    else paint_panel(l, st, x0, y0, x1, y1);
}

// A scene's lists in draw order. A back list holds its commands in its back until its
// scene begins its front; a front list is all front, as a label's is.
struct Layers {
    std::deque<PaintList> lists;  // references stay good as lists are added
    std::vector<bool> from_back;
    PaintList& back() {
        from_back.push_back(true);
        return lists.emplace_back();
    }
    PaintList& front() {
        from_back.push_back(false);
        return lists.emplace_back();
    }
    // The lists, those whose front the scene never began all back.
    std::vector<PaintList> done() {
        for (std::size_t i = 0; i < lists.size(); ++i)
            if (from_back[i] && lists[i].fronts.empty()) lists[i].begin_front();
        return {lists.begin(), lists.end()};
    }
};

using SceneBuild = std::function<void(Layers&, const Style&, const Knobs&)>;
struct Scene {
    const char* what;
    SceneBuild build;
    // A front lies under a later list's back where the changing front is: in the rounded
    // look, in the plain one (no shadows).
    bool conflict, plain_conflict;
};

std::vector<Scene> scenes() {
    const Rgb yellow{255, 255, 0}, green{0, 255, 0}, red{255, 0, 0}, cyan{0, 200, 255}, white{255, 255, 255},
        orange{250, 120, 0};
    return {
        {"two boxes whose shadows overlap, a third over both",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             box(ls.back(), st, 100, 100, 200, 140, k.back);
             box(ls.back(), st, 210, 100, 300, 140);
             PaintList& over = ls.back();
             box(over, st, 150 + k.dx, 130, 260 + k.dx, 170);
             over.begin_front();
             over.text(160 + k.dx, 155, st.font, rgb_color(tone(yellow, k.front)), "over both");
         },
         false, false},
        {"a box over a plain fill",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             ls.back().fill(80, 80, 400, 200, rgb_color(tone({200, 30, 90}, k.back)));
             PaintList& l = ls.back();
             box(l, st, 100 + k.dx, 100, 200 + k.dx, 140);
             l.begin_front();
             l.text(110 + k.dx, 125, st.font, rgb_color(tone(white, k.front)), k.front % 2 ? "52.0 C" : "49.5 C");
         },
         false, false},
        {"boxes past every edge of the frame",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             PaintList& l = ls.back();
             box(l, st, -40 + k.dx, -20, 60 + k.dx, 30, k.back);
             box(l, st, scene_width - 60, scene_height - 40, scene_width + 40, scene_height + 20);
             l.begin_front();
             l.text(scene_width - 50 - 3 * k.front, scene_height - 10, st.font, rgb_color(yellow), "cut off at the edge");
             ls.front().text(-10 + 2 * k.front, 12, st.font, rgb_color(cyan), "from off the left");
         },
         false, false},
        {"a box over text",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             ls.back().text(190, 120, st.font, rgb_color(tone(yellow, k.back)), "under the shadow");
             box(ls.back(), st, 100 + k.dx, 100, 200 + k.dx, 140);
             ls.front().text(110, 125, st.font, rgb_color(tone(white, k.front)), "on the box");
         },
         false, false},
        {"a box over a line",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             ls.back().line(90, 90, 300, 160 + 5 * k.back, rgb_color(green));
             PaintList& l = ls.back();
             box(l, st, 100 + k.dx, 100, 200 + k.dx, 140);
             l.begin_front();
             l.line(110, 130 - 3 * k.front, 190, 110, rgb_color(red));
         },
         false, false},
        {"a box over a wide dashed line and an outline",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             PaintList& under = ls.back();
             under.line_width(3);
             under.line_style(LineOnOffDash);
             under.line(90, 150, 300, 90, rgb_color(green));
             under.line_style(LineSolid);
             under.rect(80, 85, 230, 155, rgb_color(tone(red, k.back)));
             box(ls.back(), st, 100 + k.dx, 100, 200 + k.dx, 140);
             PaintList& f = ls.front();
             f.line_width(2);
             f.line_style(LineOnOffDash);
             f.line(100, 120 + 4 * k.front, 250, 140, rgb_color(yellow));
         },
         false, false},
        {"a box over a polyline, an arc and a filled arc",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             PaintList& under = ls.back();
             const XPoint zigzag[] = {{90, 150}, {130, static_cast<short>(95 + 3 * k.back)}, {170, 160}, {230, 90}};
             under.polyline(zigzag, std::size(zigzag), rgb_color(cyan));
             under.arc(80, 80, 150, 170, 0, 270 * 64, rgb_color(white));
             under.fill_arc(170, 120, 230, 170, 45 * 64, 200 * 64, rgb_color(orange));
             PaintList& l = ls.back();
             box(l, st, 100 + k.dx, 100, 200 + k.dx, 140);
             l.begin_front();
             const XPoint trace[] = {{105, 135}, {140, static_cast<short>(110 + 5 * k.front)}, {195, 130}};
             l.line_width(2);
             l.polyline(trace, std::size(trace), rgb_color(yellow));
         },
         false, false},
        {"a box over text drawn within a clip",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             PaintList& under = ls.back();
             under.clip(150 - 20 * k.back, 100, 205, 160);
             under.text(120, 152, st.font, rgb_color(yellow), "half of it clipped away");
             under.fill(190, 90, 260, 110, rgb_color({20, 200, 20}));
             under.clip(0, 0, 0, 0);
             box(ls.back(), st, 100 + k.dx, 100, 200 + k.dx, 140);
             PaintList& f = ls.front();
             f.clip(100, 95, 160 + 10 * k.front, 150);
             f.text(105, 130, st.font, rgb_color(cyan), "a clipped front");
             f.clip(0, 0, 0, 0);
         },
         false, false},
        {"a box over one over text, and one over both",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             ls.back().text(110, 155, st.font, rgb_color(yellow), "shadowed");
             box(ls.back(), st, 100, 100, 200, 140);
             box(ls.back(), st, 190, 120, 280, 150, k.back);
             ls.back().text(200, 165, st.font, rgb_color(tone(cyan, k.back)), "between");
             PaintList& l = ls.back();
             box(l, st, 150 + k.dx, 130, 260 + k.dx, 170);
             l.begin_front();
             l.text(160 + k.dx, 150, st.font, rgb_color(tone(white, k.front)), "on top");
         },
         false, false},
        {"a clipped box, then a box over it",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             PaintList& clipped = ls.back();
             clipped.clip(100, 100, 150 + 10 * k.back, 160);
             box(clipped, st, 100, 100, 200, 140);
             clipped.clip(0, 0, 0, 0);
             PaintList& l = ls.back();
             box(l, st, 120 + k.dx, 120, 220 + k.dx, 160);
             l.begin_front();
             l.text(130 + k.dx, 145, st.font, rgb_color(tone(yellow, k.front)), "over");
         },
         false, false},
        {"a front over an earlier box's shadow",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             box(ls.back(), st, 100 + k.dx, 100, 200 + k.dx, 140, k.back);
             ls.front().text(110, 155, st.font, rgb_color(tone(yellow, k.front)), "in the shadow");
         },
         false, false},
        {"a front under a later front",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             box(ls.back(), st, 60 + k.dx, 60, 300 + k.dx, 200, k.back);
             ls.front().fill(80, 80, 200 + 10 * k.front, 120, rgb_color(tone({40, 40, 200}, k.front)));
             ls.front().text(90, 105, st.font, rgb_color(white), "over the other front");
         },
         false, false},
        {"a front that grows and shrinks over a box",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             box(ls.back(), st, 40 + k.dx, 60, 440 + k.dx, 100, k.back);
             static const char* const texts[] = {"t= 10s  51.0 C  hottest acpitz", "t=  9s", "", "t= 11s  49.5 C"};
             ls.front().text(50, 85, st.font, rgb_color(white), texts[k.front % 4]);
         },
         false, false},
        {"a back's clip, line width and style left set, and its front",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             PaintList& l = ls.back();
             l.clip(0, 0, 100, 100);
             l.line_width(4);
             l.line_style(LineOnOffDash);
             l.fill(20, 20, 300 + 10 * k.back, 300, rgb_color({60, 60, 140}));
             box(l, st, 30 + k.dx, 30, 200 + k.dx, 80);
             l.line(10, 90, 250, 90, rgb_color(green));
             l.begin_front();
             l.line(120, 150, 300, 150 + 5 * k.front, rgb_color(yellow));
             l.text(150, 180, st.font, rgb_color(tone(white, k.front)), "past the back's clip");
         },
         false, false},
        {"front parts of one list, one changing over the other",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             PaintList& l = ls.back();
             box(l, st, 40 + k.dx, 40, 400 + k.dx, 200, k.back);
             l.begin_front();
             const XPoint series[] = {{50, 150}, {150, 90}, {250, 170}, {390, 60}};
             l.line_width(2);
             l.polyline(series, std::size(series), rgb_color(cyan));
             l.begin_front();
             l.line(60 + 40 * k.front, 45, 60 + 40 * k.front, 195, rgb_color(white));
             l.text(64 + 40 * k.front, 60, st.font, rgb_color(white), "47.5 C");
             l.begin_front();
             l.text(300, 190, st.font, rgb_color(yellow), "a third part");
         },
         false, false},
        // A plain outline leaves its line width behind for the rest of its part: lines
        // after it keep that width in a frame that draws only part of the list.
        {"lines after a plain outline, the outline outside the change",
         [=](Layers& ls, const Style&, const Knobs& k) {
             PaintBox outline;
             outline.kind = BoxKind::outline;
             outline.border = rgb_color(red);
             outline.border_width = 3;
             PaintList& back = ls.back();
             back.box(10 + k.dx, 10, 60 + k.dx, 60, outline);
             back.line(200, 100, 400, 100, rgb_color(green));
             back.begin_front();
             back.box(10, 200, 60, 250, outline);
             back.line(200, 220, 400, 220, rgb_color(yellow));
             PaintList& crossing = ls.back();
             crossing.line(300, 90, 300 + 10 * k.back, 110, rgb_color(white));
             crossing.begin_front();
             crossing.line(300, 210, 300 + 10 * k.front, 230, rgb_color(cyan));
         },
         false, false},
        {"a front under a later box's shadow",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             ls.front().text(110, 155, st.font, rgb_color(tone(yellow, k.front)), k.front % 2 ? "shadows" : "shadowed");
             box(ls.back(), st, 100 + k.dx, 100, 200 + k.dx, 140, k.back);
         },
         true, false},
        {"a clipped polyline under a later panel",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             PaintList& trace = ls.front();
             trace.clip(20, 20, 300, 181);
             const XPoint pts[] = {{30, 170}, {150, static_cast<short>(178 - k.front)}, {290, 172}};
             trace.line_width(2);
             trace.polyline(pts, std::size(pts), rgb_color(cyan));
             trace.clip(0, 0, 0, 0);
             box(ls.back(), st, 20 + k.dx, 176, 300 + k.dx, 260, 1 + k.back);
         },
         true, true},
        {"a front under a later plain fill",
         [=](Layers& ls, const Style& st, const Knobs& k) {
             ls.front().text(50, 50, st.font, rgb_color(tone(yellow, k.front)), "half covered");
             ls.back().fill(70 + k.dx, 30, 120 + k.dx, 60, rgb_color(tone({90, 90, 90}, k.back)));
         },
         true, true},
    };
}

struct SceneStep {
    const char* what;
    Knobs knobs;
    bool other_background = false;
    enum Kind { whole, front_only, none, any } kind;
};

class ComposedScenes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(app_display, nullptr);
        ASSERT_TRUE(rounding_active());
    }
};

// Each scene through one script of steps, over the window's background and another, in
// the rounded look and in the plain one.
TEST_F(ComposedScenes, EveryStepIsTheListsDrawnInOrder) {
    const Style style = find_style(&toolkit_context, "default");
    ASSERT_TRUE(style.has_rgb);
    for (const bool rounded : {true, false}) {
        rounded_look.look_on = rounded;
        const SceneStep steps[] = {
            {"first frame", {0, 0, 0}, false, SceneStep::whole},
            {"a front changes", {1, 0, 0}, false, SceneStep::front_only},
            {"nothing changes", {1, 0, 0}, false, SceneStep::none},
            {"a back changes", {1, 1, 0}, false, SceneStep::any},
            {"the box moves", {1, 1, 30}, false, SceneStep::any},
            {"the box moves back and a front changes", {2, 1, 0}, false, SceneStep::any},
            {"a front changes over the changed back", {3, 1, 0}, false, SceneStep::front_only},
            {"the back changes back", {3, 0, 0}, false, SceneStep::any},
            {"another background", {3, 0, 0}, true, SceneStep::whole},
            {"a front changes over the other background", {4, 0, 0}, true, SceneStep::front_only},
            {"the box moves over the other background", {4, 0, -25}, true, SceneStep::any},
        };
        for (const Scene& scene : scenes()) {
            Composer c;
            const bool conflict = rounded ? scene.conflict : scene.plain_conflict;
            for (const SceneStep& step : steps) {
                const std::string what = std::string(rounded ? "" : "plain: ") + scene.what + ": " + step.what;
                Layers layers;
                scene.build(layers, style, step.knobs);
                const std::vector<PaintList> lists = layers.done();
                const Composed r =
                    compose_and_check(c, lists, step.other_background ? 0x102030ul : app_background_pixel, what);
                const std::vector<PixelRect> whole{whole_scene};
                switch (step.kind) {
                case SceneStep::whole:
                    EXPECT_EQ(r.areas, whole) << what;
                    break;
                case SceneStep::front_only:
                    if (conflict) {
                        EXPECT_EQ(r.areas, whole) << what << ": drawn whole in order";
                    } else {
                        EXPECT_FALSE(r.areas.empty()) << what;
                        EXPECT_NE(r.areas, whole) << what;
                        EXPECT_EQ(r.trips, 0) << what << ": a frame of fronts reads nothing back";
                    }
                    break;
                case SceneStep::none:
                    EXPECT_TRUE(r.areas.empty()) << what;
                    EXPECT_EQ(r.requests, 0u) << what;
                    break;
                case SceneStep::any:
                    break;
                }
                std::vector<FramePart> parts;
                for (const PaintList& l : lists) {
                    parts.push_back(measure_parts(l));
                    parts.back().back_shows = back_shows_of(l);
                }
                if (step.knobs.dx == 0) {
                    EXPECT_EQ(!layer_conflicts(parts).empty(), conflict) << what << ": conflicts listed";
                }
            }
        }
    }
    rounded_look.look_on = true;
}

// Two lists drawing the same box over layers that differ in one thing only: after
// either, the frame of the other is its own. Once with the layers in the box's own
// back (the backdrop is drawn again there), once as an earlier list's front (under
// the box: the frame is drawn whole in order).
TEST_F(ComposedScenes, ChangedLayersUnderABoxAreDrawnAgain) {
    const Style style = find_style(&toolkit_context, "default");
    // Dark in either theme, so that every layer tells.
    const unsigned long dark = 0x081018;
    // Of one size, so that only the glyphs tell them apart (xfonts-base has them).
    XFontStruct* regular = load_font(app_display, "7x13");
    XFontStruct* bold = load_font(app_display, "7x13bold");
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    using Under = std::function<void(PaintList&, const Style&)>;
    auto text = [&](const char* s, Rgb color, XFontStruct* f) {
        return Under([=](PaintList& l, const Style& st) { l.text(110, 155, f ? f : st.font, rgb_color(color), s); });
    };
    auto line = [](int width, int style_, int y1) {
        return Under([=](PaintList& l, const Style&) {
            l.line_width(width);
            l.line_style(style_);
            l.line(90, 150, 300, y1, rgb_color({0, 255, 0}));
        });
    };
    auto outline = [](Rgb color) {
        // Its left side and bottom under the shadow.
        return Under([=](PaintList& l, const Style&) { l.rect(90, 85, 230, 150, rgb_color(color)); });
    };
    auto zigzag = [](short y) {
        return Under([=](PaintList& l, const Style&) {
            const XPoint pts[] = {{90, 150}, {130, y}, {170, 160}};
            l.polyline(pts, std::size(pts), rgb_color({0, 200, 255}));
        });
    };
    auto arc = [](int sweep) {
        return Under([=](PaintList& l, const Style&) { l.arc(80, 80, 150, 170, 0, sweep, rgb_color({255, 255, 255})); });
    };
    auto clipped_text = [](int clip_x0) {
        return Under([=](PaintList& l, const Style& st) {
            l.clip(clip_x0, 100, 205, 170);
            l.text(110, 155, st.font, rgb_color({255, 255, 0}), "clipped away");
            l.clip(0, 0, 0, 0);
        });
    };
    auto fill_then_text = [](Rgb fill) {
        return Under([=](PaintList& l, const Style& st) {
            l.fill(90, 145, 150, 162, rgb_color(fill));
            l.text(110, 155, st.font, rgb_color({255, 255, 0}), "on a fill");
        });
    };
    const struct {
        const char* what;
        Under a, b;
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
    };
    // The box over the layers: in their list after them, or a list of its own after a
    // front; a clip on the box is one more pair.
    auto box_list = [&](bool clip) {
        PaintList l;
        if (clip) l.clip(100, 60, 150, 200);
        box(l, style, 100, 100, 200, 140);
        if (clip) l.clip(0, 0, 0, 0);
        l.begin_front();
        return l;
    };
    for (const bool as_front : {false, true}) {
        for (std::size_t p = 0; p <= std::size(pairs); ++p) {
            const bool clip_pair = p == std::size(pairs);
            const std::string what = std::string(clip_pair ? "a clip on the box" : pairs[p].what) +
                                     (as_front ? " (an earlier front)" : " (in the box's back)");
            auto scene = [&](bool second) {
                PaintList under;
                if (as_front) under.begin_front();
                if (clip_pair) under.text(110, 155, style.font, rgb_color({255, 255, 0}), "shadowed");
                else (second ? pairs[p].b : pairs[p].a)(under, style);
                const bool clip = clip_pair && !second;
                if (as_front) return std::vector<PaintList>{under, box_list(clip)};
                if (clip) under.clip(100, 60, 150, 200);
                box(under, style, 100, 100, 200, 140);
                if (clip) under.clip(0, 0, 0, 0);
                under.begin_front();
                under.text(300, 40, style.font, rgb_color({255, 255, 255}), "elsewhere");
                return std::vector<PaintList>{under};
            };
            const std::vector<PaintList> a = scene(false), b = scene(true);
            Composer c;
            ASSERT_NE(difference(in_order(c, a, dark), in_order(c, b, dark),
                                 scene_width),
                      "")
                << what << ": the lists draw the same";
            compose_and_check(c, a, dark, what + ", a");
            compose_and_check(c, b, dark, what + ", b after a");
            const Composed steady = compose_and_check(c, b, dark, what + ", b again");
            EXPECT_TRUE(steady.areas.empty()) << what;
            EXPECT_EQ(steady.trips, 0) << what;
            const Composed back = compose_and_check(c, a, dark, what + ", a again");
            if (as_front) {
                EXPECT_EQ(back.areas, std::vector<PixelRect>{whole_scene}) << what << ": drawn in order";
            }
        }
    }
}

// A frame drawn in part holds, outside its areas, the last frame's finished pixels: a
// wide box with text in its shadow left and right (each a list of its own) and text over
// the shadow after it. A change of one side draws the box again across the area's edge.
TEST_F(ComposedScenes, PartialFramesDrawOnlyTheirAreas) {
    const Style style = find_style(&toolkit_context, "default");
    auto scene = [&](Rgb l, bool with_l, bool with_o, Rgb o, bool left_in_front = false) {
        std::vector<PaintList> lists(4);
        if (left_in_front) lists[0].begin_front();
        if (with_l) lists[0].text(110, 158, style.font, rgb_color(l), "left");
        lists[1].text(330, 158, style.font, rgb_color({255, 255, 255}), "right");
        lists[1].begin_front();
        box(lists[2], style, 100, 100, 400, 140);
        lists[2].begin_front();
        lists[3].begin_front();
        if (with_o) lists[3].text(220, 158, style.font, rgb_color(o), "over");
        if (!left_in_front) lists[0].begin_front();
        return lists;
    };
    const Rgb yellow{255, 255, 0}, cyan{0, 255, 255}, red{255, 40, 40}, green{40, 255, 40};
    Composer c;
    const PixelRect whole = whole_scene;
    auto within = [&](const Composed& r, PixelRect bound, const char* what) {
        EXPECT_FALSE(r.areas.empty()) << what;
        for (const PixelRect& a : r.areas)
            EXPECT_EQ(intersection_of(a, bound), a) << what << ": an area reaches past (" << bound.x0 << ", "
                                                    << bound.y0 << ")-(" << bound.x1 << ", " << bound.y1 << ")";
    };
    const PixelRect left{95, 140, 160, 170}, over{210, 140, 260, 170};
    compose_and_check(c, scene(yellow, true, true, cyan), app_background_pixel, "first");
    // The left text changes: the backdrop is drawn again about it, the box across the edge.
    Composed r = compose_and_check(c, scene(red, true, true, cyan), app_background_pixel, "the left text changes");
    within(r, left, "the left text changes");
    // The text over the box goes.
    r = compose_and_check(c, scene(red, true, false, cyan), app_background_pixel, "the text over it goes");
    within(r, over, "the text over it goes");
    EXPECT_EQ(r.trips, 0);
    r = compose_and_check(c, scene(red, true, true, yellow), app_background_pixel, "the text over it comes back");
    within(r, over, "the text over it comes back");
    EXPECT_EQ(r.trips, 0);
    // The left text goes and comes back, changed.
    compose_and_check(c, scene(red, false, true, yellow), app_background_pixel, "the left text goes");
    compose_and_check(c, scene(green, true, true, yellow), app_background_pixel, "the left text comes back");
    // The left text as a front under the box: a change of it is drawn whole in order.
    compose_and_check(c, scene(green, true, true, yellow, true), app_background_pixel, "the left text in front");
    r = compose_and_check(c, scene(yellow, true, true, yellow, true), app_background_pixel,
                          "the left text in front changes");
    EXPECT_EQ(r.areas, std::vector<PixelRect>{whole});
    // The text over the box changes while the left text lies under it in front: away from
    // the conflict, only the fronts are drawn again.
    r = compose_and_check(c, scene(yellow, true, true, red, true), app_background_pixel,
                          "the text over it changes, the left one in front");
    within(r, over, "the text over it changes, the left one in front");
    EXPECT_EQ(r.trips, 0);
}

// A box in a front blends over the backdrop and the fronts before it, as in draw order,
// though only the areas a frame draws are read back.
TEST_F(ComposedScenes, ABoxInAFrontBlendsOverWhatIsUnderIt) {
    const Style style = find_style(&toolkit_context, "default");
    Composer c;
    for (int k = 0; k < 5; ++k) {
        Layers layers;
        layers.back().fill(40, 40, 300, 200, rgb_color(tone({120, 30, 60}, k / 3)));
        layers.front().text(60, 120 + k, style.font, rgb_color({255, 255, 0}), "under a box in front");
        box(layers.front(), style, 80 + 20 * k, 100, 220 + 20 * k, 140);
        layers.front().text(250, 60, style.font, rgb_color(tone({255, 255, 255}, k)), "apart");
        const std::vector<PaintList> lists = layers.done();
        compose_and_check(c, lists, app_background_pixel, "a box in a front, step " + std::to_string(k));
    }
}

// A list more or fewer, or the lists in another order, is a frame of its own: whole.
TEST_F(ComposedScenes, ListsAddedOrTakenAwayGiveAWholeFrame) {
    const Style style = find_style(&toolkit_context, "default");
    auto scene = [&](int n) {
        Layers layers;
        box(layers.back(), style, 100, 100, 200, 140);
        if (n > 1) layers.front().text(110, 125, style.font, rgb_color({255, 255, 0}), "second");
        if (n > 2) box(layers.back(), style, 150, 120, 260, 170);
        return layers.done();
    };
    Composer c;
    for (const int n : {1, 2, 3, 2, 1, 3}) {
        const Composed r = compose_and_check(c, scene(n), app_background_pixel, std::to_string(n) + " lists");
        EXPECT_EQ(r.areas, std::vector<PixelRect>{whole_scene}) << n << " lists";
    }
}

// With the caches off every frame is drawn whole in draw order, the reference path.
TEST_F(ComposedScenes, WithTheCachesOffEveryFrameIsWholeInOrder) {
    const Style style = find_style(&toolkit_context, "default");
    const bool caching = toolkit_settings().caching;
    toolkit_settings().caching = false;
    Composer c;
    for (int front = 0; front < 3; ++front) {
        Layers layers;
        box(layers.back(), style, 100, 100, 200, 140);
        layers.front().text(110, 125 + front, style.font, rgb_color({255, 255, 0}), "a sample");
        const std::vector<PaintList> lists = layers.done();
        for (int again = 0; again < 2; ++again) {
            const Composed r = compose_and_check(c, lists, app_background_pixel, "caches off");
            EXPECT_EQ(r.areas, std::vector<PixelRect>{whole_scene});
        }
    }
    toolkit_settings().caching = caching;
}

// ---- The real window ----

// One frame of the window composed in the back buffer, read back whole.
std::vector<uint32_t> window_frame() {
    redraw_all();
    return pixels_of(back_buffer.pixmap, back_buffer.width, back_buffer.height);
}

// The window's state drawn whole in draw order on a fresh pixmap filled with the background.
std::vector<uint32_t> window_in_order() {
    const int w = known_window.width, h = known_window.height;
    const Pixmap fresh = XCreatePixmap(app_display, main_window, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                       static_cast<unsigned>(depth()));
    GC gc = XCreateGC(app_display, fresh, 0, nullptr);
    XSetForeground(app_display, gc, app_background_pixel);
    XFillRectangle(app_display, fresh, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFreeGC(app_display, gc);
    draw_window_content(fresh);
    std::vector<uint32_t> px = pixels_of(fresh, w, h);
    XFreePixmap(app_display, fresh);
    return px;
}

class WindowFrames : public ::testing::TestWithParam<RenderMode> {
protected:
    void SetUp() override {
        ASSERT_NE(app_display, nullptr);
        render_mode() = GetParam();
        back_buffer.exposed = true;
    }
    void TearDown() override { recompose_whole_next(); }
    // The frame composing what the step changed, the window it shows, and a whole frame:
    // each the state drawn whole in order.
    void expect_in_order(const char* what) {
        const std::vector<uint32_t> composed = window_frame();
        const std::vector<uint32_t> reference = window_in_order();
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(difference(composed, reference, known_window.width), "") << what << " (composed what changed)";
        EXPECT_EQ(difference(pixels_of(main_window, known_window.width, known_window.height), reference,
                             known_window.width),
                  "")
            << what << " (on the window)";
        recompose_whole_next();
        EXPECT_EQ(difference(window_frame(), reference, known_window.width), "") << what << " (a whole frame)";
    }
};

// A sample as a live run takes it: one more reading, then the status line, the graph
// and the list as they follow it.
void take_sample_like(double celsius) {
    MonitorState& s = monitor_state;
    if (s.sensors.empty()) s.sensors.emplace_back();
    record_reading(s.sensors[0], celsius);
    record_sample(s, 0);
    // The first sample of a run is shown as its start is: the views begin anew.
    show_run_change({std::nullopt, s.sample_count == 1, 1, false});
}

TEST_P(WindowFrames, EveryStateIsTheWindowDrawnInOrder) {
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
        {"entry text selected",
         [] {
             route_press(415, 512, 1);
             route_motion(540, 512);
             route_release(540, 512, 1);
         }},
        {"text shortened", [] { zone_entry->key(XK_BackSpace, ""); }},
        // Its shadow lies over its caption's colon, a front: drawn whole in order.
        {"the Interval entry focused and typed into",
         [] {
             route_press(300, 512, 1);
             route_release(300, 512, 1);
             interval_entry->key(XK_5, "5");
         }},
        {"the Interval entry left for the Count entry",
         [] {
             route_press(120, 512, 1);
             route_release(120, 512, 1);
         }},
        {"list row selected",
         [] {
             route_press(300, 330, 1);
             route_release(300, 330, 1);
         }},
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
        expect_in_order(s.what);
    }
}

// A whole frame reads its boxes back from the backdrop as it draws it; after that no
// frame of fronts reads anything back: not one after a sample, nor the hover, nor typing.
TEST_P(WindowFrames, SteadyFramesReadNothingBack) {
    recompose_whole_next();
    long before = round_trips();
    redraw_all();
    const long whole = round_trips() - before;
    EXPECT_GT(whole, 0) << "a whole frame composites its boxes over the backdrop";
    before = round_trips();
    redraw_all();
    EXPECT_EQ(round_trips() - before, 0) << "an unchanged frame";
    for (double celsius : {48.5, 51.25, 47.0}) {
        take_sample_like(celsius);
        before = round_trips();
        redraw_all();
        EXPECT_EQ(round_trips() - before, 0) << "the frame after a sample of " << celsius;
    }
    for (const auto& [x, y] : {std::pair{400, 180}, std::pair{800, 120}, std::pair{5, 5}}) {
        route_motion(x, y);
        before = round_trips();
        redraw_all();
        EXPECT_EQ(round_trips() - before, 0) << "the frame after a motion to " << x << "," << y;
    }
    route_press(500, 512, 1);
    route_release(500, 512, 1);
    redraw_all();  // the focus ring is the entry's back: the backdrop is drawn again there
    for (const auto& [keysym, chars] : {std::pair{XK_a, "a"}, std::pair{XK_b, "b"}, std::pair{XK_BackSpace, ""}}) {
        zone_entry->key(keysym, chars);
        before = round_trips();
        redraw_all();
        EXPECT_EQ(round_trips() - before, 0) << "the frame after typing " << (*chars ? chars : "BackSpace");
    }
}

TEST_P(WindowFrames, BoxesCutOffAtTheWindowsEdges) {
    // A smaller window: the list, the entries, the buttons and the graph reach past it.
    XResizeWindow(app_display, main_window, 700, 520);
    know_window(main_window, 700, 520, depth(), true);
    expect_in_order("700 x 520");
    XResizeWindow(app_display, main_window, 960, 680);
    know_window(main_window, 960, 680, depth(), true);
    expect_in_order("960 x 680 again");
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowFrames, ::testing::Values(RenderMode::dirty, RenderMode::retained),
                         [](const auto& info) { return info.param == RenderMode::dirty ? "dirty" : "retained"; });

// ---- Where the window's layers disagree with its draw order ----

// Each place, within the window, where a widget's front lies under a later widget's back.
std::vector<std::string> window_conflicts(const std::string& look, const char* state) {
    std::vector<FramePart> parts;
    for (const WindowRow& row : window_rows) {
        PaintList list;
        paint_row(row, list);
        parts.push_back(measure_parts(list));
        parts.back().back_shows = back_shows_of(list);
    }
    const PixelRect window{0, 0, default_window_width, default_window_height};
    std::vector<std::string> found;
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            const FramePart pair[] = {parts[i], parts[j]};
            for (const PixelRect& c : layer_conflicts(pair)) {
                const PixelRect r = intersection_of(c, window);
                if (r.empty()) continue;
                std::ostringstream s;
                s << look << ", " << state << ": the front of " << window_rows[i].name << " under the back of "
                  << window_rows[j].name << " at (" << r.x0 << ", " << r.y0 << ")-(" << r.x1 << ", " << r.y1 << ")";
                found.push_back(s.str());
            }
        }
    return found;
}

// The window built anew in a look (null: the plain one), showing example data.
void show_window_in(const char* theme) {
    current_theme = theme ? find_theme(theme) : nullptr;
    rounded_look = RoundedLook{};
    apply_theme_look(current_theme);
    release_window_content();
    build_window_content();
    Quiet quiet;
    start_sampling(true);
}

// In every look, in the states that move fronts about (the hover's readout at both ends
// of the graph, a long selected text in each entry, a list row selected, the focus ring
// of the graph and of the list), no front of the window lies under a later widget's back.
TEST(WindowLayers, NoFrontLiesUnderALaterWidgetsBack) {
    ASSERT_NE(app_display, nullptr);
    std::vector<const char*> looks{nullptr};
    for (const Theme& t : theme_catalogue) looks.push_back(t.id);
    std::vector<std::string> found;
    for (const char* look : looks) {
        show_window_in(look);
        ASSERT_EQ(rounding_active(), look != nullptr);
        const std::string name = look ? look : "plain";
        auto add = [&](const char* state) {
            for (std::string& s : window_conflicts(name, state)) found.push_back(std::move(s));
        };
        add("example data shown");
        route_motion(graph->x0 + 2, graph->y0 + 2);
        add("hover at the graph's top left");
        route_motion(graph->x1 - 2, graph->y1 - 2);
        add("hover at the graph's bottom right");
        route_motion(5, 5);
        route_press(300, 330, 1);
        route_release(300, 330, 1);
        add("a list row selected");
        for (TextEntry* e : {count_entry, interval_entry, zone_entry}) {
            route_press((e->x0 + e->x1) / 2, (e->y0 + e->y1) / 2, 1);
            route_release((e->x0 + e->x1) / 2, (e->y0 + e->y1) / 2, 1);
            for (int i = 0; i < 40; ++i) e->key(XK_W, "W");
            route_press(e->x0 + 3, (e->y0 + e->y1) / 2, 1);
            route_motion(e->x1 - 3, (e->y0 + e->y1) / 2);
            route_release(e->x1 - 3, (e->y0 + e->y1) / 2, 1);
        }
        add("long texts typed and selected in the entries");
        // Tab from the Zone entry to the graph, then on to the list: their rings.
        for (int i = 0; i < 5; ++i) {
            XEvent tab = key_event(app_display, main_window, XK_Tab);
            route_key(tab.xkey);
        }
        EXPECT_TRUE(graph->focused && graph->show_focus_ring) << name;
        add("the graph's ring");
        XEvent tab = key_event(app_display, main_window, XK_Tab);
        route_key(tab.xkey);
        EXPECT_TRUE(list_view->focused && list_view->show_focus_ring) << name;
        add("the list's ring");
    }
    std::string listing;
    for (const std::string& s : found) listing += "\n  " + s;
    EXPECT_TRUE(found.empty()) << found.size() << " places:" << listing;
    // The look the other tests of this program draw in, as they found it.
    show_window_in(theme_name());
    recompose_whole_next();
}

}  // namespace

// In process, the guard of every frame-saving shortcut: a scripted use of the real
// window (its widgets, routing and event loop turn by turn on a private Xvfb, a live
// run on a fixture sensor) in each render mode, in the plain look and in a dark and a
// light theme. After every step the window must hold, byte for byte, the full redraw
// of the same state from scratch: in immediate mode the cleared window drawn again,
// otherwise a fresh pixmap filled with the background, which the event loop's own
// frames never touch, with every composited box read back and blended.
#include "support/quiet_stdout.h"
#include "support/sysfs_fixture.h"
#include "support/x_session.h"

#include <X11/keysym.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "frame/theme.h"
#include "frame/x_errors.h"
#include "monitor/alarm_options.h"
#include "monitor/app.h"
#include "monitor/presentation.h"
#include "monitor/sensor_limits.h"
#include "monitor/run_view.h"
#include "monitor/window_content.h"
#include "toolkit/back_buffer.h"
#include "toolkit/render_mode.h"
#include "toolkit/rounded_look.h"
#include "toolkit/window_state.h"
#include "widgets/button.h"
#include "widgets/graph.h"
#include "widgets/graph_drawing.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

namespace {

// The screen leaves room around the window at its home place: 20 + 960 = 980 of 1280 across and 20
// + 680 = 700 of 1024 down. So the whole window can be read back until a step moves it. The
// script's fixed coordinates (covers, cleared areas, the wheel at (364, 150)) count on these
// sizes.
constexpr int screen_width = 1280, screen_height = 1024;
constexpr int window_x = 20, window_y = 20, window_width = 960, window_height = 680;

// The program's display on a private server of a known size, and a second connection
// for everything outside the program: input, other windows, the window manager's moves.
struct Servers : ::testing::Environment {
    PrivateXvfb xvfb;
    Display* outside = nullptr;
    // GoogleTest runs this once before the first test, so the tests of a process share one server
    // and both connections. Requests on two connections have no order between them until one is
    // synced; settle() and grab() put that order in.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(xvfb.start(std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x24", &error))
            << error;
        app_display = XOpenDisplay(xvfb.display_name.c_str());
        outside = XOpenDisplay(xvfb.display_name.c_str());
        ASSERT_NE(app_display, nullptr);
        ASSERT_NE(outside, nullptr);
        install_x_error_handler();
    }
};
// Registered while statics are initialized, which is before RUN_ALL_TESTS and so early enough.
// GoogleTest takes ownership of the object; this pointer is only for reaching `outside` from the
// fixture and must not be deleted.
Servers* const servers = static_cast<Servers*>(::testing::AddGlobalTestEnvironment(new Servers));

// Half-open: x1 and y1 are the first column and row past the area, so width is x1 - x0 and two
// touching rectangles share no pixel.
struct Rect {
    int x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Rect intersect(Rect a, Rect b) {
    return Rect{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}


struct Config {
    const char* theme;  // null: the plain look
    RenderMode mode;
};

// GoogleTest takes only letters, digits and underscores in a parameter's name, so the dash of
// "solarized-light" is replaced and the name becomes, for instance, solarized_light_retained. The
// mode's numeric value indexes the table, so the names must stay in the order of RenderMode's
// enumerators.
std::string config_name(const ::testing::TestParamInfo<Config>& info) {
    static const char* const modes[] = {"immediate", "dirty", "retained"};
    std::string theme = info.param.theme ? info.param.theme : "plain";
    std::replace(theme.begin(), theme.end(), '-', '_');
    return theme + "_" + modes[static_cast<int>(info.param.mode)];
}

// GoogleTest finds this by argument-dependent lookup when it prints the parameter. Without it the
// struct would be shown as raw bytes, among them a pointer. The index 0 is a filler, as
// config_name reads only the param.
void PrintTo(const Config& config, std::ostream* os) {
    *os << config_name(::testing::TestParamInfo<Config>(config, 0));
}

int mid_x(const Widget* w) { return (w->x0 + w->x1) / 2; }
int mid_y(const Widget* w) { return (w->y0 + w->y1) / 2; }

class FrameIdentity : public ::testing::TestWithParam<Config> {
public:
    SysfsFixture sysfs;
    EventLoop loop;
    Display* out = nullptr;
    // Kept by the steps themselves: a step that maps or removes a cover must update it before it
    // returns, because the comparison follows directly. grab() blanks these areas in the shown
    // picture and in the reference alike, so they compare equal whatever the cover shows.
    std::vector<Rect> hidden;  // window areas another window covers now
    // Both covers are made on the outside connection by steps and kept when unmapped, so a later
    // step can map the first again. Zero means not created yet, which TearDown relies on.
    Window cover = 0;
    Window inner_cover = 0;  // over `cover`, so that cover's going exposes a ring

    // The program keeps its state in globals that outlast a test, so each is put back here before
    // the window opens: theme, look, mode, back buffer, widgets and monitor state. The theme comes
    // first because the look is derived from it, and the sysfs root must point at the fixture
    // before sampling starts.
    void SetUp() override {
        ASSERT_NE(app_display, nullptr);
        out = servers->outside;
        const Config config = GetParam();
        current_theme = config.theme ? find_theme(config.theme) : nullptr;
        // Catches a theme name that find_theme does not know: the result would be null while the
        // config names a theme, and the test would quietly run in the plain look under a themed
        // name.
        ASSERT_EQ(current_theme == nullptr, config.theme == nullptr);
        // Reset before the theme's look is applied, since the script's last steps widen the
        // shadows in this same global and would otherwise pass them on to the next test.
        rounded_look = RoundedLook{};
        apply_theme_look(current_theme);
        render_mode() = config.mode;
        // The pixmap belongs to the earlier test's window. It is freed and the whole record
        // replaced, so the new window starts with no frame composed before it existed.
        if (back_buffer.pixmap) XFreePixmap(app_display, back_buffer.pixmap);
        back_buffer = BackBuffer{};

        // Start-up as warmtrace does it, on a window of its own for this configuration.
        open_main_window({window_x, window_y, window_width, window_height, 1, main_event_mask});
        XMapWindow(app_display, main_window);
        release_window_content();
        build_window_content();

        // Sysfs files end in a newline and give temperatures in millidegrees, so this zone reads
        // 45 C. Later ticks rewrite this same zone 0.
        sysfs.add_thermal_zone(0, "acpitz\n", "45000\n");
        sampling_sysfs_root = sysfs.root();
        monitor_state = MonitorState{};
        {
            Quiet quiet;
            start_sampling(false);
        }
        // Draws what start-up owes, so the script's first step, which does nothing, compares the
        // very first frame.
        settle();
    }

    // Undoes the settings that steps change and SetUp leaves alone: the sampling root, the alarm
    // settings and the limits flag. A new step that changes some other global has to restore it
    // here or in its own test, as the following runs do with a guard object.
    void TearDown() override {
        sampling_sysfs_root = system_sysfs_root;
        run_alarm_settings = AlarmSettings{};
        runs_read_limits = false;
        if (cover) XDestroyWindow(out, cover);
        if (inner_cover) XDestroyWindow(out, inner_cover);
        XSync(out, False);
        XDestroyWindow(app_display, main_window);
        // The sync makes the server's remaining events for this window arrive before the queue is
        // emptied. Left there, they would be handed to the next test's event loop, which has
        // another main window.
        XSync(app_display, False);
        // The destroyed window's last events.
        while (XPending(app_display)) {
            XEvent e;
            XNextEvent(app_display, &e);
        }
    }

    // Runs the event loop's turns until the queue is empty, every owed frame drawn and no
    // sample due: what warmtrace has done by the time it would sleep.
    void settle() {
        // The order matters. Syncing the outside connection first makes the server carry out the
        // input, moves and clears sent there; the second sync then brings the events they caused
        // into the program's queue. The other way round, the loop could find an empty queue and
        // stop before the step's events arrived.
        XSync(out, False);
        XSync(app_display, False);
        Quiet quiet;
        while (event_loop_turn(loop).at_once()) {
        }
        // The frames' drawing requests may still be on their way to the server. After this they
        // are done, so the other connection can see them.
        XSync(app_display, False);
    }

    // The next sample of the run falls due now, reading millidegrees.
    void tick(int millidegrees) {
        sysfs.set_zone_temp(0, std::to_string(millidegrees) + "\n");
        // Moving the run's start one interval into the past makes a sample due without waiting.
        // Nothing is read here: the sample is taken by the next settle(). Two ticks with no
        // settle() between would overwrite the first reading before anything saw it, which is why
        // the loops of ticks settle on each turn.
        monitor_state.started_at.tv_sec -= monitor_state.interval_seconds;
    }

    // These helpers only send input from the outside connection; nothing reacts until settle()
    // runs the loop. A step can therefore queue several actions for the loop to find together, or
    // call settle() between them to have each one drawn by itself. Buttons 4 and 5 are X's wheel
    // up and wheel down.
    void press(int x, int y, unsigned button = 1) { send_button_press(out, main_window, x, y, button); }
    void release(int x, int y, unsigned button = 1) { send_button_release(out, main_window, x, y, button); }
    void click(int x, int y, unsigned button = 1) { send_click(out, main_window, x, y, button); }
    void move(int x, int y) { send_motion(out, main_window, x, y); }
    void key(KeySym k) { send_key(out, main_window, k); }
    void type(const std::string& text) { send_text(out, main_window, text); }
    // The stop halfway gives the widget two motions with the button held, so a drag passes through
    // a middle state and not just from start to end.
    void drag(int x0, int y0, int x1, int y1) {
        press(x0, y0);
        move((x0 + x1) / 2, (y0 + y1) / 2);
        move(x1, y1);
        release(x1, y1);
    }
    void keys(KeySym k, int times) {
        for (int i = 0; i < times; ++i) key(k);
    }
    // The window's place on the root, from outside.
    Rect on_screen() {
        // The translated origin is the window's inside corner on the root. Seen from the window,
        // the screen then runs from (-rx, -ry) to (1280 - rx, 1024 - ry), and cutting that with
        // the window's size leaves the visible part. An origin at (681, 625) leaves 599 by 399
        // pixels. The size is the program's own record, so call this after settle().
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(out, main_window, DefaultRootWindow(out), 0, 0, &rx, &ry, &child);
        return intersect(Rect{0, 0, known_window.width, known_window.height},
                         Rect{-rx, -ry, screen_width - rx, screen_height - ry});
    }
    // The part of the window another top-level window covers, in window coordinates.
    Rect covered_by(Window other) {
        int wx = 0, wy = 0, ox = 0, oy = 0;
        Window child;
        XTranslateCoordinates(out, main_window, DefaultRootWindow(out), 0, 0, &wx, &wy, &child);
        XTranslateCoordinates(out, other, DefaultRootWindow(out), 0, 0, &ox, &oy, &child);
        XWindowAttributes a;
        XGetWindowAttributes(out, other, &a);
        // The cover's place relative to the window's inside corner. The covers are made without a
        // border, so their width and height are all they hide. The result may reach past the
        // window; grab() cuts it to the area it reads.
        return Rect{ox - wx, oy - wy, ox - wx + a.width, oy - wy + a.height};
    }
    // Pixels of drawable within r (window coordinates), 0xRRGGBB, with hidden areas 0.
    std::vector<uint32_t> grab(Drawable d, Rect r) {
        // The image is read on the other connection, so the program's drawing has to be finished
        // on the server first. For a window the area must lie on the screen, or the server refuses
        // it; difference() passes on_screen() for that reason.
        XSync(app_display, False);
        XImage* img = XGetImage(out, d, r.x0, r.y0, static_cast<unsigned>(r.x1 - r.x0),
                                static_cast<unsigned>(r.y1 - r.y0), AllPlanes, ZPixmap);
        std::vector<uint32_t> px;
        // No image gives an empty vector, which difference() reports as a failure to read and not
        // as a match.
        if (!img) return px;
        const int w = r.x1 - r.x0, h = r.y1 - r.y0;
        px.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        // The quick path copies whole rows of 32-bit pixels, stepping by bytes_per_line because a
        // row in the image may be padded. Any other pixel layout goes through XGetPixel one pixel
        // at a time, with the same result.
        const bool words = img->bits_per_pixel == 32 && img->byte_order == LSBFirst;
        for (int y = 0; y < h; ++y) {
            uint32_t* row = px.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
            if (words) std::memcpy(row, img->data + static_cast<size_t>(y) * static_cast<size_t>(img->bytes_per_line),
                                   static_cast<size_t>(w) * 4);
            else
                for (int x = 0; x < w; ++x) row[x] = static_cast<uint32_t>(XGetPixel(img, x, y));
            // In a 24-bit image the top byte of each word carries no colour, and a window and a
            // pixmap may hold different values there. Cleared, it cannot count as a difference.
            for (int x = 0; x < w; ++x) row[x] &= 0xFFFFFF;
        }
        for (const Rect& hr : hidden) {
            // Hidden areas are in window coordinates while px starts at r's corner, hence the
            // subtraction of r.x0 and r.y0 in the index. Cutting to r first keeps the index within
            // the vector.
            const Rect c = intersect(hr, r);
            for (int y = c.y0; y < c.y1; ++y)
                for (int x = c.x0; x < c.x1; ++x) px[static_cast<size_t>(y - r.y0) * static_cast<size_t>(w) + static_cast<size_t>(x - r.x0)] = 0;
        }
        XDestroyImage(img);
        return px;
    }
    // The full redraw of the current state, from scratch, within r; every composited
    // box blended over what it reads back.
    std::vector<uint32_t> reference(Rect r) {
        // Immediate mode has its reference drawn in the window itself, which overwrites what was
        // shown: the shown pixels must be read before this call. Zero width and height clear the
        // whole window, and False keeps the clear from sending exposures that would make the
        // program redraw. It also means that in this mode the next step starts from a fully
        // redrawn window.
        if (render_mode() == RenderMode::immediate) {
            XClearArea(app_display, main_window, 0, 0, 0, 0, False);
            draw_window_content(main_window);
            return grab(main_window, r);
        }
        const int screen = DefaultScreen(app_display);
        Pixmap fresh = XCreatePixmap(app_display, main_window, static_cast<unsigned>(known_window.width),
                                     static_cast<unsigned>(known_window.height),
                                     static_cast<unsigned>(DefaultDepth(app_display, screen)));
        GC gc = DefaultGC(app_display, screen);
        // A new pixmap's contents are undefined, so it is filled with the window's background
        // before the content is drawn. Without the fill, the pixels no widget covers would differ
        // at random.
        XSetForeground(app_display, gc, app_background_pixel);
        XFillRectangle(app_display, fresh, gc, 0, 0, static_cast<unsigned>(known_window.width),
                       static_cast<unsigned>(known_window.height));
        draw_window_content(fresh);
        // Nothing covers a pixmap, yet grab() blanks the hidden areas here too, so both sides have
        // zeros in the same places.
        std::vector<uint32_t> px = grab(fresh, r);
        XFreePixmap(app_display, fresh);
        return px;
    }
    // Empty when the window shows the reference; else where and how it differs.
    std::string difference() {
        // Taken once and used for both pictures, so that equal indexes mean the same pixel.
        const Rect r = on_screen();
        // Without this, a window off the screen would give nothing to compare and a step could
        // pass having checked no pixel.
        if (r.empty()) return "the window is wholly off the screen";
        // Read before reference() is called, since in immediate mode that call redraws this very
        // window.
        const std::vector<uint32_t> shown = grab(main_window, r);
        const std::vector<uint32_t> full = reference(r);
        if (shown.empty() || full.size() != shown.size()) return "cannot read the window back";
        const int w = r.x1 - r.x0;
        long count = 0;
        // Starts inside out, with the far corner as its minimum and the near one as its maximum,
        // so that the first differing pixel sets all four sides.
        Rect box{r.x1, r.y1, r.x0, r.y0};
        std::ostringstream first;
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] == full[i]) continue;
            // Turns an index back into window coordinates: with w = 960 and r at the origin, i =
            // 2000 is x = 80, y = 2. The box below then covers (80, 2)-(81, 3), its far corner
            // exclusive as in Rect.
            const int x = r.x0 + static_cast<int>(i) % w, y = r.y0 + static_cast<int>(i) / w;
            if (count++ == 0)
                first << std::hex << " first at (" << std::dec << x << ", " << y << "): shown " << std::hex
                      << shown[i] << ", full redraw " << full[i];
            box = Rect{std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
        }
        if (count == 0) return "";
        std::ostringstream s;
        s << count << " pixels differ within (" << box.x0 << ", " << box.y0 << ")-(" << box.x1 << ", " << box.y1
          << ");" << first.str();
        return s.str();
    }
};

struct Step {
    const char* what;
    // May capture the test's locals, and may call settle() to have frames drawn midway; the runner
    // settles once more afterwards. The check below it is a plain function pointer, so its lambda
    // cannot capture and works from the program's globals or from the fixture it is given.
    std::function<void(FrameIdentity&)> act;
    bool (*reached)(FrameIdentity&) = nullptr;  // the state the step is about, when it is not plain to see
};

// Each step through the event loop, then the window against a full redraw; then
// after_step's own checks, if any.
void run_identity_steps(FrameIdentity& t, const std::vector<Step>& steps,
                        const std::function<void(const Step&)>& after_step = {}) {
    for (const Step& step : steps) {
        step.act(t);
        t.settle();
        // Checked before the comparison, while the window still holds what the program itself
        // drew; this matters for checks that read pixels, as the limits' do. The expectations are
        // not fatal, so after a failed step the rest still run, from whatever state it left.
        EXPECT_TRUE(!step.reached || step.reached(t)) << "the step did not happen: " << step.what;
        EXPECT_EQ(t.difference(), "") << "after: " << step.what;
        // Comes after the comparison, so in immediate mode it sees the window as the reference
        // redraw left it.
        if (after_step) after_step(step);
    }
}

// The plain look drawn at once, a dark theme composed, a light theme retained.
const std::vector<Config> three_looks{Config{nullptr, RenderMode::immediate}, Config{"nord", RenderMode::dirty},
                                      Config{"solarized-light", RenderMode::retained}};

// Every step's events go through the event loop before the window is compared.
const std::vector<Step>& script() {
    // Spots on the widgets, read from the widgets themselves.
    static const auto graph_at = [](double fx, double fy) {
        // A fraction of the graph's whole box, labels and margins included, not of its plot. Read
        // when called, so it follows the graph's present size.
        return std::pair<int, int>{graph->x0 + static_cast<int>((graph->x1 - graph->x0) * fx),
                                   graph->y0 + static_cast<int>((graph->y1 - graph->y0) * fy)};
    };
    static const auto list_row_y = [](int row) {
        // Counts rows on the screen from the first one drawn, not entries of the list: row 2 is
        // the middle of the third visible row, whatever the list has scrolled to.
        return list_view->y0 + list_view->header_height + row * list_view->row_height + list_view->row_height / 2;
    };
    static const auto entry_end = [](TextEntry* e) { return std::pair<int, int>{e->x1 - 4, mid_y(e)}; };
    static const auto click_button = [](FrameIdentity& t, Button* b) { t.click(mid_x(b), mid_y(b)); };
    static const auto set_count = [](FrameIdentity& t, const char* text) {
        // Puts the focus in the entry, clears it and types the new count. The size is read now,
        // before the queued events are handled, and a click and End do not change the text, so it
        // is still the number of characters to delete. The extra backspace meets an empty entry.
        auto [x, y] = entry_end(count_entry);
        t.click(x, y);
        t.key(XK_End);
        t.keys(XK_BackSpace, static_cast<int>(count_entry->text.size()) + 1);
        t.type(text);
    };
    // Built once and shared by all nine configurations. That works although each test has new
    // widgets, because the lambdas look the widgets up when they run. The steps form one story:
    // many rely on the focus, texts, selection or run left by those before them, so a step put in,
    // moved or taken out can upset later checks.
    static const std::vector<Step> steps = {
        {"first frame", [](FrameIdentity&) {}},
        {"live sample, warmer", [](FrameIdentity& t) { t.tick(46500); }, [](FrameIdentity&) { return monitor_state.samples.size() >= 2; }},
        {"live sample, much warmer", [](FrameIdentity& t) { t.tick(71250); }},
        {"live sample, cooler", [](FrameIdentity& t) { t.tick(39000); }},
        {"hover over the graph", [](FrameIdentity& t) { auto [x, y] = graph_at(0.3, 0.5); t.move(x, y); }, [](FrameIdentity&) { return graph->hover; }},
        {"hover elsewhere on the graph", [](FrameIdentity& t) { auto [x, y] = graph_at(0.8, 0.2); t.move(x, y); }},
        {"pointer leaves the graph", [](FrameIdentity& t) { t.move(5, 5); }},
        {"live samples until the run ends", [](FrameIdentity& t) {
             // The run holds 11 samples when it ends: one from its start, three from the ticks
             // above and seven of these eight. The last tick finds the run over.
             for (int i = 0; i < 8; ++i) {
                 t.tick(40000 + i * 1750);
                 t.settle();
             }
         }, [](FrameIdentity&) { return !monitor_state.active && monitor_state.samples.size() == 11; }},
        {"wheel zooms in", [](FrameIdentity& t) {
             auto [x, y] = graph_at(0.6, 0.5);
             t.click(x, y, 4);
             t.click(x, y, 4);
         }, [](FrameIdentity&) { return graph->view_span > 0 && graph->view_span < 11; }},
        {"wheel zooms out", [](FrameIdentity& t) { auto [x, y] = graph_at(0.4, 0.5); t.click(x, y, 5); }},
        {"drag pans the graph", [](FrameIdentity& t) {
             // Dragging left brings later samples into view, so view_start rises above 0. It needs
             // the zoom from the steps before, as a full view has nothing further to show.
             auto [x0, y0] = graph_at(0.7, 0.5);
             auto [x1, y1] = graph_at(0.2, 0.6);
             t.drag(x0, y0, x1, y1);
         }, [](FrameIdentity&) { return graph->view_start > 0; }},
        {"plus zooms in", [](FrameIdentity& t) { t.key(XK_plus); }},
        {"left pans", [](FrameIdentity& t) { t.key(XK_Left); }},
        {"right pans", [](FrameIdentity& t) { t.keys(XK_Right, 3); }},
        {"minus zooms out", [](FrameIdentity& t) { t.key(XK_minus); }},
        {"r resets the view", [](FrameIdentity& t) { t.key(XK_r); }, [](FrameIdentity&) { return graph->view_start == 0; }},
        {"click selects a list row", [](FrameIdentity& t) { t.click(100, list_row_y(2)); }},
        {"down scrolls the selection", [](FrameIdentity& t) { t.keys(XK_Down, 9); }, [](FrameIdentity&) { return list_view->first_visible > 0; }},
        {"up moves it back", [](FrameIdentity& t) { t.keys(XK_Up, 4); }},
        // The graph and the list ring a focus reached by Tab, just outside their boxes.
        {"Tab from the list wraps to the Count entry", [](FrameIdentity& t) { t.key(XK_Tab); }, [](FrameIdentity&) { return count_entry->focused && !list_view->focused; }},
        {"Shift+Tab back to the list: its ring", [](FrameIdentity& t) { t.key(XK_ISO_Left_Tab); }, [](FrameIdentity&) { return list_view->focused && list_view->show_focus_ring; }},
        {"down with the list's ring", [](FrameIdentity& t) { t.keys(XK_Down, 2); }},
        {"Shift+Tab to the graph: the ring moves", [](FrameIdentity& t) { t.key(XK_ISO_Left_Tab); }, [](FrameIdentity&) { return graph->show_focus_ring && !list_view->focused; }},
        {"hover over the ringed graph", [](FrameIdentity& t) { auto [x, y] = graph_at(0.5, 0.4); t.move(x, y); }},
        {"plus zooms the ringed graph", [](FrameIdentity& t) { t.key(XK_plus); }, [](FrameIdentity&) { return graph->view_span > 0; }},
        {"r resets it", [](FrameIdentity& t) { t.key(XK_r); }},
        {"a click on the graph takes its ring away", [](FrameIdentity& t) { auto [x, y] = graph_at(0.5, 0.4); t.click(x, y); }, [](FrameIdentity&) { return graph->focused && !graph->show_focus_ring; }},
        {"held press on Stop", [](FrameIdentity& t) { t.press(mid_x(stop_button), mid_y(stop_button)); }, [](FrameIdentity&) { return stop_button->pressed; }},
        {"release on Stop", [](FrameIdentity& t) { t.release(mid_x(stop_button), mid_y(stop_button)); }},
        {"held press on Show example data",
         [](FrameIdentity& t) { t.press(mid_x(example_button), mid_y(example_button)); }},
        {"release: example data", [](FrameIdentity& t) { t.release(mid_x(example_button), mid_y(example_button)); }, [](FrameIdentity&) { return monitor_state.mock; }},
        {"Run selftest", [](FrameIdentity& t) { click_button(t, selftest_button); }},
        {"held press on Sample now", [](FrameIdentity& t) { t.press(mid_x(sample_button), mid_y(sample_button)); }},
        {"release: a live run again, shorter texts",
         [](FrameIdentity& t) { t.release(mid_x(sample_button), mid_y(sample_button)); }},
        {"press on Stop, released off it", [](FrameIdentity& t) {
             // A press that ends off the button must not count as a click: the alarm steps below
             // need this run to be still active.
             t.press(mid_x(stop_button), mid_y(stop_button));
             t.release(5, 5);
         }},
        {"live sample", [](FrameIdentity& t) { t.tick(48000); }},
        // The state label in the warning colour while an alarm holds, and back after it.
        {"an alarm at 60 C raised by a sample at 65", [](FrameIdentity& t) {
             // Set straight into the running program's settings, so the sample at 65 C is the
             // first one judged by the rule. The limit of 60 lies between the 48 C before it and
             // that reading.
             run_alarm_settings.alarm = alarm_rule(60.0, 0, TemperatureUnit::celsius);
             t.tick(65000);
         }, [](FrameIdentity&) { return state_label->text_color.has_value(); }},
        {"the alarm over at 50", [](FrameIdentity& t) {
             t.tick(50000);
             // The sample at 50 C has to be taken while the rule still stands, so that the alarm
             // ends because of the reading. Only then is the rule removed, to leave the later
             // samples of 60 C and more without one.
             t.settle();
             run_alarm_settings.alarm.reset();
         }, [](FrameIdentity&) { return !state_label->text_color && monitor_state.active; }},
        {"Count entry: click at its end", [](FrameIdentity& t) { auto [x, y] = entry_end(count_entry); t.click(x, y); }},
        {"Count entry: typing", [](FrameIdentity& t) { t.type("42"); }},
        {"Count entry: backspace", [](FrameIdentity& t) { t.keys(XK_BackSpace, 3); }},
        {"Count entry: select by dragging", [](FrameIdentity& t) {
             t.drag(count_entry->x0 + 4, mid_y(count_entry), count_entry->x1 - 4, mid_y(count_entry));
         }},
        {"Count entry: typing over the selection", [](FrameIdentity& t) { t.type("24"); }, [](FrameIdentity&) { return count_entry->text == "24"; }},
        {"Count entry: caret home", [](FrameIdentity& t) { t.key(XK_Home); }},
        {"Interval entry: click", [](FrameIdentity& t) { auto [x, y] = entry_end(interval_entry); t.click(x, y); }},
        {"Interval entry: replace with 2", [](FrameIdentity& t) {
             t.key(XK_End);
             t.key(XK_BackSpace);
             t.type("2");
         }},
        {"Interval entry: select and delete", [](FrameIdentity& t) {
             // Dragged from right to left, unlike the Count entry's selection, so the caret ends
             // up at the start of the selected text.
             t.drag(interval_entry->x1 - 4, mid_y(interval_entry), interval_entry->x0 + 2, mid_y(interval_entry));
             t.key(XK_Delete);
         }},
        {"Interval entry: 1 again", [](FrameIdentity& t) { t.type("1"); }, [](FrameIdentity&) { return interval_entry->text == "1"; }},
        {"Zone entry: a long filter scrolls", [](FrameIdentity& t) {
             auto [x, y] = entry_end(zone_entry);
             t.click(x, y);
             // 30 characters typed into an empty entry, more than it can show at once, so the text
             // has to scroll.
             t.type("acpitz-or-a-much-longer-filter");
         }, [](FrameIdentity&) { return zone_entry->scroll_x > 0; }},
        {"Zone entry: caret home", [](FrameIdentity& t) { t.key(XK_Home); }},
        {"Zone entry: select part by dragging", [](FrameIdentity& t) {
             t.drag(zone_entry->x0 + 30, mid_y(zone_entry), zone_entry->x1 - 10, mid_y(zone_entry));
         }},
        {"Zone entry: shortened to acpitz", [](FrameIdentity& t) {
             // End drops the selection the step before made, so each backspace takes one
             // character: 30 - 24 leaves the 6 of "acpitz".
             t.key(XK_End);
             t.keys(XK_BackSpace, 24);
         }, [](FrameIdentity&) { return zone_entry->text == "acpitz"; }},
        {"Sample now with the new entries", [](FrameIdentity& t) { click_button(t, sample_button); }, [](FrameIdentity&) { return monitor_state.active && monitor_state.target_samples == 24; }},
        {"Tab on to the graph during the run: its ring", [](FrameIdentity& t) { t.keys(XK_Tab, 4); }, [](FrameIdentity&) { return graph->show_focus_ring; }},
        {"live samples", [](FrameIdentity& t) {
             for (int i = 0; i < 3; ++i) {
                 t.tick(50000 - i * 2500);
                 t.settle();
             }
         }},
        {"Tab to the list, a live sample under its ring", [](FrameIdentity& t) {
             // Settled before the sample so that the ring is drawn in one frame and the new row
             // arrives in another. The check's five samples are one from the start, the three
             // above and this one.
             t.key(XK_Tab);
             t.settle();
             t.tick(49000);
         }, [](FrameIdentity&) { return list_view->show_focus_ring && monitor_state.samples.size() == 5; }},
        // A status line running past its label's right edge (a sensor named with the 95
        // characters a name may have), then a shorter one: nothing of the longer stays.
        {"a sensor with a long name tracked", [](FrameIdentity& t) {
             // 90 letters and "-long" make the 95 characters the check expects. tick() writes zone
             // 0 only, so this zone goes on reading 30 C.
             t.sysfs.add_thermal_zone(1, std::string(90, 'q') + "-long\n", "30000\n");
             auto [x, y] = entry_end(zone_entry);
             t.click(x, y);
             t.key(XK_End);
             t.keys(XK_BackSpace, static_cast<int>(zone_entry->text.size()) + 1);
             // Part of the long name is enough for the filter to choose that sensor.
             t.type("qqqq");
             click_button(t, sample_button);
         }, [](FrameIdentity&) { return monitor_state.tracked_name.size() == 95; }},
        {"its first sample", [](FrameIdentity& t) { t.tick(48000); }},
        {"acpitz tracked again", [](FrameIdentity& t) {
             auto [x, y] = entry_end(zone_entry);
             t.click(x, y);
             t.key(XK_End);
             t.keys(XK_BackSpace, static_cast<int>(zone_entry->text.size()) + 1);
             t.type("acpitz");
             click_button(t, sample_button);
         }, [](FrameIdentity&) { return monitor_state.tracked_name == "acpitz"; }},
        {"the list's colours change", [](FrameIdentity& t) {
             // Changed behind the list's back, with no call that would announce it, so the program
             // has to notice the new colours when it next decides what to draw. The motion just
             // gives the event loop something to handle, and the step after moves elsewhere for
             // the same purpose.
             std::swap(list_view->background, list_view->selection);
             t.move(6, 6);
         }},
        {"the graph's background changes", [](FrameIdentity& t) {
             // The new colour differs from the old in any theme: b and 255 - b cannot be equal, as
             // 255 is odd.
             graph->background = Rgb{graph->background.r / 2, graph->background.g, 255 - graph->background.b};
             t.move(5, 5);
         }},
        {"lost contents exposed", [](FrameIdentity& t) {
             // With True as its last argument the clear wipes the area to the background and sends
             // an Expose for it, just as if the server had lost those pixels. The second area is
             // 700 high in a window of 680; the server cuts it at the edge.
             XClearArea(t.out, main_window, 300, 150, 400, 420, True);
             XClearArea(t.out, main_window, 0, 0, 40, 700, True);
         }},
        {"a series of exposures of lost contents, a frame owed before it", [](FrameIdentity& t) {
             // The motion is queued first, so a hover frame is already owed when the exposures
             // come in.
             auto [x, y] = graph_at(0.65, 0.35);
             t.move(x, y);
             // Eight columns and six rows of 120 by 113 cover 960 by 678 pixels, all but the
             // bottom two rows of the window. Each clear is a request of its own, so the exposures
             // arrive separately.
             for (int i = 0; i < 48; ++i) XClearArea(t.out, main_window, (i % 8) * 120, (i / 8) * 113, 120, 113, True);
         }},
        {"covered by another window, a sample meanwhile", [](FrameIdentity& t) {
             const int screen = DefaultScreen(t.out);
             XSetWindowAttributes a{};
             // Override-redirect has the server put the window exactly where asked, with no window
             // manager stepping in, which the hidden area depends on.
             a.override_redirect = True;
             a.background_pixel = 0xFF00FF;
             t.cover = XCreateWindow(t.out, RootWindow(t.out, screen), window_x + 250, window_y + 200, 500, 300, 0,
                                     CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                     &a);
             XMapRaised(t.out, t.cover);
             t.hidden.push_back(t.covered_by(t.cover));
             // The cover is in place and its effect handled before the sample and the hover, so
             // those frames are drawn while part of the window is out of sight.
             t.settle();
             t.tick(61000);
             auto [x, y] = graph_at(0.5, 0.5);
             t.move(x, y);
         }},
        {"uncovered", [](FrameIdentity& t) {
             XUnmapWindow(t.out, t.cover);
             // With nothing hidden any more, the comparison takes in the area just uncovered,
             // including what changed there while it was covered.
             t.hidden.clear();
         }},
        {"a cover with another on it goes: the server's series of exposures", [](FrameIdentity& t) {
             // The cover is mapped again, larger, with a smaller window on top of it: 120 by 90 at
             // (200, 120) inside the cover. When the cover goes, what comes to light is a ring
             // around the small window, which takes several rectangles to describe.
             XMoveResizeWindow(t.out, t.cover, window_x + 100, window_y + 80, 640, 420);
             XMapRaised(t.out, t.cover);
             XSetWindowAttributes a{};
             a.override_redirect = True;
             a.background_pixel = 0x00FFFF;
             t.inner_cover = XCreateWindow(t.out, RootWindow(t.out, DefaultScreen(t.out)), window_x + 300,
                                           window_y + 200, 120, 90, 0, CopyFromParent, InputOutput, CopyFromParent,
                                           CWOverrideRedirect | CWBackPixel, &a);
             XMapRaised(t.out, t.inner_cover);
             t.settle();
             XUnmapWindow(t.out, t.cover);
             // Replaces the list and does not add to it: the cover is gone and only the inner
             // window still hides something. No comparison ran while both were up, so the list
             // could stay empty until here.
             t.hidden = {t.covered_by(t.inner_cover)};
         }},
        {"the other cover goes too", [](FrameIdentity& t) {
             XUnmapWindow(t.out, t.inner_cover);
             t.hidden.clear();
         }},
        {"unmapped (as iconified), a sample and motions meanwhile, mapped again", [](FrameIdentity& t) {
             // Each change while unmapped is settled by itself, so the program handles a sample
             // and a motion with no visible window before it is mapped again. The server does not
             // keep an unmapped window's pixels, so all of it has to be drawn on return.
             XUnmapWindow(t.out, main_window);
             t.settle();
             t.tick(58000);
             t.settle();
             auto [x, y] = graph_at(0.25, 0.4);
             t.move(x, y);
             t.settle();
             XMapWindow(t.out, main_window);
         }, [](FrameIdentity&) { return known_window.mapped; }},
        {"moved partly off the screen, a sample and hover meanwhile", [](FrameIdentity& t) {
             // XMoveWindow places the outer corner, border included, while on_screen() measures
             // from the inside. With the one-pixel border the inside starts at 1280 - 600 + 1 =
             // 681, which leaves 599 columns, and likewise 399 rows.
             XMoveWindow(t.out, main_window, screen_width - 600, screen_height - 400);
             t.settle();
             t.tick(57000);
             auto [x, y] = graph_at(0.2, 0.3);
             t.move(x, y);
         }, [](FrameIdentity& t) { return t.on_screen().x1 == 599 && t.on_screen().y1 == 399; }},
        {"moved back", [](FrameIdentity& t) { XMoveWindow(t.out, main_window, window_x, window_y); }},
        {"shrunk: boxes cross the window's edges", [](FrameIdentity& t) {
             XResizeWindow(t.out, main_window, 900, 560);
         }, [](FrameIdentity&) { return known_window.width == 900 && known_window.height == 560; }},
        {"a sample at the smaller size", [](FrameIdentity& t) { t.tick(56000); }},
        {"grown back", [](FrameIdentity& t) { XResizeWindow(t.out, main_window, window_width, window_height); }, [](FrameIdentity&) { return known_window.width == window_width; }},
        {"Stop", [](FrameIdentity& t) { click_button(t, stop_button); }},
        // A wide series' miter joins reach far past its vertices: a zoom or pan must take
        // away the old tips above and below the plot and show the new ones whole.
        {"Count 132, example data", [](FrameIdentity& t) {
             set_count(t, "132");
             click_button(t, example_button);
         }, [](FrameIdentity&) { return monitor_state.mock && graph->series.size() == 1 && graph->series[0].values.size() == 132; }},
        {"pointer off the graph, wheel up at (364, 150)", [](FrameIdentity& t) {
             t.move(5, 5);
             // The hover is taken away in a frame of its own, so the zoom that follows starts from
             // a graph with no marker on it.
             t.settle();
             t.click(364, 150, 4);
         }, [](FrameIdentity&) { return graph->view_span > 0; }},
        {"wheel up again, then down", [](FrameIdentity& t) {
             t.click(364, 150, 4);
             t.settle();
             t.click(500, 300, 5);
         }},
        {"dense example data: Count 3600", [](FrameIdentity& t) {
             set_count(t, "3600");
             click_button(t, example_button);
         }, [](FrameIdentity&) { return graph->series.size() == 1 && graph->series[0].values.size() == 3600; }},
        {"dense: wheel zooms in at three spots", [](FrameIdentity& t) {
             // Settled after each notch so that every one of the three zooms is drawn and the next
             // starts from its result.
             for (double fx : {0.3, 0.7, 0.5}) {
                 auto [x, y] = graph_at(fx, 0.4);
                 t.click(x, y, 4);
                 t.settle();
             }
         }, [](FrameIdentity&) { return graph->view_span > 0 && graph->view_span < 3600; }},
        {"dense: drag pans right", [](FrameIdentity& t) {
             auto [x0, y0] = graph_at(0.8, 0.5);
             auto [x1, y1] = graph_at(0.3, 0.5);
             t.drag(x0, y0, x1, y1);
         }, [](FrameIdentity&) { return graph->view_start > 0; }},
        {"dense: drag pans left", [](FrameIdentity& t) {
             auto [x0, y0] = graph_at(0.2, 0.5);
             auto [x1, y1] = graph_at(0.6, 0.4);
             t.drag(x0, y0, x1, y1);
         }},
        {"dense: keys pan both ways", [](FrameIdentity& t) {
             t.keys(XK_Right, 2);
             t.settle();
             t.keys(XK_Left, 3);
         }},
        {"dense: wheel zooms out, pointer leaves", [](FrameIdentity& t) {
             auto [x, y] = graph_at(0.4, 0.6);
             t.click(x, y, 5);
             t.settle();
             t.move(5, 5);
         }},
        {"Count 24 again", [](FrameIdentity& t) { set_count(t, "24"); }, [](FrameIdentity&) { return count_entry->text == "24"; }},
        // Last, as the look never changes back: shadows so wide that more of them overlap
        // and more boxes cross the window's edges.
        {"wider shadows", [](FrameIdentity& t) {
             // Changed straight in the global, as the colours were above; SetUp puts the look back
             // for the next test.
             rounded_look.shadow_offset = 14;
             rounded_look.shadow_blur = 30;
             t.move(6, 6);
         }},
        {"a live run with the wider shadows", [](FrameIdentity& t) {
             click_button(t, sample_button);
             t.settle();
             t.tick(47000);
             auto [x, y] = graph_at(0.9, 0.9);
             t.move(x, y);
         }},
        {"the graph's ring over the wider shadows, a sample", [](FrameIdentity& t) {
             // Four Tabs after a click on Sample now reach the graph, as in the earlier step that
             // ringed it during a run.
             t.keys(XK_Tab, 4);
             t.settle();
             t.tick(46000);
         }, [](FrameIdentity&) { return graph->show_focus_ring; }},
        {"the list's ring over them", [](FrameIdentity& t) { t.key(XK_Tab); }, [](FrameIdentity&) { return list_view->show_focus_ring; }},
        {"shrunk with the wider shadows", [](FrameIdentity& t) { XResizeWindow(t.out, main_window, 930, 590); }},
        {"lost contents exposed at the smaller size", [](FrameIdentity& t) {
             // Zero width and height reach to the window's right and bottom edges, so the whole
             // window is lost at once.
             XClearArea(t.out, main_window, 0, 0, 0, 0, True);
         }},
    };
    return steps;
}

TEST_P(FrameIdentity, EveryStepShowsTheFullRedrawOfItsState) {
    // Goes on after a failed step, since the expectations are not fatal, so one run lists each
    // step that went wrong.
    for (const Step& step : script()) {
        step.act(*this);
        settle();
        EXPECT_TRUE(!step.reached || step.reached(*this)) << "the step did not happen: " << step.what;
        EXPECT_EQ(difference(), "") << "after: " << step.what;
    }
}

// All nine pairs of three looks and three modes run the long script. The sensor, follow and panel
// tests below take only three_looks, which gives each mode one look.
INSTANTIATE_TEST_SUITE_P(, FrameIdentity,
                         ::testing::Values(Config{nullptr, RenderMode::immediate}, Config{nullptr, RenderMode::dirty},
                                           Config{nullptr, RenderMode::retained},
                                           Config{"nord", RenderMode::immediate}, Config{"nord", RenderMode::dirty},
                                           Config{"nord", RenderMode::retained},
                                           Config{"solarized-light", RenderMode::immediate},
                                           Config{"solarized-light", RenderMode::dirty},
                                           Config{"solarized-light", RenderMode::retained}),
                         config_name);

}  // namespace

namespace {

// A run of every sensor ("*") on a laptop's nine sensors, with more lines, colours and
// legend rows than any other step: the same guard after every step.
class EverySensorFrameIdentity : public FrameIdentity {};

// The middle of the list's row on screen k (0 the first drawn).
int list_row_y(int k) { return list_view->y0 + list_view->header_height + 2 + k * list_view->row_height + 9; }

TEST_P(EverySensorFrameIdentity, EveryStepOfARunOfEverySensorShowsTheFullRedraw) {
    // SetUp's run began before these sensors existed, so they count only from the first step's
    // click on Sample now. The zone "acpitz" that SetUp added is there already.
    build_coretemp_laptop(sysfs);
    const auto graph_at = [](double fx, double fy) {
        return std::pair<int, int>{graph->x0 + static_cast<int>((graph->x1 - graph->x0) * fx),
                                   graph->y0 + static_cast<int>((graph->y1 - graph->y0) * fy)};
    };
    // Readings of the coretemp package and cores, in the order of their inputs.
    const auto set_cores = [this](int base) {
        // Each input reads 1.3 C more than the one before: a base of 60000 gives 61300 up to
        // 66500, so the lines stay apart.
        for (int input = 1; input <= 5; ++input)
            sysfs.replace_file("class/hwmon/hwmon2/temp" + std::to_string(input) + "_input",
                               std::to_string(base + input * 1300) + "\n");
    };
    const std::vector<Step> steps = {
        {"Zone \"*\", Count 12, Sample now", [](FrameIdentity& t) {
             t.click(count_entry->x1 - 4, mid_y(count_entry));
             t.key(XK_End);
             // Clears a count of up to four characters. The Zone entry below is not cleared first,
             // as it is still empty in a new window.
             t.keys(XK_BackSpace, 4);
             t.type("12");
             t.click(zone_entry->x1 - 4, mid_y(zone_entry));
             t.type("*");
             t.click(mid_x(sample_button), mid_y(sample_button));
         }, [](FrameIdentity&) { return monitor_state.sensors.size() == 9 && graph->series.size() == 9; }},
        {"a sample, the cores warmer", [&](FrameIdentity& t) {
             set_cores(60000);
             t.tick(47000);
         }, [](FrameIdentity&) { return monitor_state.samples.size() == 2; }},
        {"a sample, the cores much warmer", [&](FrameIdentity& t) {
             set_cores(80000);
             t.tick(44000);
         }},
        {"hover near the hottest line", [&](FrameIdentity& t) { auto [x, y] = graph_at(0.9, 0.15); t.move(x, y); },
         [](FrameIdentity&) { return graph->hover; }},
        {"hover near the coolest", [&](FrameIdentity& t) { auto [x, y] = graph_at(0.6, 0.75); t.move(x, y); }},
        {"a click picks the fourth row", [&](FrameIdentity& t) { t.click(100, list_row_y(3)); },
         [](FrameIdentity&) { return list_view->selected == 3 && graph->emphasized_series == 3; }},
        {"Down picks the next", [](FrameIdentity& t) { t.key(XK_Down); },
         [](FrameIdentity&) { return graph->emphasized_series == 4; }},
        {"the wheel over the list, all of whose rows fit", [&](FrameIdentity& t) { t.click(100, list_row_y(4), 5); }},
        {"the sensor about to drop out picked", [&](FrameIdentity& t) { t.click(100, list_row_y(1)); },
         [](FrameIdentity&) { return graph->emphasized_series == 1; }},
        {"a sensor removed, a sample", [&](FrameIdentity& t) {
             // The sensor keeps its row and series for the rest of the run and is only marked as
             // not responding, so the indexes of the others do not shift.
             sysfs.remove_zone_temp(1);
             set_cores(52000);
             t.tick(49000);
         }, [](FrameIdentity&) { return !monitor_state.sensors[1].responding; }},
        {"the wheel zooms in", [&](FrameIdentity& t) {
             set_cores(55000);
             t.tick(50000);
             t.settle();
             auto [x, y] = graph_at(0.5, 0.5);
             t.click(x, y, 4);
         }, [](FrameIdentity&) { return graph->view_span > 0; }},
        {"r resets the view", [](FrameIdentity& t) { t.key(XK_r); }},
        {"samples until the run ends", [&](FrameIdentity& t) {
             // Fills the run to its Count of 12: one sample from the start, four from the ticks
             // above and these seven.
             for (int i = 0; i < 7; ++i) {
                 set_cores(45000 + i * 3000);
                 t.tick(40000 + i * 1500);
                 t.settle();
             }
         }, [](FrameIdentity&) { return !monitor_state.active && monitor_state.samples.size() == 12; }},
        {"pointer leaves the graph", [](FrameIdentity& t) { t.move(5, 5); }},
        {"lost contents exposed", [](FrameIdentity& t) { XClearArea(t.out, main_window, 0, 90, 960, 400, True); }},
        {"a run of every sensor again, stopped", [](FrameIdentity& t) {
             // A new run looks for its sensors afresh, so the one removed above is missing and
             // eight remain.
             t.click(mid_x(sample_button), mid_y(sample_button));
             t.settle();
             t.click(mid_x(stop_button), mid_y(stop_button));
         }, [](FrameIdentity&) { return !monitor_state.active && monitor_state.sensors.size() == 8; }},
        {"example data: one series again", [](FrameIdentity& t) {
             t.click(mid_x(example_button), mid_y(example_button));
         }, [](FrameIdentity&) { return monitor_state.mock && graph->series.size() == 1; }},
    };
    // The legend's 2 px line of sensor k, 4 px above its text's baseline, in its own colour;
    // the rows that would pass the plot's bottom go on in a column further right.
    const auto legend_colours_shown = [this] {
        // Works out the legend's rows by the same functions and numbers as the drawing, so it has
        // to change along with the legend's layout. A changed row height or offset would make it
        // look at the wrong line of pixels.
        const auto [lo, hi] = graph->y_range();
        const int per_column = legend_rows_per_column(graph->y0 + 22, plot_area(*graph, lo, hi).bottom);
        for (std::size_t k = 0; k < graph->series.size(); ++k) {
            // Sensors past the column's last row start again at its top: with 6 rows to a column,
            // k = 7 is in row 1, at y0 + 22 + 16 - 4 = y0 + 34.
            const int y = graph->y0 + 22 + 16 * (static_cast<int>(k) % per_column) - 4;
            const Rgb c = graph->series[k].color;
            const uint32_t rgb = static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
            // One row of pixels across the whole graph, so the check need not know in which column
            // the sensor's legend line lies. Only exact matches count; a pixel blended with
            // another colour does not.
            const std::vector<uint32_t> row = grab(main_window, Rect{graph->x0, y, graph->x1, y + 1});
            if (std::count(row.begin(), row.end(), rgb) < 15) return false;
        }
        return true;
    };
    run_identity_steps(*this, steps, [&](const Step& step) {
        // Leaves out the last steps, where the run has eight sensors or the example's one series.
        if (monitor_state.sensors.size() == 9) {
            EXPECT_TRUE(legend_colours_shown()) << "after: " << step.what;
        }
    });
}

// The server's 32 sensors, more rows than the list shows: picks, the wheel and the Page
// keys scrolling the rows, samples and a drop-out while scrolled, a restart.
TEST_P(EverySensorFrameIdentity, ScrollingTheRowsOfThirtyTwoSensorsShowsTheFullRedraw) {
    build_two_socket_server(sysfs);
    const std::vector<Step> steps = {
        {"Zone \"*\", Count 40, Sample now", [](FrameIdentity& t) {
             t.click(count_entry->x1 - 4, mid_y(count_entry));
             t.key(XK_End);
             t.keys(XK_BackSpace, 4);
             t.type("40");
             t.click(zone_entry->x1 - 4, mid_y(zone_entry));
             t.type("*");
             t.click(mid_x(sample_button), mid_y(sample_button));
         }, [](FrameIdentity&) { return monitor_state.sensors.size() == 32 && list_view->rows.size() == 32; }},
        {"a click picks the third row", [](FrameIdentity& t) { t.click(100, list_row_y(2)); },
         [](FrameIdentity&) { return graph->emphasized_series == 2; }},
        {"the wheel scrolls down", [](FrameIdentity& t) {
             // Each notch moves the rows by three, so two bring first_visible to 6. The pick stays
             // on row 2, now out of sight: the wheel scrolls and does not select.
             t.click(300, list_row_y(4), 5);
             t.settle();
             t.click(300, list_row_y(4), 5);
         }, [](FrameIdentity&) { return list_view->first_visible == 6 && list_view->selected == 2; }},
        {"a sample while scrolled", [](FrameIdentity& t) { t.tick(31000); },
         [](FrameIdentity&) { return monitor_state.samples.size() == 2; }},
        {"Page Down", [](FrameIdentity& t) { t.key(XK_Page_Down); },
         [](FrameIdentity&) { return list_view->selected == 11 && list_view->first_visible == 6; }},
        {"Page Down again, then Down", [](FrameIdentity& t) {
             // Nine rows fit. The second Page Down takes the pick from 11 to 20 and Down to 21;
             // for row 21 to be the last of nine, the first has to be 13.
             t.key(XK_Page_Down);
             t.settle();
             t.key(XK_Down);
         }, [](FrameIdentity&) { return list_view->selected == 21 && list_view->first_visible == 13; }},
        {"the wheel to the end", [](FrameIdentity& t) {
             // Five notches of three rows would pass the end, 13 + 15 = 28, so the list has to
             // stop at 32 - 9 = 23.
             for (int i = 0; i < 5; ++i) {
                 t.click(300, list_row_y(4), 5);
                 t.settle();
             }
         }, [](FrameIdentity&) { return list_view->first_visible == 23; }},
        {"hover over the graph", [](FrameIdentity& t) { t.move(graph->x0 + 500, graph->y0 + 80); }},
        {"the second zone picked, then it drops out", [](FrameIdentity& t) {
             // From row 21, pages of nine give 12, then 3, then 0, and the fourth stays at 0. Down
             // then picks row 1, the zone whose file is removed next.
             for (int i = 0; i < 4; ++i) {
                 t.key(XK_Page_Up);
                 t.settle();
             }
             t.key(XK_Down);
             t.settle();
             t.sysfs.remove_zone_temp(1);
             t.tick(32000);
         }, [](FrameIdentity&) { return list_view->selected == 1 && !monitor_state.sensors[1].responding; }},
        {"the wheel up at the top", [](FrameIdentity& t) { t.click(300, list_row_y(4), 4); }},
        {"a restart: nothing picked", [](FrameIdentity& t) {
             // Gives the zone its reading back before the new run looks for sensors.
             t.sysfs.set_zone_temp(1, "30000\n");
             t.click(mid_x(sample_button), mid_y(sample_button));
         }, [](FrameIdentity&) { return list_view->selected == -1 && list_view->first_visible == 0; }},
        {"Stop", [](FrameIdentity& t) { t.click(mid_x(stop_button), mid_y(stop_button)); }},
    };
    run_identity_steps(*this, steps);
}

// One look for each mode, as these runs have many sensors and long scripts of their own.
INSTANTIATE_TEST_SUITE_P(, EverySensorFrameIdentity,
                         ::testing::ValuesIn(three_looks),
                         config_name);

}  // namespace

namespace {

// A run that follows (--follow), past Count: the graph's points and labels and the list's
// rows slide, and a jump of 200 C comes and leaves the kept samples; the same guard after
// every step.
class FollowFrameIdentity : public FrameIdentity {};

TEST_P(FollowFrameIdentity, EveryStepOfARunPastCountShowsTheFullRedraw) {
    // A guard object, as TearDown does not reset follow_runs: the flag goes back to false however
    // the test body ends, and later tests get ordinary runs.
    struct Following {
        Following() { follow_runs = true; }
        ~Following() { follow_runs = false; }
    } following;
    const auto graph_at = [](double fx, double fy) {
        return std::pair<int, int>{graph->x0 + static_cast<int>((graph->x1 - graph->x0) * fx),
                                   graph->y0 + static_cast<int>((graph->y1 - graph->y0) * fy)};
    };
    const std::vector<Step> steps = {
        {"Count 4, Sample now", [](FrameIdentity& t) {
             t.click(count_entry->x1 - 4, mid_y(count_entry));
             t.key(XK_End);
             t.keys(XK_BackSpace, 4);
             t.type("4");
             t.click(mid_x(sample_button), mid_y(sample_button));
         }, [](FrameIdentity&) { return monitor_state.follow && monitor_state.target_samples == 4; }},
        {"samples up to Count", [](FrameIdentity& t) {
             // One sample from the start and these three make 4, the Count at which an ordinary
             // run would be over; a following run has to be still active. The next sample then
             // pushes out the oldest, so first_sample becomes 1.
             for (int i = 0; i < 3; ++i) {
                 t.tick(45000 + i * 900);
                 t.settle();
             }
         }, [](FrameIdentity&) { return monitor_state.active && samples_taken(monitor_state) == 4; }},
        {"a sample past Count", [](FrameIdentity& t) { t.tick(48000); },
         [](FrameIdentity&) { return monitor_state.active && monitor_state.first_sample == 1; }},
        {"a jump of 200 C", [](FrameIdentity& t) { t.tick(248000); }},
        {"hover over the graph", [&](FrameIdentity& t) { auto [x, y] = graph_at(0.7, 0.5); t.move(x, y); },
         [](FrameIdentity&) { return graph->hover; }},
        {"samples while hovering", [](FrameIdentity& t) {
             for (int i = 0; i < 3; ++i) {
                 t.tick(47000 - i * 700);
                 t.settle();
             }
         }},
        {"the jump slides out", [](FrameIdentity& t) {
             // The jump was the sixth sample. With four kept, samples 6 to 9 still include it
             // after the hovering step, and the tenth, taken here, drops it, so the range's
             // maximum falls below 100 again. This tick, the next and the one after the zoom bring
             // the total to the 12 checked after Stop.
             t.tick(46000);
             t.settle();
             t.tick(45500);
         }, [](FrameIdentity&) { return monitor_state.sample_range.max() < 100; }},
        {"the wheel zooms in", [&](FrameIdentity& t) { auto [x, y] = graph_at(0.5, 0.5); t.click(x, y, 4); }},
        {"a sample resets the view", [](FrameIdentity& t) { t.tick(44000); }},
        {"pointer leaves the graph", [](FrameIdentity& t) { t.move(5, 5); }},
        {"Stop: the whole run's statistics", [](FrameIdentity& t) { t.click(mid_x(stop_button), mid_y(stop_button)); },
         [](FrameIdentity&) { return !monitor_state.active && samples_taken(monitor_state) == 12; }},
        {"lost contents exposed", [](FrameIdentity& t) { XClearArea(t.out, main_window, 0, 90, 960, 400, True); }},
    };
    run_identity_steps(*this, steps);
}

INSTANTIATE_TEST_SUITE_P(, FollowFrameIdentity,
                         ::testing::ValuesIn(three_looks),
                         config_name);

}  // namespace

namespace {

// A run of every sensor on a laptop with a tenth sensor and on a two-socket server with 32,
// where the legend lies on its panel (more rows than fit there, on the server): the same
// guard after every step of hovering over and beside the panel, an emphasized series (one
// the panel shows, one it would not, one past the series), zoom, pan, a drop-out of the
// emphasized sensor and a restart.
struct Machine {
    const char* name;
    void (*build)(SysfsFixture&);
    // How many sensors a run of "*" must find; checked after the first step, so a change in the
    // fixture's builders shows there and not as an odd failure later.
    std::size_t sensors;
    std::vector<std::string> inputs;  // of the sensors whose readings the steps change
};

void build_laptop_with_ten_sensors(SysfsFixture& fx) {
    // The laptop's nine sensors and one more zone.
    build_coretemp_laptop(fx);
    fx.add_thermal_zone(2, "iwlwifi_1\n", "41000\n");
}

std::vector<std::string> core_inputs(const std::vector<int>& hwmons, int first, int last) {
    std::vector<std::string> inputs;
    // Paths are relative to the sysfs root and both ends of the range count: hwmons 1 and 2 with
    // inputs 2 to 13 give 24 paths.
    for (int hwmon : hwmons)
        for (int input = first; input <= last; ++input)
            inputs.push_back("class/hwmon/hwmon" + std::to_string(hwmon) + "/temp" + std::to_string(input) + "_input");
    return inputs;
}

const Machine panel_machines[] = {
    {"laptop with ten sensors", build_laptop_with_ten_sensors, 10, core_inputs({2}, 1, 5)},
    {"two-socket server", build_two_socket_server, 32, core_inputs({1, 2}, 2, 13)},
};

class LegendPanelFrameIdentity : public FrameIdentity {
public:
    void run_steps(const Machine& machine);
};

void LegendPanelFrameIdentity::run_steps(const Machine& machine) {
    {
        // Built here and not in SetUp, because which machine to use is the test's choice and not
        // part of the look and mode parameter.
        machine.build(sysfs);
        const auto graph_at = [](double fx, double fy) {
            return std::pair<int, int>{graph->x0 + static_cast<int>((graph->x1 - graph->x0) * fx),
                                       graph->y0 + static_cast<int>((graph->y1 - graph->y0) * fy)};
        };
        // Readings that cross: every other input rises as the others fall. The first input is
        // not written again once it has been removed.
        bool first_removed = false;
        const auto set_readings = [&](int step) {
            // Odd inputs rise with step and even ones fall, each 0.4 C apart at step 0. At step 3
            // input 0 reads 42500 and input 1 reads 57900; a negative step swaps the directions,
            // so going from -3 to 3 makes the lines cross.
            for (std::size_t k = first_removed ? 1 : 0; k < machine.inputs.size(); ++k) {
                const int sign = k % 2 ? 1 : -1;
                sysfs.replace_file(machine.inputs[k], std::to_string(50000 + sign * step * 2500 +
                                                                     static_cast<int>(k) * 400) + "\n");
            }
        };
        const auto emphasize = [&](FrameIdentity& t, int series, double fx) {
            // The pick a click on the series' row makes; past the rows, the graph's own index.
            list_view->selected = series;
            show_pick();
            graph->emphasized_series = series;
            auto [x, y] = graph_at(fx, 0.3);
            t.move(x, y);
        };
        // The last series but one: 8 of ten sensors, 30 of 32.
        const int past_the_shown = static_cast<int>(machine.sensors) - 2;
        const std::vector<Step> steps = {
            {"Zone \"*\", Count 12, Sample now", [](FrameIdentity& t) {
                 t.click(count_entry->x1 - 4, mid_y(count_entry));
                 t.key(XK_End);
                 t.keys(XK_BackSpace, 4);
                 t.type("12");
                 t.click(zone_entry->x1 - 4, mid_y(zone_entry));
                 t.key(XK_End);
                 t.keys(XK_BackSpace, static_cast<int>(zone_entry->text.size()) + 1);
                 t.type("*");
                 t.click(mid_x(sample_button), mid_y(sample_button));
             }, [](FrameIdentity&) {
                 return graph->legend_panel && graph->series.size() == monitor_state.sensors.size();
             }},
            {"samples whose lines cross", [&](FrameIdentity& t) {
                 for (int i = 1; i <= 3; ++i) {
                     set_readings(i);
                     t.tick(45000 + 1000 * i);
                     t.settle();
                 }
             }, [](FrameIdentity&) { return monitor_state.samples.size() == 4; }},
            {"hover over the panel's corners", [&](FrameIdentity& t) {
                 for (double fx : {0.1, 0.9}) {
                     auto [x, y] = graph_at(fx, 0.15);
                     t.move(x, y);
                     t.settle();
                 }
             }},
            {"hover beside the panel", [&](FrameIdentity& t) { auto [x, y] = graph_at(0.5, 0.6); t.move(x, y); }},
            {"a series emphasized", [&](FrameIdentity& t) { emphasize(t, 3, 0.4); }},
            {"one the panel has no row for", [&](FrameIdentity& t) { emphasize(t, past_the_shown, 0.7); }},
            {"a sample meanwhile", [&](FrameIdentity& t) {
                 set_readings(5);
                 t.tick(52000);
             }},
            {"the wheel zooms in over the panel", [&](FrameIdentity& t) {
                 auto [x, y] = graph_at(0.15, 0.2);
                 t.click(x, y, 4);
                 t.settle();
                 t.click(x, y, 4);
             }, [](FrameIdentity&) { return graph->view_span > 0; }},
            {"a drag pans", [&](FrameIdentity& t) {
                 auto [x0, y0] = graph_at(0.3, 0.5);
                 auto [x1, y1] = graph_at(0.6, 0.5);
                 t.drag(x0, y0, x1, y1);
             }},
            {"r resets the view", [](FrameIdentity& t) { t.key(XK_r); }},
            {"the emphasized sensor drops out", [&](FrameIdentity& t) {
                 // The sensor's place in the run is not known beforehand, so it is found by its
                 // path, which must end in the relative one. The size is compared first, as the
                 // subtraction would wrap around for a shorter path.
                 const std::string& input = machine.inputs[0];
                 const auto& sensors = monitor_state.sensors;
                 const auto it = std::find_if(sensors.begin(), sensors.end(), [&](const RunSensor& r) {
                     return r.path.size() >= input.size() &&
                            r.path.compare(r.path.size() - input.size(), input.size(), input) == 0;
                 });
                 // A failed assertion leaves only this step's lambda; the runner still compares
                 // and goes on to the next step.
                 ASSERT_NE(it, sensors.end());
                 emphasize(t, static_cast<int>(it - sensors.begin()), 0.5);
                 // Draws the sensor emphasized while it still answers, so the drop-out is a change
                 // of its own.
                 t.settle();
                 ASSERT_TRUE(std::filesystem::remove(sysfs.root() + "/" + input));
                 // Set once the file is gone, so that the set_readings() below and in later steps
                 // does not write it again.
                 first_removed = true;
                 set_readings(2);
                 t.tick(47000);
             }, [](FrameIdentity&) {
                 // emphasized() may be negative when no series is, so that is ruled out before it
                 // is used as an index.
                 return graph->emphasized() >= 0 &&
                        !monitor_state.sensors[static_cast<std::size_t>(graph->emphasized())].responding;
             }},
            {"samples until the run ends", [&](FrameIdentity& t) {
                 // Six samples are in before this loop: the start, the three whose lines cross,
                 // the one meanwhile and the one at the drop-out. Six of these ticks fill the
                 // Count of 12 and the seventh finds the run over. The steps go from -3 to 3, so
                 // the lines cross once more.
                 for (int i = 0; i < 7; ++i) {
                     set_readings(i - 3);
                     t.tick(40000 + i * 1500);
                     t.settle();
                 }
             }, [](FrameIdentity&) { return !monitor_state.active; }},
            {"an emphasis past the series", [&](FrameIdentity& t) { emphasize(t, 40, 0.85); }},
            {"a restart with the last series emphasized", [&](FrameIdentity& t) {
                 // Set just before the click, so the new run begins with an emphasis left over
                 // from the old one, at an index its own series may not reach.
                 graph->emphasized_series = static_cast<int>(graph->series.size()) - 1;
                 t.click(mid_x(sample_button), mid_y(sample_button));
             }, [](FrameIdentity&) { return monitor_state.active && monitor_state.samples.size() == 1; }},
            {"its next sample", [&](FrameIdentity& t) {
                 set_readings(4);
                 t.tick(48000);
                 auto [x, y] = graph_at(0.95, 0.9);
                 t.move(x, y);
             }},
            {"pointer leaves, lost contents exposed", [](FrameIdentity& t) {
                 t.move(5, 5);
                 t.settle();
                 XClearArea(t.out, main_window, 0, 90, 960, 400, True);
             }},
            {"Stop, then example data: one series without the panel", [](FrameIdentity& t) {
                 t.click(mid_x(stop_button), mid_y(stop_button));
                 t.settle();
                 // Clears the emphasis left from the many sensors, so the single example series is
                 // drawn plainly.
                 graph->emphasized_series = -1;
                 t.click(mid_x(example_button), mid_y(example_button));
             }, [](FrameIdentity&) { return monitor_state.mock && !graph->legend_panel; }},
        };
        run_identity_steps(*this, steps, [&](const Step& step) {
            // The runner hands over references to this vector's own elements, so the address tells
            // the first step from the others. That step starts the run, and its sensor count is
            // checked against the machine's.
            if (&step == &steps.front()) {
                ASSERT_EQ(monitor_state.sensors.size(), machine.sensors);
            }
        });
    }
}

TEST_P(LegendPanelFrameIdentity, LaptopWithTenSensors) { run_steps(panel_machines[0]); }
TEST_P(LegendPanelFrameIdentity, TwoSocketServer) { run_steps(panel_machines[1]); }

INSTANTIATE_TEST_SUITE_P(, LegendPanelFrameIdentity,
                         ::testing::ValuesIn(three_looks),
                         config_name);

}  // namespace

namespace {

// --limits: the zone's trip points drawn as dashed marks in the theme's warning colours
// over the plot, in every look and mode, through samples that bring them into the range,
// the pointer over them, exposures, a run in Fahrenheit and a run without them.
class LimitsFrameIdentity : public FrameIdentity {};

// Whether the mark at value (in the graph's unit) is on screen: its row (or one beside it)
// across the plot holds a dashed line's worth of pixels of its colour.
bool mark_on_screen(FrameIdentity& t, double value, Rgb color) {
    const auto [lo, hi] = graph->y_range();
    const PlotArea a = plot_area(*graph, lo, hi);
    const double y = mark_ypos(a, value);
    // A value outside the plotted range has no place on the plot; the caller then gets false,
    // which the step at 50 C uses for the critical limit.
    if (std::isnan(y)) return false;
    const uint32_t rgb = static_cast<uint32_t>(color.r << 16 | color.g << 8 | color.b);
    long most = 0;
    // The position is a fraction and the line may land on a neighbouring row, so three rows are
    // tried and the best one counts.
    for (int row = static_cast<int>(y) - 1; row <= static_cast<int>(y) + 1; ++row) {
        const std::vector<uint32_t> px = t.grab(main_window, Rect{a.left, row, a.right, row + 1});
        most = std::max<long>(most, std::count(px.begin(), px.end(), rgb));
    }
    // A dashed line fills only part of its row, so a quarter of the plot's width is enough: 200
    // matching pixels for a plot 800 wide.
    return most >= a.width / 4;
}

// The colours to look for are chosen as the marks' own: the theme's when it has one, else the
// plain look's.
Rgb high_color() { return theme_color_or(theme_warning_color, plain_alarm_text_color); }
Rgb critical_color() { return theme_color_or(theme_error_color, plain_critical_limit_color); }
// Marks are placed in the run's unit, so the checks state limits in Celsius and convert here: 55
// becomes 131 in Fahrenheit.
double shown(double celsius) { return shown_temperature(celsius, run_alarm_settings.unit); }

TEST_P(LimitsFrameIdentity, EveryStepWithLimitsShowsTheFullRedraw) {
    // A zone whose high limit is its passive trip point, 55 C, and critical 70 C.
    sysfs.replace_file("class/thermal/thermal_zone0/trip_point_0_type", "passive\n");
    // In millidegrees, like the readings. SetUp's run has already begun without limits, so these
    // files come into play with the new run that the first step starts.
    sysfs.replace_file("class/thermal/thermal_zone0/trip_point_0_temp", "55000\n");
    sysfs.replace_file("class/thermal/thermal_zone0/trip_point_1_type", "critical\n");
    sysfs.replace_file("class/thermal/thermal_zone0/trip_point_1_temp", "70000\n");
    const auto graph_at = [](double fx, double fy) {
        return std::pair<int, int>{graph->x0 + static_cast<int>((graph->x1 - graph->x0) * fx),
                                   graph->y0 + static_cast<int>((graph->y1 - graph->y0) * fy)};
    };
    const std::vector<Step> steps = {
        {"--limits: Sample now reads the zone's trip points", [](FrameIdentity& t) {
             // Both settings have to be in place before the click is handled, as the new run reads
             // its limits when it starts. TearDown takes them back.
             run_alarm_settings.limits = true;
             runs_read_limits = true;
             t.click(mid_x(sample_button), mid_y(sample_button));
         }, [](FrameIdentity&) { return graph->marks.size() == 2 && monitor_state.active; }},
        {"a sample at 50: the range takes in the high limit", [](FrameIdentity& t) { t.tick(50000); },
         [](FrameIdentity& t) {
             // After 45 and 50 C the range reaches up to the limit at 55 but not to 70, so the
             // critical mark must be missing here.
             return mark_on_screen(t, shown(55), high_color()) && !mark_on_screen(t, shown(70), critical_color());
         }},
        {"a sample at 72: both limits within the readings", [](FrameIdentity& t) { t.tick(72000); },
         [](FrameIdentity& t) {
             return mark_on_screen(t, shown(55), high_color()) && mark_on_screen(t, shown(70), critical_color());
         }},
        {"hover on the high limit's line", [&](FrameIdentity& t) {
             // The range is read again, since the sample at 72 has changed it. The position can be
             // turned into a pixel only because that sample brought the limit into the range;
             // otherwise it would not be a number.
             const auto [lo, hi] = graph->y_range();
             const int y = static_cast<int>(mark_ypos(plot_area(*graph, lo, hi), shown(55)));
             t.move(graph_at(0.5, 0).first, y);
         }, [](FrameIdentity&) { return graph->hover; }},
        {"hover on the critical one's label", [&](FrameIdentity& t) {
             const auto [lo, hi] = graph->y_range();
             const int y = static_cast<int>(mark_ypos(plot_area(*graph, lo, hi), shown(70)));
             // Four pixels above the line, near the right end of the graph, where the mark's label
             // stands.
             t.move(graph_at(0.95, 0).first, y - 4);
         }},
        {"the pointer leaves", [](FrameIdentity& t) { t.move(5, 5); }},
        {"lost contents exposed", [](FrameIdentity& t) { XClearArea(t.out, main_window, 0, 90, 960, 200, True); }},
        {"--fahrenheit: a new run in F", [](FrameIdentity& t) {
             run_alarm_settings.unit = TemperatureUnit::fahrenheit;
             // The zone's file still holds 72000 from the earlier step, so the new run's first
             // sample reads 72 C. That keeps the limit at 70 C within the range although the next
             // reading is only 50.
             t.click(mid_x(sample_button), mid_y(sample_button));
             t.settle();
             t.tick(50000);
         }, [](FrameIdentity& t) {
             return graph->marks.size() == 2 && graph->marks[0].label == "high 131 F" &&
                    mark_on_screen(t, shown(55), high_color()) && mark_on_screen(t, shown(70), critical_color());
         }},
        {"Stop", [](FrameIdentity& t) { t.click(mid_x(stop_button), mid_y(stop_button)); }},
        {"limits off: a run without them", [](FrameIdentity& t) {
             // Resets the unit as well as the limits, so this run is in Celsius again. Its two
             // samples are the one from the start and the tick below.
             run_alarm_settings = AlarmSettings{};
             runs_read_limits = false;
             t.click(mid_x(sample_button), mid_y(sample_button));
             t.settle();
             t.tick(52000);
         }, [](FrameIdentity&) { return graph->marks.empty() && monitor_state.samples.size() == 2; }},
    };
    run_identity_steps(*this, steps);
}

// All nine pairs here, as the marks take their colours from the theme or from the plain look and
// each mode has to draw and remove them.
INSTANTIATE_TEST_SUITE_P(, LimitsFrameIdentity,
                         ::testing::Values(Config{nullptr, RenderMode::immediate}, Config{nullptr, RenderMode::dirty},
                                           Config{nullptr, RenderMode::retained},
                                           Config{"nord", RenderMode::immediate}, Config{"nord", RenderMode::dirty},
                                           Config{"nord", RenderMode::retained},
                                           Config{"solarized-light", RenderMode::immediate},
                                           Config{"solarized-light", RenderMode::dirty},
                                           Config{"solarized-light", RenderMode::retained}),
                         config_name);

}  // namespace

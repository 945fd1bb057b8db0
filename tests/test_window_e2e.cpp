// End to end: the main window's widgets at their places, input reaching them in
// the fixed order, which events redraw, and frames that never blend over the last.
#include "support/app_session.h"
#include "support/count_of.h"

#include <X11/keysym.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "monitor/window_content.h"

namespace {

using std::chrono::seconds;

constexpr uint32_t magenta = 0xFF00FF;

constexpr WindowRow sample = window_row("sample_button"), example = window_row("example_button"),
                    selftest = window_row("selftest_button"), count_box = window_row("count_entry"),
                    interval = window_row("interval_entry"), zone = window_row("zone_entry"),
                    message = window_row("message_label"), graph_box = window_row("graph");

int channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

bool near_rgb(uint32_t p, int r, int g, int b, int tolerance) {
    return std::abs(channel(p, 16) - r) <= tolerance && std::abs(channel(p, 8) - g) <= tolerance &&
           std::abs(channel(p, 0) - b) <= tolerance;
}

int luminance(uint32_t p) { return channel(p, 16) + channel(p, 8) + channel(p, 0); }

// warmtrace in a namespace whose sysfs has no sensors, so no run redraws on its own.
struct QuietApp {
    SysfsFixture sysfs;
    AppSession app;
    bool start(const std::vector<std::string>& args, const EnvChanges& env = {}) {
        if (!app.launch(args, env, &sysfs)) return false;
        if (!app.proc.wait_for_output("no temperature sensor found", seconds(10))) return false;
        // Twice: the first may be passed by the start-up frame, before the Expose of
        // the mapping has been handled; the second no longer can.
        return barrier() && barrier();
    }
    // Returns once warmtrace has handled every event sent before: an Expose of a
    // painted-over spot in the message label's area comes back repaired (copied from
    // the back buffer in dirty mode; cleared and redrawn in immediate mode).
    bool barrier() {
        return app.events_handled();
    }
    bool any_pixel_in(int x0, int y0, int x1, int y1, uint32_t rgb) {
        XImage* img = XGetImage(app.dpy, app.window, x0, y0, static_cast<unsigned>(x1 - x0),
                                static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
        if (!img) return false;
        bool found = false;
        for (int y = 0; y < y1 - y0 && !found; ++y)
            for (int x = 0; x < x1 - x0 && !found; ++x)
                found = (XGetPixel(img, x, y) & 0xFFFFFF) == rgb;
        XDestroyImage(img);
        return found;
    }
};

std::vector<uint8_t> grab_all(Display* dpy, Window w, int width, int height) {
    XImage* img = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
    std::vector<uint8_t> bytes;
    if (!img) return bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            bytes.push_back(static_cast<uint8_t>(p >> 16));
            bytes.push_back(static_cast<uint8_t>(p >> 8));
            bytes.push_back(static_cast<uint8_t>(p));
        }
    XDestroyImage(img);
    return bytes;
}

// A frame is only complete once warmtrace stops drawing: take the picture once the
// window has stayed the same for a quarter of a second of repeated grabs.
std::vector<uint8_t> grab_settled(Display* dpy, Window w, int width, int height) {
    std::vector<uint8_t> last = grab_all(dpy, w, width, height);
    auto stable_since = std::chrono::steady_clock::now();
    for (int i = 0; i < 500; ++i) {
        std::vector<uint8_t> next = grab_all(dpy, w, width, height);
        if (next != last) {
            last = std::move(next);
            stable_since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - stable_since > std::chrono::milliseconds(250)) {
            return last;
        }
    }
    return {};
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(WindowLayout, PlainLookShowsEveryWidgetAtItsPlace) {
    QuietApp q;
    ASSERT_TRUE(q.start({"--render-mode", "dirty"})) << q.app.error;
    struct Point {
        const char* what;
        int x, y;
        uint32_t rgb;
    } points[] = {
        {"sample button face", sample.x + 4, sample.mid_y(), 0xE1E1E1},
        {"stop button face", window_row("stop_button").x + 4, sample.mid_y(), 0xE1E1E1},
        {"example button face", example.x + 4, example.mid_y(), 0xE1E1E1},
        {"selftest button face", selftest.x + 4, selftest.mid_y(), 0xE1E1E1},
        {"count entry body", count_box.right() - 5, count_box.mid_y(), 0xFFFFFF},
        {"count entry outline", count_box.x, count_box.mid_y(), 0x3C3C3C},
        {"interval entry outline", interval.x, interval.mid_y(), 0x3C3C3C},
        {"zone entry outline", zone.x, zone.mid_y(), 0x3C3C3C},
        {"zone entry body", zone.x + 90, zone.mid_y(), 0xFFFFFF},
        {"graph frame", window_row("graph").x, window_row("graph").y + 80, 0x3C3C3C},
        {"list header panel", window_row("list_view").x + 62, window_row("list_view").y + 10, 0xE1E1E1},
        {"background", 5, 5, 0xFFFFFF},
    };
    for (const Point& p : points) EXPECT_EQ(q.app.pixel(p.x, p.y), p.rgb) << p.what << " " << std::hex << q.app.pixel(p.x, p.y);
    // Text in the default style's text colour (20, 20, 20) in each label and caption.
    struct Box {
        const char* what;
        WindowRow row;
    } texts[] = {
        {"title", window_row("title_label")},          {"state", window_row("state_label")},
        {"status line", window_row("status_line_label")}, {"count caption", window_row("count_caption")},
        {"interval caption", window_row("interval_caption")}, {"zone hint", window_row("zone_hint_label")},
        {"sample caption", sample},                   {"message", message},
    };
    for (const Box& b : texts)
        EXPECT_TRUE(q.any_pixel_in(b.row.x, b.row.y, b.row.right(), b.row.bottom(), 0x141414)) << b.what;
}

TEST(WindowLayout, ThemeGivesTheRoundedLook) {
    QuietApp q;
    ASSERT_TRUE(q.start({"--render-mode", "dirty", "--theme", "nord"})) << q.app.error;
    // Button centre in the gradient of the surface colour 3b4252; below it the shadow.
    const uint32_t face = q.app.pixel(sample.x + 10, sample.mid_y());
    EXPECT_TRUE(near_rgb(face, 0x3b, 0x42, 0x52, 10)) << std::hex << face;
    EXPECT_LT(luminance(q.app.pixel(sample.mid_x(), sample.bottom() + 4)), luminance(0x2E3440));
    // A composited corner is anti-aliased: the very corner pixel is not the face colour.
    EXPECT_FALSE(near_rgb(q.app.pixel(sample.x, sample.y), 0x3b, 0x42, 0x52, 4));
}

// ORVEL_ROUNDED, read once at start-up, keeps the plain look with a theme for exactly
// "0" and "off": then no shadow darkens the background under a button.
TEST(WindowLayout, RoundedVariableKeepsThePlainLookForItsTwoWords) {
    struct Case {
        std::optional<std::string> value;
        bool rounded;
    } cases[] = {{std::nullopt, true}, {"off", false}, {"0", false}, {"OFF", true}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("ORVEL_ROUNDED=" + c.value.value_or("(unset)"));
        QuietApp q;
        ASSERT_TRUE(q.start({"--render-mode", "dirty", "--theme", "nord"}, {{"ORVEL_ROUNDED", c.value}}))
            << q.app.error;
        const uint32_t under = q.app.pixel(sample.mid_x(), sample.bottom() + 4);
        if (c.rounded) {
            EXPECT_LT(luminance(under), luminance(0x2E3440)) << std::hex << under;
        } else {
            EXPECT_EQ(under, 0x2E3440u) << std::hex << under;
        }
    }
}

TEST(WindowRouting, UnconsumedEventsDoNotRedrawConsumedOnesDo) {
    QuietApp q;
    ASSERT_TRUE(q.start({"--render-mode", "dirty"})) << q.app.error;
    struct Case {
        const char* what;
        std::function<void()> send;
        bool redraws;
    } cases[] = {
        {"key nobody takes", [&] { send_key(q.app.dpy, q.app.window, XK_a); }, false},
        {"press outside every widget", [&] { send_button_press(q.app.dpy, q.app.window, 5, 5, 1); }, false},
        {"release of button 3 outside the buttons",
         [&] { send_button_release(q.app.dpy, q.app.window, 5, 5, 3); }, false},
        {"release of button 1 with nothing dragging", [&] { send_button_release(q.app.dpy, q.app.window, 5, 5, 1); },
         false},
        {"pointer motion", [&] { send_motion(q.app.dpy, q.app.window, 5, 5); }, true},
        {"press on an entry",
         [&] { send_button_press(q.app.dpy, q.app.window, count_box.mid_x(), count_box.mid_y(), 1); }, true},
    };
    for (const Case& c : cases) {
        paint_rect(q.app.dpy, q.app.window, 2, 2, 4, 4, magenta);
        c.send();
        ASSERT_TRUE(q.barrier()) << c.what;
        EXPECT_EQ(q.app.pixel(3, 3) == magenta, !c.redraws) << c.what;
    }
}

TEST(WindowRouting, ClickMakesTheIntervalEntryTheKeyTarget) {
    QuietApp q;
    ASSERT_TRUE(q.start({})) << q.app.error;
    // Caret to the end of "1", replace it with 3, then run the example data.
    send_click(q.app.dpy, q.app.window, interval.right() - 5, interval.mid_y());
    send_key(q.app.dpy, q.app.window, XK_BackSpace);
    send_text(q.app.dpy, q.app.window, "3");
    // A press elsewhere that no entry takes keeps the Interval entry the key target.
    send_click(q.app.dpy, q.app.window, 5, 5);
    send_text(q.app.dpy, q.app.window, "0");
    send_click(q.app.dpy, q.app.window, example.mid_x(), example.mid_y());
    ASSERT_TRUE(q.app.proc.wait_for_output("samples: 11", seconds(10))) << q.app.proc.out;
    EXPECT_NE(q.app.proc.out.find("t= 30s   55.4 C"), std::string::npos) << q.app.proc.out;
    EXPECT_NE(q.app.proc.out.find("t=300s   55.0 C"), std::string::npos) << q.app.proc.out;
}

// A click on an entry takes the focus from the button clicked before: a space typed
// into the entry no longer also starts a second run.
TEST(WindowRouting, SpaceInAnEntryGoesToTheEntryOnly) {
    QuietApp q;
    ASSERT_TRUE(q.start({})) << q.app.error;
    send_click(q.app.dpy, q.app.window, example.mid_x(), example.mid_y());  // "Show example data"
    ASSERT_TRUE(q.app.proc.wait_for_output("samples: 11", seconds(10)));
    send_click(q.app.dpy, q.app.window, zone.mid_x(), zone.mid_y());
    send_key(q.app.dpy, q.app.window, XK_space);
    // The self-test's line tells that the space has been handled.
    send_click(q.app.dpy, q.app.window, selftest.mid_x(), selftest.mid_y());
    ASSERT_TRUE(q.app.proc.wait_for_output("selftest: ok", seconds(10))) << q.app.proc.out;
    EXPECT_EQ(count_of(q.app.proc.out, "samples: 11  min"), 1u) << q.app.proc.out;
}

// Keys go to the widget Tab gave the focus to: characters typed into the Count entry
// land there, those typed on a button land nowhere (not in the Interval entry passed on
// the way), and Return on a button reached by Tab activates it.
TEST(WindowKeyboard, CharactersGoWhereTabTookTheFocus) {
    QuietApp q;
    ASSERT_TRUE(q.start({})) << q.app.error;
    send_key(q.app.dpy, q.app.window, XK_Tab);  // the Count entry, "11"
    send_key(q.app.dpy, q.app.window, XK_End);
    send_key(q.app.dpy, q.app.window, XK_BackSpace);
    send_key(q.app.dpy, q.app.window, XK_BackSpace);
    send_text(q.app.dpy, q.app.window, "4");
    for (int i = 0; i < 3; ++i) send_key(q.app.dpy, q.app.window, XK_Tab);  // Interval, Zone, Sample now
    send_text(q.app.dpy, q.app.window, "9");
    send_key(q.app.dpy, q.app.window, XK_Tab);
    send_key(q.app.dpy, q.app.window, XK_Tab);  // Show example data
    send_key(q.app.dpy, q.app.window, XK_Return);
    ASSERT_TRUE(q.app.proc.wait_for_output("samples: 4  min", seconds(10))) << q.app.proc.out;
    // Four samples a second apart: the Interval entry still holds "1".
    EXPECT_NE(q.app.proc.out.find("t=  3s"), std::string::npos) << q.app.proc.out;
    EXPECT_EQ(q.app.proc.out.find("t= 19s"), std::string::npos) << q.app.proc.out;
    EXPECT_EQ(count_of(q.app.proc.out, "samples: "), 1u) << q.app.proc.out;
}

// After a click on an entry, a click on the graph gives the graph the keyboard: "+"
// zooms it and is not typed into the entry (it is, with the entry clicked again).
TEST(WindowKeyboard, AClickOnTheGraphAfterAnEntryTakesTheKeys) {
    QuietApp q;
    ASSERT_TRUE(q.start({"--render-mode", "dirty"})) << q.app.error;
    send_click(q.app.dpy, q.app.window, example.mid_x(), example.mid_y());
    ASSERT_TRUE(q.app.proc.wait_for_output("samples: 11", seconds(10))) << q.app.proc.out;
    // A widget's box and its ring's margin, in one read.
    const auto region = [&](const WindowRow& r) {
        std::vector<uint32_t> px;
        XImage* img = XGetImage(q.app.dpy, q.app.window, r.x - 2, r.y - 2, static_cast<unsigned>(r.width + 4),
                                static_cast<unsigned>(r.height + 4), AllPlanes, ZPixmap);
        if (!img) return px;
        for (int y = 0; y < r.height + 4; ++y)
            for (int x = 0; x < r.width + 4; ++x) px.push_back(static_cast<uint32_t>(XGetPixel(img, x, y)));
        XDestroyImage(img);
        return px;
    };
    send_click(q.app.dpy, q.app.window, count_box.right() - 5, count_box.mid_y());
    send_click(q.app.dpy, q.app.window, graph_box.mid_x(), graph_box.mid_y());
    ASSERT_TRUE(q.barrier());
    const std::vector<uint32_t> entry_before = region(count_box), graph_before = region(graph_box);
    send_key(q.app.dpy, q.app.window, XK_plus);
    ASSERT_TRUE(q.barrier());
    EXPECT_EQ(region(count_box), entry_before) << "the entry changed";
    EXPECT_NE(region(graph_box), graph_before) << "the graph did not zoom";

    send_click(q.app.dpy, q.app.window, count_box.right() - 5, count_box.mid_y());
    ASSERT_TRUE(q.barrier());
    const std::vector<uint32_t> entry_focused = region(count_box), graph_zoomed = region(graph_box);
    send_key(q.app.dpy, q.app.window, XK_plus);
    ASSERT_TRUE(q.barrier());
    EXPECT_NE(region(count_box), entry_focused) << "nothing typed into the entry";
    EXPECT_EQ(region(graph_box), graph_zoomed) << "the graph zoomed again";
}

// Ctrl+Q and Ctrl+W end warmtrace as the window manager's close does: status 0,
// nothing on standard error, and with a log one shutdown row last, written by the
// background worker's end, also while an entry holds the keyboard.
TEST(WindowKeyboard, ControlQAndControlWCloseAsTheWindowManagersCloseDoes) {
    struct Closer {
        const char* what;
        KeySym keysym;  // 0: WM_DELETE_WINDOW
    } closers[] = {{"the window manager's close", 0}, {"Ctrl+Q", XK_q}, {"Ctrl+W", XK_w}};
    char dir_name[] = "/tmp/window_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(dir_name), nullptr);
    const std::string dir = dir_name;
    for (const bool logging : {true, false}) {
        for (const Closer& closer : closers) {
            SCOPED_TRACE(std::string(closer.what) + (logging ? ", logging" : ""));
            SysfsFixture sysfs;
            sysfs.add_thermal_zone(0, "acpitz\n", "41000\n");
            const std::string log = dir + "/run-" + std::to_string(closer.keysym) + ".csv";
            std::vector<std::string> args;
            if (logging) args = {"--logging", log, "--interval", "0.2"};
            AppSession app;
            ASSERT_TRUE(app.launch(args, {}, &sysfs)) << app.error;
            if (logging) {
                ASSERT_TRUE(poll_until([&] { return split_lines(read_file(log)).size() >= 3; }, seconds(10)))
                    << read_file(log);
            }
            ASSERT_TRUE(app.proc.wait_for_output("t=  0s", seconds(10))) << app.proc.out;
            send_click(app.dpy, app.window, zone.mid_x(), zone.mid_y());
            ProcessResult r;
            if (closer.keysym == 0) {
                r = app.close();
            } else {
                send_key(app.dpy, app.window, closer.keysym, ControlMask);
                r = app.proc.wait(seconds(10));
            }
            EXPECT_FALSE(r.timed_out);
            EXPECT_TRUE(r.exited);
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(r.err, "");
            if (logging) {
                const std::vector<std::string> lines = split_lines(read_file(log));
                ASSERT_GE(lines.size(), 3u);
                EXPECT_EQ(lines.back().substr(20), ",warmtrace,shutdown,,") << read_file(log);
                EXPECT_EQ(count_of(read_file(log), "shutdown"), 1u);
            }
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(WindowFrames, FiveHundredRedrawsLeaveTheFirstFrame) {
    for (const char* mode : {"dirty", "immediate"}) {
        QuietApp q;
        ASSERT_TRUE(q.start({"--render-mode", mode, "--theme", "github-light"})) << q.app.error;
        // The self-test's output tells when every event sent before it has been handled.
        auto run_selftest_and_grab = [&](size_t nth) {
            send_click(q.app.dpy, q.app.window, selftest.mid_x(), selftest.mid_y());
            EXPECT_TRUE(poll_until([&] {
                q.app.proc.pump(std::chrono::milliseconds(20));
                return count_of(q.app.proc.out, "selftest: ok") == nth;
            }, seconds(10)));
            return grab_settled(q.app.dpy, q.app.window, default_window_width, default_window_height);
        };
        std::vector<uint8_t> first = run_selftest_and_grab(1);
        ASSERT_FALSE(first.empty());
        for (int i = 0; i < 500; ++i) send_motion(q.app.dpy, q.app.window, 5, 5);
        std::vector<uint8_t> later = run_selftest_and_grab(2);
        ASSERT_EQ(first.size(), later.size());
        size_t differing = 0;
        for (size_t i = 0; i < first.size(); ++i) differing += first[i] != later[i];
        EXPECT_EQ(differing, 0u) << mode;
    }
}

// The window's size and map state reach the back buffer through its own events: after a
// resize, an unmap and a map again, and a resize back, each settled window is the full
// frame of the same state (at the larger size, the rest background).
TEST(WindowFrames, ResizedUnmappedAndMappedAgainShowsTheFullFrame) {
    for (const char* mode : {"immediate", "dirty", "retained"}) {
        SCOPED_TRACE(mode);
        QuietApp q;
        ASSERT_TRUE(q.start({"--render-mode", mode})) << q.app.error;
        const std::vector<uint8_t> reference = grab_settled(q.app.dpy, q.app.window, 960, 680);
        ASSERT_FALSE(reference.empty());
        // The reference frame inside a larger window, white beyond it.
        std::vector<uint8_t> larger;
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1000; ++x)
                for (int c = 0; c < 3; ++c)
                    larger.push_back(x < 960 && y < 680 ? reference[static_cast<size_t>((y * 960 + x) * 3 + c)] : 0xFF);

        XResizeWindow(q.app.dpy, q.app.window, 1000, 720);
        XSync(q.app.dpy, False);
        ASSERT_TRUE(q.barrier());
        EXPECT_EQ(grab_settled(q.app.dpy, q.app.window, 1000, 720), larger) << "after growing";
        if (std::string(mode) != "immediate") {
            // Repaired from a back buffer of the new size: beyond the old size too.
            paint_rect(q.app.dpy, q.app.window, 965, 690, 30, 25, magenta);
            send_expose(q.app.dpy, q.app.window, 0, 0, 1000, 720);
            ASSERT_TRUE(q.barrier());
            EXPECT_EQ(grab_settled(q.app.dpy, q.app.window, 1000, 720), larger) << "repaired after growing";
        }

        XUnmapWindow(q.app.dpy, q.app.window);
        XSync(q.app.dpy, False);
        // Frames drawn while unmapped (every motion redraws) must not be taken for what shows.
        for (int i = 0; i < 20; ++i) send_motion(q.app.dpy, q.app.window, 5, 5);
        XMapWindow(q.app.dpy, q.app.window);
        XSync(q.app.dpy, False);
        ASSERT_TRUE(wait_viewable(q.app.dpy, q.app.window, seconds(5)));
        ASSERT_TRUE(q.barrier());
        EXPECT_EQ(grab_settled(q.app.dpy, q.app.window, 1000, 720), larger) << "after mapping again";

        XResizeWindow(q.app.dpy, q.app.window, 960, 680);
        XSync(q.app.dpy, False);
        ASSERT_TRUE(q.barrier());
        EXPECT_EQ(grab_settled(q.app.dpy, q.app.window, 960, 680), reference) << "after shrinking";
    }
}

// A burst of input is routed in full and in order, and the window then shows exactly
// the full redraw of the final state, though frames in between may have been skipped:
// typed text reaches the Count entry key by key, the hover readout follows the last of
// hundreds of motions, and the burst's last frame comes without any later event.
TEST(WindowFrames, BurstOfInputEndsAsTheFullFrameOfItsLastState) {
    const std::vector<std::vector<std::string>> runs = {
        {"--render-mode", "immediate"},
        {"--render-mode", "dirty"},
        {"--render-mode", "retained"},
        {"--render-mode", "dirty", "--theme", "nord"},
        {"--render-mode", "retained", "--theme", "github-light"},
    };
    auto motions_over_graph = [](AppSession& app) {
        for (int i = 0; i < 400; ++i)
            send_motion(app.dpy, app.window, graph_box.x + 20 + (i * 37) % (graph_box.width - 40),
                        graph_box.y + 10 + (i * 13) % (graph_box.height - 25));
        send_motion(app.dpy, app.window, 500, graph_box.y + 80);
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args.back());
        QuietApp q;
        ASSERT_TRUE(q.start(args)) << q.app.error;
        send_click(q.app.dpy, q.app.window, example.mid_x(), example.mid_y());  // the graph has a series
        ASSERT_TRUE(q.app.proc.wait_for_output("samples: 11", seconds(10)));
        // Count "11" becomes "7", motions over the graph, the example data again; none of
        // it waits for warmtrace.
        send_click(q.app.dpy, q.app.window, count_box.right() - 10, count_box.mid_y());
        send_key(q.app.dpy, q.app.window, XK_End);
        send_key(q.app.dpy, q.app.window, XK_BackSpace);
        send_key(q.app.dpy, q.app.window, XK_BackSpace);
        send_text(q.app.dpy, q.app.window, "7");
        motions_over_graph(q.app);
        send_click(q.app.dpy, q.app.window, example.mid_x(), example.mid_y());
        ASSERT_TRUE(q.app.proc.wait_for_output("samples: 7 ", seconds(20))) << q.app.proc.out;
        ASSERT_TRUE(q.barrier());
        const std::vector<uint8_t> final_state = grab_settled(q.app.dpy, q.app.window, default_window_width, default_window_height);
        ASSERT_FALSE(final_state.empty());

        // The same state drawn by one more event that changes nothing.
        send_motion(q.app.dpy, q.app.window, 500, graph_box.y + 80);
        ASSERT_TRUE(q.barrier());
        EXPECT_EQ(grab_settled(q.app.dpy, q.app.window, default_window_width, default_window_height), final_state);

        // With the pointer off the graph the window differs; a burst back to the same spot
        // then ends in that same frame by itself, with no event after it.
        send_motion(q.app.dpy, q.app.window, 5, 5);
        EXPECT_TRUE(poll_until([&] { return grab_all(q.app.dpy, q.app.window, default_window_width, default_window_height) != final_state; },
                               seconds(10)));
        motions_over_graph(q.app);
        EXPECT_TRUE(poll_until([&] { return grab_all(q.app.dpy, q.app.window, default_window_width, default_window_height) == final_state; },
                               seconds(10)));
    }
}

// Frames drawn over the backdrop against every frame whole with every box read back
// (ORVEL_NO_CACHE=1, the reference): two warmtraces take the same steps, and after each
// step their windows are the same byte for byte, in a dark and a light theme.
TEST(WindowFrames, TheBackdropShowsWhatReadingBackShows) {
    const char* themes[] = {"nord", "github-light"};
    for (const char* mode : {"dirty", "retained"})
        for (const char* theme : themes) {
            SCOPED_TRACE(std::string(mode) + " " + theme);
            QuietApp kept, reference;
            const std::vector<std::string> args = {"--render-mode", mode, "--theme", theme};
            ASSERT_TRUE(kept.start(args)) << kept.app.error;
            ASSERT_TRUE(reference.start(args, {{"ORVEL_NO_CACHE", "1"}})) << reference.app.error;
            struct Step {
                const char* what;
                std::function<void(AppSession&)> act;
            } steps[] = {
                {"example data", [](AppSession& a) { send_click(a.dpy, a.window, 470, 562); }},
                {"hover on the graph", [](AppSession& a) { send_motion(a.dpy, a.window, 430, 170); }},
                {"zoomed in", [](AppSession& a) { send_key(a.dpy, a.window, XK_plus); }},
                {"list row selected", [](AppSession& a) { send_click(a.dpy, a.window, 300, 340); }},
                {"typed into the Zone entry",
                 [](AppSession& a) {
                     send_click(a.dpy, a.window, 480, 512);
                     send_text(a.dpy, a.window, "cpu");
                 }},
                {"button held down", [](AppSession& a) { send_button_press(a.dpy, a.window, 280, 562, 1); }},
                {"button let go elsewhere", [](AppSession& a) { send_button_release(a.dpy, a.window, 5, 5, 1); }},
                {"covered and uncovered",
                 [](AppSession& a) {
                     paint_rect(a.dpy, a.window, 0, 0, 960, 680, magenta);
                     send_expose(a.dpy, a.window, 0, 0, 960, 680);
                 }},
            };
            for (const Step& step : steps) {
                for (QuietApp* q : {&kept, &reference}) {
                    step.act(q->app);
                    ASSERT_TRUE(q->barrier()) << step.what;
                }
                const std::vector<uint8_t> a = grab_settled(kept.app.dpy, kept.app.window, 960, 680);
                ASSERT_FALSE(a.empty()) << step.what;
                EXPECT_EQ(a, grab_settled(reference.app.dpy, reference.app.window, 960, 680)) << step.what;
            }
        }
}

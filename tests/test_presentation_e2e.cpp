// End to end: the samples as the real program shows them — graph line, legend, selected
// list row, crosshair and zoom read back as pixels — and the self-test's console output.
#include "support/app_session.h"
#include "support/expected_output.h"

#include <X11/keysym.h>

#include "monitor/window_content.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr uint32_t series_rgb = 0xC83C3C;     // 200, 60, 60
constexpr uint32_t selection_rgb = 0xB4CDF0;  // 180, 205, 240
constexpr uint32_t axis_rgb = 0x969696;       // 150, 150, 150
constexpr uint32_t magenta = 0xFF00FF;

constexpr WindowRow graph_row = window_row("graph"), list_row = window_row("list_view"),
                    example = window_row("example_button"), selftest = window_row("selftest_button"),
                    message = window_row("message_label");

// The example run with the default entries: eleven readings, y range 45.9 .. 58.1.
constexpr double readings[11] = {48.0, 55.4, 53.8, 52.2, 50.6, 56.0, 54.4, 52.8, 51.2, 49.6, 55.0};
constexpr double lo = 45.9, hi = 58.1;

// The graph in the plain look. The y ticks of 45.9 .. 58.1 step by 2
// (12.2 / 6 = 2.03), so the labels are 46 .. 58, two 7 px characters: 28 px with the
// gap, below the minimum margin of 56.
constexpr int margin = 56;
constexpr int plot_left = graph_row.x + margin, plot_width = graph_row.width - margin - 8,
              plot_right = plot_left + plot_width;
constexpr int plot_top = graph_row.y + 6, plot_height = graph_row.height - 20 - 12;
constexpr int plot_bottom = plot_top + plot_height;

int xpos(int i, double view_start, double visible) {
    const double pixels_per_point = plot_width / visible;
    return plot_left + static_cast<int>((i - view_start + 0.5) * pixels_per_point);
}
int ypos(double v) { return plot_top + static_cast<int>(plot_height * (hi - v) / (hi - lo)); }

constexpr const char* selftest_output = selftest_expected_output;

struct Shown {
    SysfsFixture sysfs;
    AppSession app;

    // Without sensors no live run redraws the window behind the test's back.
    bool start_quiet() {
        if (!app.launch({}, {{"ORVEL_THEME", std::nullopt}}, &sysfs)) return false;
        if (!app.proc.wait_for_output("nothing is wrong.\n", seconds(10))) return false;
        // Twice: the first may be passed by the start-up frame, before the Expose of the
        // mapping has been handled; the second no longer can.
        return barrier() && barrier();
    }
    // Returns once warmtrace has handled every event sent before: an Expose of a
    // painted-over spot of the message label's area comes back repaired.
    bool barrier() {
        return app.events_handled();
    }
    bool show_example_data() {
        send_click(app.dpy, app.window, example.mid_x(), example.mid_y());
        return app.proc.wait_for_output("samples: 11 ", seconds(10)) &&
               poll_until([&] { return line_near(0, 0, 11); }, seconds(10));
    }
    // Pixels of colour rgb in the window's rectangle [x0, x1) x [y0, y1).
    int count_pixels(int x0, int y0, int x1, int y1, uint32_t rgb) const {
        XImage* img = XGetImage(app.dpy, app.window, x0, y0, static_cast<unsigned>(x1 - x0),
                                static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
        if (!img) return -1;
        int n = 0;
        for (int y = 0; y < y1 - y0; ++y)
            for (int x = 0; x < x1 - x0; ++x) n += (XGetPixel(img, x, y) & 0xFFFFFF) == rgb;
        XDestroyImage(img);
        return n;
    }
    // The 2 px line passes within a pixel of point i of the view.
    bool line_near(int i, double view_start, double visible) const {
        const int x = xpos(i, view_start, visible), y = ypos(readings[i]);
        return count_pixels(x - 1, y - 1, x + 2, y + 2, series_rgb) > 0;
    }
    // Line pixels inside the plot left of x0 and right of x1 (the legend rows excluded).
    int line_pixels_outside(int x0, int x1) const {
        return count_pixels(plot_left + 1, 125, x0, plot_bottom, series_rgb) +
               count_pixels(x1, 125, plot_right, plot_bottom, series_rgb);
    }
    // Axis-coloured pixels of column x inside the plot, leaving out row skip_y (where the
    // crosshair's horizontal line crosses it).
    int crosshair_pixels_in_column(int x, int skip_y) const {
        return count_pixels(x, plot_top + 1, x + 1, skip_y, axis_rgb) +
               count_pixels(x, skip_y + 1, x + 1, plot_bottom, axis_rgb);
    }
};

}  // namespace

TEST(GraphPresentation, LegendShowsTheSeriesShortLine) {
    Shown s;
    ASSERT_TRUE(s.start_quiet()) << s.app.error << s.app.proc.out;
    ASSERT_TRUE(s.show_example_data()) << s.app.proc.out;
    // Legend: the series' short line at y0 + 22 - 4, from plot left + 8 to + 26.
    const int legend_y = graph_row.y + 22 - 4;
    for (int x = plot_left + 9; x < plot_left + 26; ++x)
        EXPECT_GT(s.count_pixels(x, legend_y - 1, x + 1, legend_y + 2, series_rgb), 0) << "legend x " << x;
    EXPECT_EQ(s.count_pixels(plot_left + 1, legend_y - 3, plot_left + 7, legend_y + 4, series_rgb), 0);
    EXPECT_EQ(s.count_pixels(plot_left + 28, legend_y - 3, plot_left + 32, legend_y + 4, series_rgb), 0);
}

TEST(ListPresentation, FirstRowIsSelected) {
    Shown s;
    ASSERT_TRUE(s.start_quiet()) << s.app.error << s.app.proc.out;
    ASSERT_TRUE(s.show_example_data()) << s.app.proc.out;
    // Row 0 spans y + 20 + 2 to y + 40 of the list; the SPARK column's text ends far left of x 700.
    const int row0 = list_row.y + 22;
    EXPECT_EQ(s.app.pixel(700, row0 + 1), selection_rgb) << std::hex << s.app.pixel(700, row0 + 1);
    EXPECT_EQ(s.app.pixel(700, row0 + 17), selection_rgb) << std::hex << s.app.pixel(700, row0 + 17);
    EXPECT_EQ(s.app.pixel(list_row.x + 5, row0 + 9), selection_rgb)
        << std::hex << s.app.pixel(list_row.x + 5, row0 + 9);
    EXPECT_EQ(s.app.pixel(700, row0 + 27), 0xFFFFFFu) << std::hex << s.app.pixel(700, row0 + 27);
}

TEST(GraphPresentation, CrosshairShowsOnlyWhileThePointerIsInsideThePlot) {
    Shown s;
    ASSERT_TRUE(s.start_quiet()) << s.app.error << s.app.proc.out;
    ASSERT_TRUE(s.show_example_data()) << s.app.proc.out;
    const int hover_x = 300, hover_y = 190;
    EXPECT_EQ(s.crosshair_pixels_in_column(hover_x, hover_y), 0);
    send_motion(s.app.dpy, s.app.window, hover_x, hover_y);
    // Dashed: about half of the column and of the row are in the axis colour.
    EXPECT_TRUE(poll_until([&] { return s.crosshair_pixels_in_column(hover_x, hover_y) > 40; }, seconds(10)))
        << s.crosshair_pixels_in_column(hover_x, hover_y);
    EXPECT_LT(s.crosshair_pixels_in_column(hover_x, hover_y), plot_height - 10);
    EXPECT_GT(s.count_pixels(plot_left + 1, hover_y, plot_right, hover_y + 1, axis_rgb), 300);
    // On the plot frame still inside; one pixel left of it outside.
    send_motion(s.app.dpy, s.app.window, plot_left, hover_y);
    EXPECT_TRUE(poll_until([&] { return s.crosshair_pixels_in_column(hover_x, hover_y) == 0; }, seconds(10)));
    EXPECT_GT(s.count_pixels(plot_left + 1, hover_y, plot_right, hover_y + 1, axis_rgb), 300);
    send_motion(s.app.dpy, s.app.window, plot_left - 1, hover_y);
    EXPECT_TRUE(poll_until([&] {
        return s.count_pixels(plot_left + 1, hover_y, plot_right, hover_y + 1, axis_rgb) == 0;
    }, seconds(10)));
    send_motion(s.app.dpy, s.app.window, hover_x, hover_y);
    ASSERT_TRUE(poll_until([&] { return s.crosshair_pixels_in_column(hover_x, hover_y) > 40; }, seconds(10)));
    send_motion(s.app.dpy, s.app.window, 5, 5);
    EXPECT_TRUE(poll_until([&] { return s.crosshair_pixels_in_column(hover_x, hover_y) == 0; }, seconds(10)));
}

// The example run's line through the points of the view, step by step: as shown, then
// each key sent to the focused graph. Zoom in (0.8 about the middle) of 11 points: span
// 8.8 from 1.1, so points 1 .. 9 are shown; R, r and Home show all again.
TEST(GraphPresentation, LineRunsThroughThePointsOfTheView) {
    Shown s;
    ASSERT_TRUE(s.start_quiet()) << s.app.error << s.app.proc.out;
    ASSERT_TRUE(s.show_example_data()) << s.app.proc.out;
    constexpr double zoomed_start = 0.5 * 11 - 0.5 * 8.8, zoomed_span = 8.8;
    struct Step {
        const char* what;
        KeySym key;  // NoSymbol: none
        double start, span;
        int first, last;  // the points shown
    } steps[] = {
        {"as shown", NoSymbol, 0, 11, 0, 10},
        {"+ zooms in", XK_plus, zoomed_start, zoomed_span, 1, 9},
        {"R resets", XK_R, 0, 11, 0, 10},
        {"= zooms in", XK_equal, zoomed_start, zoomed_span, 1, 9},
        {"r resets", XK_r, 0, 11, 0, 10},
        {"+ zooms in again", XK_plus, zoomed_start, zoomed_span, 1, 9},
        {"Home resets", XK_Home, 0, 11, 0, 10},
    };
    // Below the plot, inside the graph: focuses it without hovering the plot.
    send_click(s.app.dpy, s.app.window, 500, graph_row.bottom() - 13);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.key != NoSymbol) send_key(s.app.dpy, s.app.window, step.key);
        // From the first point of the view to its last, and nothing of it beyond.
        const auto shown = [&] {
            for (int i = step.first; i <= step.last; ++i)
                if (!s.line_near(i, step.start, step.span)) return false;
            return s.line_pixels_outside(xpos(step.first, step.start, step.span) - 2,
                                         xpos(step.last, step.start, step.span) + 3) == 0;
        };
        ASSERT_TRUE(poll_until(shown, seconds(10)));
        if (step.first > 0) {
            EXPECT_FALSE(s.line_near(0, 0, 11));
        }
    }
}

TEST(Selftest, PrintsItsNineLinesTheSameEachTime) {
    Shown s;
    ASSERT_TRUE(s.start_quiet()) << s.app.error << s.app.proc.out;
    const size_t from = s.app.proc.out.size();
    for (int n = 1; n <= 2; ++n) {
        send_click(s.app.dpy, s.app.window, selftest.mid_x(), selftest.mid_y());
        ASSERT_TRUE(poll_until([&] {
            s.app.proc.pump(milliseconds(20));
            return s.app.proc.out.size() >= from + n * std::string(selftest_output).size();
        }, seconds(10))) << s.app.proc.out;
    }
    ASSERT_TRUE(s.barrier());
    EXPECT_EQ(s.app.proc.out.substr(from), std::string(selftest_output) + selftest_output);
}

TEST(Selftest, StopsALiveRunSilently) {
    Shown s;
    s.sysfs.add_thermal_zone(0, "acpitz\n", "41000\n");
    ASSERT_TRUE(s.app.launch({}, {{"ORVEL_THEME", std::nullopt}}, &s.sysfs)) << s.app.error;
    ASSERT_TRUE(s.app.proc.wait_for_output("t=  1s", seconds(10))) << s.app.proc.out;
    send_click(s.app.dpy, s.app.window, selftest.mid_x(), selftest.mid_y());
    ASSERT_TRUE(s.app.proc.wait_for_output(selftest_output, seconds(10))) << s.app.proc.out;
    const size_t after = s.app.proc.out.size();
    EXPECT_EQ(s.app.proc.out.substr(after - std::string(selftest_output).size()), selftest_output);
    // The run would take its next sample within a second: nothing more comes.
    ASSERT_TRUE(s.app.samples_taken_by(std::chrono::steady_clock::now() + seconds(1)));
    EXPECT_EQ(s.app.proc.out.size(), after) << s.app.proc.out.substr(after);
    EXPECT_EQ(s.app.proc.out.find("samples: 11"), std::string::npos);
}

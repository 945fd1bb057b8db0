// Graph drawing on a real X server: series lines and candles where the layout
// arithmetic puts them, legend, crosshair and readout, the outline rule of the two
// looks, and safe drawing of huge zoomed coordinates and empty ranges.
#include "support/widget_display.h"  // first: it orders gtest before Xlib
#include "support/widget_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "toolkit/box_drawing.h"
#include "toolkit/paint_measures.h"
#include "toolkit/rounded_look.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"
#include "widgets/graph.h"
#include "widgets/graph_drawing.h"

namespace {

constexpr int window_width = 960, window_height = 400;
constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t border_colour = 0x0A14C8;   // style border 10,20,200
constexpr uint32_t axis_colour = 0x969696;     // graph axis 150,150,150
constexpr uint32_t line_colour = 0xC80064;     // series 200,0,100
constexpr uint32_t up_colour = 0x009600;       // candle up default 0,150,0
const Rgb line_rgb{200, 0, 100};

// Distance from (px, py) to the segment a-b, in doubles.
double segment_distance(double px, double py, std::pair<double, double> a, std::pair<double, double> b) {
    const double dx = b.first - a.first, dy = b.second - a.second;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - a.first) * dx + (py - a.second) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.first + t * dx), py - (a.second + t * dy));
}

uint32_t rgb_word(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b); }

::testing::Environment* const display_env = ::testing::AddGlobalTestEnvironment(new SharedDisplayEnvironment);

class GraphDrawingTest : public SharedDisplayTest {
protected:
    Window win = 0;
    std::unique_ptr<Graph> graph;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SharedDisplayTest::SetUp());
        toolkit_settings().rounded_allowed = true;
        rounded_look.look_on = false;
        win = create_mapped_window(dpy, 0, 0, window_width, window_height, WhitePixel(dpy, screen));
        ctx.window = win;
        add_default_style(ctx, Rgb{240, 240, 240}, Rgb{200, 200, 200}, Rgb{10, 20, 200}, Rgb{0, 0, 0});
        ASSERT_EQ(ctx.styles.size(), 1u);
        ASSERT_NE(ctx.styles[0].font, nullptr);
        graph = std::make_unique<Graph>(dpy, screen, win, ctx.gc, &ctx, 20, 100, 920, 175);
        graph->clear_series();
        graph->set_x_labels({});
        graph->auto_range = false;
        graph->y_min = 0;
        graph->y_max = 10;
    }
    void TearDown() override {
        rounded_look.look_on = false;
        graph.reset();
        if (dpy && win) XDestroyWindow(dpy, win);
        if (dpy) XSync(dpy, False);
    }

    PlotArea area() const {
        const auto [lo, hi] = graph->y_range();
        return plot_area(*graph, lo, hi);
    }
    uint32_t pixel(int x, int y) const { return read_pixel(dpy, win, x, y); }
    // The colour appears at (x, y) or one of its eight neighbours.
    bool near(int x, int y, uint32_t colour) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (pixel(x + dx, y + dy) == colour) return true;
        return false;
    }
    int column_count(int x, int y_from, int y_to, uint32_t colour) const {
        int n = 0;
        for (int y = y_from; y <= y_to; ++y) n += pixel(x, y) == colour;
        return n;
    }
    int row_count(int y, int x_from, int x_to, uint32_t colour) const {
        int n = 0;
        for (int x = x_from; x <= x_to; ++x) n += pixel(x, y) == colour;
        return n;
    }
};

}  // namespace

TEST_F(GraphDrawingTest, LineThroughItsPointsAndLegend) {
    graph->add_line_series("T", line_rgb, {1, 2, 1.5, 3, 2.5, 2, 1, 2});
    draw_widget(*graph);
    EXPECT_EQ(graph->left_margin, 56);
    const PlotArea a = area();
    const auto& v = graph->series[0].values;
    EXPECT_EQ(pixel(int(plot_xpos(a, 0)), int(plot_ypos(a, v[0]))), line_colour);
    EXPECT_TRUE(near(int(plot_xpos(a, 7)), int(plot_ypos(a, v[7])), line_colour));
    EXPECT_TRUE(near(int(plot_xpos(a, 3)), int(plot_ypos(a, v[3])), line_colour));
    // Legend: a 2-px line from plot left + 8 to + 26 centred on y0 + 18.
    const int legend_y = graph->y0 + 22 - 4;
    for (int x = a.left + 8; x < a.left + 26; x += 3) EXPECT_EQ(pixel(x, legend_y), line_colour) << x;
    EXPECT_NE(pixel(a.left + 29, legend_y), line_colour);
    // Grid line at the tick 8 and the axis along the plot bottom.
    EXPECT_EQ(pixel(a.left + 300, int(plot_ypos(a, 8))), 0xE1E1E1u);
    EXPECT_EQ(pixel(a.left + 300, a.bottom), axis_colour);
    // The plain look draws the outline itself.
    EXPECT_EQ(pixel(graph->x0, graph->y0), border_colour);
    EXPECT_EQ(pixel(graph->x1, graph->y1), border_colour);
}

TEST_F(GraphDrawingTest, CrosshairInsideThePlotOnly) {
    graph->add_line_series("T", line_rgb, {1, 2, 1});
    draw_widget(*graph);  // sets the margin the plot area depends on
    const PlotArea a = area();
    graph->hover = true;
    graph->hover_x = a.left + 300;
    graph->hover_y = a.top + 60;
    draw_widget(*graph);
    const int dashes = column_count(graph->hover_x, a.top + 1, a.bottom - 1, axis_colour);
    EXPECT_GT(dashes, 20);
    EXPECT_LT(dashes, a.height - 20);  // dashed, not solid
    EXPECT_GT(row_count(graph->hover_y, a.left + 1, a.right - 1, axis_colour), 20);

    // On the frame itself (inclusive bounds) it still shows.
    graph->hover_x = a.right;
    draw_widget(*graph);
    EXPECT_GT(row_count(graph->hover_y, a.left + 1, a.right - 1, axis_colour), 20);
    graph->hover_x = a.left + 300;
    graph->hover_y = a.bottom;
    draw_widget(*graph);
    EXPECT_GT(column_count(graph->hover_x, a.top + 1, a.bottom - 1, axis_colour), 20);

    // One pixel outside the plot: no crosshair.
    graph->hover_x = a.right + 1;
    graph->hover_y = a.top + 60;
    draw_widget(*graph);
    EXPECT_EQ(row_count(graph->hover_y, a.left + 1, a.right - 1, axis_colour), 0);
    graph->hover_x = a.left + 300;
    graph->hover_y = a.bottom + 1;
    draw_widget(*graph);
    EXPECT_EQ(column_count(graph->hover_x, a.top + 1, a.bottom - 1, axis_colour), 0);
}

TEST_F(GraphDrawingTest, ReadoutBoxPosition) {
    graph->add_line_series("T", line_rgb, {1, 2, 1, 1.5});
    graph->set_x_labels({"a", "b", "c", "d"});
    draw_widget(*graph);
    const PlotArea a = area();
    const Style style = find_style(&ctx, "");
    graph->hover = true;
    graph->hover_y = a.top + 80;

    // Near the left edge the box starts 12 px right of the pointer.
    graph->hover_x = a.left + 10;
    draw_widget(*graph);
    const int box_top = graph->y0 + 12;
    EXPECT_EQ(pixel(a.left + 22, box_top), axis_colour);
    EXPECT_EQ(pixel(a.left + 22, box_top + 16), axis_colour);
    EXPECT_NE(pixel(a.left + 21, box_top + 8), axis_colour);

    // Near the right edge it ends 2 px inside the plot.
    graph->hover_x = a.right - 5;
    draw_widget(*graph);
    const std::string readout = readout_text(*graph, hover_index(a, graph->hover_x), hover_value(a, graph->hover_y));
    EXPECT_EQ(readout, "d  v=4.41  T 1.5");
    const int s = text_width(style.font, readout);
    const int box_x = a.right - s - 10;
    EXPECT_EQ(box_x, readout_box_x(graph->hover_x, a.right, s));
    EXPECT_EQ(pixel(box_x, box_top), axis_colour);
    EXPECT_EQ(pixel(a.right - 2, box_top + 8), axis_colour);
    EXPECT_NE(pixel(a.right - 1, box_top + 8), axis_colour);
    EXPECT_EQ(pixel(box_x + 2, box_top + 2), white);  // filled with the background
}

TEST_F(GraphDrawingTest, CandleWithEqualOpenAndCloseHasOnePixelBody) {
    Series s;
    s.name = "C";
    s.kind = SeriesKind::candle;
    s.candles = {{4, 6, 3, 5}, {5, 8, 2, 5}, {5, 6, 4, 4}};
    graph->add_series(s);
    draw_widget(*graph);
    const PlotArea a = area();
    const int x = int(plot_xpos(a, 1));
    const int body_y = a.top + int(plot_yoffset(a, 5));
    EXPECT_EQ(pixel(x - 40, body_y), up_colour);
    EXPECT_NE(pixel(x - 40, body_y - 1), up_colour);
    EXPECT_NE(pixel(x - 40, body_y + 1), up_colour);
    // The high-low line spans 8 .. 2.
    EXPECT_EQ(pixel(x, int(plot_ypos(a, 7))), up_colour);
    EXPECT_EQ(pixel(x, int(plot_ypos(a, 3))), up_colour);
    // The falling third candle is drawn in the down colour.
    EXPECT_EQ(pixel(int(plot_xpos(a, 2)) - 20, int(plot_ypos(a, 4.5))), rgb_word(s.down_color));
}

TEST_F(GraphDrawingTest, CompositedPlotSkipsTheOutline) {
    graph->add_line_series("T", line_rgb, {1, 2, 1});
    draw_widget(*graph);
    EXPECT_EQ(pixel(graph->x0, graph->y0), border_colour);

    rounded_look.look_on = true;
    XSetForeground(dpy, ctx.gc, WhitePixel(dpy, screen));
    XFillRectangle(dpy, win, ctx.gc, 0, 0, window_width, window_height);
    draw_widget(*graph);
    // The rounded corner leaves the widget's corner pixel without an outline.
    EXPECT_NE(pixel(graph->x0, graph->y0), border_colour);
    EXPECT_NE(pixel(graph->x1, graph->y1), border_colour);
    EXPECT_NE(pixel(graph->x0 + 5, graph->y0 + 100), white);  // the composited gradient fill
}

TEST_F(GraphDrawingTest, HugeCoordinatesDrawNoStrayLine) {
    struct Case {
        const char* what;
        std::vector<double> values;
        double view_start, view_span;
        int min_pixels;
    };
    const Case cases[] = {
        // Points 0 and 1 half a million pixels left and right of the plot.
        {"zoomed", {2, 6, 4}, 0.9995, 0.001, 900},
        // The middle point 655403 px down: 43 once wrapped to 16 bits. Only the parts
        // inside the plot show: two lines from mid-height down to its bottom.
        {"far value", {5, -45815, 5}, 0, 0, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph->clear_series();
        graph->add_line_series("T", line_rgb, c.values);
        graph->view_start = c.view_start;
        graph->view_span = c.view_span;
        XSetForeground(dpy, ctx.gc, WhitePixel(dpy, screen));
        XFillRectangle(dpy, win, ctx.gc, 0, 0, window_width, window_height);
        draw_widget(*graph);
        const PlotArea a = area();
        std::vector<std::pair<double, double>> points;
        for (size_t i = 0; i < c.values.size(); ++i) points.push_back({plot_xpos(a, double(i)), plot_ypos(a, c.values[i])});
        EXPECT_GT(std::abs(points[1].first) + std::abs(points[1].second), 100000);

        const Pixels snap = read_pixels(dpy, win, 0, 0, window_width, window_height);
        ASSERT_FALSE(snap.data.empty());
        int on_line = 0;
        for (int y = 0; y < window_height; ++y) {
            for (int x = 0; x < window_width; ++x) {
                if (snap.at(x, y) != line_colour) continue;
                const bool legend = x >= a.left + 6 && x <= a.left + 28 && y >= graph->y0 + 15 && y <= graph->y0 + 20;
                if (legend) continue;
                double best = 1e300;
                for (size_t k = 0; k + 1 < points.size(); ++k)
                    best = std::min(best, segment_distance(x + 0.5, y + 0.5, points[k], points[k + 1]));
                EXPECT_LE(best, 2.0) << "stray pixel at " << x << "," << y;
                EXPECT_TRUE(x >= a.left && x <= a.right && y >= a.top && y <= a.bottom)
                    << "line pixel outside the plot at " << x << "," << y;
                ++on_line;
            }
        }
        EXPECT_GT(on_line, c.min_pixels);  // the true line is drawn
    }
}

TEST_F(GraphDrawingTest, EmptyAndNonFiniteRangesDrawTheRest) {
    graph->add_line_series("T", line_rgb, {1, 2, 3});
    graph->hover = true;
    const double ranges[][2] = {{5, 5}, {std::nan(""), 1}, {0, HUGE_VAL}};
    for (const auto& r : ranges) {
        graph->y_min = r[0];
        graph->y_max = r[1];
        draw_widget(*graph);
        const PlotArea a = area();
        graph->hover_x = a.left + 200;
        graph->hover_y = a.top + 40;
        draw_widget(*graph);
        const Pixels snap = read_pixels(dpy, win, 0, 0, window_width, window_height);
        ASSERT_FALSE(snap.data.empty());
        EXPECT_EQ(snap.at(a.left + 300, a.bottom), axis_colour) << r[0];
        EXPECT_EQ(snap.at(graph->x0, graph->y0), border_colour);
        EXPECT_EQ(snap.at(a.left + 17, graph->y0 + 18), line_colour);  // legend still drawn
        int series_pixels = 0;
        for (int y = a.top + 1; y < a.bottom; ++y)
            for (int x = a.left + 40; x < a.right; ++x) series_pixels += snap.at(x, y) == line_colour;
        EXPECT_EQ(series_pixels, 0);
    }
}

TEST_F(GraphDrawingTest, NoReadoutWithoutPlotWidth) {
    Graph narrow(dpy, screen, win, ctx.gc, &ctx, 20, 100, 64, 175);  // plot width 0
    narrow.focused = true;
    draw_widget(narrow);
    ASSERT_EQ(narrow.plot_width(), 0);
    const PlotArea a = plot_area(narrow, 0, 1);
    narrow.hover = true;
    narrow.hover_x = a.left;
    narrow.hover_y = a.top + 30;
    draw_widget(narrow);
    // The crosshair column is drawn, but no readout box left of it.
    EXPECT_GT(column_count(a.left, a.top + 1, a.bottom - 1, axis_colour), 0);
    for (int x = narrow.x0 + 1; x < a.left; ++x) EXPECT_NE(pixel(x, narrow.y0 + 12), axis_colour) << x;
}

// The label widths the graph keeps between paints follow the labels: after each change
// it paints what a graph made afresh in the same state paints.
TEST_F(GraphDrawingTest, KeptLabelWidthsFollowTheLabels) {
    auto same_state = [](Graph& to, const Graph& from) {
        to.clear_series();
        for (const Series& s : from.series) to.add_series(s);
        to.set_x_labels(from.x_labels);
        to.auto_range = from.auto_range;
        to.y_min = from.y_min;
        to.y_max = from.y_max;
    };
    struct Step {
        const char* what;
        void (*change)(Graph&);
    } steps[] = {
        {"first paint", [](Graph&) {}},
        {"the same again", [](Graph&) {}},
        {"other labels", [](Graph& g) { g.set_x_labels({"a", "much longer label", "c", "d", "e", "f", "g", "h"}); }},
        {"one label changed in place", [](Graph& g) { g.x_labels[0] = "wider than before"; }},
        {"another range", [](Graph& g) { g.y_max = 1000.5; }},
        {"a tick at minus zero", [](Graph& g) { g.y_min = -0.5, g.y_max = 10; }},
        {"the same ticks with zero", [](Graph& g) { g.y_min = 0; }},
        {"fewer labels", [](Graph& g) { g.set_x_labels({"x"}); }},
    };
    graph->add_line_series("T", Rgb{200, 60, 60}, {1, 2, 1.5, 3, 2.5, 2, 1, 2});
    graph->set_x_labels({"0", "1", "2", "3", "4", "5", "6", "7"});
    for (const Step& step : steps) {
        step.change(*graph);
        Graph fresh(dpy, screen, win, ctx.gc, &ctx, 20, 100, 920, 175);
        same_state(fresh, *graph);
        PaintList a, b;
        graph->paint(a);
        fresh.paint(b);
        EXPECT_TRUE(a == b) << step.what;
    }
}

namespace {

// Ten colours apart from the white background, the black text, the grey axis and grid.
const Rgb panel_palette[] = {{200, 30, 30}, {30, 120, 220}, {20, 160, 60}, {150, 60, 200}, {230, 140, 20},
                             {0, 170, 170}, {220, 60, 160}, {120, 90, 30}, {90, 20, 110}, {60, 200, 230}};

// Lines that wander over the whole plot (y range 0..10), each in its own colour.
void add_wandering_lines(Graph& g, int count, int points, const std::string& name_stem = "sensor ") {
    for (int k = 0; k < count; ++k) {
        std::vector<double> values;
        for (int i = 0; i < points; ++i) values.push_back(5 + 4.6 * std::sin(i * 0.45 + k * 0.7));
        g.add_line_series(name_stem + std::to_string(k), panel_palette[k % 10], values);
    }
}

// The legend panel's box, as the list paints it: the first fill of the legend's part (the
// fourth front part), in the graph's background.
PixelRect legend_panel_of(const Graph& g) {
    PaintList list;
    const_cast<Graph&>(g).paint(list);
    if (list.front_count() < 5) return {};
    for (std::size_t i = list.front_begin(3); i < list.front_end(3); ++i) {
        const PaintCmd& c = list.cmds[i];
        if (c.op == PaintOp::fill && c.color == rgb_color(g.background)) return {c.x0, c.y0, c.x1, c.y1};
    }
    return {};
}

// Where on the panel each series' colour may show: the reach of the legend part's commands
// in that colour (its row's line, and the frame of an emphasized row).
std::vector<std::pair<PixelRect, uint32_t>> legend_colour_reaches(const Graph& g) {
    PaintList list;
    const_cast<Graph&>(g).paint(list);
    std::vector<std::pair<PixelRect, uint32_t>> reaches;
    for (std::size_t i = list.front_begin(3); i < list.front_end(3); ++i) {
        const PaintCmd& c = list.cmds[i];
        if ((c.op == PaintOp::line || c.op == PaintOp::rect) && c.color.from_rgb)
            reaches.push_back({command_reach(list, c, line_pad(list)), rgb_word(c.color.rgb)});
    }
    return reaches;
}

}  // namespace

// Drawn over the series, the panel shows no series pixel but its rows' own lines, while
// the same lines without the panel run through that rectangle.
TEST_F(GraphDrawingTest, LegendPanelHidesTheSeries) {
    for (int emphasized : {-1, 4}) {
        SCOPED_TRACE(emphasized);
        graph->clear_series();
        add_wandering_lines(*graph, 10, 40);
        graph->emphasized_series = emphasized;
        graph->legend_panel = false;
        draw_widget(*graph);
        graph->legend_panel = true;
        const PixelRect panel = legend_panel_of(*graph);
        ASSERT_FALSE(panel.empty());
        const auto series_pixels_in = [&](const Pixels& snap, const std::vector<std::pair<PixelRect, uint32_t>>& own) {
            int n = 0;
            for (int y = panel.y0; y < panel.y1; ++y)
                for (int x = panel.x0; x < panel.x1; ++x) {
                    const uint32_t c = snap.at(x, y);
                    bool series = false;
                    for (const Rgb& rgb : panel_palette) series = series || c == rgb_word(rgb);
                    bool its_own = false;
                    for (const auto& [r, colour] : own)
                        its_own = its_own || (c == colour && x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1);
                    n += series && !its_own;
                }
            return n;
        };
        const Pixels without = read_pixels(dpy, win, 0, 0, window_width, window_height);
        EXPECT_GT(series_pixels_in(without, {}), 200) << "the lines do run where the panel goes";

        draw_widget(*graph);
        const Pixels with = read_pixels(dpy, win, 0, 0, window_width, window_height);
        EXPECT_EQ(series_pixels_in(with, legend_colour_reaches(*graph)), 0);
        // Opaque: the panel's inside is the background, its rows' lines and the names.
        const PlotArea a = area();
        EXPECT_GE(panel.x0, a.left + 3);
        EXPECT_LE(panel.x1 - 1, a.right - 3);
        for (int x = panel.x0; x < panel.x1; ++x) EXPECT_EQ(with.at(x, panel.y0), axis_colour) << x;
        int text = 0;
        for (int y = panel.y0; y < panel.y1; ++y)
            for (int x = panel.x0; x < panel.x1; ++x) text += with.at(x, y) == 0x000000u;
        EXPECT_GT(text, 10 * 30) << "the ten names";
    }
}

// Wherever the pointer is, over the panel too, the readout box leaves every pixel of the
// panel as it is without the crosshair but for the crosshair's own row and column; the
// box is drawn, beside the panel or cut to the room there.
TEST_F(GraphDrawingTest, ReadoutNeverCoversTheLegendPanel) {
    add_wandering_lines(*graph, 10, 40);
    graph->set_x_labels(std::vector<std::string>(40, "12:00:00"));
    graph->legend_panel = true;
    for (bool nearest_line : {true, false}) {
        graph->readout_nearest_line = nearest_line;
        graph->emphasized_series = nearest_line ? 7 : -1;
        graph->hover = false;
        draw_widget(*graph);
        const PlotArea a = area();
        const PixelRect panel = legend_panel_of(*graph);
        ASSERT_FALSE(panel.empty());
        const Pixels calm = read_pixels(dpy, win, 0, 0, window_width, window_height);
        for (double fx : {0.02, 0.2, 0.35, 0.5, 0.62, 0.8, 0.98}) {
            for (double fy : {0.05, 0.5, 0.95}) {
                graph->hover = true;
                graph->hover_x = a.left + static_cast<int>(a.width * fx);
                graph->hover_y = a.top + static_cast<int>(a.height * fy);
                SCOPED_TRACE(std::to_string(graph->hover_x) + ", " + std::to_string(graph->hover_y) +
                             (nearest_line ? " nearest line" : " every line"));
                ASSERT_EQ(legend_panel_of(*graph), panel);
                draw_widget(*graph);
                const Pixels snap = read_pixels(dpy, win, 0, 0, window_width, window_height);
                int changed_on_panel = 0, changed_beside = 0;
                for (int y = a.top + 1; y < a.bottom; ++y)
                    for (int x = a.left + 1; x < a.right; ++x) {
                        if (x == graph->hover_x || y == graph->hover_y || snap.at(x, y) == calm.at(x, y)) continue;
                        const bool on_panel = x >= panel.x0 && x < panel.x1 && y >= panel.y0 && y < panel.y1;
                        (on_panel ? changed_on_panel : changed_beside)++;
                    }
                EXPECT_EQ(changed_on_panel, 0);
                EXPECT_GT(changed_beside, 100) << "a readout box is drawn";
            }
        }
    }
}

// 32 series, with names as a two-socket server's and of 95 bytes: the panel's outline is
// whole within the plot, and nothing of the legend lies beyond the plot's right edge.
TEST_F(GraphDrawingTest, LegendOfThirtyTwoSeriesStaysWithinThePlot) {
    for (const std::string& stem : {std::string("hwmon coretemp Core 10 hwmon2 "), std::string(92, 'w')}) {
        SCOPED_TRACE(stem.size());
        graph->clear_series();
        add_wandering_lines(*graph, 32, 60, stem);
        graph->legend_panel = true;
        XSetForeground(dpy, ctx.gc, WhitePixel(dpy, screen));
        XFillRectangle(dpy, win, ctx.gc, 0, 0, window_width, window_height);
        draw_widget(*graph);
        const PlotArea a = area();
        const PixelRect panel = legend_panel_of(*graph);
        ASSERT_FALSE(panel.empty());
        EXPECT_GE(panel.x0, a.left + 3);
        EXPECT_LE(panel.x1 - 1, a.right - 3);
        EXPECT_LE(panel.y1 - 1, a.bottom - 3);
        const Pixels snap = read_pixels(dpy, win, 0, 0, window_width, window_height);
        for (int y = panel.y0; y < panel.y1; ++y) {
            EXPECT_EQ(snap.at(panel.x0, y), axis_colour) << y;
            EXPECT_EQ(snap.at(panel.x1 - 1, y), axis_colour) << y;
        }
        // Right of the panel up to the widget's border: no legend text, no legend line.
        for (int y = panel.y0; y < panel.y1; ++y)
            for (int x = panel.x1; x < graph->x1; ++x) {
                EXPECT_NE(snap.at(x, y), 0x000000u) << x << ", " << y;
                if (x > a.right) {
                    EXPECT_EQ(snap.at(x, y), white) << x << ", " << y;
                }
            }
        // The last row says how many are not shown.
        PaintList list;
        graph->paint(list);
        std::string last_text;
        for (std::size_t i = list.front_begin(3); i < list.front_end(3); ++i)
            if (list.cmds[i].op == PaintOp::text) last_text = list.text_of(list.cmds[i]);
        EXPECT_EQ(last_text.substr(last_text.size() - 5), " more") << last_text;
    }
}

// A mark is a dashed line across the plot in its colour, labelled at the plot's right end
// above it, under the series; a mark outside the range draws nothing. The emphasized
// series lies over the others, 3 px wide, its legend row framed in its colour.
TEST_F(GraphDrawingTest, MarksAndTheEmphasizedSeries) {
    const Rgb mark_rgb{250, 120, 0}, high_rgb{0, 90, 255};
    graph->add_line_series("flat", Rgb{200, 0, 0}, std::vector<double>(20, 5.0));
    graph->add_line_series("rising", Rgb{0, 160, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
    graph->marks = {{3, mark_rgb, "limit 3"}, {10.5, high_rgb, "above the range"}};
    draw_widget(*graph);
    const PlotArea a = area();
    const int mark_y = static_cast<int>(plot_ypos(a, 3));
    const int dashes = row_count(mark_y, a.left + 1, a.right - 1, rgb_word(mark_rgb));
    EXPECT_GT(dashes, a.width / 3);
    EXPECT_LT(dashes, a.width - 40) << "dashed";
    // The label: ink in the mark's colour just above the line at the right end.
    int label = 0;
    for (int y = mark_y - 14; y < mark_y - 1; ++y) label += row_count(y, a.right - 80, a.right - 2, rgb_word(mark_rgb));
    EXPECT_GT(label, 20);
    for (int y = a.top; y <= a.bottom; ++y) EXPECT_EQ(row_count(y, a.left, a.right, rgb_word(high_rgb)), 0) << y;
    // The rising line crosses the mark's row at point 3: its colour over the mark's.
    EXPECT_TRUE(near(static_cast<int>(plot_xpos(a, 3)), mark_y, 0x00A000u));

    // Without emphasis the later series lies over the earlier where they cross (point 5).
    const int cross_x = static_cast<int>(plot_xpos(a, 5)), flat_y = static_cast<int>(plot_ypos(a, 5));
    EXPECT_EQ(pixel(cross_x, flat_y), 0x00A000u);
    graph->emphasized_series = 0;
    draw_widget(*graph);
    EXPECT_EQ(pixel(cross_x, flat_y), 0xC80000u);
    EXPECT_EQ(column_count(a.left + 100, flat_y - 4, flat_y + 4, 0xC80000u), 3);
    graph->emphasized_series = 1;
    draw_widget(*graph);
    EXPECT_EQ(column_count(a.left + 100, flat_y - 4, flat_y + 4, 0xC80000u), 2);

    // With the panel, the emphasized row is framed: its colour above and below its text.
    graph->legend_panel = true;
    graph->emphasized_series = 0;
    draw_widget(*graph);
    const PixelRect panel = legend_panel_of(*graph);
    ASSERT_FALSE(panel.empty());
    const int frame_top = panel.y0 + legend_baseline_offset - 12, frame_bottom = frame_top + 14;
    const int text_x = panel.x0 + legend_panel_pad + legend_text_offset;
    EXPECT_EQ(row_count(frame_top, text_x, text_x + 20, 0xC80000u), 21);
    EXPECT_EQ(row_count(frame_bottom, text_x, text_x + 20, 0xC80000u), 21);
    EXPECT_EQ(row_count(frame_top + 16, text_x, text_x + 20, 0x00A000u), 0) << "the other row is not framed";
}

// Each part of a graph with the legend panel, marks, an emphasized series and the readout
// moved off the panel changes only pixels within its reach, which a frame's damage is
// made of: the panel, the 3 px line's joins and the marks' labels included.
TEST_F(GraphDrawingTest, EveryPartStaysWithinItsReach) {
    add_wandering_lines(*graph, 10, 40);
    graph->set_x_labels(std::vector<std::string>(40, "12:00"));
    graph->legend_panel = true;
    graph->emphasized_series = 6;
    graph->readout_nearest_line = true;
    graph->marks = {{9.9, Rgb{250, 120, 0}, "limit 9.9"}, {0.2, Rgb{0, 90, 255}, "low"}, {5, Rgb{9, 9, 9}, ""}};
    draw_widget(*graph);
    const PlotArea a = area();
    for (const auto& [hx, hy] : {std::pair{a.left + 40, a.top + 10}, std::pair{a.right - 30, a.top + 10},
                                 std::pair{a.left + a.width / 2, a.bottom - 5}}) {
        SCOPED_TRACE(std::to_string(hx) + ", " + std::to_string(hy));
        graph->hover = true;
        graph->hover_x = hx;
        graph->hover_y = hy;
        PaintList list;
        graph->paint(list);
        ASSERT_EQ(list.front_count(), 5u);
        for (std::size_t k = 0; k < list.front_count(); ++k) {
            SCOPED_TRACE(k);
            XSetForeground(dpy, ctx.gc, WhitePixel(dpy, screen));
            XFillRectangle(dpy, win, ctx.gc, 0, 0, window_width, window_height);
            submit_paint_list(DrawTarget{dpy, screen, win, ctx.gc, window_width, window_height, 24, nullptr}, list,
                              list.front_begin(k), list.front_end(k));
            const PixelRect r = part_reach(list, list.front_begin(k), list.front_end(k));
            const Pixels snap = read_pixels(dpy, win, 0, 0, window_width, window_height);
            int drawn = 0, outside = 0;
            for (int y = 0; y < window_height; ++y)
                for (int x = 0; x < window_width; ++x) {
                    if (snap.at(x, y) == white) continue;
                    ++drawn;
                    outside += x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1;
                }
            EXPECT_GT(drawn, 0);
            EXPECT_EQ(outside, 0) << "reach " << r.x0 << "," << r.y0 << " to " << r.x1 << "," << r.y1;
        }
    }
}

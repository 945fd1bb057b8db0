// Graph arithmetic without a server: value formatting, ticks, margins, label
// thinning, view zoom and pan, input results, y range, demo content, coordinate safety.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "widgets/graph.h"
#include "widgets/graph_drawing.h"

namespace {

// NaN compares unequal even to itself, so results that should be NaN are checked with std::isnan.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

// The application's geometry; no display is needed for arithmetic and input.
Graph make_graph() { return Graph(nullptr, 0, 0, nullptr, nullptr, 20, 100, 920, 175); }

// Each value equals its index, so an expected y range or position can be read straight from the
// indices in view. With n = 0 there is no series at all, not an empty one. Focus is set because
// key() ignores a graph without it.
Graph graph_with_points(int n) {
    Graph g = make_graph();
    g.clear_series();
    std::vector<double> values;
    for (int i = 0; i < n; ++i) values.push_back(i);
    if (n > 0) g.add_line_series("T", Rgb{1, 2, 3}, values);
    g.focused = true;
    return g;
}

// The arguments of one on_view_change call, kept so that tests can check their number and order.
struct ViewCall {
    double start, span;
};

}  // namespace

// Two decimals, then trailing zeros and a bare point are dropped: 2.999 becomes "3.00" and then
// "3". The sign survives rounding to zero, so -0.001 gives "-0".
TEST(FormatValue, Table) {
    const std::pair<double, const char*> cases[] = {
        {45.5, "45.5"}, {45.0, "45"},    {0.05, "0.05"}, {3.14159, "3.14"}, {100.0, "100"},
        {-0.001, "-0"}, {0.0, "0"},      {-12.25, "-12.25"}, {2.999, "3"}, {7.10, "7.1"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(format_value(v), want) << v;
}

TEST(FormatValue, HugeAndNonFiniteValuesFit) {
    const std::string big = format_value(1e300);
    EXPECT_EQ(big.size(), 301u);
    // The value 1e300 has 301 digits before the point. The nearest double lies slightly above it,
    // so the digits begin with 1000 and not 999.
    EXPECT_EQ(big.substr(0, 4), "1000");
    const std::string most = format_value(-std::numeric_limits<double>::max());
    EXPECT_EQ(most.size(), 310u);  // sign and 309 digits
    EXPECT_EQ(most[0], '-');
    EXPECT_EQ(format_value(inf_value), "inf");
    // Searches for "nan" and does not compare the whole text, because a C library may print a sign
    // with it.
    EXPECT_NE(format_value(nan_value).find("nan"), std::string::npos);
}

// The digits are those "%.2f" prints, rounding halves of the exact binary value as
// printf does, for values of every size and sign.
TEST(FormatValue, DigitsOfPrintf) {
    // A fixed seed makes the values the same on every run, and each failure message carries it.
    const unsigned seed = 20261222;
    std::mt19937_64 random(seed);
    auto printf_value = [](double v) {
        // The longest text is a sign, 309 digits, a point and two decimals, 313 characters in all,
        // so 400 is enough.
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.2f", v);
        std::string s(buffer);
        // "inf" and "nan" have no point and return here. For numbers the point also stops the loop
        // below, so "100.00" loses its decimals but keeps the zeros of 100.
        if (s.find('.') == std::string::npos) return s;
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s;
    };
    // Values on or near a half in the third decimal. 0.125 is an exact half in binary, while 2.675
    // is stored slightly below its half and so gives 2.67; scaling by 100 and rounding could get
    // such cases wrong.
    std::vector<double> values = {0.005, 0.015, 0.025, 0.125, 2.675, 1.005, -0.005, -0.0, 1e22, 5e-324,
                                  -std::numeric_limits<double>::max(), -inf_value, -nan_value};
    // Three kinds of value a round: any bit pattern, NaN and infinity included; thousandths from
    // -1000 to 1000, many of them close to a half; and integers over a power of two, which can be
    // exact halves.
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double any = 0;
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
        values.push_back(static_cast<double>(static_cast<long long>(random() % 2000001) - 1000000) / 1000.0);
        values.push_back(std::ldexp(static_cast<double>(random() % 1000000), -static_cast<int>(random() % 40)));
    }
    // Stops at the first difference, as a wrong rule could otherwise report thousands.
    for (double v : values) ASSERT_EQ(format_value(v), printf_value(v)) << "seed " << seed << " value " << v;
}

// The step is about a sixth of the range, rounded to 1, 2, 5 or 10 times a power of ten: 30 / 6 =
// 5 stays 5, and 1 / 6 = 0.167 becomes 0.2.
TEST(Ticks, StepsAndValues) {
    EXPECT_DOUBLE_EQ(tick_step(40, 70), 5);
    EXPECT_EQ(tick_values(40, 70), (std::vector<double>{40, 45, 50, 55, 60, 65, 70}));
    EXPECT_DOUBLE_EQ(tick_step(0, 1), 0.2);
    const std::vector<double> unit = tick_values(0, 1);
    // Multiples of 0.2 are not exact in binary, so the tick at 1 may or may not fit within the
    // range, and the fourth tick is compared as text.
    ASSERT_GE(unit.size(), 5u);
    EXPECT_EQ(format_value(unit[3]), "0.6");
    EXPECT_DOUBLE_EQ(tick_step(0, 60), 10);   // q = 1 -> p
    EXPECT_DOUBLE_EQ(tick_step(0, 600), 100);
    EXPECT_DOUBLE_EQ(tick_step(0, 50), 10);   // q = 8.3 -> 10p
}

// A step of 0 means no ticks. The ranges are empty, reversed, NaN, infinite, and one with finite
// ends whose difference overflows to infinity.
TEST(Ticks, DegenerateRangesGiveNoTicks) {
    const std::pair<double, double> ranges[] = {
        {50, 50}, {70, 40}, {nan_value, 1}, {0, inf_value}, {-1e308, 1e308},
    };
    for (const auto& [lo, hi] : ranges) {
        EXPECT_EQ(tick_step(lo, hi), 0) << lo << " " << hi;
        EXPECT_TRUE(tick_values(lo, hi).empty()) << lo << " " << hi;
    }
}

TEST(Ticks, LoopEndsWhenTheStepVanishesInT) {
    // At 1e16 a step of 0.2 no longer changes t; the loop must not spin.
    const std::vector<double> ticks = tick_values(1e16, 1e16 + 2);
    EXPECT_DOUBLE_EQ(tick_step(1e16, 1e16 + 2), 0.2);
    // Doubles near 1e16 are 2 apart, so adding 0.2 gives the same number again and the first tick
    // is the last.
    EXPECT_EQ(ticks.size(), 1u);
    EXPECT_LE(tick_values(-1e300, 1e300).size(), size_t(max_ticks));
}

// The margin is the widest label plus 14, at most a third of the width but never below the
// minimum. For 920 wide, 43 gives 57 and 293 is held at 306. At width 100 the third is 33, yet a
// minimum of 56 still wins.
TEST(LeftMargin, Rule) {
    struct Case {
        int width, min_margin, widest, want;
    };
    const Case cases[] = {
        {920, 56, 0, 56},    {920, 56, 42, 56},  {920, 56, 43, 57},   {920, 56, 292, 306},
        {920, 56, 293, 306}, {920, 56, 5000, 306}, {100, 56, 100, 56}, {100, 20, 100, 33},
    };
    for (const Case& c : cases) EXPECT_EQ(graph_left_margin(c.width, c.min_margin, c.widest), c.want) << c.widest;
    for (int widest = 0; widest < 1000; widest += 7) {
        const int m = graph_left_margin(920, 56, widest);
        EXPECT_GE(m, 56);
        EXPECT_LE(m, 306);
    }
}

TEST(XLabels, StrideInAppGeometry) {
    Graph g = make_graph();
    // The width of 920 less the left margin of 56 and 8 on the right.
    EXPECT_EQ(g.plot_width(), 856);
    EXPECT_EQ(x_label_count(856), 9);
    // Nine labels fit, and 48 / 9 = 5.3 is rounded up to 6, since rounding down would place more
    // labels than there is room for.
    EXPECT_EQ(x_label_stride(856, 48), 6);
    EXPECT_EQ(x_label_indices({0, 48}, 6, 48), (std::vector<long long>{0, 6, 12, 18, 24, 30, 36, 42}));
    EXPECT_EQ(x_label_count(179), 1);
    EXPECT_EQ(x_label_stride(179, 48), 48);
    // With no points the stride is still 1, so a loop that steps by it moves on.
    EXPECT_EQ(x_label_stride(856, 0), 1);
    // Negative first keeps its phase; labels beyond the list are dropped.
    EXPECT_EQ(x_label_indices({-5, 20}, 3, 8), (std::vector<long long>{1, 4, 7}));
}

TEST(PlotGeometry, AppGeometryPositions) {
    Graph g = graph_with_points(48);
    // The range 0 to 143 equals the plot's height in pixels, so one unit of value is one pixel and
    // the expected y can be worked out by hand.
    const PlotArea a = plot_area(g, 0, 143);
    EXPECT_EQ(a.left, 76);
    EXPECT_EQ(a.right, 932);
    EXPECT_EQ(a.top, 106);
    EXPECT_EQ(a.height, 143);
    EXPECT_EQ(a.bottom, 249);
    // A point sits in the middle of its slot of 856 / 48 = 17.8 pixels: 8.9 is cut to 8 for the
    // first, and 47.5 slots give 847 for the last.
    EXPECT_DOUBLE_EQ(plot_xpos(a, 0), 76 + 8);   // trunc(0.5 * 856 / 48)
    EXPECT_DOUBLE_EQ(plot_xpos(a, 47), 76 + 847);
    EXPECT_DOUBLE_EQ(plot_ypos(a, 143), 106);
    EXPECT_DOUBLE_EQ(plot_ypos(a, 0), 249);
    // It is the distance from the top that is cut: 143 - 71.9 = 71.1 becomes 71. Cutting the
    // distance from the bottom would give 178, not 177.
    EXPECT_DOUBLE_EQ(plot_ypos(a, 71.9), 106 + 71);  // truncation
    // A range without height has no scale, so the area is marked and positions become NaN, which
    // the drawing has to skip.
    const PlotArea flat = plot_area(g, 5, 5);
    EXPECT_FALSE(flat.range_ok);
    EXPECT_TRUE(std::isnan(plot_ypos(flat, 5)));
    EXPECT_FALSE(plot_area(g, nan_value, 1).range_ok);
}

TEST(GraphView, ZoomKeysFromTheFullView) {
    Graph g = graph_with_points(48);
    EXPECT_TRUE(g.key(0x2b));  // "+"
    EXPECT_DOUBLE_EQ(g.view_span, 38.4);
    EXPECT_DOUBLE_EQ(g.view_start, 4.8);

    Graph e = graph_with_points(48);
    EXPECT_TRUE(e.key(0x3d));  // "=" as "+"
    EXPECT_DOUBLE_EQ(e.view_span, 38.4);
    EXPECT_DOUBLE_EQ(e.view_start, 4.8);

    Graph out = graph_with_points(48);
    // Zooming out of the full view still succeeds as a key, but the span is held at the number of
    // points.
    EXPECT_TRUE(out.key(0x2d));
    EXPECT_DOUBLE_EQ(out.view_span, 48);
    EXPECT_DOUBLE_EQ(out.view_start, 0);

    // Forty more steps would shrink the span far below one point; it stops at 5.
    for (int i = 0; i < 40; ++i) g.key(0x2b);
    EXPECT_DOUBLE_EQ(g.view_span, 5);

    // The minimum of 5 holds even with fewer points than that, and the start then stays at 0.
    Graph few = graph_with_points(3);
    few.zoom(0.8, 0.5);
    EXPECT_DOUBLE_EQ(few.view_span, 5);
    EXPECT_DOUBLE_EQ(few.view_start, 0);
}

// A pan step is a tenth of the span, 3.84 here. From 4.8 the first goes to 8.64 and the second
// would pass 48 - 38.4 = 9.6, so it stops there, as do the rest.
TEST(GraphView, PanKeysStopAtTheEnds) {
    Graph g = graph_with_points(48);
    g.key(0x2b);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(g.key(0xff53));  // Right
    EXPECT_DOUBLE_EQ(g.view_start, g.largest_start());
    EXPECT_NEAR(g.view_start, 48 - 38.4, 1e-9);
    EXPECT_TRUE(g.key(0xff51));  // Left
    EXPECT_NEAR(g.view_start, 48 - 38.4 - 3.84, 1e-9);
    for (int i = 0; i < 5; ++i) g.key(0xff51);
    EXPECT_DOUBLE_EQ(g.view_start, 0);
    // "R", "r" and Home. The zoom and pan before each one give the reset something to undo.
    for (KeySym reset : {KeySym(0x52), KeySym(0x72), KeySym(0xff50)}) {
        g.key(0x2b);
        g.key(0xff53);
        EXPECT_TRUE(g.key(reset));
        EXPECT_DOUBLE_EQ(g.view_start, 0);
        EXPECT_DOUBLE_EQ(g.view_span, 48);
    }
}

TEST(GraphView, KeysOutsideTheTableOrWithoutFocusChangeNothing) {
    Graph g = graph_with_points(48);
    g.key(0x2b);
    int calls = 0;
    g.on_view_change = [&](double, double) { ++calls; };
    // "a", Up, Return and space: neither a letter nor an arrow counts unless the graph has a use
    // for it.
    for (KeySym k : {KeySym(0x61), KeySym(0xff52), KeySym(0xff0d), KeySym(0x20)}) EXPECT_FALSE(g.key(k));
    g.focused = false;
    EXPECT_FALSE(g.key(0x2b));
    g.focused = true;
    g.enabled = false;
    EXPECT_FALSE(g.key(0x2b));
    EXPECT_EQ(calls, 0);
    EXPECT_DOUBLE_EQ(g.view_span, 38.4);
    EXPECT_DOUBLE_EQ(g.view_start, 4.8);
}

// Buttons 4 and 5 are the wheel. The point under the pointer keeps its place: at the left edge the
// start stays 4.8 while the span drops to 38.4 * 0.8 = 30.72.
TEST(GraphView, WheelAnchorsKeepTheirEnd) {
    Graph g = graph_with_points(48);
    g.key(0x2b);  // start 4.8, span 38.4
    const int plot_left = g.x0 + g.left_margin;
    EXPECT_TRUE(g.press(plot_left - 30, 150, 4));  // left of the plot clamps to anchor 0
    EXPECT_DOUBLE_EQ(g.view_start, 4.8);
    EXPECT_DOUBLE_EQ(g.view_span, 30.72);

    Graph r = graph_with_points(48);
    r.key(0x2b);
    EXPECT_TRUE(r.press(plot_left + 856, 150, 4));
    // At the right edge the anchor is 1, so the end, 4.8 + 38.4 = 43.2, stays and the start moves.
    // Button 5 then divides by the same 0.8 and brings the old span back.
    EXPECT_DOUBLE_EQ(r.view_start + r.view_span, 43.2);
    EXPECT_TRUE(r.press(plot_left + 856, 150, 5));
    EXPECT_NEAR(r.view_start + r.view_span, 43.2, 1e-12);
    EXPECT_DOUBLE_EQ(r.view_span, 38.4);
}

TEST(GraphView, DragPansByPixelsOverPixelsPerPoint) {
    Graph g = graph_with_points(48);
    g.key(0x2b);
    g.key(0xff53);
    g.key(0xff53);  // start 9.6 = the largest start
    const double ppp = g.pixels_per_point();
    // About 22.3 pixels a point, so the drag of 100 pixels below moves the view by about 4.5
    // points.
    EXPECT_DOUBLE_EQ(ppp, 856 / 38.4);
    std::vector<ViewCall> calls;
    g.on_view_change = [&](double s, double v) { calls.push_back({s, v}); };
    EXPECT_TRUE(g.press(300, 150, 1));
    EXPECT_TRUE(g.dragging);
    g.motion(400, 150);  // 100 px right: earlier points come in
    EXPECT_NEAR(g.view_start, 9.6 - 100 / ppp, 1e-9);
    g.motion(2000, 150);
    EXPECT_DOUBLE_EQ(g.view_start, 0);
    g.motion(-2000, 150);
    EXPECT_DOUBLE_EQ(g.view_start, 48 - 38.4);
    // One call for each of the three motions, the two held at an end included; neither the press
    // nor the release so far has made one.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_DOUBLE_EQ(calls[1].start, 0);
    EXPECT_DOUBLE_EQ(calls[2].span, 38.4);
    EXPECT_TRUE(g.release());
    // The first release ended the drag, so the second has nothing to end.
    EXPECT_FALSE(g.release());
    g.motion(100, 150);  // no drag: only the hover moves
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_TRUE(g.hover);
    EXPECT_EQ(g.hover_x, 100);
}

TEST(GraphView, NoPanWithoutPlotWidth) {
    Graph g(nullptr, 0, 0, nullptr, nullptr, 0, 0, 60, 100);  // plot width 60 - 56 - 8 < 0
    g.focused = true;
    g.key(0x2b);
    g.key(0xff53);
    const double start = g.view_start;
    // The scale is zero or less here. Dividing a drag by it would move the view the wrong way or
    // to infinity, so the press is accepted but the motion leaves the view alone.
    EXPECT_LE(g.pixels_per_point(), 0);
    int calls = 0;
    g.on_view_change = [&](double, double) { ++calls; };
    EXPECT_TRUE(g.press(30, 50, 1));
    g.motion(0, 50);
    EXPECT_DOUBLE_EQ(g.view_start, start);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(g.press(30, 50, 4));  // anchor 0 when the plot has no width
    EXPECT_DOUBLE_EQ(g.view_start, start);
}

TEST(GraphView, ViewChangeCallbacks) {
    Graph g = graph_with_points(48);
    std::vector<ViewCall> calls;
    g.on_view_change = [&](double s, double v) { calls.push_back({s, v}); };
    g.key(0x2b);
    g.key(0xff53);
    g.key(0x52);
    // One call for each key, made with the new view: zoom to 4.8, pan by 3.84 to 8.64, reset to 0
    // and 48.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_DOUBLE_EQ(calls[0].start, 4.8);
    EXPECT_DOUBLE_EQ(calls[0].span, 38.4);
    EXPECT_DOUBLE_EQ(calls[1].start, 8.64);
    EXPECT_DOUBLE_EQ(calls[2].start, 0);
    EXPECT_DOUBLE_EQ(calls[2].span, 48);
}

// Without points the span is 0, so a pan step is 0 too. Left therefore stays at the start of 2 set
// by hand, while Right is limited to the largest start, which is 0.
TEST(GraphView, NoPoints) {
    Graph g = graph_with_points(0);
    std::vector<ViewCall> calls;
    g.on_view_change = [&](double s, double v) { calls.push_back({s, v}); };
    g.zoom(0.8, 0.5);
    EXPECT_TRUE(calls.empty());
    EXPECT_DOUBLE_EQ(g.view_span, 0);
    g.view_start = 2;
    EXPECT_TRUE(g.key(0xff51));  // Left leaves it
    EXPECT_DOUBLE_EQ(g.view_start, 2);
    EXPECT_TRUE(g.key(0xff53));  // Right goes to 0
    EXPECT_DOUBLE_EQ(g.view_start, 0);
    g.view_start = 2;
    g.reset_view();
    EXPECT_DOUBLE_EQ(g.view_start, 0);
    // Left, Right and the reset each report, even though Left changed nothing; the zoom before
    // them did not.
    ASSERT_EQ(calls.size(), 3u);
    for (const ViewCall& c : calls) EXPECT_DOUBLE_EQ(c.span, 0);
    EXPECT_EQ(g.y_range(), (std::pair<double, double>{0, 1}));
    // The scale counts at least one point, which avoids dividing the width by 0.
    EXPECT_DOUBLE_EQ(g.pixels_per_point(), 856);
}

TEST(GraphInput, PressRules) {
    Graph g = graph_with_points(48);
    g.focused = false;
    // Focus is taken before the button is looked at, so a press can return false and still change
    // the graph.
    EXPECT_FALSE(g.press(300, 150, 3));  // another button: focus, then false
    EXPECT_TRUE(g.focused);
    EXPECT_FALSE(g.dragging);

    Graph miss = graph_with_points(48);
    miss.focused = false;
    EXPECT_FALSE(miss.press(19, 150, 1));
    EXPECT_FALSE(miss.press(941, 150, 1));
    EXPECT_FALSE(miss.focused);
    // The box runs from 20 to 940 and from 100 to 275 with its edges included, hence the misses at
    // 19 and 941 above.
    EXPECT_TRUE(miss.press(940, 275, 1));  // right and bottom edges count

    Graph hidden = graph_with_points(48);
    hidden.visible = false;
    EXPECT_FALSE(hidden.press(300, 150, 1));
    Graph off = graph_with_points(48);
    off.enabled = false;
    off.focused = false;
    EXPECT_FALSE(off.press(300, 150, 1));
    EXPECT_FALSE(off.focused);
}

TEST(GraphRange, AutoFixedAndEqualValues) {
    Graph g = make_graph();
    g.clear_series();
    g.add_line_series("flat", Rgb{}, std::vector<double>(10, 50.0));
    const auto [lo, hi] = g.y_range();
    // Equal values have no spread to pad, so the small constant alone keeps the range from being
    // empty.
    EXPECT_DOUBLE_EQ(lo, 50 - 1e-9);
    EXPECT_DOUBLE_EQ(hi, 50 + 1e-9);

    Graph v = graph_with_points(48);
    v.view_start = 10.5;
    v.view_span = 5;  // indices 10 .. 15
    const auto [vlo, vhi] = v.y_range();
    // The padding is 6 percent of the spread in view, 15 - 10 = 5, so 0.3 at each end plus the
    // small constant.
    EXPECT_DOUBLE_EQ(vlo, 10 - 5 * 0.06 - 1e-9);
    EXPECT_DOUBLE_EQ(vhi, 15 + 5 * 0.06 + 1e-9);

    v.auto_range = false;
    v.y_min = 3;
    v.y_max = 3;
    // A fixed range comes back as it was set, even an empty one, without padding; plot_area() is
    // what detects that.
    EXPECT_EQ(v.y_range(), (std::pair<double, double>{3, 3}));

    Graph bad = graph_with_points(48);
    bad.view_start = nan_value;
    // With a start that is NaN or far away no value is in view, and the range falls back to 0 to
    // 1.
    EXPECT_EQ(bad.y_range(), (std::pair<double, double>{0, 1}));
    bad.view_start = -1e300;
    EXPECT_EQ(bad.y_range(), (std::pair<double, double>{0, 1}));

    Graph candles = make_graph();  // demo: candle lows and highs, MA values
    const auto [clo, chi] = candles.y_range();
    // The range has to take in the wicks: with closes alone the highs and lows would stick out of
    // the plot.
    EXPECT_LT(clo, candles.series[0].candles[0].low);
    EXPECT_GT(chi, candles.series[0].candles[0].high);
}

TEST(GraphModel, DemoContent) {
    Graph g = make_graph();
    EXPECT_EQ(g.class_name, "XGraph");
    EXPECT_EQ(g.text, "Graph");
    ASSERT_EQ(g.series.size(), 2u);
    const Series& demo = g.series[0];
    EXPECT_EQ(demo.name, "DEMO");
    EXPECT_EQ(demo.kind, SeriesKind::candle);
    EXPECT_EQ(demo.color, (Rgb{60, 60, 60}));
    ASSERT_EQ(demo.candles.size(), 48u);
    EXPECT_DOUBLE_EQ(demo.candles[0].open, 100.0);
    // The first close is the open plus (first random number - 0.46) * 4, about 100.78. The golden
    // pictures of the demo depend on this sequence too.
    EXPECT_NEAR(demo.candles[0].close, 100 + (0.6551713614307078 - 0.46) * 4, 1e-12);
    for (size_t i = 0; i < 48; ++i) {
        const Candle& c = demo.candles[i];
        if (i > 0) {
            // Each candle opens where the one before closed, so a changed random number shifts all
            // the later ones.
            EXPECT_DOUBLE_EQ(c.open, demo.candles[i - 1].close);
        }
        EXPECT_GE(c.high, std::max(c.open, c.close));
        EXPECT_LE(c.low, std::min(c.open, c.close));
    }
    const Series& ma = g.series[1];
    EXPECT_EQ(ma.name, "MA(5)");
    EXPECT_EQ(ma.kind, SeriesKind::line);
    EXPECT_EQ(ma.color, (Rgb{230, 126, 34}));
    EXPECT_EQ(ma.up_color, (Rgb{0, 150, 0}));
    EXPECT_EQ(ma.down_color, (Rgb{200, 30, 30}));
    ASSERT_EQ(ma.values.size(), 48u);
    EXPECT_DOUBLE_EQ(ma.values[0], demo.candles[0].close);
    double sum = 0;
    // The average at 10 takes in the point itself and the four before it. At index 0 there is
    // nothing before, so the average is the first close.
    for (int j = 6; j <= 10; ++j) sum += demo.candles[j].close;
    EXPECT_DOUBLE_EQ(ma.values[10], sum / 5);
    ASSERT_EQ(g.x_labels.size(), 48u);
    EXPECT_EQ(g.x_labels[0], "9:30");
    EXPECT_EQ(g.x_labels[1], "10:00");
    // Labels go up by half an hour from 9:30 and do not wrap at midnight: 29 steps give 24:00 and
    // 47 give 33:00.
    EXPECT_EQ(g.x_labels[29], "24:00");
    EXPECT_EQ(g.x_labels[47], "33:00");
    EXPECT_EQ(g.point_count(), 48);
    EXPECT_EQ(g.left_margin, 56);
    EXPECT_EQ(g.bottom_margin, 20);
}

TEST(GraphModel, DemoRandomKnownAnswers) {
    DemoRandom r;
    EXPECT_DOUBLE_EQ(r.next(), 0.6551713614307078);
    EXPECT_DOUBLE_EQ(r.next(), 0.30481887264625995);
}

TEST(GraphModel, SeriesOperations) {
    Graph g = make_graph();
    g.clear_series();
    EXPECT_EQ(g.point_count(), 0);
    Series s;
    s.kind = SeriesKind::ohlc;
    s.candles.resize(7);
    g.add_series(s);
    g.add_line_series("a", Rgb{1, 1, 1}, {1, 2, 3});
    // The count comes from the longest series, whether it holds candles or values: 7 against 3.
    EXPECT_EQ(g.point_count(), 7);
    g.view_span = 3;
    EXPECT_DOUBLE_EQ(g.visible_count(), 3);
    g.view_span = 30;
    // A span wider than the data counts as the data, so the scale follows the points that exist.
    EXPECT_DOUBLE_EQ(g.visible_count(), 7);
    g.set_x_labels({"x", "y"});
    EXPECT_EQ(g.x_labels, (std::vector<std::string>{"x", "y"}));
}

TEST(VisibleIndices, BoundsAndNonFiniteViews) {
    EXPECT_EQ(visible_indices(4.8, 38.4, true).first, 4);
    // The last index is one past the end: 4.8 + 38.4 = 43.2 lies in point 43, so 44. With false
    // the span covers index 4 alone, and a NaN view gives 0 to 0, which is empty.
    EXPECT_EQ(visible_indices(4.8, 38.4, true).last, 44);
    EXPECT_EQ(visible_indices(4.8, 38.4, false).last, 5);
    const IndexSpan none = visible_indices(nan_value, 5, true);
    EXPECT_EQ(none.first, 0);
    EXPECT_EQ(none.last, 0);
    EXPECT_EQ(visible_indices(inf_value, 5, true).last, 0);
    // The limit is 2 to the 53rd, up to which a double holds every integer; without a bound,
    // converting 1e300 to an integer would be undefined.
    EXPECT_LE(visible_indices(1e300, 5, true).first, 9007199254740992LL);
}

TEST(Readout, TextAndBox) {
    Graph g = make_graph();
    const Candle& c = g.series[0].candles[2];
    const std::string want = "10:30  v=42  O " + format_value(c.open) + " H " + format_value(c.high) + " L " +
                             format_value(c.low) + " C " + format_value(c.close) + "  MA(5) " +
                             format_value(g.series[1].values[2]);
    EXPECT_EQ(readout_text(g, 2, 42), want);
    // An index beyond the data, below 0 or NaN gives an empty label and no series, and nothing is
    // read from the vectors.
    EXPECT_EQ(readout_text(g, 48, 1.5), "  v=1.5");
    EXPECT_EQ(readout_text(g, -1, 1.5), "  v=1.5");
    EXPECT_EQ(readout_text(g, nan_value, 1.5), "  v=1.5");
    EXPECT_EQ(readout_box_x(100, 932, 200), 112);  // near the left: 12 px right of the pointer
    // Wherever the pointer is, a box with 300 pixels of text and 8 of padding must end at least 2
    // pixels before the plot's right edge, so it moves left as the pointer nears it.
    for (int hx = 76; hx <= 932; hx += 50) EXPECT_LE(readout_box_x(hx, 932, 300) + 300 + 8, 932 - 2);

    Series line;
    line.name = "T";
    EXPECT_EQ(legend_text(line), "T");
    line.values = {1, 2.5};
    EXPECT_EQ(legend_text(line), "T 2.5");
    // A candle series shows its last close where a line shows its last value.
    EXPECT_EQ(legend_text(g.series[0]), "DEMO " + format_value(g.series[0].candles.back().close));
}

TEST(Readout, HoverIndexAndValue) {
    Graph g = graph_with_points(48);
    const PlotArea a = plot_area(g, 0, 143);
    EXPECT_TRUE(hover_in_plot(a, 76, 106));
    EXPECT_TRUE(hover_in_plot(a, 932, 249));
    EXPECT_FALSE(hover_in_plot(a, 75, 150));
    EXPECT_FALSE(hover_in_plot(a, 933, 150));
    EXPECT_FALSE(hover_in_plot(a, 300, 250));
    EXPECT_DOUBLE_EQ(hover_index(a, 76), 0);
    // Eighteen pixels are just over one slot of 17.8, so the pointer has entered the second point.
    EXPECT_DOUBLE_EQ(hover_index(a, 76 + 18), 1);
    EXPECT_DOUBLE_EQ(hover_value(a, 106), 143);
    EXPECT_DOUBLE_EQ(hover_value(a, 249), 0);
    // NaN and not a division by 0; readout_text() accepts such an index.
    PlotArea narrow = a;
    narrow.ppp = 0;
    EXPECT_TRUE(std::isnan(hover_index(narrow, 80)));
    narrow.height = 0;
    EXPECT_DOUBLE_EQ(hover_value(narrow, 106), 143);
}

TEST(Coordinates, ClampAndClip) {
    EXPECT_EQ(to_coord(12), 12);
    EXPECT_EQ(to_coord(1e12), coord_max);
    EXPECT_EQ(to_coord(-1e12), coord_min);
    // Converting NaN to an integer is undefined, so it is given a fixed result.
    EXPECT_EQ(to_coord(nan_value), coord_min);
    EXPECT_EQ(to_coord(inf_value), coord_max);

    double ax = 10, ay = 20, bx = 300, by = 40;
    // The ends are changed in place, and a segment already within the limits comes back as it was.
    EXPECT_TRUE(clip_segment(ax, ay, bx, by));
    EXPECT_EQ(ax, 10);
    EXPECT_EQ(by, 40);

    // A far segment keeps its slope: it still passes through (0, 100).
    ax = -1e9, ay = 100 - 1e7, bx = 1e9, by = 100 + 1e7;
    EXPECT_TRUE(clip_segment(ax, ay, bx, by));
    EXPECT_DOUBLE_EQ(ax, coord_min);
    EXPECT_DOUBLE_EQ(bx, coord_max);
    // The slope is 2e7 / 2e9 = 0.01, so the cut end lies at 100 + coord_min * 0.01. Clamping x and
    // y separately would tilt the line.
    EXPECT_NEAR(ay, 100 + coord_min * 0.01, 1e-6);
    EXPECT_NEAR(by, 100 + coord_max * 0.01, 1e-6);

    ax = -1e9, ay = -1e9, bx = -1e9 + 5, by = 0;
    // Both ends lie left of the limit, so nothing remains to draw; a NaN end is refused likewise.
    EXPECT_FALSE(clip_segment(ax, ay, bx, by));
    ax = nan_value, ay = 0, bx = 0, by = 0;
    EXPECT_FALSE(clip_segment(ax, ay, bx, by));
}

TEST(Coordinates, LineRunsStayInRangeAndOnTheLine) {
    Graph g = graph_with_points(3);
    g.view_start = 0.9995;
    g.view_span = 0.001;  // two points half a million pixels apart
    const PlotArea a = plot_area(g, 0, 2);
    const IndexSpan span = visible_indices(g.view_start, g.visible_count(), true);
    const auto runs = line_runs(a, g.series[0], span);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), 2u);
    EXPECT_EQ(runs[0][0].x, coord_min);
    EXPECT_EQ(runs[0][1].x, coord_max);
    // The true line at the plot's middle column is halfway between the two values.
    const double x0 = plot_xpos(a, 0), x1 = plot_xpos(a, 1);
    const double y_mid_true = plot_ypos(a, 0) + (plot_ypos(a, 1) - plot_ypos(a, 0)) * (a.left - x0) / (x1 - x0);
    const double slope = double(runs[0][1].y - runs[0][0].y) / (runs[0][1].x - runs[0][0].x);
    // Within one pixel, because the ends of the run are integers.
    EXPECT_NEAR(runs[0][0].y + slope * (a.left - runs[0][0].x), y_mid_true, 1.0);

    Graph full = graph_with_points(48);
    const PlotArea fa = plot_area(full, 0, 47);
    const auto one = line_runs(fa, full.series[0], visible_indices(0, 48, true));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].size(), 48u);

    full.series[0].values[10] = nan_value;  // a gap splits the polyline
    // Points 0 to 9 and 11 to 47 become separate lines, so no stroke bridges the gap.
    EXPECT_EQ(line_runs(fa, full.series[0], visible_indices(0, 48, true)).size(), 2u);
    full.series[0].values = {5};
    // A line needs two points, so a single value gives no run.
    EXPECT_TRUE(line_runs(fa, full.series[0], visible_indices(0, 48, true)).empty());
    EXPECT_TRUE(line_runs(plot_area(full, 1, 1), full.series[0], visible_indices(0, 48, true)).empty());
}

namespace {

// Six pixels a byte, as the window's fixed font.
int six_per_byte(const std::string& text) { return 6 * static_cast<int>(text.size()); }

// A graph in the application's geometry with one line series per name, no values (its
// legend text is its name).
Graph graph_of_names(const std::vector<std::string>& names) {
    Graph g = make_graph();
    g.clear_series();
    for (std::size_t k = 0; k < names.size(); ++k) g.add_line_series(names[k], Rgb{1, 2, 3}, {});
    return g;
}

std::vector<std::string> names_of_length(int count, std::size_t bytes) {
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k) {
        std::string name = "s" + std::to_string(k);
        name.resize(bytes, 'n');
        names.push_back(name);
    }
    return names;
}

}  // namespace

// Columns of eight rows (143 px of plot), each as wide as its own widest row, wherever in
// the column that row lies; the panel 3 px inside the plot's top left corner.
TEST(LegendPanel, ColumnsAsWideAsTheirWidestRow) {
    const struct {
        const char* what;
        std::vector<std::size_t> lengths;  // of the names, in bytes
        std::vector<int> column_x;         // where each column's lines start
        int width;
    } cases[] = {
        // Column 1 as wide as its fourth row (24 + 120), column 2 as its second (24 + 60).
        {"widest in the middle", {3, 4, 5, 20, 2, 2, 2, 2, 4, 10}, {84, 84 + 144 + 16}, 5 + 144 + 16 + 84 + 5},
        // Column 1 as wide as its last row, column 2 as its first: not as the widest of all.
        {"widest at the ends", {2, 2, 2, 2, 2, 2, 2, 9, 30, 3, 1}, {84, 84 + 78 + 16}, 5 + 78 + 16 + 204 + 5},
        {"one column", {7, 3}, {84}, 5 + 24 + 42 + 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        for (std::size_t k = 0; k < c.lengths.size(); ++k) names.push_back(std::string(c.lengths[k], 'a' + char(k)));
        const Graph g = graph_of_names(names);
        const PlotArea a = plot_area(g, 0, 10);
        ASSERT_EQ(legend_panel_rows(a.height), 8);
        const LegendPanel p = legend_panel_layout(g, a, six_per_byte);
        ASSERT_EQ(p.rows.size(), names.size());
        for (std::size_t k = 0; k < names.size(); ++k) {
            EXPECT_EQ(p.rows[k].series, static_cast<int>(k));
            EXPECT_EQ(p.rows[k].text, names[k]);
            EXPECT_EQ(p.rows[k].x, c.column_x[k / 8]) << k;
            EXPECT_EQ(p.rows[k].baseline, a.top + 3 + 13 + 16 * static_cast<int>(k % 8)) << k;
        }
        const int rows = static_cast<int>(std::min<std::size_t>(8, names.size()));
        EXPECT_EQ(p.box, (PixelRect{a.left + 3, a.top + 3, a.left + 3 + c.width, a.top + 3 + 16 * rows + 1}));
    }
    // The first row's baseline and line are those of the legend without a panel.
    const Graph g = graph_of_names({"x"});
    const LegendPanel p = legend_panel_layout(g, plot_area(g, 0, 10), six_per_byte);
    EXPECT_EQ(p.rows[0].baseline, g.y0 + 22);
    EXPECT_EQ(p.rows[0].x, plot_area(g, 0, 10).left + 8);
}

// As many columns as keep the panel within two thirds of the plot (570 of 856 px): the
// last row says how many series are not shown, and an emphasized series that would not
// be shown takes the row before it.
TEST(LegendPanel, LastRowCountsTheSeriesNotShown) {
    Graph g = graph_of_names(names_of_length(32, 30));  // rows 24 + 180 px: two columns
    const PlotArea a = plot_area(g, 0, 10);
    EXPECT_EQ(legend_panel_max_width(a.width), 570);
    const struct {
        int emphasized;
        int second_last;  // the series of row 15
    } cases[] = {{-1, 14}, {3, 14}, {14, 14}, {15, 15}, {31, 31}, {32, 14}, {-7, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.emphasized);
        g.emphasized_series = c.emphasized;
        const LegendPanel p = legend_panel_layout(g, a, six_per_byte);
        ASSERT_EQ(p.rows.size(), 16u);
        for (int k = 0; k < 14; ++k) EXPECT_EQ(p.rows[static_cast<std::size_t>(k)].series, k);
        EXPECT_EQ(p.rows[14].series, c.second_last);
        EXPECT_EQ(p.rows[15].series, -1);
        EXPECT_EQ(p.rows[15].text, "+17 more");
        EXPECT_EQ(p.box.x1 - p.box.x0, 5 + 204 + 16 + 204 + 5);
    }
    // All fit: no such row, and nothing moves for the emphasized one.
    g = graph_of_names(names_of_length(12, 10));
    g.emphasized_series = 11;
    const LegendPanel all = legend_panel_layout(g, a, six_per_byte);
    ASSERT_EQ(all.rows.size(), 12u);
    for (std::size_t k = 0; k < 12; ++k) EXPECT_EQ(all.rows[k].series, static_cast<int>(k));
}

// Whatever the names and the plot, the panel and every text on it stay within the plot's
// frame and two thirds of its width; what is left out is counted.
TEST(LegendPanel, StaysWithinThePlot) {
    for (int count : {1, 2, 9, 10, 32}) {
        for (std::size_t bytes : {std::size_t{3}, std::size_t{30}, std::size_t{95}}) {
            for (int width : {920, 400, 200}) {
                SCOPED_TRACE(std::to_string(count) + " names of " + std::to_string(bytes) + " bytes, width " +
                             std::to_string(width));
                Graph g = graph_of_names(names_of_length(count, bytes));
                g.x1 = g.x0 + width;
                const PlotArea a = plot_area(g, 0, 10);
                const LegendPanel p = legend_panel_layout(g, a, six_per_byte);
                EXPECT_GE(p.box.x0, a.left + 3);
                EXPECT_LE(p.box.x1 - p.box.x0, legend_panel_max_width(a.width));
                EXPECT_LE(p.box.x1 - 1, a.right - 3);
                EXPECT_LE(p.box.y1 - 1, a.bottom - 3);
                int shown = 0;
                for (const LegendRow& row : p.rows) {
                    EXPECT_LE(row.x + legend_text_offset + six_per_byte(row.text), p.box.x1 - 1) << row.text;
                    EXPECT_GT(row.baseline - 12, p.box.y0);
                    EXPECT_LT(row.baseline + 2, p.box.y1 - 1);
                    if (row.series >= 0) ++shown;
                }
                if (shown < count) EXPECT_EQ(p.rows.back().text, "+" + std::to_string(count - shown) + " more");
                else EXPECT_EQ(p.rows.size(), static_cast<std::size_t>(count));
            }
        }
    }
}

// The four corners mirror the insets; the corner covering the fewest pixels of the lines
// wins, the first in order among equals.
TEST(LegendPanel, CornerThatHidesTheLeast) {
    const Graph g = graph_of_names({"a"});
    const PlotArea a = plot_area(g, 0, 10);  // columns 76..932, rows 106..249
    EXPECT_EQ(legend_panel_box(a, 100, 40, PlotCorner::top_left), (PixelRect{79, 109, 179, 149}));
    EXPECT_EQ(legend_panel_box(a, 100, 40, PlotCorner::top_right), (PixelRect{830, 109, 930, 149}));
    EXPECT_EQ(legend_panel_box(a, 100, 40, PlotCorner::bottom_left), (PixelRect{79, 207, 179, 247}));
    EXPECT_EQ(legend_panel_box(a, 100, 40, PlotCorner::bottom_right), (PixelRect{830, 207, 930, 247}));

    using Lines = std::vector<std::vector<XPoint>>;
    EXPECT_DOUBLE_EQ(covered_length({{{0, 120}, {300, 120}}}, PixelRect{79, 109, 179, 149}), 99);
    // As a thin line draws it: a pixel a row, or a column, whichever are more.
    EXPECT_DOUBLE_EQ(covered_length({{{79, 109}, {179, 209}}}, PixelRect{79, 109, 179, 149}), 39);
    EXPECT_DOUBLE_EQ(covered_length({{{100, 100}, {110, 200}}}, PixelRect{79, 109, 179, 149}), 39);
    EXPECT_DOUBLE_EQ(covered_length({{{100, 120}, {101, 121}, {150, 121}}}, PixelRect{79, 109, 179, 149}), 1 + 49);
    EXPECT_DOUBLE_EQ(covered_length({{{0, 100}, {0, 300}, {900, 300}}}, PixelRect{79, 109, 179, 149}), 0);
    const XPoint top_left{100, 120}, top_right{900, 120}, bottom_left{100, 230}, bottom_right{900, 230};
    const struct {
        const char* what;
        Lines lines;
        PlotCorner want;
    } cases[] = {
        {"nothing drawn", {}, PlotCorner::top_left},
        {"across the top", {{top_left, top_right}}, PlotCorner::bottom_left},
        {"in the top left only", {{top_left, {110, 125}}}, PlotCorner::top_right},
        {"falling from top left to bottom right", {{top_left, bottom_right}}, PlotCorner::top_right},
        {"everywhere but the bottom right", {{top_left, top_right}, {bottom_left, {110, 235}}},
         PlotCorner::bottom_right},
        {"a long line bottom left, a short one top right", {{top_right, {890, 125}}, {bottom_left, {170, 230}}},
         PlotCorner::top_left},
    };
    for (const auto& c : cases) EXPECT_EQ(least_covered_corner(a, 100, 40, c.lines), c.want) << c.what;
}

// The readout box keeps its usual place (12 px right of the pointer) unless it meets the
// panel; then the other side of the pointer, below or above the panel, or beside it with
// the text cut to the room there.
TEST(ReadoutPlace, ClearOfTheLegendPanel) {
    const Graph g = graph_with_points(48);
    const PlotArea a = plot_area(g, 0, 10);  // columns 76..932, rows 106..249
    const int top = g.y0 + 12;
    const struct {
        const char* what;
        PixelRect panel;
        int hover_x, text_w;
        ReadoutPlace want;
    } cases[] = {
        {"no panel", {}, 100, 200, {112, top, -1}},
        {"no panel, near the right", {}, 900, 200, {932 - 210, top, -1}},
        {"a short panel bottom left", {79, 215, 279, 248}, 150, 100, {162, top, -1}},
        {"right of a panel top left", {79, 109, 479, 238}, 485, 100, {497, top, -1}},
        {"the other side of the pointer", {532, 109, 929, 238}, 520, 100, {400, top, -1}},
        {"below a short panel", {79, 109, 279, 142}, 150, 100, {162, 144, -1}},
        // No room below it: above, where its top leaves 19 rows.
        {"above a panel", {79, 128, 279, 240}, 150, 100, {162, 128 - 19, -1}},
        {"beside a tall panel top left", {79, 109, 479, 238}, 300, 100, {481, top, -1}},
        {"beside a tall panel top right", {532, 109, 929, 238}, 600, 100, {421, top, -1}},
        {"beside a wide panel, cut", {79, 109, 650, 238}, 700, 400, {652, top, 279 - 9}},
    };
    for (const auto& c : cases) {
        const ReadoutPlace p = readout_place(a, c.hover_x, top, c.text_w, c.panel);
        EXPECT_EQ(p.x, c.want.x) << c.what;
        EXPECT_EQ(p.y, c.want.y) << c.what;
        EXPECT_EQ(p.text_room, c.want.text_room) << c.what;
        const int shown_w = p.text_room >= 0 ? p.text_room : c.text_w;
        EXPECT_FALSE(rects_meet(readout_box_rect(p.x, p.y, shown_w), c.panel)) << c.what;
    }
    EXPECT_EQ(readout_box_rect(112, 112, 200), (PixelRect{112, 112, 321, 129}));
}

// The readout's nearest line is the one nearest the pointer's value at the hovered point,
// not by each series' latest value: here the latest values order the other way round.
TEST(GraphReadout, NearestLineAtTheHoveredPoint) {
    Graph g = make_graph();
    g.clear_series();
    g.readout_nearest_line = true;
    g.set_x_labels({"0", "1", "2"});
    g.add_line_series("rising", Rgb{1, 2, 3}, {30, 50, 70});
    g.add_line_series("falling", Rgb{4, 5, 6}, {70, 50, 30});
    g.add_line_series("flat", Rgb{7, 8, 9}, {45, 45, 45});
    const struct {
        double index, value;
        int nearest;
    } cases[] = {
        {0, 32, 0},  // by the latest values (70, 30, 45), "falling" would be nearest
        {0, 68, 1},  // and "rising" here
        {2, 68, 0}, {2, 32, 1}, {0, 46, 2},
        {1, 48, 0},  // 50 and 50 at point 1: the earlier
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.nearest_line_series(c.index, c.value), c.nearest) << c.index << " " << c.value;
    EXPECT_EQ(readout_text(g, 0, 32), "0  v=32  rising 30");
    EXPECT_EQ(readout_text(g, 0, 68), "0  v=68  falling 70");
}

// The emphasized series is named first, then the nearest when it is another; without a
// value at the point, or naming no series, the readout is as without one.
TEST(GraphReadout, NamesTheEmphasizedSeries) {
    Graph g = make_graph();
    g.clear_series();
    g.set_x_labels({"0", "1", "2"});
    g.add_line_series("a", Rgb{1, 2, 3}, {30, 50, 70});
    g.add_line_series("b", Rgb{4, 5, 6}, {70, 50});
    g.add_line_series("c", Rgb{7, 8, 9}, {45, 45, 45});
    const struct {
        bool nearest_line;
        int emphasized;
        double index, value;
        std::string readout;
    } cases[] = {
        {true, -1, 0, 68, "0  v=68  b 70"},
        {true, 2, 0, 68, "0  v=68  c 45  b 70"},
        {true, 1, 0, 68, "0  v=68  b 70"},
        {true, 1, 2, 44, "2  v=44  c 45"},  // b has no value at 2
        {true, 1, 2, 69, "2  v=69  a 70"},
        {true, 7, 0, 68, "0  v=68  b 70"},  // past the series: none
        {true, 0, 5, 68, "  v=68"},
        {false, 2, 0, 68, "0  v=68  a 30  b 70  c 45"},  // every series named anyway
    };
    for (const auto& c : cases) {
        g.readout_nearest_line = c.nearest_line;
        g.emphasized_series = c.emphasized;
        EXPECT_EQ(readout_text(g, c.index, c.value), c.readout) << c.emphasized << " " << c.index;
    }
    g.emphasized_series = 2;
    EXPECT_EQ(g.emphasized(), 2);
    g.emphasized_series = 3;
    EXPECT_EQ(g.emphasized(), -1);
    g.emphasized_series = -2;
    EXPECT_EQ(g.emphasized(), -1);
}

// A mark's row within the range, none outside it; its label above the line, or below it
// at the plot's top.
TEST(GraphMarks, RowAndLabelBaseline) {
    const Graph g = graph_with_points(3);
    const PlotArea a = plot_area(g, 0, 10);  // rows 106..249
    EXPECT_DOUBLE_EQ(mark_ypos(a, 5), 106 + 71);
    EXPECT_DOUBLE_EQ(mark_ypos(a, 10), 106);
    EXPECT_DOUBLE_EQ(mark_ypos(a, 0), 249);
    for (double v : {-0.01, 10.5, nan_value, inf_value}) EXPECT_TRUE(std::isnan(mark_ypos(a, v))) << v;
    EXPECT_TRUE(std::isnan(mark_ypos(plot_area(g, 5, 5), 5)));
    EXPECT_EQ(mark_label_baseline(a, 177, 11), 174);
    EXPECT_EQ(mark_label_baseline(a, 121, 11), 118);  // its glyphs' top at 107, inside the frame
    EXPECT_EQ(mark_label_baseline(a, 120, 11), 134);
    EXPECT_EQ(mark_label_baseline(a, 106, 11), 120);
}

// The corner is chosen by at most legend_cover_points of a series, whatever its length:
// all of a short one (the drawn polyline itself), every stride-th and the last of a long
// one, broken at a point without a value; candles by their high-low lines.
TEST(LegendPanel, CoverLinesStandForTheSeries) {
    // Up to legend_cover_points the drawing takes the drawn run for the cover: the same points.
    for (const int n : {48, legend_cover_points}) {
        const Graph short_run = graph_with_points(n);
        const PlotArea sa = plot_area(short_run, 0, n - 1);
        const IndexSpan span = visible_indices(0, n, true);
        const auto drawn = line_runs(sa, short_run.series[0], span);
        const auto cover = cover_lines(sa, short_run.series[0], span);
        ASSERT_EQ(drawn.size(), 1u) << n;
        ASSERT_EQ(cover.size(), 1u) << n;
        ASSERT_EQ(cover[0].size(), drawn[0].size()) << n;
        for (std::size_t i = 0; i < cover[0].size(); ++i) {
            EXPECT_EQ(cover[0][i].x, drawn[0][i].x) << n << " " << i;
            EXPECT_EQ(cover[0][i].y, drawn[0][i].y) << n << " " << i;
        }
    }
    Graph g = graph_with_points(48);
    const PlotArea a = plot_area(g, 0, 47);
    const IndexSpan all = visible_indices(0, 48, true);

    Graph long_run = graph_with_points(3600);
    const PlotArea la = plot_area(long_run, 0, 3599);
    const auto sampled = cover_lines(la, long_run.series[0], visible_indices(0, 3600, true));
    ASSERT_EQ(sampled.size(), 1u);
    EXPECT_LE(sampled[0].size(), static_cast<std::size_t>(legend_cover_points) + 1);
    EXPECT_GE(sampled[0].size(), static_cast<std::size_t>(legend_cover_points) - 16);
    EXPECT_EQ(sampled[0].front().x, static_cast<short>(plot_xpos(la, 0)));
    EXPECT_EQ(sampled[0].back().x, static_cast<short>(plot_xpos(la, 3599)));
    EXPECT_EQ(sampled[0].back().y, static_cast<short>(plot_ypos(la, 3599)));

    g.series[0].values[20] = nan_value;
    const auto broken = cover_lines(a, g.series[0], all);
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_EQ(broken[0].size() + broken[1].size(), 47u);
    EXPECT_TRUE(cover_lines(plot_area(g, 3, 3), g.series[0], all).empty());

    const Graph demo = make_graph();
    const auto candles = cover_lines(plot_area(demo, 90, 110), demo.series[0], visible_indices(0, 48, true));
    ASSERT_EQ(candles.size(), 48u);
    EXPECT_EQ(candles[3][0].x, candles[3][1].x);
    EXPECT_LT(candles[3][0].y, candles[3][1].y);  // high above low
}

// Graph::paint and its layout arithmetic: grid and y labels, the three series kinds,
// x axis and labels, legend, crosshair with readout, and the outline.
#include "widgets/graph_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "toolkit/box_drawing.h"
#include "toolkit/cache_switch.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"
#include "widgets/focus_ring.h"

namespace {

constexpr int plot_right_gap = 8;
constexpr int plot_top_gap = 6;
constexpr int plot_vertical_gaps = 12;  // top gap plus the space above the x labels

// trunc(v) within the coordinate range; NaN gives 0.
int clamped_trunc(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(std::trunc(v), double(coord_min), double(coord_max)));
}

}  // namespace

double tick_step(double lo, double hi) {
    const double r = (hi - lo) / 6;
    if (!std::isfinite(r) || !(r > 0)) return 0;
    const double p = std::pow(10.0, std::floor(std::log10(r)));
    const double q = r / p;
    const double step = q < 1.5 ? p : q < 3.5 ? 2 * p : q < 7.5 ? 5 * p : 10 * p;
    return std::isfinite(step) && step > 0 ? step : 0;
}

std::vector<double> tick_values(double lo, double hi) {
    std::vector<double> ticks;
    const double step = tick_step(lo, hi);
    if (step <= 0) return ticks;
    for (double t = std::ceil(lo / step) * step; t <= hi && int(ticks.size()) < max_ticks; t += step) {
        ticks.push_back(t);
        if (t + step == t) break;
    }
    return ticks;
}

int graph_left_margin(int width, int min_left_margin, int widest_label) {
    int margin = std::max(min_left_margin, widest_label + 14);
    if (width / 3 < margin) margin = std::max(width / 3, min_left_margin);
    return margin;
}

int x_label_count(int plot_width) { return plot_width < 180 ? 1 : plot_width / 90; }

int x_label_stride(int plot_width, double visible_count) {
    const double stride = std::ceil(visible_count / x_label_count(plot_width));
    if (!(stride > 1)) return 1;
    return stride < 1e9 ? static_cast<int>(stride) : 1000000000;
}

std::vector<long long> x_label_indices(IndexSpan span, int stride, long long label_count) {
    std::vector<long long> indices;
    if (stride < 1) stride = 1;
    long long i = span.first;
    if (i < 0) i += (-i + stride - 1) / stride * stride;  // first index at or after 0 in the same phase
    for (const long long end = std::min(span.last, label_count); i < end; i += stride) indices.push_back(i);
    return indices;
}

PlotArea plot_area(const Graph& graph, double lo, double hi) {
    PlotArea a;
    a.left = graph.x0 + graph.left_margin;
    a.width = graph.plot_width();
    a.right = a.left + a.width;
    a.top = graph.y0 + plot_top_gap;
    a.height = (graph.y1 - graph.y0) - graph.bottom_margin - plot_vertical_gaps;
    a.bottom = a.top + a.height;
    a.lo = lo;
    a.hi = hi;
    a.view_start = graph.view_start;
    a.ppp = graph.pixels_per_point();
    a.range_ok = std::isfinite(hi - lo) && hi != lo;
    return a;
}

namespace {

// std::trunc, inline: a library call for every point of a long series otherwise costs
// more than the rest of the point. Below 2^52 the integer conversion is exact.
double trunc_of(double v) {
    if (std::fabs(v) < 0x1p52) return std::copysign(static_cast<double>(static_cast<long long>(v)), v);
    return std::trunc(v);
}

}  // namespace

double plot_xpos(const PlotArea& area, double i) {
    return area.left + trunc_of((i - area.view_start + 0.5) * area.ppp);
}

double plot_yoffset(const PlotArea& area, double v) {
    if (!area.range_ok) return std::nan("");
    return trunc_of(area.height * (area.hi - v) / (area.hi - area.lo));
}

double plot_ypos(const PlotArea& area, double v) { return area.top + plot_yoffset(area, v); }

bool x_tick_in_plot(const PlotArea& area, double x) { return x >= area.left && x <= area.right; }

bool hover_in_plot(const PlotArea& area, int x, int y) {
    return x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
}

double hover_index(const PlotArea& area, int x) {
    if (!(area.ppp > 0)) return std::nan("");
    return std::floor((static_cast<double>(x) - area.left) / area.ppp + area.view_start);
}

double hover_value(const PlotArea& area, int y) {
    const double fraction = area.height > 0 ? (static_cast<double>(y) - area.top) / area.height : 0.0;
    return area.hi - fraction * (area.hi - area.lo);
}

std::string readout_text(const Graph& graph, double index, double value) {
    auto within = [index](size_t count) { return index >= 0 && index < static_cast<double>(count); };
    std::string text;
    if (within(graph.x_labels.size())) text = graph.x_labels[static_cast<size_t>(index)];
    text += "  v=" + format_value(value);
    // Of many lines the one nearest the pointer alone, so that the readout stays short.
    const int nearest = graph.readout_nearest_line ? graph.nearest_line_series(index, value) : -1;
    for (const Series& s : graph.series) {
        if (s.kind == SeriesKind::line) {
            if (within(s.values.size()) && (nearest < 0 || &s == &graph.series[static_cast<size_t>(nearest)]))
                text += "  " + s.name + " " + format_value(s.values[static_cast<size_t>(index)]);
        } else if (within(s.candles.size())) {
            const Candle& c = s.candles[static_cast<size_t>(index)];
            text += "  O " + format_value(c.open) + " H " + format_value(c.high) + " L " + format_value(c.low) +
                    " C " + format_value(c.close);
        }
    }
    return text;
}

int readout_box_x(int hover_x, int plot_right, int text_w) { return std::min(hover_x + 12, plot_right - text_w - 10); }

int legend_rows_per_column(int first_baseline, int plot_bottom) {
    return std::max(1, (plot_bottom - first_baseline) / 16 + 1);
}

std::string legend_text(const Series& series) {
    if (series.kind == SeriesKind::line) {
        if (!series.values.empty()) return series.name + " " + format_value(series.values.back());
    } else if (!series.candles.empty()) {
        return series.name + " " + format_value(series.candles.back().close);
    }
    return series.name;
}

int to_coord(double v) {
    if (std::isnan(v)) return coord_min;
    const double c = std::clamp(v, double(coord_min), double(coord_max));
    // Plot positions are whole numbers: those need no rounding call.
    const int whole = static_cast<int>(c);
    return whole == c ? whole : static_cast<int>(std::lround(c));
}

bool clip_segment(double& ax, double& ay, double& bx, double& by) {
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return false;
    const double dx = bx - ax, dy = by - ay;
    double t0 = 0, t1 = 1;
    // Each edge of the square as p * t <= q along a + t (b - a).
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - coord_min, coord_max - ax, ay - coord_min, coord_max - ay};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
    const double nax = ax + t0 * dx, nay = ay + t0 * dy;
    const double nbx = ax + t1 * dx, nby = ay + t1 * dy;
    if (t0 > 0) ax = nax, ay = nay;
    if (t1 < 1) bx = nbx, by = nby;
    return true;
}

std::vector<std::vector<XPoint>> line_runs(const PlotArea& area, const Series& series, IndexSpan span) {
    std::vector<std::vector<XPoint>> runs;
    // Without a range no point has a height.
    if (!area.range_ok) return runs;
    std::vector<XPoint> run;
    auto point = [](double x, double y) { return XPoint{short(to_coord(x)), short(to_coord(y))}; };
    auto finish = [&] {
        if (run.size() >= 2) runs.push_back(std::move(run));
        run.clear();
    };
    const auto in_range = [](double v) { return v >= coord_min && v <= coord_max; };
    const long long first = std::max(span.first, 0LL);
    const long long end = std::min(span.last, static_cast<long long>(series.values.size()));
    if (end <= first) return runs;
    // The usual case first: every point finite and in the range, one run of them all, as
    // the loop below makes it. A point that is not (NaN fails every comparison) sends the
    // series through that loop instead.
    // In whole numbers: plot_xpos's left + trunc(u) is left plus u cut to an integer (the
    // sign of a zero aside, which no coordinate keeps).
    run.resize(static_cast<std::size_t>(end - first));
    const double* values = series.values.data();
    const double height = area.height, hi = area.hi, range = area.hi - area.lo;
    long long i = first;
    for (; i < end; ++i) {
        const double u = (static_cast<double>(i) - area.view_start + 0.5) * area.ppp;
        const double w = height * (hi - values[i]) / range;
        if (!(std::fabs(u) < 1e9 && std::fabs(w) < 1e9)) break;
        const long long x = area.left + static_cast<long long>(u), y = area.top + static_cast<long long>(w);
        if (x < coord_min || x > coord_max || y < coord_min || y > coord_max) break;
        run[static_cast<std::size_t>(i - first)] = XPoint{static_cast<short>(x), static_cast<short>(y)};
    }
    if (i == end) {
        finish();
        return runs;
    }
    run.clear();
    bool have_previous = false, previous_in_range = false;
    double px = 0, py = 0;
    for (i = first; i < end; ++i) {
        const double x = plot_xpos(area, static_cast<double>(i));
        const double y = plot_ypos(area, series.values[static_cast<size_t>(i)]);
        if (!std::isfinite(x) || !std::isfinite(y)) {
            finish();
            have_previous = previous_in_range = false;
            continue;
        }
        const bool here_in_range = in_range(x) && in_range(y);
        // Both ends in the range: nothing to clip, the usual case of every point of a run;
        // the coordinates are whole numbers (plot_xpos, plot_ypos).
        if (previous_in_range && here_in_range && !run.empty()) {
            run.push_back(XPoint{static_cast<short>(x), static_cast<short>(y)});
        } else if (have_previous) {
            double ax = px, ay = py, bx = x, by = y;
            if (!clip_segment(ax, ay, bx, by)) {
                finish();
            } else {
                if (ax != px || ay != py) finish();  // the segment enters the range here
                if (run.empty()) run.push_back(point(ax, ay));
                run.push_back(point(bx, by));
                if (bx != x || by != y) finish();  // and leaves it here
            }
        }
        px = x;
        py = y;
        have_previous = true;
        previous_in_range = here_in_range;
    }
    finish();
    return runs;
}

namespace {

// One drawing's commands: the current colour and the font, with coordinates made safe
// for Xlib's 16-bit requests.
struct Painter {
    PaintList& out;
    const Style& style;
    PaintColor current;

    void color(PaintColor c) { current = c; }
    void line_width(int w) const { out.line_width(w); }
    void line_style(int s) const { out.line_style(s); }
    void line(double ax, double ay, double bx, double by) const {
        if (!clip_segment(ax, ay, bx, by)) return;
        out.line(to_coord(ax), to_coord(ay), to_coord(bx), to_coord(by), current);
    }
    // Corners clamped first, so a huge or negative size never wraps.
    void fill_rect(double x, double y, double w, double h) const {
        const int l = to_coord(x), t = to_coord(y), r = to_coord(x + w), b = to_coord(y + h);
        if (r > l && b > t) out.fill(l, t, r, b, current);
    }
    // False when the size is negative or not a number: nothing is drawn.
    bool draw_rect(double x, double y, double w, double h) const {
        if (!(w >= 0) || !(h >= 0)) return false;
        out.rect(to_coord(x), to_coord(y), to_coord(x + w), to_coord(y + h), current);
        return true;
    }
    void text(double x, double y, const std::string& s) const {
        if (!style.font || s.empty()) return;
        out.text(to_coord(x), to_coord(y), style.font, pixel_color(style.text_pixel), s);
    }
};

// Clips later commands to the corners; an empty box clips everything away (an empty
// clip command would lift the clip instead).
void clip_within(PaintList& out, int l, int t, int r, int b) {
    if (r > l && b > t) out.clip(l, t, r, b);
    else out.clip(coord_min, coord_min, coord_min + 1, coord_min + 1);
}

void draw_candles(Painter& p, const PlotArea& a, const Series& s, IndexSpan span) {
    const bool bars = s.kind == SeriesKind::ohlc;
    const int w = std::max(1, clamped_trunc(a.ppp * 0.6));
    const int tick = std::max(1, clamped_trunc(a.ppp * 0.35));
    const long long end = std::min(span.last, static_cast<long long>(s.candles.size()));
    for (long long i = std::max(span.first, 0LL); i < end; ++i) {
        const Candle& c = s.candles[static_cast<size_t>(i)];
        p.color(rgb_color(c.close >= c.open ? s.up_color : s.down_color));
        const double x = plot_xpos(a, static_cast<double>(i));
        p.line(x, plot_ypos(a, c.high), x, plot_ypos(a, c.low));
        if (bars) {
            p.line(x - tick, plot_ypos(a, c.open), x, plot_ypos(a, c.open));
            p.line(x, plot_ypos(a, c.close), x + tick, plot_ypos(a, c.close));
        } else {
            const double top = plot_yoffset(a, std::max(c.open, c.close));
            const double bottom = plot_yoffset(a, std::min(c.open, c.close));
            if (!std::isfinite(x) || !std::isfinite(top) || !std::isfinite(bottom)) continue;
            p.fill_rect(x - w / 2, a.top + top, w, std::max(1.0, bottom - top));
        }
    }
}

// What the front parts of one drawing share. Each part starts from fresh lines: the
// axes and the crosshair set the width the parts before them leave.
struct Front {
    Painter& p;
    const Graph& g;
    const PlotArea& a;
    IndexSpan span;
    int width_left = 0;  // the line width the parts so far leave; 0: the fresh lines'

    void begin_part(int l, int t, int r, int b, bool keep_width) {
        p.out.begin_front();
        clip_within(p.out, l, t, r, b);
        if (keep_width && width_left != 0) p.line_width(width_left);
    }
    // A part inside the widget's border.
    void begin_inside(bool keep_width) { begin_part(g.x0 + 1, g.y0 + 1, g.x1 - 1, g.y1 - 1, keep_width); }
};

// The grid lines and their y labels.
void paint_ticks(Front& f, const std::vector<double>& ticks, const std::vector<int>& widths,
                 const std::vector<std::string>& labels) {
    Painter& p = f.p;
    f.begin_inside(false);
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const double y = plot_ypos(f.a, ticks[k]);
        p.color(rgb_color(f.g.grid));
        p.line(f.a.left, y, f.a.right, y);
        p.text(f.a.left - widths[k] - 6, y + 4, labels[k]);
    }
}

// The series within the plot and its frame: a segment to a point beyond the view
// shows only its part inside. A plot without area has nothing of them to show.
void paint_series(Front& f) {
    Painter& p = f.p;
    const PlotArea& a = f.a;
    f.begin_part(a.left, a.top, a.right + 1, a.bottom + 1, false);
    if (!a.range_ok || !(a.width >= 0 && a.height >= 0)) return;
    for (const Series& s : f.g.series) {
        if (s.kind == SeriesKind::line) {
            auto runs = line_runs(a, s, f.span);
            if (runs.empty()) continue;
            p.color(rgb_color(s.color));
            p.line_width(2);
            for (const auto& run : runs) p.out.polyline(run.data(), run.size(), p.current);
            p.line_width(1);
            f.width_left = 1;
        } else {
            draw_candles(p, a, s, f.span);
        }
    }
}

// The x axis with its ticks and labels (their widths kept after the tick labels'), and
// the plot's frame.
void paint_axes(Front& f, KeptWidths& label_widths) {
    Painter& p = f.p;
    const PlotArea& a = f.a;
    const Graph& g = f.g;
    const PaintColor axis = rgb_color(g.axis);
    f.begin_inside(true);
    p.color(axis);
    p.line(a.left, a.bottom, a.right, a.bottom);

    const int stride = x_label_stride(a.width, g.visible_count());
    std::size_t slot = max_ticks;
    for (long long i : x_label_indices(f.span, stride, static_cast<long long>(g.x_labels.size()))) {
        const double x = plot_xpos(a, static_cast<double>(i));
        if (!x_tick_in_plot(a, x)) continue;  // a point beyond the view has no tick and no label
        p.color(axis);
        p.line(x, a.bottom, x, a.bottom + 4);
        const std::string& label = g.x_labels[static_cast<size_t>(i)];
        p.text(x - label_widths.width(slot++, p.style.font, label) / 2, a.bottom + 16, label);
    }

    p.color(axis);
    p.draw_rect(a.left, a.top, a.width, a.height);
}

// A line and a name per series; rows that would run past the plot's bottom go on in
// another column to the right.
void paint_legend(Front& f) {
    Painter& p = f.p;
    const Graph& g = f.g;
    f.begin_inside(false);
    const std::size_t per_column = static_cast<std::size_t>(legend_rows_per_column(g.y0 + 22, f.a.bottom));
    int column_x = f.a.left, column_width = 0;
    for (size_t k = 0; k < g.series.size(); ++k) {
        const std::size_t row = k % per_column;
        if (k > 0 && row == 0) {
            column_x += column_width + legend_column_gap;
            column_width = 0;
        }
        const std::string text = legend_text(g.series[k]);
        column_width = std::max(column_width, 32 + (p.style.font ? text_width(p.style.font, text) : 0));
        const double y = g.y0 + 22 + 16.0 * static_cast<double>(row);
        p.color(rgb_color(g.series[k].color));
        p.line_width(2);
        p.line(column_x + 8, y - 4, column_x + 26, y - 4);
        p.line_width(1);
        p.text(column_x + 32, y, text);
        f.width_left = 1;
    }
}

// The dashed crosshair at the pointer and the readout box beside it.
void paint_crosshair(Front& f) {
    Painter& p = f.p;
    const PlotArea& a = f.a;
    const Graph& g = f.g;
    const PaintColor axis = rgb_color(g.axis);
    f.begin_inside(true);
    if (!g.hover || !hover_in_plot(a, g.hover_x, g.hover_y)) return;
    p.line_style(LineOnOffDash);
    p.color(axis);
    p.line(g.hover_x, a.top, g.hover_x, a.bottom);
    p.line(a.left, g.hover_y, a.right, g.hover_y);
    p.line_style(LineSolid);
    const double index = hover_index(a, g.hover_x);
    if (std::isnan(index)) return;
    const std::string readout = readout_text(g, index, hover_value(a, g.hover_y));
    const int s = text_width(p.style.font, readout);
    const int box_x = readout_box_x(g.hover_x, a.right, s);
    p.color(rgb_color(g.background));
    p.fill_rect(box_x, g.y0 + 12, s + 8.0, 16);
    p.color(axis);
    p.draw_rect(box_x, g.y0 + 12, s + 8.0, 16);
    p.text(box_x + 4, g.y0 + 24, readout);
}

}  // namespace

void Graph::paint(PaintList& out) {
    if (!visible) return;
    const Style style = find_style(context, style_name);
    Painter p{out, style, {}};
    const int width = x1 - x0;

    paint_plot_rect(out, style, background, true, 1.0, x0, y0, x1, y1, true, rgb_color(background), true);

    const auto [lo, hi] = y_range();
    const std::vector<double> ticks = tick_values(lo, hi);
    // Compared bit for bit: -0.0 and 0.0 print differently. No ticks: data() may be null.
    if (!caching_enabled() || ticks.size() != tick_label_values.size() ||
        (!ticks.empty() &&
         std::memcmp(ticks.data(), tick_label_values.data(), ticks.size() * sizeof(double)) != 0)) {
        tick_label_values = ticks;
        tick_labels.clear();
        for (double t : ticks) tick_labels.push_back(format_value(t));
    }
    std::vector<int> tick_widths;
    int widest = 0;
    for (const std::string& label : tick_labels) {
        tick_widths.push_back(label_widths.width(tick_widths.size(), style.font, label));
        widest = std::max(widest, tick_widths.back());
    }
    left_margin = graph_left_margin(width, min_left_margin, widest);
    const PlotArea a = plot_area(*this, lo, hi);

    // All else is the front, in five parts that change apart (the crosshair follows the
    // pointer alone), each inside the widget's border or the plot; the focus ring, a
    // sixth, lies just outside.
    Front front{p, *this, a, visible_indices(view_start, visible_count(), !series.empty())};
    paint_ticks(front, ticks, tick_widths, tick_labels);
    paint_series(front);
    paint_axes(front, label_widths);
    paint_legend(front);
    paint_crosshair(front);
    if (focused && show_focus_ring) {
        out.begin_front();  // apart from the crosshair, which moves with the pointer
        paint_focus_ring(out, *this, focus_border);
    }
}

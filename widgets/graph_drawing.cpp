// Graph::paint and its layout arithmetic: grid and y labels, marks, the three series
// kinds, x axis and labels, legend (plain or on its panel), crosshair with readout, and
// the outline.
#include "widgets/graph_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "toolkit/box_drawing.h"
#include "toolkit/cache_switch.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"
#include "widgets/focus_ring.h"

namespace {

// Turns a graph's data and view into an ordered list of paint commands: the background first, then
// the front in five separately clipped parts. Layout runs one way: the y range gives the ticks,
// the widest tick label gives the left margin, and only then can plot_area fix the rectangle and
// scale that the position, series and hover calculations read. Positions stay doubles, possibly
// NaN or far off screen, until to_coord or clip_segment brings them into the 16-bit range. Tick
// labels and text widths are kept in the Graph between paints, so painting changes the object.
constexpr int plot_right_gap = 8;
constexpr int plot_top_gap = 6;
constexpr int plot_vertical_gaps = 12;  // top gap plus the space above the x labels

// trunc(v) within the coordinate range; NaN gives 0.
int clamped_trunc(double v) {
    if (std::isnan(v)) return 0;
    // Clamping comes before the cast because converting a double outside int's range is undefined.
    return static_cast<int>(std::clamp(std::trunc(v), double(coord_min), double(coord_max)));
}

}  // namespace

// Splits a sixth of the range into a power of ten p and a factor q, then snaps q to 1, 2, 5 or 10.
// For 0 to 100, r is 16.67, p is 10 and q is 1.67, so the step is 20 and the ticks run from 0 to
// 100 in six values.
double tick_step(double lo, double hi) {
    const double r = (hi - lo) / 6;
    if (!std::isfinite(r) || !(r > 0)) return 0;
    const double p = std::pow(10.0, std::floor(std::log10(r)));
    const double q = r / p;
    const double step = q < 1.5 ? p : q < 3.5 ? 2 * p : q < 7.5 ? 5 * p : 10 * p;
    // For the tiniest ranges p can underflow to 0, and tick_values divides by the step.
    return std::isfinite(step) && step > 0 ? step : 0;
}

std::vector<double> tick_values(double lo, double hi) {
    std::vector<double> ticks;
    const double step = tick_step(lo, hi);
    if (step <= 0) return ticks;
    // The first tick is the lowest multiple of step not below lo: for lo = -7 and step 5,
    // ceil(-1.4) * 5 is -5. For lo = -3 the same formula gives -0.0.
    for (double t = std::ceil(lo / step) * step; t <= hi && int(ticks.size()) < max_ticks; t += step) {
        ticks.push_back(t);
        // At large magnitudes the step can be lost in rounding, and the same tick would repeat
        // until max_ticks.
        if (t + step == t) break;
    }
    return ticks;
}

// With a minimum of 40 and a widest label of 60, the wanted margin is 74. A width of 300 allows it
// (a third is 100), while a width of 150 cuts it to 50.
int graph_left_margin(int width, int min_left_margin, int widest_label) {
    int margin = std::max(min_left_margin, widest_label + 14);
    if (width / 3 < margin) margin = std::max(width / 3, min_left_margin);
    return margin;
}

int x_label_count(int plot_width) { return plot_width < 180 ? 1 : plot_width / 90; }

// 100 visible points in a 360 px plot give 4 labels and a stride of 25. The negated test also
// sends NaN to 1, and the cap keeps the cast within int.
int x_label_stride(int plot_width, double visible_count) {
    const double stride = std::ceil(visible_count / x_label_count(plot_width));
    if (!(stride > 1)) return 1;
    return stride < 1e9 ? static_cast<int>(stride) : 1000000000;
}

std::vector<long long> x_label_indices(IndexSpan span, int stride, long long label_count) {
    std::vector<long long> indices;
    // A stride of 0 would divide by zero below and keep the loop from advancing.
    if (stride < 1) stride = 1;
    long long i = span.first;
    // With first = -7 and stride 5 this adds (7 + 4) / 5 * 5 = 10 and starts at 3, just where
    // stepping from -7 through -2 would arrive.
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
    // Equal bounds would divide by zero in plot_yoffset; an inverted range still counts as usable.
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
    auto line_entry = [index](const Series& s) {
        return "  " + s.name + " " + format_value(s.values[static_cast<size_t>(index)]);
    };
    std::string text;
    if (within(graph.x_labels.size())) text = graph.x_labels[static_cast<size_t>(index)];
    text += "  v=" + format_value(value);
    // Of many lines the emphasized one and the one nearest the pointer alone, so that the
    // readout stays short.
    const int nearest = graph.readout_nearest_line ? graph.nearest_line_series(index, value) : -1;
    int named_first = -1;
    if (nearest >= 0) {
        const int e = graph.emphasized();
        const Series* s = e >= 0 ? &graph.series[static_cast<size_t>(e)] : nullptr;
        if (s && s->kind == SeriesKind::line && within(s->values.size())) {
            text += line_entry(*s);
            named_first = e;
        }
    }
    for (size_t k = 0; k < graph.series.size(); ++k) {
        const Series& s = graph.series[k];
        if (s.kind == SeriesKind::line) {
            const int here = static_cast<int>(k);
            if (within(s.values.size()) && (nearest < 0 || (here == nearest && here != named_first)))
                text += line_entry(s);
        } else if (within(s.candles.size())) {
            const Candle& c = s.candles[static_cast<size_t>(index)];
            text += "  O " + format_value(c.open) + " H " + format_value(c.high) + " L " + format_value(c.low) +
                    " C " + format_value(c.close);
        }
    }
    return text;
}

// With plot_right 400 and a text 150 px wide, a pointer at 100 puts the box at 112, but one at 300
// puts it at 240. Paint makes the box 8 px wider than the text, so it then ends at 398, inside the
// frame.
int readout_box_x(int hover_x, int plot_right, int text_w) { return std::min(hover_x + 12, plot_right - text_w - 10); }

// A first baseline of 22 and a bottom of 100 give 78 / 16 + 1 = 5 rows, the last at 86. The
// minimum of 1 matters to paint, which takes a remainder by this count.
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

namespace {

// Liang-Barsky: clips the segment a-b to the closed box x0..x1, y0..y1; false when nothing
// of it lies inside or an end is not finite.
bool clip_to_box(double& ax, double& ay, double& bx, double& by, double x0, double y0, double x1, double y1) {
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return false;
    const double dx = bx - ax, dy = by - ay;
    double t0 = 0, t1 = 1;
    // Each edge of the box as p * t <= q along a + t (b - a).
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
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

}  // namespace

bool clip_segment(double& ax, double& ay, double& bx, double& by) {
    return clip_to_box(ax, ay, bx, by, coord_min, coord_min, coord_max, coord_max);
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

std::vector<std::vector<XPoint>> cover_lines(const PlotArea& area, const Series& series, IndexSpan span) {
    std::vector<std::vector<XPoint>> lines;
    if (!area.range_ok) return lines;
    const bool line = series.kind == SeriesKind::line;
    const long long first = std::max(span.first, 0LL);
    const long long end =
        std::min(span.last, static_cast<long long>(line ? series.values.size() : series.candles.size()));
    if (end <= first) return lines;
    const long long stride = (end - first + legend_cover_points - 1) / legend_cover_points;
    const auto point = [](double x, double y) { return XPoint{short(to_coord(x)), short(to_coord(y))}; };
    std::vector<XPoint> run;
    // Every stride-th index from the first, then the last.
    for (long long i = first;; i = std::min(i + stride, end - 1)) {
        const double x = plot_xpos(area, static_cast<double>(i));
        if (!line) {
            const Candle& c = series.candles[static_cast<size_t>(i)];
            const double high = plot_ypos(area, c.high), low = plot_ypos(area, c.low);
            if (std::isfinite(x) && std::isfinite(high) && std::isfinite(low))
                lines.push_back({point(x, high), point(x, low)});
        } else if (const double y = plot_ypos(area, series.values[static_cast<size_t>(i)]);
                   std::isfinite(x) && std::isfinite(y)) {
            run.push_back(point(x, y));
        } else {
            if (run.size() >= 2) lines.push_back(std::move(run));
            run.clear();
        }
        if (i == end - 1) break;
    }
    if (run.size() >= 2) lines.push_back(std::move(run));
    return lines;
}

double mark_ypos(const PlotArea& area, double value) {
    if (!area.range_ok || !(value >= std::min(area.lo, area.hi) && value <= std::max(area.lo, area.hi)))
        return std::nan("");
    return plot_ypos(area, value);
}

int mark_label_baseline(const PlotArea& area, int line_y, int ascent) {
    const int above = line_y - 3;
    return above - ascent < area.top + 1 ? line_y + 3 + ascent : above;
}

PixelRect readout_box_rect(int x, int y, int text_w) { return {x, y, x + text_w + 9, y + 17}; }

ReadoutPlace readout_place(const PlotArea& area, int hover_x, int top, int text_w, PixelRect panel) {
    const ReadoutPlace first{readout_box_x(hover_x, area.right, text_w), top, -1};
    const auto clear = [&](const ReadoutPlace& r) { return !rects_meet(readout_box_rect(r.x, r.y, text_w), panel); };
    if (panel.empty() || clear(first)) return first;
    // Within the plot's frame, 2 px off it, as the box on the right ends.
    const PixelRect inside{area.left + 2, area.top + 2, area.right - 1, area.bottom - 1};
    const int width = text_w + 9, height = 17;
    const ReadoutPlace other_side{hover_x - 12 - (text_w + 8), top, -1};
    if (other_side.x >= inside.x0 && clear(other_side)) return other_side;
    const ReadoutPlace below{first.x, panel.y1 + 2, -1};
    if (below.y + height <= inside.y1 && clear(below)) return below;
    const ReadoutPlace above{first.x, panel.y0 - 2 - height, -1};
    if (above.y >= inside.y0 && clear(above)) return above;
    // Beside the panel, on the side with more room, the text cut to it when it is wider.
    const int left_room = panel.x0 - 2 - inside.x0, right_room = inside.x1 - (panel.x1 + 2);
    const int from = left_room >= right_room ? inside.x0 : panel.x1 + 2;
    const int room = std::max(left_room, right_room);
    const int box_width = std::min(width, std::max(room, 9));
    const int x = std::clamp(hover_x + 12, from, std::max(from, from + room - box_width));
    return {x, top, width <= room ? -1 : box_width - 9};
}

int legend_panel_rows(int plot_height) {
    return std::max(1, (plot_height - 2 * legend_panel_inset) / legend_row_height);
}

int legend_panel_max_width(int plot_width) { return plot_width * 2 / 3; }

LegendPanel legend_panel_layout(const Graph& graph, const PlotArea& area,
                                const std::function<int(const std::string&)>& width_of) {
    LegendPanel panel;
    const std::size_t n = graph.series.size();
    if (n == 0) return panel;
    const std::size_t per_column = static_cast<std::size_t>(legend_panel_rows(area.height));
    const int max_width = legend_panel_max_width(area.width);
    std::vector<std::string> texts;
    std::vector<int> widths;
    for (const Series& s : graph.series) {
        texts.push_back(legend_text(s));
        widths.push_back(width_of(texts.back()));
    }
    // The rows of a panel of `columns` columns: the series shown, then "+N more" when some are not.
    struct Rows {
        std::vector<std::size_t> shown;
        std::size_t more = 0;
        std::string more_text;
        int more_width = 0;
    };
    const auto rows_in = [&](std::size_t columns) {
        Rows r;
        const std::size_t capacity = columns * per_column;
        const std::size_t keep = n <= capacity ? n : capacity - 1;
        for (std::size_t k = 0; k < keep; ++k) r.shown.push_back(k);
        const int e = graph.emphasized();
        if (e >= 0 && keep > 0 && static_cast<std::size_t>(e) >= keep) r.shown.back() = static_cast<std::size_t>(e);
        r.more = n - keep;
        if (r.more > 0) {
            // Formatted into a buffer: the concatenation is a false -Wrestrict at -O3 (GCC 12).
            char more[32];
            std::snprintf(more, sizeof more, "+%zu more", r.more);
            r.more_text = more;
            r.more_width = width_of(r.more_text);
        }
        return r;
    };
    const auto text_width_at = [&](const Rows& r, std::size_t i) {
        return i < r.shown.size() ? widths[r.shown[i]] : r.more_width;
    };
    const auto row_count = [](const Rows& r) { return r.shown.size() + (r.more > 0 ? 1 : 0); };
    // Each column's width: from its lines' start to the end of its widest text.
    const auto column_widths = [&](const Rows& r) {
        std::vector<int> columns;
        for (std::size_t i = 0; i < row_count(r); ++i) {
            if (i % per_column == 0) columns.push_back(0);
            columns.back() = std::max(columns.back(), legend_text_offset + text_width_at(r, i));
        }
        return columns;
    };
    const auto panel_width = [](const std::vector<int>& columns) {
        int w = 2 * legend_panel_pad + legend_column_gap * (static_cast<int>(columns.size()) - 1);
        for (int c : columns) w += c;
        return w;
    };
    std::size_t columns = 1;
    Rows rows = rows_in(1);
    while (rows.more > 0) {
        Rows wider = rows_in(columns + 1);
        if (panel_width(column_widths(wider)) > max_width) break;
        rows = std::move(wider);
        ++columns;
    }
    std::vector<int> widths_of_columns = column_widths(rows);
    std::vector<std::string> shown_texts;
    for (std::size_t k : rows.shown) shown_texts.push_back(texts[k]);
    if (rows.more > 0) shown_texts.push_back(rows.more_text);
    // One column wider than the room: its texts cut to it.
    const int text_room = max_width - 2 * legend_panel_pad - legend_text_offset;
    if (columns == 1 && panel_width(widths_of_columns) > max_width) {
        for (std::string& t : shown_texts) t = elide_text(t, text_room, caption_elision, width_of);
        widths_of_columns[0] = legend_text_offset;
        for (const std::string& t : shown_texts)
            widths_of_columns[0] = std::max(widths_of_columns[0], legend_text_offset + width_of(t));
    }
    const int x0 = area.left + legend_panel_inset, y0 = area.top + legend_panel_inset;
    int column_x = x0 + legend_panel_pad;
    for (std::size_t i = 0; i < shown_texts.size(); ++i) {
        const std::size_t row = i % per_column;
        if (i > 0 && row == 0) column_x += widths_of_columns[i / per_column - 1] + legend_column_gap;
        const int series = i < rows.shown.size() ? static_cast<int>(rows.shown[i]) : -1;
        panel.rows.push_back({series, std::move(shown_texts[i]), column_x,
                              y0 + legend_baseline_offset + legend_row_height * static_cast<int>(row)});
    }
    const int height = legend_row_height * static_cast<int>(std::min(per_column, shown_texts.size())) + 1;
    panel.box = PixelRect{x0, y0, x0 + panel_width(widths_of_columns), y0 + height};
    return panel;
}

PixelRect legend_panel_box(const PlotArea& area, int width, int height, PlotCorner corner) {
    const bool right = corner == PlotCorner::top_right || corner == PlotCorner::bottom_right;
    const bool bottom = corner == PlotCorner::bottom_left || corner == PlotCorner::bottom_right;
    // The frame lines are columns left and right, rows top and bottom: the inset mirrors.
    const int x0 = right ? area.right + 1 - legend_panel_inset - width : area.left + legend_panel_inset;
    const int y0 = bottom ? area.bottom + 1 - legend_panel_inset - height : area.top + legend_panel_inset;
    return {x0, y0, x0 + width, y0 + height};
}

void move_legend_panel(LegendPanel& panel, PixelRect to) {
    const int dx = to.x0 - panel.box.x0, dy = to.y0 - panel.box.y0;
    panel.box = shifted(panel.box, dx, dy);
    for (LegendRow& row : panel.rows) {
        row.x += dx;
        row.baseline += dy;
    }
}

namespace {

// The pixels of the segment a-b within box (its corners inclusive): as many as a thin line
// of it draws, the longer of its two extents.
inline double segment_cover(XPoint a, XPoint b, const PixelRect& box) {
    const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    // Most segments lie wholly to one side, or wholly inside (a dense line's): no
    // clipping for those.
    if (right < box.x0 || left > box.x1 || bottom < box.y0 || top > box.y1) return 0;
    if (left >= box.x0 && right <= box.x1 && top >= box.y0 && bottom <= box.y1)
        return std::max(right - left, bottom - top);
    double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    if (!clip_to_box(ax, ay, bx, by, box.x0, box.y0, box.x1, box.y1)) return 0;
    return std::max(std::fabs(bx - ax), std::fabs(by - ay));
}

}  // namespace

double covered_length(const std::vector<std::vector<XPoint>>& lines, PixelRect r) {
    if (r.empty()) return 0;
    const PixelRect box{r.x0, r.y0, r.x1 - 1, r.y1 - 1};
    double length = 0;
    for (const std::vector<XPoint>& line : lines)
        for (std::size_t k = 1; k < line.size(); ++k) length += segment_cover(line[k - 1], line[k], box);
    return length;
}

PlotCorner least_covered_corner(const PlotArea& area, int width, int height,
                                const std::vector<std::vector<XPoint>>& lines) {
    constexpr PlotCorner corners[] = {PlotCorner::top_left, PlotCorner::top_right, PlotCorner::bottom_left,
                                      PlotCorner::bottom_right};
    // One pass over the lines for the four boxes: a long series is walked once per drawing.
    PixelRect boxes[4];
    double covered[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; ++c) {
        const PixelRect r = legend_panel_box(area, width, height, corners[c]);
        boxes[c] = r.empty() ? PixelRect{0, 0, -1, -1} : PixelRect{r.x0, r.y0, r.x1 - 1, r.y1 - 1};
    }
    for (const std::vector<XPoint>& line : lines)
        for (std::size_t k = 1; k < line.size(); ++k)
            for (int c = 0; c < 4; ++c) covered[c] += segment_cover(line[k - 1], line[k], boxes[c]);
    int best = 0;
    for (int c = 1; c < 4; ++c)
        if (covered[c] < covered[best]) best = c;
    return corners[best];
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
    void text(double x, double y, const std::string& s) const { text(x, y, s, pixel_color(style.text_pixel)); }
    void text(double x, double y, const std::string& s, PaintColor c) const {
        if (!style.font || s.empty()) return;
        out.text(to_coord(x), to_coord(y), style.font, c, s);
    }
    int width_of(const std::string& s) const { return text_width(style.font, s); }
};

// Clips later commands to the corners; an empty box clips everything away (an empty
// clip command would lift the clip instead).
void clip_within(PaintList& out, int l, int t, int r, int b) {
    if (r > l && b > t) out.clip(l, t, r, b);
    else out.clip(coord_min, coord_min, coord_min + 1, coord_min + 1);
}

void draw_candles(Painter& p, const PlotArea& a, const Series& s, IndexSpan span) {
    const bool bars = s.kind == SeriesKind::ohlc;
    // A body takes 60% of a point's slot and a tick 35%: at 10 px per point, 6 px and 3 px. The
    // minimum of 1 keeps both visible when points crowd together.
    const int w = std::max(1, clamped_trunc(a.ppp * 0.6));
    const int tick = std::max(1, clamped_trunc(a.ppp * 0.35));
    const long long end = std::min(span.last, static_cast<long long>(s.candles.size()));
    for (long long i = std::max(span.first, 0LL); i < end; ++i) {
        const Candle& c = s.candles[static_cast<size_t>(i)];
        // An unchanged close counts as up.
        p.color(rgb_color(c.close >= c.open ? s.up_color : s.down_color));
        const double x = plot_xpos(a, static_cast<double>(i));
        p.line(x, plot_ypos(a, c.high), x, plot_ypos(a, c.low));
        if (bars) {
            p.line(x - tick, plot_ypos(a, c.open), x, plot_ypos(a, c.open));
            p.line(x, plot_ypos(a, c.close), x + tick, plot_ypos(a, c.close));
        } else {
            const double top = plot_yoffset(a, std::max(c.open, c.close));
            const double bottom = plot_yoffset(a, std::min(c.open, c.close));
            // fill_rect has no check for non-finite values: to_coord would turn NaN into a real
            // coordinate. Lines need no such test because clip_segment rejects them.
            if (!std::isfinite(x) || !std::isfinite(top) || !std::isfinite(bottom)) continue;
            // With open equal to close the body has no height, so it gets 1 px.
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
    std::vector<std::vector<XPoint>> lines;  // cover_lines of the series, for the legend panel's place
    PixelRect panel;                         // the legend panel's box; empty: none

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

// The marks' dashed lines and labels, then the series, the emphasized one last and wider,
// within the plot and its frame: a segment to a point beyond the view shows only its part
// inside. A plot without area has nothing of them to show.
void paint_series(Front& f) {
    Painter& p = f.p;
    const PlotArea& a = f.a;
    const Graph& g = f.g;
    f.begin_part(a.left, a.top, a.right + 1, a.bottom + 1, false);
    if (!a.range_ok || !(a.width >= 0 && a.height >= 0)) return;
    for (const GraphMark& m : g.marks) {
        const double y = mark_ypos(a, m.value);
        if (std::isnan(y)) continue;
        p.color(rgb_color(m.color));
        p.line_style(LineOnOffDash);
        p.line(a.left, y, a.right, y);
        p.line_style(LineSolid);
        if (p.style.font)
            p.text(a.right - 4 - p.width_of(m.label), mark_label_baseline(a, to_coord(y), p.style.font->ascent),
                   m.label, p.current);
    }
    const int emphasized = g.emphasized();
    // A series drawn as one run through all of at most legend_cover_points visible points
    // is its own cover line (cover_lines would compute the same points again).
    std::vector<std::vector<std::vector<XPoint>>> covers(g.legend_panel ? g.series.size() : 0);
    const auto draw = [&](std::size_t k, bool wider) {
        const Series& s = g.series[k];
        if (s.kind == SeriesKind::line) {
            auto runs = line_runs(a, s, f.span);
            if (runs.empty()) return;
            p.color(rgb_color(s.color));
            p.line_width(wider ? 3 : 2);
            for (const auto& run : runs) p.out.polyline(run.data(), run.size(), p.current);
            p.line_width(1);
            f.width_left = 1;
            const long long visible = std::min(f.span.last, static_cast<long long>(s.values.size())) -
                                      std::max(f.span.first, 0LL);
            if (!covers.empty() && runs.size() == 1 && static_cast<long long>(runs[0].size()) == visible &&
                visible <= legend_cover_points)
                covers[k] = std::move(runs);
        } else {
            draw_candles(p, a, s, f.span);
        }
    };
    for (std::size_t k = 0; k < g.series.size(); ++k)
        if (static_cast<int>(k) != emphasized) draw(k, false);
    if (emphasized >= 0) draw(static_cast<std::size_t>(emphasized), true);
    if (!g.legend_panel) return;
    for (std::size_t k = 0; k < g.series.size(); ++k) {
        auto lines = covers[k].empty() ? cover_lines(a, g.series[k], f.span) : std::move(covers[k]);
        std::move(lines.begin(), lines.end(), std::back_inserter(f.lines));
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

// The legend on its panel, in the corner that hides the least of what the series drew; the
// emphasized series' row framed in its colour, its line thicker.
void paint_legend_panel(Front& f) {
    Painter& p = f.p;
    const Graph& g = f.g;
    LegendPanel panel = legend_panel_layout(g, f.a, [&p](const std::string& s) { return p.width_of(s); });
    if (panel.box.empty()) return;
    const int width = panel.box.x1 - panel.box.x0, height = panel.box.y1 - panel.box.y0;
    move_legend_panel(panel, legend_panel_box(f.a, width, height, least_covered_corner(f.a, width, height, f.lines)));
    f.panel = panel.box;
    p.color(rgb_color(g.background));
    p.fill_rect(panel.box.x0, panel.box.y0, width, height);
    p.color(rgb_color(g.axis));
    p.draw_rect(panel.box.x0, panel.box.y0, width - 1, height - 1);
    const int emphasized = g.emphasized();
    for (const LegendRow& row : panel.rows) {
        if (row.series >= 0) {
            p.color(rgb_color(g.series[static_cast<std::size_t>(row.series)].color));
            const bool marked = row.series == emphasized;
            if (marked) p.draw_rect(row.x - 3, row.baseline - 12, legend_text_offset + p.width_of(row.text) + 5, 14);
            p.line_width(marked ? 4 : 2);
            p.line(row.x, row.baseline - 4, row.x + legend_line_length, row.baseline - 4);
            p.line_width(1);
            f.width_left = 1;
        }
        p.text(row.x + legend_text_offset, row.baseline, row.text);
    }
}

// A line and a name per series; rows that would run past the plot's bottom go on in
// another column to the right. With legend_panel, on its panel instead.
void paint_legend(Front& f) {
    Painter& p = f.p;
    const Graph& g = f.g;
    f.begin_inside(false);
    if (g.legend_panel) {
        paint_legend_panel(f);
        return;
    }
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
    std::string readout = readout_text(g, index, hover_value(a, g.hover_y));
    int s = p.width_of(readout);
    // Clear of the legend panel, the text cut where only the room beside it is left.
    const ReadoutPlace place = readout_place(a, g.hover_x, g.y0 + 12, s, f.panel);
    if (place.text_room >= 0) {
        // No glyph is narrower than the font's narrowest: the bytes beyond room / that
        // width can never show, and cutting them first spares measuring them again and again.
        const int narrowest = p.style.font ? p.style.font->min_bounds.width : 8;
        if (narrowest > 0)
            readout.resize(std::min(readout.size(), static_cast<size_t>(place.text_room / narrowest) + 1));
        readout = elide_text(readout, place.text_room, caption_elision,
                             [&p](const std::string& t) { return p.width_of(t); });
        s = p.width_of(readout);
    }
    p.color(rgb_color(g.background));
    p.fill_rect(place.x, place.y, s + 8.0, 16);
    p.color(axis);
    p.draw_rect(place.x, place.y, s + 8.0, 16);
    p.text(place.x + 4, place.y + 12, readout);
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
    Front front{p, *this, a, visible_indices(view_start, visible_count(), !series.empty()), 0, {}, {}};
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

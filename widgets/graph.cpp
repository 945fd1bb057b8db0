// The Graph widget's data model, view arithmetic, input operations and demo content.
#include "widgets/graph.h"

#include <X11/keysym.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

#include "toolkit/rounded_look.h"
#include "widgets/theme_colors.h"

namespace {

constexpr double min_span = 5.0;
constexpr double zoom_in_factor = 0.8;
// The inverse of zoom_in_factor (0.8 * 1.25 = 1), so one step out undoes one step in unless a
// limit in zoom() cut either of them.
constexpr double zoom_out_factor = 1.25;
constexpr double pan_fraction = 0.1;
// Beyond 2^53 doubles no longer hold every integer; no series is that long.
constexpr double index_limit = 9007199254740992.0;

constexpr int demo_candles = 48;
constexpr int demo_first_minute = 570;  // 9:30
constexpr int demo_minute_step = 30;

// The clamp comes before the cast because converting a double outside the range of long long is
// undefined. A NaN would pass through the clamp, so callers rule it out first.
long long index_bound(double v) { return static_cast<long long>(std::clamp(v, -index_limit, index_limit)); }

}  // namespace

std::string format_value(double v) {
    // DBL_MAX in fixed notation is 309 digits; sign, point and decimals fit too. The
    // digits are those of "%.2f", correctly rounded, without printf's cost.
    char buffer[400];
    std::string s(buffer, std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2).ptr);
    if (s.find('.') == std::string::npos) return s;  // inf, nan
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The zeros go first, then a point left bare: "12.50" becomes "12.5" and "100.00" becomes
    // "100". The zeros of a whole number such as 100 survive because the loop stops at the point.
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// The result is half open and rounded outwards, so points only partly in view count: a start of
// 2.3 with 5 visible gives 2 to 8, that is indices 2 to 7. Indices may lie outside the series;
// y_range() clips them to each one's length.
IndexSpan visible_indices(double view_start, double visible_count, bool has_series) {
    const double last = has_series ? std::ceil(view_start + visible_count) : std::ceil(view_start);
    const double first = std::floor(view_start);
    if (!std::isfinite(first) || !std::isfinite(last)) return {};
    return {index_bound(first), index_bound(last)};
}

double DemoRandom::next() {
    state = state * 1103515245u + 12345u;
    // Fifteen bits of the state, scaled so that both 0 and 1 can come out.
    return static_cast<double>((state >> 16) & 0x7fff) / 32767.0;
}

Graph::Graph(Display* display_, int screen_, Window window_, GC gc_, ToolkitContext* context_, int x, int y,
             int width, int height)
    : Widget(display_, screen_, window_, gc_, context_, x, y, width, height, "XGraph", "Graph") {
    apply_theme_colors(*this);

    DemoRandom random;
    Series demo;
    demo.name = "DEMO";
    demo.color = Rgb{60, 60, 60};
    demo.kind = SeriesKind::candle;
    double open = 100.0;
    for (int i = 0; i < demo_candles; ++i) {
        Candle c;
        c.open = open;
        // Subtracting 0.46 rather than 0.5 makes the demo drift upwards: a step lies between -1.84
        // and +2.16, about +0.08 on average. The draws for close, high and low come from one
        // sequence, so reordering them changes the whole demo.
        c.close = open + (random.next() - 0.46) * 4.0;
        c.high = std::max(c.open, c.close) + random.next() * 1.2;
        c.low = std::min(c.open, c.close) - random.next() * 1.2;
        demo.candles.push_back(c);
        open = c.close;
    }
    std::vector<double> average;
    for (int i = 0; i < demo_candles; ++i) {
        // A trailing window of up to five closes; the first four points average what there is, so
        // i = 2 divides by 3.
        const int from = std::max(0, i - 4);
        double sum = 0;
        for (int j = from; j <= i; ++j) sum += demo.candles[j].close;
        average.push_back(sum / (i - from + 1));
    }
    add_series(demo);
    add_line_series("MA(5)", Rgb{230, 126, 34}, average);

    for (int i = 0; i < demo_candles; ++i) {
        const int minute = demo_first_minute + i * demo_minute_step;
        char label[32];
        std::snprintf(label, sizeof label, "%d:%02d", minute / 60, minute % 60);
        x_labels.push_back(label);
    }
}

void Graph::add_series(const Series& s) { series.push_back(s); }

void Graph::add_line_series(const std::string& name, Rgb color, const std::vector<double>& values) {
    Series s;
    s.name = name;
    s.color = color;
    s.kind = SeriesKind::line;
    s.values = values;
    series.push_back(std::move(s));
}

void Graph::clear_series() { series.clear(); }

void Graph::set_line_series(const std::string& name, Rgb color, const double* values, std::size_t count) {
    if (series.size() != 1) {
        series.clear();
        series.emplace_back();
    }
    // The list holds exactly one series by now. An existing single one is overwritten in place, so
    // its storage can be reused on frequent updates.
    set_line_series_at(0, name, color, values, count);
}

void Graph::resize_series(std::size_t count) { series.resize(count); }

void Graph::set_line_series_at(std::size_t k, const std::string& name, Rgb color, const double* values,
                               std::size_t count) {
    // k must be below series.size(), which resize_series() can arrange beforehand; nothing checks
    // it here. The values must not point into this series' own vector, as assign() forbids that.
    Series& s = series[k];
    const Series fresh;
    s.name = name;
    s.color = color;
    s.kind = SeriesKind::line;
    s.values.assign(values, values + count);
    // Leftover candles would still count in point_count(), which takes the longer of the two
    // vectors. The colours go back to a new Series' defaults for the same reason: a reused slot
    // must not differ from a fresh one.
    s.candles.clear();
    s.up_color = fresh.up_color;
    s.down_color = fresh.down_color;
}

int Graph::nearest_line_series(double index, double value) const {
    // Written as a negation so that a NaN index is turned away too, before the cast below.
    if (!(index >= 0)) return -1;
    int nearest = -1, with_value = 0;
    double distance = 0;
    for (std::size_t k = 0; k < series.size(); ++k) {
        const Series& s = series[k];
        if (s.kind != SeriesKind::line || !(index < static_cast<double>(s.values.size()))) continue;
        // Counted before the NaN test: a line whose value here is NaN still counts towards the two
        // needed for a result, but can't be chosen. On equal distances the earlier series wins.
        ++with_value;
        const double d = std::fabs(s.values[static_cast<std::size_t>(index)] - value);
        if (std::isnan(d)) continue;
        if (nearest < 0 || d < distance) {
            nearest = static_cast<int>(k);
            distance = d;
        }
    }
    return with_value >= 2 ? nearest : -1;
}

// The stored index is checked at each read because clear_series() and resize_series() can shrink
// the list without touching it.
int Graph::emphasized() const {
    return emphasized_series >= 0 && static_cast<std::size_t>(emphasized_series) < series.size() ? emphasized_series
                                                                                                 : -1;
}

void Graph::set_x_labels(const std::vector<std::string>& labels) { x_labels = labels; }

int Graph::point_count() const {
    size_t n = 0;
    for (const Series& s : series) n = std::max({n, s.values.size(), s.candles.size()});
    return static_cast<int>(std::min<size_t>(n, INT_MAX));
}

double Graph::visible_count() const {
    const double n = point_count();
    // A span of zero or less means the whole series; a span longer than the data is cut to it.
    return view_span <= 0 ? n : std::min(n, view_span);
}

int Graph::plot_width() const { return (x1 - x0) - left_margin - 8; }

double Graph::pixels_per_point() const {
    const double v = visible_count();
    const double w = plot_width();
    return v > 0 ? w / v : w;
}

double Graph::largest_start() const { return std::max(point_count() - visible_count(), 0.0); }

std::pair<double, double> Graph::y_range() const {
    if (!auto_range) return {y_min, y_max};
    const IndexSpan span = visible_indices(view_start, visible_count(), !series.empty());
    double low = 1e300, high = -1e300;
    for (const Series& s : series) {
        const bool line = s.kind == SeriesKind::line;
        const long long count = static_cast<long long>(line ? s.values.size() : s.candles.size());
        const long long end = std::min(span.last, count);
        // Comparisons rather than min/max, so a NaN value contributes nothing.
        for (long long i = std::max(span.first, 0LL); i < end; ++i) {
            const double lo = line ? s.values[i] : s.candles[i].low;
            const double hi = line ? s.values[i] : s.candles[i].high;
            if (lo < low) low = lo;
            if (hi > high) high = hi;
        }
    }
    // With no value seen, the seeds are still crossed (high below low), and a plain 0 to 1 range
    // stands in.
    if (high < low) return {0.0, 1.0};
    // Six percent on either side: 90 to 110 becomes about 88.8 to 111.2. The tiny constant keeps a
    // flat series from giving a range of zero height.
    const double pad = (high - low) * 0.06 + 1e-9;
    return {low - pad, high + pad};
}

void Graph::notify_view_change() {
    if (on_view_change) on_view_change(view_start, visible_count());
}

void Graph::zoom(double factor, double anchor) {
    const double n = point_count();
    if (n < 1) return;
    const double v = visible_count();
    const double span = std::max(std::min(factor * v, n), min_span);
    // Keeps the index under the anchor in place: with 48 points all in view, factor 0.8 and anchor
    // 0.5, the span becomes 38.4 and the start 24 - 19.2 = 4.8. The limit at 0 is applied last
    // because n - span is negative when there are fewer than five points.
    view_start = std::max(std::min(anchor * v + view_start - anchor * span, n - span), 0.0);
    view_span = span;
    notify_view_change();
}

void Graph::reset_view() {
    view_start = 0;
    // Stores the present count, not 0, so points added later don't widen the view by themselves.
    view_span = point_count();
    notify_view_change();
}

bool Graph::key(KeySym keysym) {
    if (!focused || !enabled) return false;
    const double v = visible_count();
    switch (keysym) {
    case XK_plus:
    case XK_equal: zoom(zoom_in_factor, 0.5); return true;
    case XK_minus: zoom(zoom_out_factor, 0.5); return true;
    case XK_R:
    case XK_r:
    case XK_Home: reset_view(); return true;
    case XK_Left:
        view_start = std::max(view_start - pan_fraction * v, 0.0);
        notify_view_change();
        return true;
    case XK_Right:
        view_start = std::min(view_start + pan_fraction * v, largest_start());
        notify_view_change();
        return true;
    default: return false;
    }
}

bool Graph::press(int x, int y, unsigned int button) {
    if (!visible || !hit_rounded_rect(x, y, x0, y0, x1, y1, box_radius(x1 - x0, y1 - y0, 0)) || !enabled)
        return false;
    focused = true;
    const int w = plot_width();
    // Fraction of the plot width at the pointer, so the wheel zooms around it. A press in the left
    // margin clamps to 0 and holds the left edge.
    const double anchor = w > 0 ? std::clamp(static_cast<double>(x - x0 - left_margin) / w, 0.0, 1.0) : 0.0;
    switch (button) {
    case Button4: zoom(zoom_in_factor, anchor); return true;
    case Button5: zoom(zoom_out_factor, anchor); return true;
    case Button1:
        dragging = true;
        drag_x = x;
        drag_start = view_start;
        return true;
    // Other buttons have already set the focus by now, though the press is reported as not
    // consumed.
    default: return false;
    }
}

void Graph::motion(int x, int y) {
    hover = true;
    hover_x = x;
    hover_y = y;
    if (!dragging) return;
    const double ppp = pixels_per_point();
    if (!(ppp > 0)) return;  // no width to pan across
    // Measured from where the drag began, not from the last motion, so overshoot past an end
    // doesn't accumulate. At 10 pixels per point, dragging from x = 200 to 150 moves the start 5
    // points on.
    const double start = drag_start + (static_cast<double>(drag_x) - x) / ppp;
    view_start = std::max(std::min(start, largest_start()), 0.0);
    notify_view_change();
}

bool Graph::release() {
    if (!dragging) return false;
    dragging = false;
    return true;
}

// The window icon: the SVG's shapes in design units, sampled through the box
// rasteriser's coverage (and a round-capped stroke with the same one-pixel ramp),
// composited in order and averaged down to the icon's size.
#include "toolkit/window_icon.h"

#include <algorithm>
#include <cmath>

#include "toolkit/box_image.h"

namespace {

constexpr double design_size = 128;  // the SVG's view box
constexpr int samples = 4;           // per pixel and axis

struct Colour {
    double r = 0, g = 0, b = 0;
};
constexpr Colour hex(uint32_t v) { return {double(v >> 16 & 0xFF), double(v >> 8 & 0xFF), double(v & 0xFF)}; }

// A rounded rectangle of the design (x, y, width, height, corner radius, in units)
// with a vertical gradient from top to bottom.
struct DesignBox {
    double x, y, w, h, r;
    uint32_t top, bottom;
};
// A circle is the box of its diameter with half of it as radius.
constexpr DesignBox circle(double cx, double cy, double r, uint32_t colour) {
    return {cx - r, cy - r, 2 * r, 2 * r, r, colour, colour};
}

constexpr DesignBox panel{8, 8, 112, 112, 22, 0x2e3440, 0x1b1f27};
constexpr DesignBox grid_lines[] = {{22, 39, 84, 2, 0, 0x4c566a, 0x4c566a},
                                    {22, 63, 84, 2, 0, 0x4c566a, 0x4c566a},
                                    {22, 87, 84, 2, 0, 0x4c566a, 0x4c566a}};
constexpr double trace_points[][2] = {{22, 92}, {36, 84}, {48, 88}, {60, 70},
                                      {72, 74}, {84, 52}, {96, 58}, {106, 36}};
constexpr double trace_width = 6;
constexpr uint32_t trace_colour = 0xebcb8b;
// Over the trace: the tube and bulb, then the red column and its bulb.
constexpr DesignBox thermometer[] = {{30, 22, 20, 66, 10, 0xeceff4, 0xeceff4}, circle(40, 94, 16, 0xeceff4),
                                     {36, 40, 8, 50, 4, 0xbf616a, 0xbf616a}, circle(40, 94, 11, 0xbf616a)};

// One sample: premultiplied colour and alpha, composited front over back.
struct Sample {
    double r = 0, g = 0, b = 0, a = 0;
    void over(Colour c, double alpha) {
        r = c.r * alpha + r * (1 - alpha);
        g = c.g * alpha + g * (1 - alpha);
        b = c.b * alpha + b * (1 - alpha);
        a = alpha + a * (1 - alpha);
    }
};

// The box at scale (sample pixels per unit) as the rasteriser's spec: whole pixels
// wide and high, placed at its scaled (fractional) corner.
struct PlacedBox {
    BoxSpec spec;
    double x0 = 0, y0 = 0;
};
PlacedBox place(const DesignBox& d, double scale) {
    PlacedBox p;
    p.spec.width = std::max(1, static_cast<int>(std::lround(d.w * scale)));
    p.spec.height = std::max(1, static_cast<int>(std::lround(d.h * scale)));
    p.spec.radius = std::min(static_cast<int>(std::lround(d.r * scale)), std::min(p.spec.width, p.spec.height) / 2);
    p.spec.top = Rgb{int(d.top >> 16 & 0xFF), int(d.top >> 8 & 0xFF), int(d.top & 0xFF)};
    p.spec.bottom = Rgb{int(d.bottom >> 16 & 0xFF), int(d.bottom >> 8 & 0xFF), int(d.bottom & 0xFF)};
    p.x0 = d.x * scale;
    p.y0 = d.y * scale;
    return p;
}

// The box over the sample whose centre is (cx, cy).
void paint_box(const PlacedBox& p, double cx, double cy, Sample& s) {
    const double bx = cx - p.x0, by = cy - p.y0;
    if (bx < -1 || by < -1 || bx > p.spec.width + 1 || by > p.spec.height + 1) return;
    const Rgb row = box_row_color(p.spec, static_cast<int>(std::floor(by)));
    // A pixel away from the edges and out of the corners is the row's colour, opaque.
    const int w = p.spec.width, h = p.spec.height, r = p.spec.radius;
    if ((bx > r + 1 && bx < w - r - 1 && by > 1 && by < h - 1) || (by > r + 1 && by < h - r - 1 && bx > 1 && bx < w - 1)) {
        s.over(Colour{double(row.r), double(row.g), double(row.b)}, 1.0);
        return;
    }
    const uint32_t v = box_edge_pixel_rgba(p.spec, row, bx, by);
    const double alpha = (v >> 24) / 255.0;
    if (alpha > 0) s.over(hex(v & 0xFFFFFF), alpha);
}

// Distance from (px, py) to the segment a-b.
double segment_distance(double px, double py, const double* a, const double* b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((px - a[0]) * dx + (py - a[1]) * dy) / len2, 0.0, 1.0) : 0.0;
    const double ex = px - (a[0] + t * dx), ey = py - (a[1] + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// Coverage of the round-capped, round-joined trace at a sample centre (sample
// pixels), with the boxes' ramp: full half a pixel inside the edge, none half outside.
double trace_coverage(double cx, double cy, double scale) {
    const double reach = trace_width * scale / 2 + 1;  // beyond it no coverage
    double nearest = 1e300;
    for (std::size_t i = 0; i + 1 < std::size(trace_points); ++i) {
        const double a[2] = {trace_points[i][0] * scale, trace_points[i][1] * scale};
        const double b[2] = {trace_points[i + 1][0] * scale, trace_points[i + 1][1] * scale};
        if (cx < std::min(a[0], b[0]) - reach || cx > std::max(a[0], b[0]) + reach ||
            cy < std::min(a[1], b[1]) - reach || cy > std::max(a[1], b[1]) + reach)
            continue;
        nearest = std::min(nearest, segment_distance(cx, cy, a, b));
    }
    return std::clamp(0.5 - (nearest - trace_width * scale / 2), 0.0, 1.0);
}

uint32_t channel(double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

IconImage render_window_icon(int size) {
    IconImage icon;
    icon.size = std::max(size, 1);
    const double scale = icon.size * samples / design_size;
    const PlacedBox panel_box = place(panel, scale);
    std::vector<PlacedBox> lines, tube;
    for (const DesignBox& d : grid_lines) lines.push_back(place(d, scale));
    for (const DesignBox& d : thermometer) tube.push_back(place(d, scale));
    const Colour trace = hex(trace_colour);

    icon.argb.resize(static_cast<std::size_t>(icon.size) * static_cast<std::size_t>(icon.size));
    for (int y = 0; y < icon.size; ++y) {
        for (int x = 0; x < icon.size; ++x) {
            Sample sum;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const double cx = x * samples + sx + 0.5, cy = y * samples + sy + 0.5;
                    Sample s;
                    paint_box(panel_box, cx, cy, s);
                    for (const PlacedBox& p : lines) paint_box(p, cx, cy, s);
                    const double t = trace_coverage(cx, cy, scale);
                    if (t > 0) s.over(trace, t);
                    for (const PlacedBox& p : tube) paint_box(p, cx, cy, s);
                    sum.r += s.r;
                    sum.g += s.g;
                    sum.b += s.b;
                    sum.a += s.a;
                }
            }
            const double a = sum.a / (samples * samples);
            uint32_t pixel = 0;
            if (a > 0) {
                // Straight colour: the premultiplied sums over the alpha sum.
                pixel = channel(a * 255) << 24 | channel(sum.r / sum.a) << 16 | channel(sum.g / sum.a) << 8 |
                        channel(sum.b / sum.a);
                if ((pixel >> 24) == 0) pixel = 0;
            }
            icon.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(icon.size) + static_cast<std::size_t>(x)] =
                pixel;
        }
    }
    return icon;
}

std::vector<unsigned long> net_wm_icon_data() {
    std::vector<unsigned long> data;
    for (int size : window_icon_sizes) {
        const IconImage icon = render_window_icon(size);
        data.push_back(static_cast<unsigned long>(icon.size));
        data.push_back(static_cast<unsigned long>(icon.size));
        data.insert(data.end(), icon.argb.begin(), icon.argb.end());
    }
    return data;
}

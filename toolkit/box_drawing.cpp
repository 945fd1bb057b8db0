// The box and caption operations: composited boxes in the rounded look, Xlib
// rectangles and quarter arcs otherwise.
#include "toolkit/box_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "toolkit/composite.h"
#include "toolkit/rounded_look.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"

LastFill last_fill;
bool plot_composited = false;

namespace {

// Xlib arc angles are in 1/64 degree.
constexpr int quarter_turn = 90 * 64;
// Darkening of a plot's own colour into its border when the style has no colours.
constexpr double plot_border_shade = 0.22;
constexpr int max_radius_basis = 40;

struct CornerArc {
    int x, y;   // top-left of the arc's 2r x 2r square
    int start;  // 1/64 degree
};

// Top-left, top-right, bottom-right, bottom-left.
std::array<CornerArc, 4> corner_arcs(int x0, int y0, int x1, int y1, int r) {
    return {{{x0, y0, quarter_turn},
             {x1 - 2 * r, y0, 0},
             {x1 - 2 * r, y1 - 2 * r, 3 * quarter_turn},
             {x0, y1 - 2 * r, 2 * quarter_turn}}};
}

unsigned int extent(int v) {
    return static_cast<unsigned int>(std::max(v, 0));
}

bool composited_look(const Style& style) {
    return rounding_active() && style.has_rgb;
}

// A composited box with the gradient of base: lightened at the top, darkened at the bottom.
bool composite_gradient(Display* display, Drawable d, GC gc, Rgb base, Rgb border, int radius, double strength,
                        int x0, int y0, int x1, int y1) {
    return composite_box(display, d, gc, x0, y0, x1, y1, radius, lighten_rgb(base, rounded_look.highlight_tint),
                         darken_rgb(base, rounded_look.shade), border, strength);
}

void panel_or_face(Display* display, Drawable d, GC gc, const Style& style, int radius, int x0, int y0, int x1,
                   int y1) {
    if (composited_look(style) &&
        composite_gradient(display, d, gc, style.background_rgb, style.border_rgb, radius, 1.0, x0, y0, x1, y1))
        return;
    fill_rounded_rect(display, d, gc, style, x0, y0, x1, y1);
    outline_rounded_rect(display, d, gc, style, x0, y0, x1, y1);
}

}  // namespace

void fill_rounded_rect(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1) {
    const int w = x1 - x0;
    const int h = y1 - y0;
    if (composited_look(style) &&
        composite_gradient(display, d, gc, style.background_rgb, style.border_rgb, box_radius(w, h, font_height(style)),
                           0.5, x0, y0, x1, y1)) {
        last_fill = LastFill{true, x0, y0, x1, y1};
        return;
    }
    last_fill = LastFill{false, x0, y0, x1, y1};
    const int r = style.corner_radius;
    XSetForeground(display, gc, style.background_pixel);
    if (r > 0 && 2 * r < w && 2 * r < h) {
        XFillRectangle(display, d, gc, x0 + r, y0, extent(w - 2 * r), extent(h));
        XFillRectangle(display, d, gc, x0, y0 + r, extent(w), extent(h - 2 * r));
        for (const CornerArc& a : corner_arcs(x0, y0, x1, y1, r))
            XFillArc(display, d, gc, a.x, a.y, extent(2 * r), extent(2 * r), a.start, quarter_turn);
        return;
    }
    XFillRectangle(display, d, gc, x0, y0, extent(w), extent(h));
}

void outline_rounded_rect(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1) {
    const bool same_box = last_fill.x0 == x0 && last_fill.y0 == y0 && last_fill.x1 == x1 && last_fill.y1 == y1;
    const bool after_composite = last_fill.composited && same_box;
    last_fill.composited = false;
    if (after_composite && (style.border_width == 0 || style.border_width == 1)) return;

    XSetForeground(display, gc, style.border_pixel);
    XGCValues values;
    values.line_width = style.border_width;
    XChangeGC(display, gc, GCLineWidth, &values);
    const int r = style.corner_radius;
    if (r <= 0) {
        XDrawRectangle(display, d, gc, x0, y0, extent(x1 - x0), extent(y1 - y0));
        return;
    }
    XDrawLine(display, d, gc, x0 + r, y0, x1 - r, y0);
    XDrawLine(display, d, gc, x1, y0 + r, x1, y1 - r);
    XDrawLine(display, d, gc, x0, y0 + r, x0, y1 - r);
    XDrawLine(display, d, gc, x0 + r, y1, x1 - r, y1);
    for (const CornerArc& a : corner_arcs(x0, y0, x1, y1, r))
        XDrawArc(display, d, gc, a.x, a.y, extent(2 * r), extent(2 * r), a.start, quarter_turn);
}

void draw_panel(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1) {
    panel_or_face(display, d, gc, style, box_radius(x1 - x0, y1 - y0, font_height(style)), x0, y0, x1, y1);
}

int button_face_radius(int width, int height, int font_height) {
    const int basis = std::min(std::max(rounded_look.base_radius, font_height), max_radius_basis);
    const int l = static_cast<int>(std::lround(basis * rounded_look.small_scale));
    const int half = std::min(width, height) / 2;
    return std::max(half >= l ? l : half, 0);
}

void draw_button_face(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1) {
    panel_or_face(display, d, gc, style, button_face_radius(x1 - x0, y1 - y0, font_height(style)), x0, y0, x1, y1);
}

void fill_plot_rect(Display* display, Drawable d, GC gc, const Style& style, Rgb base, bool gradient,
                    double strength, int x0, int y0, int x1, int y1, bool replace_white) {
    plot_composited = false;
    if (rounding_active() && gradient) {
        Rgb c = base;
        if (replace_white && style.has_rgb && c == Rgb{255, 255, 255}) c = style.background_rgb;
        const Rgb border = style.has_rgb ? style.border_rgb : darken_rgb(c, plot_border_shade);
        if (composite_gradient(display, d, gc, c, border, box_radius(x1 - x0, y1 - y0, font_height(style)), strength,
                               x0, y0, x1, y1)) {
            plot_composited = true;
            return;
        }
    }
    XFillRectangle(display, d, gc, x0, y0, extent(x1 - x0), extent(y1 - y0));
}

int centered_text_x(int x0, int x1, int text_w, int p) {
    const int width = x1 - x0;
    int x = x0 + p;
    if (width - text_w >= 0) {
        const int t = (width - text_w) >> 1;
        x = t < p ? x0 + p : x0 + t;
    }
    const int right_aligned = x1 - p - text_w;
    if (right_aligned >= x0 + p) x = std::min(x, right_aligned);
    return x;
}

void draw_centered_text(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1,
                        const std::string& text) {
    if (style.font == nullptr || text.empty()) return;
    const int p = text_inset(style);
    const std::string shown = elide_text(style, text, (x1 - x0) - 2 * p);
    if (shown.empty()) return;
    XSetFont(display, gc, style.font->fid);
    XSetForeground(display, gc, style.text_pixel);
    const int x = centered_text_x(x0, x1, text_width(style.font, shown), p);
    const int y = y0 + ((y1 - y0 + style.font->ascent - style.font->descent) >> 1);
    XDrawString(display, d, gc, x, y, shown.data(), static_cast<int>(shown.size()));
}

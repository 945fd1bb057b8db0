// The box and caption builders: composited boxes in the rounded look, Xlib
// rectangles and quarter arcs otherwise, as paint-list commands.
#include "toolkit/box_drawing.h"

#include <algorithm>
#include <cmath>

#include "toolkit/composite.h"
#include "toolkit/rounded_look.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"

namespace {

// Darkening of a plot's own colour into its border when the style has no colours.
constexpr double plot_border_shade = 0.22;

// Both halves matter: the gradients built under this test take their colours from background_rgb
// and border_rgb. paint_plot_rect tests rounding_active alone, since it is handed a base colour
// and can derive a border from it.
bool composited_look(const Style& style) { return rounding_active() && style.has_rgb; }

// The plain look of a box in the style's colours.
PaintBox plain_box(BoxKind kind, const Style& style) {
    PaintBox b;
    b.kind = kind;
    b.fill = pixel_color(style.background_pixel);
    b.border = pixel_color(style.border_pixel);
    b.corner_radius = style.corner_radius;
    b.border_width = style.border_width;
    return b;
}

// Keys b to the composited gradient of base (lightened at the top, darkened at the
// bottom); a box of a side of 2 or less is never composited.
void composite_gradient(PaintBox& b, Rgb base, Rgb border, int radius, double strength, int x0, int y0, int x1,
                        int y1) {
    const int w = x1 - x0, h = y1 - y0;
    // Returning here leaves b untouched, so the box is still emitted with its plain look.
    if (w <= 2 || h <= 2) return;
    b.composite = true;
    // The key holds the size but not the position, so equal boxes at different places get the same
    // key.
    b.key = composited_box_spec(w, h, radius, strength, lighten_rgb(base, rounded_look.highlight_tint),
                                darken_rgb(base, rounded_look.shade), border);
}

// Panels and button faces differ only in the radius their callers pass in.
void panel_or_face(PaintList& out, const Style& style, int radius, int x0, int y0, int x1, int y1) {
    PaintBox b = plain_box(BoxKind::panel, style);
    if (composited_look(style))
        composite_gradient(b, style.background_rgb, style.border_rgb, radius, 1.0, x0, y0, x1, y1);
    out.box(x0, y0, x1, y1, b);
}

}  // namespace

void paint_fill_rounded_rect(PaintList& out, const Style& style, int x0, int y0, int x1, int y1) {
    PaintBox b = plain_box(BoxKind::fill, style);
    if (composited_look(style))
        composite_gradient(b, style.background_rgb, style.border_rgb,
                           box_radius(x1 - x0, y1 - y0, font_height(style)), 0.5, x0, y0, x1, y1);
    out.box(x0, y0, x1, y1, b);
}

void paint_outline_rounded_rect(PaintList& out, const Style& style, int x0, int y0, int x1, int y1) {
    out.box(x0, y0, x1, y1, plain_box(BoxKind::outline, style));
}

void paint_outlined_fill(PaintList& out, const Style& fill_style, const Style& outline_style, int x0, int y0, int x1,
                         int y1) {
    paint_fill_rounded_rect(out, fill_style, x0, y0, x1, y1);
    // Relies on the fill's box being the last one in out.boxes; a command that appended another
    // box after it would receive the outline instead.
    PaintBox& b = out.boxes.back();
    b.outlined = true;
    // These replace the plain values taken from fill_style. A composite key is already built by
    // now and keeps fill_style's border colour.
    b.border = pixel_color(outline_style.border_pixel);
    b.border_width = outline_style.border_width;
    b.corner_radius = outline_style.corner_radius;
}

void paint_panel(PaintList& out, const Style& style, int x0, int y0, int x1, int y1) {
    panel_or_face(out, style, box_radius(x1 - x0, y1 - y0, font_height(style)), x0, y0, x1, y1);
}

void paint_button_face(PaintList& out, const Style& style, int x0, int y0, int x1, int y1) {
    panel_or_face(out, style, button_face_radius(x1 - x0, y1 - y0, font_height(style)), x0, y0, x1, y1);
}

void paint_plot_rect(PaintList& out, const Style& style, Rgb base, bool gradient, double strength, int x0, int y0,
                     int x1, int y1, bool replace_white, PaintColor plain, bool outlined) {
    PaintBox b = plain_box(BoxKind::plot, style);
    b.fill = plain;
    b.outlined = outlined;
    if (rounding_active() && gradient) {
        Rgb c = base;
        // Only exact white is replaced, and only in the composited gradient: b.fill stays plain. A
        // base of 254, 255, 255 is kept as it is.
        if (replace_white && style.has_rgb && c == Rgb{255, 255, 255}) c = style.background_rgb;
        const Rgb border = style.has_rgb ? style.border_rgb : darken_rgb(c, plot_border_shade);
        composite_gradient(b, c, border, box_radius(x1 - x0, y1 - y0, font_height(style)), strength, x0, y0, x1, y1);
    }
    out.box(x0, y0, x1, y1, b);
}

void paint_centered_text(PaintList& out, const Style& style, int x0, int y0, int x1, int y1, const std::string& text,
                         PaintColor color) {
    if (style.font == nullptr || text.empty()) return;
    const int p = text_inset(style);
    const std::string shown = elide_text(text, (x1 - x0) - 2 * p, caption_elision,
                                          [&](const std::string& s) { return text_width(style.font, s); });
    if (shown.empty()) return;
    // Measures the elided text, not the original, so a shortened caption is centred by the width
    // it really has.
    const int x = centered_text_x(x0, x1, text_width(style.font, shown), p);
    // The result is the baseline. With y0 10, y1 34, ascent 11 and descent 3 it is 10 + (24 + 8) /
    // 2 = 26, so the text spans 15 to 29 with 5 pixels free above and below.
    const int y = y0 + ((y1 - y0 + style.font->ascent - style.font->descent) >> 1);
    out.text(x, y, style.font, color, shown);
}

int button_face_radius(int width, int height, int font_height) {
    const int l = static_cast<int>(std::lround(radius_basis(font_height) * rounded_look.small_scale));
    const int half = std::min(width, height) / 2;
    // The smaller of the two radii, never negative: a 30 x 9 face has half 4, so a scaled radius
    // of 6 becomes 4. A negative side would make half negative, hence the floor of 0.
    return std::max(half >= l ? l : half, 0);
}

int centered_text_x(int x0, int x1, int text_w, int p) {
    const int width = x1 - x0;
    int x = x0 + p;
    // Text wider than the box skips the centring and starts at the left inset.
    if (width - text_w >= 0) {
        const int t = (width - text_w) >> 1;
        // The inset wins over exact centring. In a box from 0 to 100 with p 6, a text of 40 gives
        // t 30 and starts at 30; a text of 90 gives t 5 and starts at 6.
        x = t < p ? x0 + p : x0 + t;
    }
    const int right_aligned = x1 - p - text_w;
    if (right_aligned >= x0 + p) x = std::min(x, right_aligned);
    return x;
}


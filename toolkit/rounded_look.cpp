// The rounded look's record, its theme switch and the corner geometry of boxes.
#include "toolkit/rounded_look.h"

#include <algorithm>
#include <cmath>

#include "frame/theme.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"

// Holds one shared set of look parameters and derives radii, insets and hit tests from it.
// apply_theme_look replaces the whole set, and the geometry reads it at each call, so a radius
// kept from before a switch can be out of date.
RoundedLook rounded_look;

namespace {

// Boxes at least this tall or wide take the large radius factor.
constexpr int large_box_height = 90;
constexpr int large_box_width = 300;

int channel(double value) {
    return static_cast<int>(std::lround(value));
}

}  // namespace

int radius_basis(int font_height) {
    return std::min(std::max(rounded_look.base_radius, font_height), max_radius_basis);
}

void apply_theme_look(const Theme* theme) {
    if (theme == nullptr || !toolkit_settings().rounded_allowed) return;
    // Starting from a default record puts the fields not set below back to their defaults,
    // dropping earlier changes to them.
    RoundedLook look;
    look.look_on = true;
    look.shadow_opacity = theme->dark ? 0.45 : 0.18;
    look.backdrop_rgb = Rgb{theme->colors[0][0], theme->colors[0][1], theme->colors[0][2]};
    rounded_look = look;
}

bool rounding_active() {
    return rounded_look.look_on && toolkit_settings().rounded_allowed;
}

// A 400 by 30 box with font height 0 is large by its width: 16 * 1.1 rounds to 18, then half the
// shorter side cuts it to 15.
int box_radius(int width, int height, int font_height) {
    const int r = radius_basis(font_height);
    const bool large = height >= large_box_height || width >= large_box_width;
    const double factor = large ? rounded_look.large_scale : rounded_look.small_scale;
    const int e = static_cast<int>(std::lround(r * factor));
    return std::max(std::min(e, std::min(width, height) / 2), 0);
}

bool hit_rounded_rect(int px, int py, int x0, int y0, int x1, int y1, int radius) {
    if (px < x0 || px > x1 || py < y0 || py > y1) return false;
    if (!rounding_active() || radius <= 0) return true;
    // Half the shorter side at most keeps each clamp's lower bound from passing its upper one,
    // which std::clamp requires.
    const int l = std::min(radius, std::min(x1 - x0, y1 - y0) >> 1);
    // (cx, cy) is the nearest point of the box inset by l. In a box 0..100 by 0..40 with radius
    // 10, (3, 3) gives 49 + 49 = 98 <= 100, a hit; (2, 2) gives 128, a miss.
    const int cx = std::clamp(px, x0 + l, x1 - l);
    const int cy = std::clamp(py, y0 + l, y1 - l);
    const long dx = px - cx;
    const long dy = py - cy;
    return dx * dx + dy * dy <= static_cast<long>(l) * l;
}

int text_inset(const Style& style) {
    if (!rounding_active()) return 2;
    const int inset = static_cast<int>(std::lround(radius_basis(font_height(style)) * rounded_look.inset_scale));
    return std::max(inset, 2);
}

Rgb lighten_rgb(Rgb c, double t) {
    return Rgb{channel(c.r + (255 - c.r) * t), channel(c.g + (255 - c.g) * t), channel(c.b + (255 - c.b) * t)};
}

Rgb darken_rgb(Rgb c, double s) {
    return Rgb{channel(c.r - c.r * s), channel(c.g - c.g * s), channel(c.b - c.b * s)};
}

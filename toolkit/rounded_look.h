// The rounded look's process-wide parameters and the corner geometry shared by
// drawing and hit testing. Pure arithmetic.
#pragma once
#include "frame/rgb.h"

struct Style;
struct Theme;

struct RoundedLook {
    bool look_on = false;
    double large_scale = 1.1;   // radius factor, boxes 90+ high or 300+ wide
    double small_scale = 0.5;   // radius factor, small boxes and button faces
    double inset_scale = 0.9;   // text inset factor
    int base_radius = 16;       // pixels; a taller font raises it
    int border_width = 1;       // composited border, pixels
    int shadow_offset = 6;      // pixels downward
    int shadow_blur = 16;       // pixels
    double shadow_opacity = 0.45;
    double highlight_tint = 0.07;  // gradient top toward white
    double shade = 0.05;           // gradient bottom toward black
    Rgb backdrop_rgb{13, 17, 23};  // assumed behind a box that cannot be read back
};

extern RoundedLook rounded_look;

// Switches the look on for a chosen theme unless the toolkit's settings forbid it
// (ORVEL_ROUNDED). A null theme changes nothing.
void apply_theme_look(const Theme* theme);

// look_on, unless the toolkit's settings forbid the look (ORVEL_ROUNDED).
bool rounding_active();

// Every radius and inset of the look grows from this basis: base_radius, or the font
// height when that is taller, but never more than 40 pixels.
inline constexpr int max_radius_basis = 40;
int radius_basis(int font_height);

// Corner radius of a box of this size; font_height 0 ignores the font.
int box_radius(int width, int height, int font_height);

// Inclusive rectangle test, with rounded corners of radius while rounding is active.
bool hit_rounded_rect(int px, int py, int x0, int y0, int x1, int y1, int radius);

// Horizontal text inset of labels and captions: 2 in the plain look.
int text_inset(const Style& style);

Rgb lighten_rgb(Rgb c, double t);
Rgb darken_rgb(Rgb c, double s);

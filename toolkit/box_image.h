// Rasterising composited boxes (gradient, anti-aliased border, soft shadow) into
// client-side pixel buffers, and blending them. Pure: no X calls.
#pragma once
#include <cstdint>
#include <vector>

#include "frame/rgb.h"
#include "toolkit/pixel_rect.h"

struct BoxSpec {
    int width = 0;   // W
    int height = 0;  // H
    int radius = 0;  // R, already limited to half the shorter side
    int border_width = 0;
    int shadow_offset = 0;
    int shadow_blur = 0;
    double shadow_alpha = 0;  // strength x shadow_opacity
    Rgb top, bottom, border, backdrop;
    friend bool operator==(const BoxSpec&, const BoxSpec&) = default;
};

struct BoxImage {
    BoxSpec spec;
    std::vector<uint32_t> pixels;  // row-major ARGB, straight alpha
    int width = 0;                 // W + 2m
    int height = 0;                // H + 2m
    int margin = 0;                // m; the box's top-left corner is at (m, m)
    uint64_t hash = 0;
    // Set by render_box_rgba, empty in the opaque variant. Blending leaves the
    // drawable as it is outside `visible` and needs no read-back inside `opaque`.
    PixelRect opaque;   // the largest rectangle whose pixels all have alpha 255
    PixelRect visible;  // the bounds of the pixels whose alpha is above 0
};

// How far a shadow of this offset and blur reaches beyond its box: |SO| + SB + 2.
int shadow_margin(int shadow_offset, int shadow_blur);

// m: shadow_margin with a shadow, else 2.
int box_margin(const BoxSpec& spec);

// The FNV-style hash of a spec that keys the box cache.
uint64_t box_spec_hash(const BoxSpec& spec);

// Gradient colour of box row y (0 = the box's top row); rows outside the box take
// the nearer end.
Rgb box_row_color(const BoxSpec& spec, int y);

// The ARGB value of the pixel whose centre is (cx, cy) in box coordinates (the box
// spans 0..W by 0..H), outside the interior shortcut; row is its row colour.
uint32_t box_edge_pixel_rgba(const BoxSpec& spec, Rgb row, double cx, double cy);

// The largest rectangle (by area) of a width x height ARGB image whose pixels all
// have alpha 255; empty when there is none. Of equal areas the first found wins.
PixelRect largest_opaque_rect(const uint32_t* pixels, int width, int height);

// The smallest rectangle holding every pixel of the image whose alpha is above 0;
// empty when all are transparent.
PixelRect visible_bounds(const uint32_t* pixels, int width, int height);

// The straight-alpha image of spec: W + 2m by H + 2m, the box at (m, m).
BoxImage render_box_rgba(const BoxSpec& spec);

// The variant painted over spec.backdrop without alpha (0x00RRGGBB words).
BoxImage render_box_opaque(const BoxSpec& spec);

// Straight-alpha source s (ARGB) over destination d (xRGB): 0x00RRGGBB. Integer
// channels, the division by 255 truncating; inline for the compositing loop.
inline uint32_t blend_pixel(uint32_t s, uint32_t d) {
    const uint32_t a = s >> 24;
    if (a == 255) return s & 0xFFFFFFu;
    if (a == 0) return d & 0xFFFFFFu;
    const uint32_t na = 255 - a;
    const uint32_t r = (((s >> 16) & 0xFF) * a + ((d >> 16) & 0xFF) * na) / 255;
    const uint32_t g = (((s >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * na) / 255;
    const uint32_t b = ((s & 0xFF) * a + (d & 0xFF) * na) / 255;
    return (r << 16) | (g << 8) | b;
}

// out[i] = blend_pixel(src[i], d) for i < n, d the little-endian 32-bit word at
// under + 4 i (any alignment), four pixels at a time where the CPU allows.
void blend_row(const uint32_t* src, const unsigned char* under, uint32_t* out, int n);

// out[i] = src[i] without its alpha byte: what blend_pixel gives an opaque source.
void opaque_row(const uint32_t* src, uint32_t* out, int n);

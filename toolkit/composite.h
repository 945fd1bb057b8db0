// Client-side compositing of one rounded-look box onto a drawable (window or pixmap).
#pragma once
#include <X11/Xlib.h>

#include "frame/rgb.h"
#include "toolkit/box_image.h"
#include "toolkit/draw_target.h"

// True when the default visual can take 0x00RRGGBB words: TrueColor, depth 24 or
// more, masks FF0000 / 00FF00 / 0000FF, and 32 bits per pixel in images of that depth.
bool composite_visual_ok(Display* display);

// How one draw of box, its image's top-left at (ox, oy) on a drawable of dw x dh
// pixels, is split (drawable coordinates). `area` is what gets written: the image's
// visible pixels within the drawable (empty: nothing to do). `interior` is an opaque
// part of it, written from the cached pixels without reading back; the `strips`
// (strip_count of them) are the rest of `area`, read back and blended. Interior and
// strips cover `area` exactly once. The interior is left empty, and `area` is one
// strip, when it is too small to pay for the extra read-backs.
struct CompositePlan {
    PixelRect area;
    PixelRect interior;
    PixelRect strips[4];
    int strip_count = 0;
};
CompositePlan plan_composite(const BoxImage& box, int ox, int oy, int dw, int dh);

// The cache key of a w x h box of the rounded look at strength: the radius limited to
// half the shorter side, the border and shadow of the current rounded_look, the
// backdrop given or (null) the look's. Every composited box is keyed through it.
BoxSpec composited_box_spec(int w, int h, int radius, double strength, Rgb top, Rgb bottom, Rgb border,
                            const Rgb* backdrop = nullptr);

// Draws the cached image of spec, the box's top-left corner at (x0, y0), onto the
// target (a window or a pixmap of the default depth): blended over what the drawable
// holds under it, clipped to the drawable's size (the target's, or XGetGeometry when it
// gives none). Only the plan's strips are read back; pixels the image leaves
// transparent are not touched. When a strip's read-back fails (a window unmapped or
// partly off the screen; the tolerant X error handler must be installed) the opaque
// variant over spec.backdrop is painted over the whole image instead. True when the box
// is drawn or nothing of it falls on the drawable; false when the caller must draw the
// plain look: an unsuitable visual, a drawable of another depth, a failing XGetGeometry
// or XCreateImage.
bool composite_spec(const DrawTarget& target, int x0, int y0, const BoxSpec& spec);

// Client-side compositing of one rounded-look box onto a drawable (window or pixmap).
#pragma once
#include <X11/Xlib.h>

#include "frame/rgb.h"

// True when the default visual can take 0x00RRGGBB words: TrueColor, depth 24 or
// more, masks FF0000 / 00FF00 / 0000FF, and 32 bits per pixel in images of that depth.
bool composite_visual_ok(Display* display);

// Draws the box x0, y0, x1, y1 of the rounded look onto a window or a pixmap of the
// default depth: the cached image of its appearance blended over what the drawable
// holds under it, clipped to the drawable's size (XGetGeometry). When the read-back
// fails (a window unmapped or partly off the screen; the tolerant X error handler
// must be installed) the opaque variant over the backdrop (null: the rounded look's
// backdrop_rgb) is painted instead. True when the box is drawn or lies wholly outside
// the drawable; false when the caller must draw the plain look: a side of 2 or less,
// an unsuitable visual, a drawable of another depth, a failing XGetGeometry or
// XCreateImage.
bool composite_box(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1, int radius,
                   Rgb top, Rgb bottom, Rgb border, double strength, const Rgb* backdrop = nullptr);

// Client-side compositing of one rounded-look box onto a drawable (window or pixmap).
#pragma once
#include <X11/Xlib.h>

#include "frame/rgb.h"

// True when the default visual can take 0x00RRGGBB words: TrueColor, depth 24 or
// more, masks FF0000 / 00FF00 / 0000FF.
bool composite_visual_ok(Display* display);

// Blends the cached box image over what the drawable holds under it, or paints the
// opaque variant when reading back fails. False when the caller must draw the plain
// look (degenerate box, unsuitable visual, failing XGetGeometry or XCreateImage).
bool composite_box(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1, int radius,
                   Rgb top, Rgb bottom, Rgb border, double strength, const Rgb* backdrop = nullptr);

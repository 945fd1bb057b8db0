// One rounded-look box composited by its corners, as the compositing tests and
// benchmarks draw it; the program composites the boxes of its paint lists by their
// spec (composite_spec in toolkit/composite.h).
#pragma once
#include <X11/Xlib.h>

#include "frame/rgb.h"

// Draws the box x0, y0, x1, y1 with composite_spec, keyed by composited_box_spec
// (backdrop null: the rounded look's). False for a side of 2 or less, and where
// composite_spec is false.
bool composite_box(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1, int radius,
                   Rgb top, Rgb bottom, Rgb border, double strength, const Rgb* backdrop = nullptr);

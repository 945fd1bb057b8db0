// XCopyArea from a pixmap without the NoExpose event it would report: every pixel of
// a pixmap can be read, so graphics exposures, off for the copy, could say nothing.
#pragma once
#include <X11/Xlib.h>

// Copies width x height from (sx, sy) of the pixmap to (dx, dy) of to with gc, whose
// graphics exposures are turned off for the copy and then set back as they were.
void copy_from_pixmap_quietly(Display* display, Pixmap from, Drawable to, GC gc, int sx, int sy, int width,
                              int height, int dx, int dy);

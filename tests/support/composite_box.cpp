// composite_box: the size check, then the box keyed and drawn as the program draws a composited box.
#include "support/composite_box.h"

#include "toolkit/composite.h"

bool composite_box(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1, int radius, Rgb top,
                   Rgb bottom, Rgb border, double strength, const Rgb* backdrop) {
    const int w = x1 - x0;
    const int h = y1 - y0;
    if (w <= 2 || h <= 2) return false;
    return composite_spec(DrawTarget{display, DefaultScreen(display), drawable, gc, 0, 0, 0, nullptr}, x0, y0,
                          composited_box_spec(w, h, radius, strength, top, bottom, border, backdrop));
}

// Pixmap copies that send no event back.
#include "toolkit/quiet_copy.h"

void copy_from_pixmap_quietly(Display* display, Pixmap from, Drawable to, GC gc, int sx, int sy, int width,
                              int height, int dx, int dy) {
    XGCValues saved;
    XGetGCValues(display, gc, GCGraphicsExposures, &saved);  // Xlib's copy: no round trip
    XSetGraphicsExposures(display, gc, False);
    XCopyArea(display, from, to, gc, sx, sy, static_cast<unsigned>(width), static_cast<unsigned>(height), dx, dy);
    XSetGraphicsExposures(display, gc, saved.graphics_exposures);
}

// The focus ring outside a widget's box.
#include "widgets/focus_ring.h"

#include "widgets/widget.h"

void paint_focus_ring(PaintList& out, const Widget& w, Rgb color) {
    // A two-pixel line covers the pixel before its path and the one on it: paths on
    // x0 - 1 and x1 + 1 give those columns.
    out.line_width(2);
    out.rect(w.x0 - 1, w.y0 - 1, w.x1 + 1, w.y1 + 1, rgb_color(color));
}

// Rectangles for Xlib, and clipping a GC to them.
#include "toolkit/draw_target.h"

// Empty rectangles are skipped, so positions in the result need not match those in `rects`. Far
// edges become sizes: {2, 3, 10, 7} gives x 2, y 3, width 8, height 4.
std::vector<XRectangle> x_rectangles(const std::vector<PixelRect>& rects) {
    std::vector<XRectangle> out;
    out.reserve(rects.size());
    for (const PixelRect& r : rects)
        if (!r.empty())
            out.push_back(XRectangle{static_cast<short>(r.x0), static_cast<short>(r.y0),
                                     static_cast<unsigned short>(r.x1 - r.x0), static_cast<unsigned short>(r.y1 - r.y0)});
    return out;
}

void clip_to_areas(Display* display, GC gc, const std::vector<PixelRect>& areas) {
    std::vector<XRectangle> rects = x_rectangles(areas);
    // One zero-sized rectangle holds no pixel, so nothing is drawn through the GC.
    if (rects.empty()) rects.push_back(XRectangle{0, 0, 0, 0});
    XSetClipRectangles(display, gc, 0, 0, rects.data(), static_cast<int>(rects.size()), Unsorted);
}

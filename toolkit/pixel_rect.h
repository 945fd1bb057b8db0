// The one rectangle of the drawing path and its algebra: corners x0, y0 (inclusive) and
// x1, y1 (exclusive), in drawable or image coordinates. Pure: no X requests.
#pragma once
#include <vector>

// Pixels of an image or drawable: columns x0 to x1 - 1, rows y0 to y1 - 1.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The smallest rectangle holding both (either may be empty).
PixelRect bounding(PixelRect a, PixelRect b);
// What both hold; the empty rectangle {} when they do not meet.
PixelRect intersection_of(PixelRect a, PixelRect b);
// Whether they share a pixel (never for an empty one).
bool rects_meet(PixelRect a, PixelRect b);
bool meets_any(PixelRect r, const std::vector<PixelRect>& areas);
PixelRect shifted(PixelRect r, int dx, int dy);
// Width times height, 0 for an empty rectangle.
long long area_of(PixelRect r);

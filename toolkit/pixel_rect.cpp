// Rectangle algebra.
#include "toolkit/pixel_rect.h"

#include <algorithm>

// Combines and tests pixel rectangles by comparing half-open corners, so two that only touch at an
// edge share no pixel.
PixelRect bounding(PixelRect a, PixelRect b) {
    // An empty rectangle is passed over, since its corners would otherwise stretch the result.
    if (a.empty()) return b;
    if (b.empty()) return a;
    return PixelRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

PixelRect intersection_of(PixelRect a, PixelRect b) {
    const PixelRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return r.empty() ? PixelRect{} : r;
}

bool rects_meet(PixelRect a, PixelRect b) {
    return !a.empty() && !b.empty() && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool meets_any(PixelRect r, const std::vector<PixelRect>& areas) {
    return std::any_of(areas.begin(), areas.end(), [&](const PixelRect& a) { return rects_meet(r, a); });
}

PixelRect shifted(PixelRect r, int dx, int dy) { return PixelRect{r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy}; }

// The width is widened before the multiplication: 60000 by 60000 is 3,600,000,000, past a 32-bit
// int.
long long area_of(PixelRect r) { return r.empty() ? 0 : static_cast<long long>(r.x1 - r.x0) * (r.y1 - r.y0); }

// Polyline reach: the bounds of the points and of every miter tip.
#include "toolkit/line_reach.h"

#include <algorithm>
#include <cmath>

namespace {

// X bevels a miter join whose lines meet at less than 11 degrees; joins from 10 degrees
// up are counted as miters, in case the server rounds the angle the other way.
const double sharpest_miter = std::sin(10.0 * M_PI / 180.0 / 2.0);

bool same_point(const XPoint& a, const XPoint& b) { return a.x == b.x && a.y == b.y; }

// How far from its vertex a miter tip can lie.
double farthest_tip(int line_width) { return std::max(line_width, 1) / 2.0 / sharpest_miter; }

// The points' bounds, corners inclusive (a loop the compiler vectorises); n > 0.
PixelRect point_bounds(const XPoint* pts, std::size_t n) {
    int px0 = pts[0].x, py0 = pts[0].y, px1 = px0, py1 = py0;
    for (std::size_t i = 1; i < n; ++i) {
        px0 = std::min<int>(px0, pts[i].x), py0 = std::min<int>(py0, pts[i].y);
        px1 = std::max<int>(px1, pts[i].x), py1 = std::max<int>(py1, pts[i].y);
    }
    return PixelRect{px0, py0, px1, py1};
}

}  // namespace

PixelRect polyline_outer_reach(const XPoint* pts, std::size_t n, int line_width, int pad) {
    if (n == 0) return {};
    const PixelRect b = point_bounds(pts, n);
    const int reach = static_cast<int>(std::ceil(farthest_tip(line_width)));
    return PixelRect{b.x0 - reach - pad, b.y0 - reach - pad, b.x1 + reach + pad + 1, b.y1 + reach + pad + 1};
}

PixelRect polyline_reach(const XPoint* pts, std::size_t n, int line_width, int pad) {
    if (n == 0) return {};
    // The points' bounds, then the tips.
    const PixelRect b = point_bounds(pts, n);
    double x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
    auto add = [&](double x, double y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    };
    const double half = std::max(line_width, 1) / 2.0;
    // No tip reaches farther than this from its vertex: a vertex this far inside the
    // points' bounds adds nothing, which spares most vertices of a long series.
    const double longest = farthest_tip(line_width);
    // A long polyline (a series of thousands of points) is padded by that much instead:
    // finding its tips one by one costs more than the few pixels of damage they spare.
    if (n > long_polyline_points) return polyline_outer_reach(pts, n, line_width, pad);
    const double in_x0 = x0 + longest, in_y0 = y0 + longest, in_x1 = x1 - longest, in_y1 = y1 - longest;
    // A closed polyline (first point = last) is joined at its ends too: its vertices go
    // round m = n - 1 points.
    const bool closed = n > 2 && same_point(pts[0], pts[n - 1]);
    const std::size_t m = closed ? n - 1 : n;
    // Wrapping by comparison: a division per step costs more than the rest of a vertex.
    auto step = [&](std::size_t j, bool forward, std::size_t& out) {
        if (!closed && (forward ? j + 1 >= m : j == 0)) return false;
        out = forward ? (j + 1 == m ? 0 : j + 1) : (j == 0 ? m - 1 : j - 1);
        return true;
    };
    for (std::size_t i = closed ? 0 : 1; i + (closed ? 0 : 1) < m; ++i) {
        if (pts[i].x > in_x0 && pts[i].x < in_x1 && pts[i].y > in_y0 && pts[i].y < in_y1) continue;
        // The nearest other points before and after: repeated points draw no segment.
        std::size_t before = i, after = i;
        bool found = true;
        do found = step(before, false, before);
        while (found && before != i && same_point(pts[before], pts[i]));
        if (!found || same_point(pts[before], pts[i])) continue;
        do found = step(after, true, after);
        while (found && after != i && same_point(pts[after], pts[i]));
        if (!found || same_point(pts[after], pts[i])) continue;
        const double vx = pts[i].x, vy = pts[i].y;
        const double ax = pts[before].x - vx, ay = pts[before].y - vy;
        const double bx = pts[after].x - vx, by = pts[after].y - vy;
        const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
        // With the angle t between the two edges, the tip lies half / sin(t / 2) from the
        // vertex along the bisector, which is (a / la + b / lb) / (2 cos(t / 2)): that is
        // -(a lb + b la) half / |a x b|, one division and no more roots.
        const double sx = ax * lb + bx * la, sy = ay * lb + by * la;
        const double cross = std::fabs(ax * by - ay * bx);
        // Bevelled below the sharpest miter: sin^2(t / 2) = (1 - cos t) / 2.
        if (cross == 0 || (la * lb - (ax * bx + ay * by)) < 2 * sharpest_miter * sharpest_miter * la * lb) continue;
        const double scale = half / cross;
        add(vx - sx * scale, vy - sy * scale);
    }
    return PixelRect{static_cast<int>(std::floor(x0)) - pad, static_cast<int>(std::floor(y0)) - pad,
                     static_cast<int>(std::ceil(x1)) + pad + 1, static_cast<int>(std::ceil(y1)) + pad + 1};
}

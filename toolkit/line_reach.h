// Every pixel a wide polyline may change as X draws it: the points padded by the line's
// half width, and the tips of its miter joins, which reach far past a sharp vertex.
// Pure: no X requests.
#pragma once
#include <X11/Xlib.h>
#include <cstddef>

#include "toolkit/box_image.h"

// The bounds of XDrawLines through n points (CoordModeOrigin) in the given line width
// (0: one pixel wide) with miter joins, the points and the tips both padded by pad
// pixels, which must cover half the line width and a pixel of rounding. Past
// long_polyline_points the points' bounds are padded by the farthest a tip can reach
// instead. Empty for no points.
inline constexpr std::size_t long_polyline_points = 256;
PixelRect polyline_reach(const XPoint* pts, std::size_t n, int line_width, int pad);
// The points' bounds padded by the farthest a tip can reach and by pad: polyline_reach of
// the same arguments lies within it. Cheap, for telling that a polyline adds no reach.
PixelRect polyline_outer_reach(const XPoint* pts, std::size_t n, int line_width, int pad);

// The program's window icon as pixels: the design of packaging/warmtrace.svg (a
// thermometer in front of a rising trace on a dark rounded panel) drawn with the
// rounded-box rasteriser's anti-aliased shapes. Pure: no X calls.
#pragma once
#include <cstdint>
#include <vector>

// The sizes a window offers its icon in, in pixels.
inline constexpr int window_icon_sizes[] = {16, 32, 48};

struct IconImage {
    int size = 0;                 // width and height
    std::vector<uint32_t> argb;   // row-major, 0xAARRGGBB, alpha not premultiplied
};

// The icon at size x size (at least 1): the 128-unit design scaled to it, each pixel
// the mean of 4 x 4 samples of the shapes (the SVG's panel, grid lines, trace,
// thermometer tube, bulb and red column), with transparent corners outside the panel.
IconImage render_window_icon(int size);

// The value of _NET_WM_ICON: for each of window_icon_sizes its width, height and
// pixels, one CARDINAL each (Xlib takes format-32 data as longs).
std::vector<unsigned long> net_wm_icon_data();

// Where drawing goes: one record passed to whatever draws, instead of process-wide state.
#pragma once
#include <X11/Xlib.h>
#include <vector>

#include "toolkit/pixel_rect.h"

// The drawable, its size and depth (0: asked of the server when a box needs them) and
// the GC drawing on it; `limit`, when set, the areas a frame recomposes: the GC is
// clipped to them and nothing is drawn outside (commands reaching none are not sent).
struct DrawTarget {
    Display* display = nullptr;
    int screen = 0;
    Drawable drawable = 0;
    GC gc = nullptr;
    int width = 0, height = 0, depth = 0;
    const std::vector<PixelRect>* limit = nullptr;
};

// The rectangles as Xlib takes them, the empty ones left out.
std::vector<XRectangle> x_rectangles(const std::vector<PixelRect>& rects);
// Clips gc to `areas`; none at all clips everything away.
void clip_to_areas(Display* display, GC gc, const std::vector<PixelRect>& areas);

// What a frame composed in the back buffer has drawn so far, as layers over its
// background fill, and the composited boxes that need no read-back because of it: a
// box over layers that are all known (the fill, solid rectangles, boxes drawn the same
// way) blends to the same pixels every frame, so the result is kept as a server-side
// pixmap and copied. Anything else drawn there is an unknown layer.
#pragma once
#include <X11/Xlib.h>
#include <vector>

#include "toolkit/box_image.h"

struct FrameLayer {
    enum class Kind : unsigned char { unknown, fill, box };
    Kind kind = Kind::unknown;
    PixelRect rect;             // drawable coordinates: what it may have changed
    unsigned long pixel = 0;    // fill: the pixel written
    BoxSpec spec;               // box: its appearance, top-left corner at (x0, y0)
    int x0 = 0, y0 = 0;
    friend bool operator==(const FrameLayer&, const FrameLayer&) = default;
};

// A frame's pixmap from begin_frame to refresh_back_buffer; drawable 0 between frames.
// Everything drawn on it meanwhile must be noted (submit_paint_list and composite do).
struct FrameLayers {
    Display* display = nullptr;
    Drawable drawable = 0;
    int width = 0, height = 0, depth = 0;
    unsigned long background = 0;
    bool clipped = false;  // the GC drawing on it has a clip set: boxes are then partial
    std::vector<FrameLayer> layers;
    // The areas recomposed over the last frame, which the rest of the pixmap still holds;
    // empty for a whole frame. The layers then describe these areas only, and clip_gc,
    // the GC drawing the frame, stays clipped to them.
    std::vector<PixelRect> damage;
    GC clip_gc = nullptr;
};
extern FrameLayers frame_layers;

// Off: every box reads back, the reference path (also with ORVEL_NO_CACHE on).
extern bool keep_known_boxes;

// The pixmap was just filled with background; a new pixmap drops the kept box pixmaps.
void begin_frame_layers(Display* display, Drawable pixmap, int width, int height, int depth,
                        unsigned long background);
void end_frame_layers();

// Recomposes only `areas` of the frame begun last (clips gc to them); nothing else of
// the pixmap is drawn until end_frame_layers, which lifts the clip.
void limit_frame_to(Display* display, GC gc, const std::vector<PixelRect>& areas);

// Sets gc's clip for drawing on d: `within` (null: no clip of the caller's own) met by
// the frame's damaged areas while d is a frame recomposed in part.
void clip_for_frame(Display* display, Drawable d, GC gc, const PixelRect* within);
bool composing_on(Drawable d);

// Notes on the frame's pixmap (nothing for any other drawable).
void note_unknown(Drawable d, PixelRect r);
void note_fill(Drawable d, PixelRect r, unsigned long pixel);

// Draws spec's box (top-left at x0, y0) covering `area` (its visible pixels clipped to
// the pixmap) by copying a kept pixmap when every layer under `area` is known, and
// notes it. False, with nothing drawn or noted, when some layer under it is unknown.
bool copy_known_box(Display* display, Drawable d, GC gc, const BoxSpec& spec, int x0, int y0, PixelRect area);

// The words (0x00RRGGBB, row by row) that area holds after the background and the
// layers, in order, then spec's box at (x0, y0): what reading back and blending gives.
// All layers must be known.
void compose_known(const FrameLayers& frame, const std::vector<FrameLayer>& under, const BoxSpec& spec, int x0,
                   int y0, PixelRect area, std::vector<uint32_t>& out);

// Number of box pixmaps kept (for tests).
std::size_t kept_box_pixmaps();

// What a frame composed in the back buffer has drawn so far, as layers over its
// background fill, and the composited boxes that need no read-back because of it. A
// layer is known (the fill, solid rectangles, composited boxes: the client can compute
// its pixels), drawn (a drawing request whose pixels follow from its arguments and the
// GC state it was issued with, comparable with one of another frame) or unknown. A box
// over known and drawn layers equal to those under it in an earlier frame blends to
// the same pixels again, so its result is kept as a server-side pixmap and copied.
#pragma once
#include <X11/Xlib.h>
#include <cstdint>
#include <vector>

#include "toolkit/box_image.h"

// The GC state a drawing request's pixels depend on besides its clip; what the request
// ignores is left 0, so that it does not tell equal pixels apart. The dash list is not
// part of it: nothing here sets one, so it stays the default.
struct DrawState {
    unsigned long foreground = 0;
    unsigned long background = 0;  // LineDoubleDash only
    int line_width = 0, line_style = 0, cap_style = 0, join_style = 0, dash_offset = 0, arc_mode = 0;
    Font font = 0;
    friend bool operator==(const DrawState&, const DrawState&) = default;
};

// The drawing requests a layer may be described by, with their arguments as given to
// Xlib: corners or ends x0, y0, x1, y1 (XDrawRectangle, XFillArc and XDrawArc take
// x1 - x0 by y1 - y0), angles a and b, the baseline origin of a string at (x0, y0).
enum class DrawOp : unsigned char { rectangle, line, lines, fill_arc, arc, string };

struct FrameLayer {
    enum class Kind : unsigned char { unknown, fill, box, drawn };
    Kind kind = Kind::unknown;
    PixelRect rect;             // drawable coordinates: what it may have changed
    unsigned long pixel = 0;    // fill: the pixel written
    BoxSpec spec;               // box: its appearance, top-left corner at (x0, y0)
    int x0 = 0, y0 = 0;
    // drawn: the request and its state; the points (XPoint) or string bytes are
    // data_size bytes from data_at in the frame's `data` (a kept entry's own copy).
    DrawOp op = DrawOp::rectangle;
    int x1 = 0, y1 = 0, a = 0, b = 0;
    DrawState state;
    bool clipped = false;  // drawn within `clip`, the widget's own clip
    PixelRect clip;
    uint32_t data_at = 0, data_size = 0;
};

// A frame's pixmap from begin_frame to refresh_back_buffer; drawable 0 between frames.
// Everything drawn on it meanwhile must be noted (submit_paint_list and composite do).
struct FrameLayers {
    Display* display = nullptr;
    Drawable drawable = 0;
    int width = 0, height = 0, depth = 0;
    unsigned long background = 0;
    bool clipped = false;  // the GC drawing on it has a clip of the widget's own: `clip`
    PixelRect clip;
    // Layers are noted only while boxes may be composited (the rounded look, boxes kept):
    // nothing else reads them, and every box reads back when they are not.
    bool noting = false;
    std::vector<FrameLayer> layers;
    std::vector<unsigned char> data;  // the drawn layers' points and bytes
    // The areas recomposed over the last frame, which the rest of the pixmap still holds;
    // empty for a whole frame. The layers then describe these areas only, and clip_gc,
    // the GC drawing the frame, stays clipped to them.
    std::vector<PixelRect> damage;
    bool partial = false;  // recomposed in part: limited to `damage`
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
// the frame's damaged areas while d is a frame recomposed in part. On the frame, later
// notes carry `within` as the widget's clip.
void clip_for_frame(Display* display, Drawable d, GC gc, const PixelRect* within);
bool composing_on(Drawable d);
// A draw on d changing nothing outside r is clipped away whole: d is a frame recomposed
// in part and r meets none of its damaged areas.
bool outside_frame_damage(Drawable d, PixelRect r);

// Notes on the frame's pixmap (nothing for any other drawable). A fill within the
// widget's clip is the fill of what lies inside it.
void note_unknown(Drawable d, PixelRect r);
void note_fill(Drawable d, PixelRect r, unsigned long pixel);
// The request just issued on d with gc, changing nothing outside r; `data` is its
// points or string bytes. Unknown when gc draws otherwise than solid, copying every plane.
struct DrawnRequest {
    DrawOp op = DrawOp::rectangle;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, a = 0, b = 0;
};
void note_drawn(Display* display, Drawable d, GC gc, const DrawnRequest& request, PixelRect r, const void* data,
                std::size_t size);

// Draws spec's box (top-left at x0, y0) covering `area` (its visible pixels clipped to
// the pixmap) without reading back, and notes it: from a kept pixmap when the layers
// under `area` are those of a kept entry, or blended on the client when they are all
// known. False, with nothing drawn or noted, otherwise: the caller reads back, blends,
// puts and then calls note_read_back_box.
bool copy_known_box(Display* display, Drawable d, GC gc, const BoxSpec& spec, int x0, int y0, PixelRect area);

// Notes spec's box just blended over what `area` of d held and put there with the GC
// that drew the frame; keeps the result when the layers under it are all described
// and the frame's pixels there are all its own (a whole frame, or `area` inside the
// recomposed areas).
void note_read_back_box(Display* display, Drawable d, const BoxSpec& spec, int x0, int y0, PixelRect area);

// The words (0x00RRGGBB, row by row) that area holds after the background and the
// layers, in order, then spec's box at (x0, y0): what reading back and blending gives.
// All layers must be known (fills and boxes).
void compose_known(const FrameLayers& frame, const std::vector<FrameLayer>& under, const BoxSpec& spec, int x0,
                   int y0, PixelRect area, std::vector<uint32_t>& out);

// Number of box pixmaps kept (for tests).
std::size_t kept_box_pixmaps();

// The back buffer: the pixmap every full frame is composed in (dirty and retained
// modes) and the repair of exposed areas from it. Immediate mode keeps none.
#pragma once
#include <X11/Xlib.h>
#include <vector>

#include "toolkit/box_image.h"

struct BackBuffer {
    Pixmap pixmap = 0;     // the last composed frame; 0 when none exists
    int width = 0;         // size of pixmap
    int height = 0;
    bool valid = false;    // pixmap holds a complete frame of window that Expose may copy
    bool exposed = false;  // at least one Expose event has been seen
    Window window = 0;     // the window the pixmap belongs to
    bool composing = false;  // the frame begun last is being composed in pixmap
    // pixmap holds the whole last frame composed in it, over `background`: the next
    // frame may recompose only what changed. Lost with a new pixmap, a frame drawn on
    // the window, and an Expose that could not be repaired.
    bool reusable = false;
    unsigned long background = 0;
    // The frame begun last recomposes only `recomposed` of the one before.
    bool partial = false;
    std::vector<PixelRect> recomposed;
    // The next frame is put on the window whole, not only what it recomposed.
    bool show_whole = true;
};

extern BackBuffer back_buffer;

// The window's size, depth and map state come from known_window (no round trip); a
// window it does not describe is treated as one whose attributes cannot be had.

// Starts a full frame. Dirty and retained modes: makes the pixmap if it is missing or
// of another size than the window, fills it with background and returns it, so the
// frame is composed off-screen. Immediate mode, or when no pixmap can be had: returns
// the window itself, untouched.
Drawable begin_frame(Display* display, Window window, unsigned long background);

// True when a frame for window over background may recompose only what changed: the
// pixmap holds the last frame whole, of the window's size, over the same background,
// in the dirty or retained mode and with the caches on (ORVEL_NO_CACHE: always whole).
bool can_recompose(Window window, unsigned long background);

// Starts a frame that recomposes only `areas` of the last one (after can_recompose):
// they are filled with background, except where `covered` says the frame's first
// drawing there fills opaquely anyway, and the default GC drawing the frame is clipped
// to them until refresh_back_buffer; the rest of the pixmap keeps its pixels. Returns the pixmap.
Drawable begin_partial_frame(Display* display, Window window, unsigned long background,
                             const std::vector<PixelRect>& areas, const std::vector<PixelRect>& covered = {});

// After a consumed event the next frame is put on the window whole, so a window drawn
// over by anyone else is whole again; other frames put only what they recomposed.
void show_whole_next();

// Ends a frame: when it was composed in the pixmap it is put on the window (one
// XCopyArea of the whole frame, or one per recomposed area of a partial frame unless
// show_whole_next asked for the whole), followed by XFlush; nothing is copied to a
// window known to be unmapped, and the next frame it is mapped for is put whole. Copies from the pixmap (here and in handle_expose) use the default
// GC with graphics exposures off for the copy. The pixmap becomes valid for Expose
// repair only when this frame was composed in it, an Expose has been seen and the
// window is mapped. Immediate mode: nothing.
void refresh_back_buffer(Display* display, Window window);

// Repairs an exposed rectangle from the pixmap: dirty mode copies the clipped
// rectangle, retained mode the whole frame. False when the caller must redraw all.
bool handle_expose(Display* display, Window window, int x, int y, int width, int height);

// The rectangle dirty mode copies for an exposure, clipped to a pixmap of pw x ph.
// False when the clipped rectangle is empty.
struct ClipRect {
    int x = 0, y = 0, width = 0, height = 0;
};
bool clip_expose_rect(int x, int y, int width, int height, int pw, int ph, ClipRect& out);

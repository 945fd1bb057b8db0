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
    bool fresh = false;      // pixmap was just made and holds no frame yet
    // The next frame is put on the window whole, not only what it changed.
    bool show_whole = true;
};

extern BackBuffer back_buffer;

// The window's size, depth and map state come from known_window (no round trip); a
// window it does not describe is treated as one whose attributes cannot be had.

// Starts a frame. Dirty and retained modes: returns the pixmap, made anew (fresh) when
// it is missing or of another size than the window, so the frame is composed
// off-screen (toolkit/compose.h). Immediate mode, or when no pixmap can be had: returns
// the window itself, untouched.
Drawable begin_frame(Display* display, Window window);

// After a consumed event the next frame is put on the window whole, so a window drawn
// over by anyone else is whole again; other frames put only what they recomposed.
void show_whole_next();

// Ends a frame: when it was composed in the pixmap its changed areas are put on the
// window (one XCopyArea each; the whole frame after show_whole_next), followed by
// XFlush; nothing is copied to a window known to be unmapped, and the next frame it is
// mapped for is put whole. Copies from the pixmap (here and in handle_expose) use the
// default GC with graphics exposures off for the copy. The pixmap becomes valid for
// Expose repair only when this frame was composed in it, an Expose has been seen and
// the window is mapped. Immediate mode: nothing.
void refresh_back_buffer(Display* display, Window window, const std::vector<PixelRect>& changed = {});

// Repairs an exposed rectangle from the pixmap: dirty mode copies the clipped
// rectangle, retained mode the whole frame. False when the caller must redraw all.
bool handle_expose(Display* display, Window window, int x, int y, int width, int height);

// The rectangle dirty mode copies for an exposure, clipped to a pixmap of pw x ph.
// False when the clipped rectangle is empty.
struct ClipRect {
    int x = 0, y = 0, width = 0, height = 0;
};
bool clip_expose_rect(int x, int y, int width, int height, int pw, int ph, ClipRect& out);

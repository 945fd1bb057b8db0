// The back buffer: off-screen composition of full frames and Expose repair from it.
#include "toolkit/back_buffer.h"

#include <algorithm>

#include "toolkit/pixel_rect.h"
#include "toolkit/quiet_copy.h"
#include "toolkit/render_mode.h"
#include "toolkit/window_state.h"

// Frames are drawn into one server-side pixmap, copied from there to the window, and copied again
// when Expose uncovers part of it. A caller draws into whatever begin_frame returns and then ends
// the frame with refresh_back_buffer, which alone can mark the pixmap valid for handle_expose. All
// of them share this one global, so a single pixmap serves a single window at a time, and the size
// in known_window decides whether it still fits.
BackBuffer back_buffer;

namespace {

GC default_gc(Display* display) {
    return DefaultGC(display, DefaultScreen(display));
}

// Source and destination coordinates are the same because the pixmap has the window's size.
void copy_from_pixmap(Display* display, Drawable to, int x, int y, int width, int height) {
    copy_from_pixmap_quietly(display, back_buffer.pixmap, to, default_gc(display), x, y, width, height, x, y);
}

// The window's size, depth and map state as its events told them, with no round trip;
// null for a window nobody keeps track of.
const WindowState* window_state(Window window) {
    // Without the zero test, window 0 would match a known_window whose own window is still 0.
    return window != 0 && known_window.window == window ? &known_window : nullptr;
}

}  // namespace

Drawable begin_frame(Display* display, Window window) {
    // Cleared before the early returns, so refresh_back_buffer takes a frame drawn straight into
    // the window as not composed.
    back_buffer.composing = false;
    if (render_mode() == RenderMode::immediate) return window;
    const WindowState* state = window_state(window);
    if (!state) return window;
    if (back_buffer.pixmap == 0 || back_buffer.width != state->width || back_buffer.height != state->height ||
        back_buffer.window != window) {
        if (back_buffer.pixmap != 0) XFreePixmap(display, back_buffer.pixmap);
        back_buffer.pixmap = XCreatePixmap(display, window, static_cast<unsigned>(state->width),
                                           static_cast<unsigned>(state->height), static_cast<unsigned>(state->depth));
        back_buffer.width = state->width;
        back_buffer.height = state->height;
        back_buffer.window = window;
        // A new pixmap has undefined contents, so an Expose arriving before the first frame is
        // finished must not copy it.
        back_buffer.valid = false;
        back_buffer.fresh = true;
    }
    back_buffer.composing = true;
    return back_buffer.pixmap;
}

void show_whole_next() { back_buffer.show_whole = true; }

void refresh_back_buffer(Display* display, Window window, const std::vector<PixelRect>& changed) {
    // Must be read before composing is reset on the next line.
    const bool composed = back_buffer.composing && back_buffer.pixmap != 0 && back_buffer.window == window;
    back_buffer.composing = false;
    if (render_mode() == RenderMode::immediate) return;
    if (composed) back_buffer.fresh = false;
    const WindowState* state = window_state(window);
    const bool mapped = state && state->mapped;
    if (composed) {
        if (!mapped) {
            // Nothing shows; whatever the next frame changes, it puts all of it.
            back_buffer.show_whole = true;
        } else if (!back_buffer.show_whole) {
            for (const PixelRect& a : changed) {
                ClipRect clip;
                if (clip_expose_rect(a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0, back_buffer.width, back_buffer.height, clip))
                    copy_from_pixmap(display, window, clip.x, clip.y, clip.width, clip.height);
            }
        } else {
            copy_from_pixmap(display, window, 0, 0, back_buffer.width, back_buffer.height);
            // Cleared only after a whole copy, so the request survives any number of unmapped
            // frames.
            back_buffer.show_whole = false;
        }
        XFlush(display);
    }
    // A frame drawn straight into the window leaves the pixmap stale.
    back_buffer.valid = composed && back_buffer.exposed && mapped;
}

// Intersects the rectangle with the pixmap, right and bottom edges exclusive: x = -10 and width =
// 30 against pw = 100 give left 0, right 20, width 20. When nothing is left, out keeps its old
// value.
bool clip_expose_rect(int x, int y, int width, int height, int pw, int ph, ClipRect& out) {
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(pw, x + width);
    const int bottom = std::min(ph, y + height);
    if (left >= right || top >= bottom) return false;
    out = ClipRect{left, top, right - left, bottom - top};
    return true;
}

bool handle_expose(Display* display, Window window, int x, int y, int width, int height) {
    // Recorded before any return, since refresh_back_buffer cannot set valid until it is true; the
    // first Expose therefore ends in a full redraw.
    back_buffer.exposed = true;
    if (render_mode() == RenderMode::immediate) return false;
    const WindowState* state = window_state(window);
    if (!back_buffer.valid || back_buffer.pixmap == 0 || window != back_buffer.window || !state) return false;
    if (state->width != back_buffer.width || state->height != back_buffer.height) {
        // Later exposures also fail until a frame is composed at the new size.
        back_buffer.valid = false;
        return false;
    }
    // An empty rectangle in dirty mode falls through to the whole copy, while one wholly outside
    // the pixmap copies nothing and still counts as repaired.
    if (render_mode() == RenderMode::dirty && width > 0 && height > 0) {
        ClipRect clip;
        if (clip_expose_rect(x, y, width, height, back_buffer.width, back_buffer.height, clip))
            copy_from_pixmap(display, window, clip.x, clip.y, clip.width, clip.height);
    } else {
        copy_from_pixmap(display, window, 0, 0, back_buffer.width, back_buffer.height);
    }
    XFlush(display);
    return true;
}

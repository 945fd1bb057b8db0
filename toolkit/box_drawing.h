// The six box and caption operations every widget draws through, in the plain or
// the rounded look. Boxes are given by corners x0, y0, x1, y1. Each is a builder that
// appends its commands to a paint list, and an Xlib operation that submits them at once.
#pragma once
#include <X11/Xlib.h>
#include <string>

#include "frame/rgb.h"
#include "toolkit/paint_list.h"

struct Style;

struct LastFill {
    bool composited = false;  // the last fill was composited
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
extern LastFill last_fill;

// The last plot box submitted was composited; the graph's border command (marked
// unless_plot_composited) reads and clears it.
extern bool plot_composited;

// Each draws onto a window or a pixmap and leaves the GC's foreground (the outline
// also its line width) changed. While rounding_active they composite (the boxes only
// for a style with has_rgb); a declined composite falls back to Xlib shapes.

// Composited at strength 0.5 (recorded in last_fill), or filled in background_pixel
// with quarter arcs of corner_radius (a plain rectangle unless 2r is below both sides).
void fill_rounded_rect(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
// Lines and arcs in border_pixel of border_width; skipped right after a composited
// fill of the same box when border_width is 0 or 1 (the image has its own border).
void outline_rounded_rect(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
// Composited at strength 1.0 with box_radius, else fill and outline.
void draw_panel(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
// As draw_panel, with button_face_radius.
void draw_button_face(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
// Composited gradient of base (white replaced by the style's background when asked);
// otherwise one rectangle in the GC's current foreground. Sets plot_composited.
void fill_plot_rect(Display* display, Drawable d, GC gc, const Style& style, Rgb base, bool gradient,
                    double strength, int x0, int y0, int x1, int y1, bool replace_white);
// One line in text_pixel, centred between the insets and elided to fit; nothing
// without a font, for an empty text or when nothing fits.
void draw_centered_text(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1,
                        const std::string& text);

// The builders: the same boxes and caption as paint-list commands. A box that the
// rounded look composites becomes one box command keyed by its image, carrying the
// plain look it falls back to when the drawable declines the composite.
void paint_fill_rounded_rect(PaintList& out, const Style& style, int x0, int y0, int x1, int y1);
void paint_outline_rounded_rect(PaintList& out, const Style& style, int x0, int y0, int x1, int y1);
void paint_panel(PaintList& out, const Style& style, int x0, int y0, int x1, int y1);
void paint_button_face(PaintList& out, const Style& style, int x0, int y0, int x1, int y1);
// plain: the colour of the plain rectangle (the Xlib operation takes the GC's foreground).
void paint_plot_rect(PaintList& out, const Style& style, Rgb base, bool gradient, double strength, int x0, int y0,
                     int x1, int y1, bool replace_white, PaintColor plain);
// The caption in color (draw_centered_text takes the style's text pixel).
void paint_centered_text(PaintList& out, const Style& style, int x0, int y0, int x1, int y1, const std::string& text,
                         PaintColor color);

// Where draw_centered_text puts a caption of width text_w in a box, with inset p.
int centered_text_x(int x0, int x1, int text_w, int p);

// Radius of a button face: the small-scale radius, limited by half the short side.
int button_face_radius(int width, int height, int font_height);

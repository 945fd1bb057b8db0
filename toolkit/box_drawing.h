// The six box and caption operations every widget draws through, in the plain or
// the rounded look, as builders appending paint-list commands. Boxes are given by
// corners x0, y0, x1, y1. What the commands do when submitted (a composited box, or
// Xlib rectangles and quarter arcs) is in paint_submit.cpp.
#pragma once
#include <X11/Xlib.h>
#include <string>

#include "frame/rgb.h"
#include "toolkit/paint_list.h"

struct Style;

// While rounding_active they composite (the boxes only for a style with has_rgb): a
// box that the rounded look composites becomes one box command keyed by its image,
// carrying the plain look it falls back to when the drawable declines the composite.
// The fill composites at strength 0.5, panels and button faces at 1.0; the outline is
// lines and arcs in border_pixel of border_width, skipped right after a composited fill
// of the same box when border_width is 0 or 1 (the image has its own border): the box
// then carries its outline (paint_outlined_fill).
void paint_fill_rounded_rect(PaintList& out, const Style& style, int x0, int y0, int x1, int y1);
void paint_outline_rounded_rect(PaintList& out, const Style& style, int x0, int y0, int x1, int y1);
// A fill carrying its outline in outline_style's border colour and width, drawn after
// it unless the composited image's own border stands for it (a width of 0 or 1).
void paint_outlined_fill(PaintList& out, const Style& fill_style, const Style& outline_style, int x0, int y0, int x1,
                         int y1);
void paint_panel(PaintList& out, const Style& style, int x0, int y0, int x1, int y1);
void paint_button_face(PaintList& out, const Style& style, int x0, int y0, int x1, int y1);
// plain: the colour of the plain rectangle; outlined: the plain rectangle's border in the
// style's border colour, which a composited plot has of its own.
void paint_plot_rect(PaintList& out, const Style& style, Rgb base, bool gradient, double strength, int x0, int y0,
                     int x1, int y1, bool replace_white, PaintColor plain, bool outlined = false);
// One line in color, centred between the insets and elided to fit; nothing without a
// font, for an empty text or when nothing fits.
void paint_centered_text(PaintList& out, const Style& style, int x0, int y0, int x1, int y1, const std::string& text,
                         PaintColor color);

// Where paint_centered_text puts a caption of width text_w in a box, with inset p.
int centered_text_x(int x0, int x1, int text_w, int p);

// Radius of a button face: the small-scale radius, limited by half the short side.
int button_face_radius(int width, int height, int font_height);

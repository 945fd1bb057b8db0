// The six box and caption operations every widget draws through, in the plain or
// the rounded look. Boxes are given by corners x0, y0, x1, y1.
#pragma once
#include <X11/Xlib.h>
#include <string>

#include "frame/rgb.h"

struct Style;

struct LastFill {
    bool composited = false;  // the last fill was composited
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
extern LastFill last_fill;

// fill_plot_rect composited the plot background; the graph reads and clears it.
extern bool plot_composited;

void fill_rounded_rect(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
void outline_rounded_rect(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
void draw_panel(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
void draw_button_face(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
void fill_plot_rect(Display* display, Drawable d, GC gc, const Style& style, Rgb base, bool gradient,
                    double strength, int x0, int y0, int x1, int y1, bool replace_white);
void draw_centered_text(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1,
                        const std::string& text);

// Where draw_centered_text puts a caption of width text_w in a box, with inset p.
int centered_text_x(int x0, int x1, int text_w, int p);

// Radius of a button face: the small-scale radius, limited by half the short side.
int button_face_radius(int width, int height, int font_height);

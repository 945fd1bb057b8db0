// The box and caption builders of toolkit/box_drawing.h as Xlib operations that submit
// at once, for tests that draw one box at a time.
#pragma once
#include <X11/Xlib.h>
#include <string>

#include "frame/rgb.h"
#include "toolkit/paint_list.h"

struct Style;

// Each draws onto a window or a pixmap and leaves the GC's foreground (the outline
// also its line width) changed.
void fill_rounded_rect(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
void outline_rounded_rect(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
// A fill with its outline in outline_style's border colour and width.
void outlined_fill_rect(Display* display, Drawable d, GC gc, const Style& fill_style, const Style& outline_style,
                        int x0, int y0, int x1, int y1);
void draw_panel(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
void draw_button_face(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
// The plain look fills one rectangle in the GC's current foreground; outlined, with the
// style's border around it (which a composited plot has of its own).
void fill_plot_rect(Display* display, Drawable d, GC gc, const Style& style, Rgb base, bool gradient,
                    double strength, int x0, int y0, int x1, int y1, bool replace_white, bool outlined = false);
// In the style's text pixel.
void draw_centered_text(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1,
                        const std::string& text);

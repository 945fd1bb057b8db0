// The box and caption builders of toolkit/box_drawing.h as Xlib operations that submit
// at once, for tests that draw one box at a time. Consecutive operations share one box
// state, as the commands of one paint list do: an outline after a composited fill of
// the same box is skipped, and a composited plot is remembered.
#pragma once
#include <X11/Xlib.h>
#include <string>

#include "frame/rgb.h"
#include "toolkit/paint_list.h"

struct Style;

// What the operations leave for the next ones; tests reset and read it.
extern BoxState box_operation_state;

// Each draws onto a window or a pixmap and leaves the GC's foreground (the outline
// also its line width) changed.
void fill_rounded_rect(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
void outline_rounded_rect(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
void draw_panel(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
void draw_button_face(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1);
// The plain look fills one rectangle in the GC's current foreground.
void fill_plot_rect(Display* display, Drawable d, GC gc, const Style& style, Rgb base, bool gradient,
                    double strength, int x0, int y0, int x1, int y1, bool replace_white);
// In the style's text pixel.
void draw_centered_text(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1,
                        const std::string& text);

// Allocated colour pixels by display, screen and 24-bit colour; never freed.
#pragma once
#include <X11/Xlib.h>

#include "frame/rgb.h"

// The pixel for the colour (components c x 256 for XAllocColor); the screen's black
// pixel when the allocation fails (not cached).
unsigned long color_pixel(Display* display, int screen, int red, int green, int blue);
unsigned long color_pixel(Display* display, int screen, Rgb color);

// The XAllocColor request for a colour: each low 8-bit component shifted left by 8
// (255 asks for 65280), all three channels flagged.
XColor color_request(int red, int green, int blue);

// Drops the entries of a display about to be closed (the cells are not freed).
void forget_colors(Display* display);

// A core font made in memory for layout tests that run without an X server: every
// byte 7 pixels wide, ascent 11, descent 2, like the "fixed" font the drawing tests
// load. Text measurement reads only this record; its id matches no server font.
#pragma once
#include <X11/Xlib.h>

#include "toolkit/style.h"

struct LayoutFont {
    XFontStruct font{};
    LayoutFont() {
        font.fid = 0x7ffffff0;
        font.direction = FontLeftToRight;
        font.min_char_or_byte2 = 0;
        font.max_char_or_byte2 = 255;
        font.min_bounds.width = 7;
        font.max_bounds.width = 7;
        font.ascent = 11;
        font.descent = 2;
    }
};

// The "default" style of the layout tests: these pixels, corner radius 6, border 1, the font.
inline Style layout_style(XFontStruct* font) {
    Style s;
    s.background_pixel = 0xE1E1E1;
    s.pressed_pixel = 0x787878;
    s.border_pixel = 0x3C3C3C;
    s.text_pixel = 0x141414;
    s.background_rgb = {225, 225, 225};
    s.pressed_rgb = {120, 120, 120};
    s.border_rgb = {60, 60, 60};
    s.text_rgb = {20, 20, 20};
    s.has_rgb = true;
    s.corner_radius = 6;
    s.border_width = 1;
    s.font = font;
    s.name = "default";
    return s;
}

// Text widths through a bounded cache, and elision with "...".
#pragma once
#include <X11/Xlib.h>
#include <string>

#include "toolkit/box_image.h"

struct Style;

// Width in pixels of text in font; 8 pixels per byte without a font.
int text_width(XFontStruct* font, const std::string& text);

// Every pixel XDrawString of n bytes at baseline origin (x, y) may paint: the ink, or
// the font's extent where a glyph reports none, whichever is wider, and a pixel round.
// A font whose glyphs are all one width is bounded by its overall metrics without
// measuring the bytes (a little wider than the ink at most).
PixelRect text_ink_bounds(XFontStruct* font, int x, int y, const char* bytes, int n);

// Entries in the width cache (for tests).
int text_width_cache_size();

// Empties the width cache; font ids of a closed connection may come back for other fonts.
void clear_text_width_cache();

// text shortened byte by byte to fit max_width, ending in "..." when that fits.
std::string elide_text(const Style& style, const std::string& text, int max_width);

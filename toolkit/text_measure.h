// Text widths through a bounded cache, and elision with "...".
#pragma once
#include <X11/Xlib.h>
#include <string>

struct Style;

// Width in pixels of text in font; 8 pixels per byte without a font.
int text_width(XFontStruct* font, const std::string& text);

// Entries in the width cache (for tests).
int text_width_cache_size();

// Empties the width cache; font ids of a closed connection may come back for other fonts.
void clear_text_width_cache();

// text shortened byte by byte to fit max_width, ending in "..." when that fits.
std::string elide_text(const Style& style, const std::string& text, int max_width);

// Text widths through a bounded cache, and elision with dots.
#pragma once
#include <X11/Xlib.h>
#include <functional>
#include <string>

#include "toolkit/box_image.h"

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

// How elide_text cuts a text that does not fit.
struct Elision {
    const char* dots;  // what follows the cut text
    int least_width;   // a maximum width below this shows nothing
    // Where not even the dots fit: true, the dots alone (wider than the maximum); false,
    // the leading bytes that fit, without dots.
    bool dots_always;
};
// A caption's: "...", never wider than the maximum.
inline constexpr Elision caption_elision{"...", 1, false};
// A list cell's: "..", nothing below 8 px, ".." alone at worst.
inline constexpr Elision cell_elision{"..", 8, true};

// text as it shows in max_width pixels measured by width_of: whole when it fits, else
// cut byte by byte (not by character) until it and the dots fit, followed by the dots.
std::string elide_text(const std::string& text, int max_width, const Elision& elision,
                       const std::function<int(const std::string&)>& width_of);

// The widths of the texts a widget measured in its last paint, slot by slot: a text
// the same as last time, in the same font, is not measured again.
#pragma once
#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <vector>

struct KeptWidths {
    struct Slot {
        bool valid = false;
        std::string text;
        XFontStruct* font = nullptr;
        Font font_id = 0;
        int width = 0;
    };
    std::vector<Slot> slots;

    // text_width(font, text), kept in slot for the next paint (measured every time with
    // caching off).
    int width(std::size_t slot, XFontStruct* font, const std::string& text);
};

// Text widths kept per slot between a widget's paints.
#include "widgets/kept_widths.h"

#include "toolkit/cache_switch.h"
#include "toolkit/text_measure.h"

// Measures a text only when its slot holds a different text or font, otherwise returning the
// stored width. Slots grow on demand, and both font pointer and id must match, since an address
// can be reused.
int KeptWidths::width(std::size_t slot, XFontStruct* font, const std::string& text) {
    if (!caching_enabled()) return text_width(font, text);
    if (slots.size() <= slot) slots.resize(slot + 1);
    Slot& s = slots[slot];
    const Font font_id = font ? font->fid : 0;
    if (s.valid && s.font == font && s.font_id == font_id && s.text == text) return s.width;
    s.valid = true;
    s.text = text;
    s.font = font;
    s.font_id = font_id;
    s.width = text_width(font, text);
    return s.width;
}

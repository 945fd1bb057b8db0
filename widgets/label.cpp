// Label layout (accelerators, wrapping, alignment) and drawing.
#include "widgets/label.h"

#include <algorithm>

#include "toolkit/cache_switch.h"
#include "toolkit/rounded_look.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"
#include "widgets/theme_colors.h"

// Lays out a label's text and appends it to a paint list. Painting resolves the style, asks for
// the layout, then places each line from the block's top, the inset and the alignments. The layout
// is kept in a mutable member, so a const paint can refresh it, and it is rebuilt only when
// something it was computed from differs.
Label::Label(Display* display_, int screen_, Window window_, GC gc_, ToolkitContext* context_, int x, int y,
             int width, int height)
    : Widget(display_, screen_, window_, gc_, context_, x, y, width, height, "GtkLabel", "Label") {
    apply_theme_colors(*this);
}

// The selection is dropped because its ends are byte offsets into the old text.
void Label::set_text(const std::string& text_) {
    text = text_;
    selection_start = -1;
    selection_end = -1;
}

std::string strip_mnemonics(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            // A pair is consumed whole, so "A&&B &C" gives "A&B C"; a lone "&" at the end vanishes
            // too.
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    return out;
}

std::vector<std::string> Label::layout_lines(const Style& style) const {
    std::string source = mnemonic ? strip_mnemonics(text) : text;
    if (!wrap) return {source};

    const int free_width = (x1 - x0) - 2 * text_inset(style);
    std::vector<std::string> lines;
    std::string current;
    size_t start = 0;
    for (;;) {
        // Adjacent spaces yield empty words, which keeps them inside a line; at a line's start the
        // next word replaces the empty one, so leading spaces are lost.
        size_t space = source.find(' ', start);
        std::string word = source.substr(start, space == std::string::npos ? std::string::npos : space - start);
        if (current.empty()) {
            current = word;
        } else {
            std::string candidate = current + " " + word;
            if (free_width >= text_width(style.font, candidate)) {
                current = std::move(candidate);
            } else {
                lines.push_back(current);
                current = word;
            }
        }
        if (space == std::string::npos) break;
        start = space + 1;
    }
    // Runs even for empty text, so there is at least one line.
    lines.push_back(current);
    return lines;
}

const LabelLayout& Label::layout(const Style& style) const {
    LabelLayout& l = last_layout;
    const int free_width = (x1 - x0) - 2 * text_inset(style);
    const Font font_id = style.font ? style.font->fid : 0;
    // The font id is compared besides the pointer, since a freed font's address can be reused for
    // another font. The returned reference is to the kept layout, which a later call may
    // overwrite.
    if (l.valid && caching_enabled() && l.font == style.font && l.font_id == font_id && l.mnemonic == mnemonic &&
        l.wrap == wrap && l.free_width == free_width && l.text == text)
        return l;
    l.valid = true;
    l.text = text;
    l.mnemonic = mnemonic;
    l.wrap = wrap;
    l.free_width = free_width;
    l.font = style.font;
    l.font_id = font_id;
    l.lines = layout_lines(style);
    l.widths.clear();
    for (const std::string& line : l.lines) l.widths.push_back(text_width(style.font, line));
    return l;
}

int label_line_height(const Style& style) {
    return style.font ? style.font->ascent + style.font->descent + 2 : 14;
}

int label_line_pad(int width, int pad, int line_w) {
    // With width 100 and pad 10, a 90 px line gets 5 and a 120 px line gets 2.
    return std::max(std::min(pad, (width - line_w) / 2), std::min(pad, 2));
}

int label_line_x(int x0, int x1, int pad, int line_w, double xalign) {
    // From 0 to 100 with pad 10, a 40 px line at 0.5 starts at 30; a line too wide overflows to
    // the right.
    return x0 + pad + std::max(0, static_cast<int>((x1 - x0 - 2 * pad - line_w) * xalign));
}

int label_block_top(int y0, int y1, int line_h, int line_count, double yalign) {
    // Two 16 px lines in a height of 20 at 0.5 start 6 px above y0.
    return y0 + static_cast<int>((y1 - y0 - line_h * line_count) * yalign);
}

void Label::paint(PaintList& out) const {
    if (!visible) return;
    Style style = find_style(context, style_name);
    // The disabled colour wins over the label's own text_color.
    const PaintColor text_color = !enabled                 ? disabled_text_color(style, disabled_color)
                                  : this->text_color ? rgb_color(*this->text_color)
                                                     : pixel_color(style.text_pixel);
    const LabelLayout& laid = layout(style);
    const std::vector<std::string>& lines = laid.lines;
    const int line_h = label_line_height(style);
    const int top = label_block_top(y0, y1, line_h, static_cast<int>(lines.size()), yalign);
    const int pad = text_inset(style);
    const int length = static_cast<int>(text.size());

    for (size_t i = 0; i < lines.size(); ++i) {
        const int line_top = top + static_cast<int>(i) * line_h;
        // Later lines lie lower still, so none of them could fit.
        if (line_top + line_h > y1) break;
        const std::string& line = lines[i];
        const int x = label_line_x(x0, x1, label_line_pad(x1 - x0, pad, laid.widths[i]), laid.widths[i], xalign);

        // A start past the end of the text selects nothing, so nothing is drawn.
        if (selectable && selection_start >= 0 && selection_start < selection_end && lines.size() == 1 &&
            selection_start < length) {
            const int end = std::min(selection_end, length);
            // The highlight starts after the measured width of the text before it, and is appended
            // before the line so the glyphs lie on top.
            const int left = x + text_width(style.font, text.substr(0, selection_start));
            const int width = text_width(style.font, text.substr(selection_start, end - selection_start));
            out.fill(left, line_top + 1, left + width, line_top + 1 + std::max(0, line_h - 2),
                     rgb_color(selection_color));
        }
        // X draws text from its baseline, hence the ascent.
        if (style.font) out.text(x, line_top + style.font->ascent, style.font, text_color, line);
    }
}

// Text entry editing, caret placement, scrolling and drawing.
#include "widgets/text_entry.h"

#include <X11/keysym.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "toolkit/box_drawing.h"
#include "toolkit/rounded_look.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"
#include "widgets/theme_colors.h"

namespace {

// Edits one line of text, turns pointer positions into character positions, scrolls sideways and
// draws the result. The caret and anchor are byte positions in text, and the span between them is
// the selection. Horizontal placement rests on one table of prefix widths, shifted by the text
// origin and scroll_x, so clicks, caret and glyphs agree. A press starts a selection, drags move
// only the caret, and a release ends the drag; after an edit the anchor joins the caret and the
// view scrolls to it.
bool printable(unsigned char c) { return c >= 32 && c <= 126; }
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The inner width, the text origin and the placeholder all use this one value, so they stay
// aligned whether rounding is on or not.
int entry_pad() {
    if (!rounding_active()) return 8;
    return static_cast<int>(std::lround(radius_basis(0) * rounded_look.inset_scale));
}

// Changes only ASCII letters, whatever the locale: 'q' becomes 'Q' in mode 1. Modes other than 1
// and 2 return the byte unchanged.
char apply_case_mode(char c, int case_mode) {
    if (case_mode == 1 && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (case_mode == 2 && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

TextEntry::TextEntry(Display* display_, int screen_, Window window_, GC gc_, ToolkitContext* context_, int x,
                     int y, int width, int height)
    : Widget(display_, screen_, window_, gc_, context_, x, y, width, height, "GtkEntry", "Sample text") {
    caret = anchor = static_cast<int>(text.size());
    apply_theme_colors(*this);
}

// Goes negative when the box is narrower than its two pads; text_origin_x and ensure_caret_visible
// cope with that.
int TextEntry::inner_width() const { return (x1 - x0) - 2 * entry_pad(); }

// Returns a table where entry n is the width of the first n bytes, so it has text.size() + 1
// entries. The reference is to a member: calling this again after a text or font change alters the
// table behind it.
const std::vector<int>& TextEntry::measure_prefixes() {
    XFontStruct* font = find_style(context, style_name).font;
    const Font font_id = font ? font->fid : 0;
    // The font's id is compared as well as its pointer, because a newly loaded font can get the
    // address of a freed one.
    if (measured_widths.empty() || font != measured_font || font_id != measured_font_id) {
        measured_widths.assign(1, 0);
        measured_text.clear();
        measured_font = font;
        measured_font_id = font_id;
    }
    // Only the part after the common start is measured again. Going from "cat" to "cart" keeps the
    // widths for "ca" and measures 'r' and 't'.
    const size_t same = static_cast<size_t>(
        std::mismatch(text.begin(), text.end(), measured_text.begin(), measured_text.end()).first - text.begin());
    // Both lengths are needed: after deleting at the end, all of text still matches, but the table
    // has entries to drop.
    if (same == text.size() && same == measured_text.size()) return measured_widths;
    measured_widths.resize(same + 1);
    std::string byte(1, '\0');
    for (size_t i = same; i < text.size(); ++i) {
        byte[0] = text[i];
        // Bytes are measured singly because paint also draws them one at a time.
        measured_widths.push_back(measured_widths.back() + text_width(font, byte));
    }
    measured_text.resize(same);
    measured_text.append(text, same, std::string::npos);
    return measured_widths;
}

int TextEntry::prefix_width(int n) {
    if (n <= 0) return 0;
    const std::vector<int>& widths = measure_prefixes();
    // The upper bound covers a caret left beyond the end by a direct write to text.
    return widths[std::min<size_t>(static_cast<size_t>(n), text.size())];
}

int TextEntry::text_origin_x() {
    int x = x0 + entry_pad();
    const int free = inner_width() - prefix_width(static_cast<int>(text.size()));
    // Alignment applies only while the text fits; longer text starts at the left pad and scroll_x
    // takes over. With 84 inner pixels and 30 of text, align 1 shifts by 27 and other positive
    // values by 54.
    if (align > 0 && free > 0) x += align == 1 ? free / 2 : free;
    return x;
}

int TextEntry::caret_index_at(int x) {
    const int rel = x + scroll_x - text_origin_x();
    const std::vector<int>& widths = measure_prefixes();
    int best = 0;
    int distance = std::abs(rel);
    const int length = static_cast<int>(text.size());
    for (int n = 1; n <= length; ++n) {
        const int d = std::abs(widths[static_cast<size_t>(n)] - rel);
        // The strict comparison gives a tie to the earlier position. With widths 0, 6 and 12, a
        // click at 3 gives 0 and one at 4 gives 1.
        if (d < distance) {
            best = n;
            distance = d;
        }
    }
    return best;
}

// Scrolls just far enough: with 84 inner pixels, a caret at 100 moves scroll_x from 0 to 16. The
// second test runs after the first, so with a negative inner width scroll_x ends at the caret
// itself.
void TextEntry::ensure_caret_visible() {
    const int c = prefix_width(caret);
    const int inner = inner_width();
    if (c - scroll_x > inner) scroll_x = c - inner;
    if (c < scroll_x) scroll_x = c;
    if (scroll_x < 0) scroll_x = 0;
}

// Filters first and cuts after, so rejected characters use up no room: "a1b2c3d4" with digits_only
// and a limit of 3 gives "123". on_change is not called.
void TextEntry::set_text(const std::string& s) {
    std::string t;
    t.reserve(s.size());
    for (char c : s) {
        if (digits_only && !digit(static_cast<unsigned char>(c))) continue;
        t += apply_case_mode(c, case_mode);
    }
    if (max_length > 0 && static_cast<int>(t.size()) > max_length) t.resize(static_cast<size_t>(max_length));
    text = std::move(t);
    caret = anchor = static_cast<int>(text.size());
    // Starts from 0 because a scroll left over from longer text could hide a shorter one to the
    // left.
    scroll_x = 0;
    ensure_caret_visible();
}

bool TextEntry::press(int x, int y, unsigned int button) {
    if (!visible) return false;
    if (!hit_rounded_rect(x, y, x0, y0, x1, y1, box_radius(x1 - x0, y1 - y0, 0))) return false;
    if (!enabled || button != 1) return false;
    focused = true;
    caret_visible = true;
    // Selects all by putting the anchor at the start and the caret at the end, so a following drag
    // still extends from the start.
    if (select_all_on_click) {
        anchor = 0;
        caret = static_cast<int>(text.size());
    } else {
        caret = anchor = caret_index_at(x);
    }
    selecting = true;
    ensure_caret_visible();
    return true;
}

bool TextEntry::drag_to(int x) {
    if (!selecting) return false;
    // The anchor stays where the press put it. A pointer beyond the box edge can pick a hidden
    // position, and the next step scrolls it into view.
    caret = caret_index_at(x);
    ensure_caret_visible();
    return true;
}

// Ends only the drag; the selection stays. The result tells whether a drag was going on.
bool TextEntry::release() {
    if (!selecting) return false;
    selecting = false;
    return true;
}

bool TextEntry::key(KeySym keysym, const char* chars) {
    if (!focused || !enabled) return false;
    // text is a public field: keep the positions inside it even after a direct write.
    const int length = static_cast<int>(text.size());
    caret = std::clamp(caret, 0, length);
    anchor = std::clamp(anchor, 0, length);
    caret_visible = true;

    // Checked before editable, so Enter also activates a read-only entry.
    if (keysym == XK_Return || keysym == XK_KP_Enter) {
        if (on_activate) on_activate();
        return true;
    }
    const bool has_selection = anchor != caret;
    const int sel_start = std::min(anchor, caret), sel_end = std::max(anchor, caret);
    if (keysym == XK_Left || keysym == XK_Right || keysym == XK_Home || keysym == XK_End) {
        if (keysym == XK_Left) {
            // With a selection, an arrow goes to that side of it and no further: anchor 2 and
            // caret 5 give 2 for Left and 5 for Right.
            caret = has_selection ? sel_start : std::max(caret - 1, 0);
        } else if (keysym == XK_Right) {
            caret = has_selection ? sel_end : std::min(caret + 1, length);
        } else if (keysym == XK_Home) {
            caret = 0;
        } else {
            caret = length;
        }
        anchor = caret;
        ensure_caret_visible();
        return true;
    }
    if (!editable) return false;

    auto delete_selection = [&] {
        text.erase(static_cast<size_t>(sel_start), static_cast<size_t>(sel_end - sel_start));
        caret = anchor = sel_start;
    };
    if (keysym == XK_BackSpace) {
        if (has_selection) {
            delete_selection();
        } else {
            // At the start of the text the key is consumed, but nothing changes and on_change is
            // not called.
            if (caret == 0) return true;
            text.erase(static_cast<size_t>(caret - 1), 1);
            --caret;
        }
    } else if (keysym == XK_Delete) {
        if (has_selection) {
            delete_selection();
        } else {
            if (caret >= length) return true;
            text.erase(static_cast<size_t>(caret), 1);
        }
    } else {
        // The first byte decides whether the key is text at all. This must come before the
        // selection is deleted, or a control key would erase it.
        if (!chars || !printable(static_cast<unsigned char>(chars[0]))) return false;
        // Deleting first also makes room under max_length: typing x over a fully selected
        // 5-character text with limit 5 works.
        if (has_selection) delete_selection();
        for (const char* p = chars; *p; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (!printable(c) || (digits_only && !digit(c))) continue;
            if (max_length > 0 && static_cast<int>(text.size()) >= max_length) break;
            // The caret advances after each insert, so several characters from one key keep their
            // order.
            text.insert(text.begin() + caret, apply_case_mode(static_cast<char>(c), case_mode));
            ++caret;
        }
    }
    anchor = caret;
    ensure_caret_visible();
    // Called last, so the handler finds the text, caret and scroll position settled.
    if (on_change) on_change();
    return true;
}

void TextEntry::paint(PaintList& out) {
    if (!visible) return;
    const int length = static_cast<int>(text.size());
    const Style style = find_style(context, style_name);
    const int height = y1 - y0;

    // The box styles' colours are the entry's own Rgb fields, allocated at submit.
    Style box = style;
    const Rgb fill = enabled ? background : disabled_background;
    box.background_rgb = fill;
    box.has_rgb = true;
    Style outline = style;
    if (focused) {
        outline.border_rgb = focus_border;
        outline.border_width = 2;
    }
    paint_outlined_fill(out, box, outline, x0, y0, x1, y1);
    // Sets the colours on the box that was just added, so no other box may be appended in between.
    out.boxes.back().fill = rgb_color(fill);
    if (focused) out.boxes.back().border = rgb_color(focus_border);

    out.begin_front();
    const int origin = text_origin_x();
    const std::vector<int>& widths = measure_prefixes();
    // The clamp is needed because painting can follow a direct write to text, before key has put
    // the caret and anchor back in range.
    auto screen_x = [&](int n) { return origin + widths[static_cast<size_t>(std::clamp(n, 0, length))] - scroll_x; };

    // The highlight is inset 4 pixels at top and bottom, so a height of 8 or less leaves nothing
    // to fill.
    if (anchor != caret && (focused || !hide_selection_unfocused) && height > 8) {
        const int left = screen_x(std::min(anchor, caret));
        const int right = screen_x(std::max(anchor, caret));
        out.fill(left, y0 + 4, right, y1 - 4, rgb_color(selection));
    }

    const int ascent_minus_descent = style.font ? style.font->ascent - style.font->descent : 10;
    const int baseline = y0 + (height + ascent_minus_descent) / 2;
    if (!text.empty() && style.font) {
        const PaintColor color = enabled ? pixel_color(style.text_pixel) : rgb_color(disabled_text);
        const bool masked = password && !reveal;
        int left_width = 0;
        for (int i = 0; i < length; ++i) {
            const int right_width = widths[static_cast<size_t>(i + 1)];
            const int x = origin + left_width - scroll_x;
            // A glyph is drawn whole if part of it lies between the 3 pixel side margins. Skipped
            // glyphs still advance left_width, or those after them would shift.
            if (x + (right_width - left_width) > x0 + 3 && x < x1 - 3) {
                const char glyph = masked ? '*' : text[static_cast<size_t>(i)];
                out.text(x, baseline, style.font, color, &glyph, 1);
            }
            left_width = right_width;
        }
    }
    // The placeholder ignores the alignment: with empty text a right-aligned origin
    // would put it at the right inner edge, running out of the box.
    if (text.empty() && !placeholder.empty() && style.font)
        out.text(x0 + entry_pad(), baseline, style.font, rgb_color(placeholder_color), placeholder);
    if (focused && enabled && caret_visible) {
        const int x = screen_x(caret);
        out.line_width(2);  // the caret is as wide as the focus ring
        out.line(x, y0 + 5, x, y1 - 5, rgb_color(caret_color));
    }
}

// TextEntry: a single-line field with caret, drag selection, horizontal scrolling
// that keeps the caret in view, a placeholder, and keyboard editing with optional
// input filters (digits only, case, maximum length), masking and alignment.
#pragma once
#include <X11/Xlib.h>
#include <functional>
#include <string>
#include <vector>

#include "frame/rgb.h"
#include "widgets/widget.h"

struct TextEntry : Widget {
    std::string placeholder = "Type here...";  // drawn while text is empty
    int caret = 0;     // byte index 0..length
    int anchor = 0;    // other end of the selection; a selection exists when it differs from caret
    int scroll_x = 0;  // pixels of text scrolled out at the left
    int max_length = 0;  // typing stops at this many bytes; <= 0: no limit
    bool editable = true;  // false: BackSpace, Delete and typing are refused
    bool password = false;  // draw "*" for every byte
    bool reveal = false;    // with password, draw the real bytes anyway
    int align = 0;      // <= 0 left, 1 centre, other positive right (centre/right only while the text fits)
    int case_mode = 0;  // 1: a-z become A-Z; 2: A-Z become a-z; other: unchanged
    bool digits_only = false;
    bool hide_selection_unfocused = false;
    bool select_all_on_click = false;
    bool selecting = false;     // a button-1 selection drag is in progress
    bool caret_visible = true;  // key presses and presses set it
    // Built-in colours; with a theme, those of entry_theme_colors.
    Rgb background{255, 255, 255};
    Rgb disabled_background{235, 235, 235};
    Rgb focus_border{60, 120, 200};
    Rgb selection{180, 205, 245};
    Rgb placeholder_color{150, 150, 150};
    Rgb disabled_text{140, 140, 140};
    Rgb caret_color{20, 20, 20};
    std::function<void()> on_change;    // after each editing key (BackSpace, Delete, typing)
    std::function<void()> on_activate;  // on Return or KP_Enter
    // Prefix widths of measured_text in measured_font, pixels: [n] is the width of the
    // first n bytes. Kept up to date from the first byte where text differs (see
    // measure_prefixes), so a key press measures only what it changed.
    std::vector<int> measured_widths;
    std::string measured_text;
    XFontStruct* measured_font = nullptr;
    Font measured_font_id = 0;

    // class_name "GtkEntry", text "Sample text", caret and anchor at its end.
    TextEntry(Display* display, int screen, Window window, GC gc, ToolkitContext* context, int x, int y, int width,
              int height);

    // Stores s filtered by digits_only and case_mode and cut to max_length, puts the
    // caret and anchor at the end, scroll_x 0, then keeps the caret visible. No callback.
    void set_text(const std::string& s);

    // A button-1 press on the visible, enabled box focuses the entry, places the caret
    // (or selects everything with select_all_on_click) and starts a selection drag.
    bool press(int x, int y, unsigned int button);

    // Editing and caret keys on a focused, enabled entry; chars is what XLookupString
    // gave (NUL-terminated, may be null). Refused input returns false and changes nothing.
    bool key(KeySym keysym, const char* chars);

    // During a selection drag, moves the caret to the boundary nearest x.
    bool drag_to(int x);

    // Ends a selection drag; false when none is in progress.
    bool release();

    // Appends the box, outline (focus colour, width 2, while focused), selection, text
    // or placeholder, and caret. Nothing when hidden.
    void paint(PaintList& out);

    // The byte boundary nearest to window x; ties keep the lower index.
    int caret_index_at(int x);

    // Scrolls just enough that the caret lies within the inner width.
    void ensure_caret_visible();

    // Width of the first n bytes of text (0 for n <= 0).
    int prefix_width(int n);

    // Brings measured_widths up to date with text and the style's font and returns it
    // (length + 1 entries). A core font has no kerning, so each prefix is the one before
    // plus the width of its last byte.
    const std::vector<int>& measure_prefixes();

    // Window x of byte boundary 0 before scrolling: x0 + pad plus the alignment offset.
    int text_origin_x();

    // Width minus both pads.
    int inner_width() const;
};

// Horizontal text pad of entries: 8 in the plain look, else the rounded look's base
// radius (0..40) times its inset scale, without regard to the font.
int entry_pad();

// c after case_mode (1 upper-cases a-z, 2 lower-cases A-Z).
char apply_case_mode(char c, int case_mode);

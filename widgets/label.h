// Label: static or changing text, optionally wrapped at spaces, with an optional
// highlighted selection. Labels take no input and paint no background.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "frame/rgb.h"
#include "widgets/widget.h"

struct Style;

// A label's lines as last laid out and their widths, with what they depend on.
struct LabelLayout {
    bool valid = false;
    std::string text;
    bool mnemonic = false;
    bool wrap = false;
    int free_width = 0;
    XFontStruct* font = nullptr;
    Font font_id = 0;
    std::vector<std::string> lines;
    std::vector<int> widths;  // pixels of each line
};

struct Label : Widget {
    double xalign = 0.0;  // each line in the free width: 0 left, 0.5 centre, 1 right
    double yalign = 0.5;  // the block of lines in the free height
    bool wrap = false;    // break at spaces to fit the width
    bool selectable = false;
    bool mnemonic = true;  // "&" is dropped, "&&" shows one "&"
    int selection_start = -1;  // byte of text, -1 = none; not beyond the length of text
    int selection_end = -1;    // exclusive, -1 = none
    // Built-in colours; with a theme, those of label_theme_colors.
    Rgb disabled_color{140, 140, 140};
    Rgb selection_color{160, 190, 230};
    // Opt-in: the enabled text in this colour instead of the style's (none: the style's).
    std::optional<Rgb> text_color;

    // class_name "GtkLabel", text "Label".
    Label(Display* display, int screen, Window window, GC gc, ToolkitContext* context, int x, int y, int width,
          int height);

    // Assigns text and clears the selection; every writer of the text uses it.
    void set_text(const std::string& text);

    // The display lines: the source text (accelerators stripped when mnemonic) as one
    // line, or with wrap broken greedily at single spaces to the free width
    // (width - 2 x text_inset); a word wider than that stays whole on its own line.
    std::vector<std::string> layout_lines(const Style& style) const;
    // layout_lines with the lines' widths, kept from the last call while the text, the
    // flags, the free width and the font are the same (laid out anew with caching off).
    const LabelLayout& layout(const Style& style) const;

    // Appends the lines that fit (a line whose bottom passes y1 ends the drawing), with
    // the selection of a one-line layout underneath. Nothing when hidden.
    void paint(PaintList& out) const;

private:
    mutable LabelLayout last_layout;
};

// text with accelerator markers removed: "&&" gives "&", any other "&" is dropped.
std::string strip_mnemonics(const std::string& text);

// Height of one label line: ascent + descent + 2 of the style font, 14 without one.
int label_line_height(const Style& style);

// The inset of a line of width line_w in a label this wide: pad, or less where the
// line would otherwise run past the label's right edge (as the rounded look's wide
// inset makes a caption do), but never below the plain look's 2 (or pad if smaller).
int label_line_pad(int width, int pad, int line_w);

// Left x of a line of width line_w in a label from x0 to x1 with inset pad; never
// left of x0 + pad.
int label_line_x(int x0, int x1, int pad, int line_w, double xalign);

// Top of the block of line_count lines of height line_h in a label from y0 to y1
// (may lie above y0).
int label_block_top(int y0, int y1, int line_h, int line_count, double yalign);

// Drawing as data: a widget appends what it paints to a PaintList from its state and
// style alone (no X requests, no drawable); submit_paint_list (paint_submit.h) issues
// the list on a window or pixmap, and paint_measures.h tells what it reaches and
// digests to. Lists compare equal when they would paint the same.
//
// A list has parts: its back (what changes at human rate: boxes, fills, captions), then
// front parts (what samples and the pointer change), each begun by begin_front. A frame
// draws again only the parts that changed and those they meet. Each part is submitted
// from the lines of a fresh GC and unclipped, so its pixels follow from the part alone.
#pragma once
#include <X11/Xlib.h>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/rgb.h"
#include "toolkit/box_image.h"

// A colour as the style gives it (an allocated pixel) or as a widget field (an Rgb,
// allocated through the colour cache when the list is submitted).
struct PaintColor {
    unsigned long pixel = 0;
    Rgb rgb;
    bool from_rgb = false;
    friend bool operator==(const PaintColor&, const PaintColor&) = default;
};
inline PaintColor pixel_color(unsigned long pixel) { return PaintColor{pixel, Rgb{}, false}; }
inline PaintColor rgb_color(Rgb rgb) { return PaintColor{0, rgb, true}; }

enum class PaintOp : unsigned char {
    fill,        // XFillRectangle of the corners
    rect,        // XDrawRectangle of the corners (x1 - x0 by y1 - y0)
    line,        // XDrawLine from (x0, y0) to (x1, y1)
    polyline,    // XDrawLines through `count` points from `first`
    fill_arc,    // XFillArc in the box of the corners, from angle `a` sweeping `b` (1/64 degree)
    arc,         // XDrawArc, likewise
    text,        // XSetFont and XDrawString of `count` bytes from `first` with its baseline at (x0, y0); none without a font
    clear,       // XClearArea of the corners, no exposures (windows only)
    box,         // box operation `first` of the list's boxes (composited or in plain shapes)
    clip,        // clip later commands to the corners; an empty box lifts the clip
};

// rect, line, polyline and arc draw in their own line width and style, so that a
// command means the same wherever it stands.
struct PaintCmd {
    PaintOp op = PaintOp::fill;
    unsigned char line_style = LineSolid;  // LineSolid or LineOnOffDash
    unsigned short line_width = 0;         // 0: X's one-pixel lines
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int a = 0, b = 0;
    PaintColor color;
    XFontStruct* font = nullptr;  // text: not owned
    uint32_t first = 0, count = 0;
    friend bool operator==(const PaintCmd&, const PaintCmd&) = default;
};

// The box operations a box command runs (their rules are in box_drawing.h).
enum class BoxKind : unsigned char { fill, outline, panel, plot };
struct PaintBox {
    BoxKind kind = BoxKind::fill;
    bool composite = false;  // try the rounded look's composited image first
    BoxSpec key;             // its cache key when composite
    PaintColor fill;         // plain look: the fill (a plot's whole rectangle)
    PaintColor border;       // plain look: the outline
    int corner_radius = 0;   // plain look: quarter arcs of this radius (a plot is square)
    int border_width = 1;    // plain look: the outline's line width
    // A fill or plot with its outline in `border` after it, except where the composited
    // image's own border stands for it (composited, with a border_width of 0 or 1).
    bool outlined = false;
    friend bool operator==(const PaintBox&, const PaintBox&) = default;
};

struct PaintList {
    std::vector<PaintCmd> cmds;
    std::vector<PaintBox> boxes;
    std::vector<XPoint> points;  // polyline points
    std::string chars;           // text bytes
    // Where each front part begins; none begun: the whole list is one front part.
    std::vector<std::size_t> fronts;

    // The width and style the line commands appended from now on take (the pen);
    // every part starts with 0 and LineSolid.
    int pen_width = 0;
    int pen_style = LineSolid;

    // What is appended from now on is a new front part.
    void begin_front() {
        fronts.push_back(cmds.size());
        pen_width = 0;
        pen_style = LineSolid;
    }
    // The back is commands [0, back_end()); front part k is [front_begin(k), front_end(k)).
    std::size_t back_end() const { return fronts.empty() ? 0 : fronts[0]; }
    std::size_t front_count() const { return fronts.empty() ? 1 : fronts.size(); }
    std::size_t front_begin(std::size_t k) const { return fronts.empty() ? 0 : fronts[k]; }
    std::size_t front_end(std::size_t k) const { return k + 1 < fronts.size() ? fronts[k + 1] : cmds.size(); }

    // Empties the list and keeps its storage for the next build.
    void clear();
    bool empty() const { return cmds.empty(); }

    void fill(int x0, int y0, int x1, int y1, PaintColor color);
    void rect(int x0, int y0, int x1, int y1, PaintColor color);
    void line(int x0, int y0, int x1, int y1, PaintColor color);
    void polyline(const XPoint* pts, std::size_t n, PaintColor color);
    void fill_arc(int x0, int y0, int x1, int y1, int start, int sweep, PaintColor color);
    void arc(int x0, int y0, int x1, int y1, int start, int sweep, PaintColor color);
    // Nothing for an empty text. A text without a font is kept (layout tests read
    // it) and draws nothing.
    void text(int x, int y, XFontStruct* font, PaintColor color, const char* bytes, std::size_t n);
    void text(int x, int y, XFontStruct* font, PaintColor color, const std::string& s) {
        text(x, y, font, color, s.data(), s.size());
    }
    void clear_area(int x0, int y0, int x1, int y1);
    void box(int x0, int y0, int x1, int y1, const PaintBox& b);
    void clip(int x0, int y0, int x1, int y1);
    // Set the pen for the line commands after them; no command.
    void line_width(int w) { pen_width = w; }
    void line_style(int s) { pen_style = s; }

    // The text bytes of a text command.
    std::string text_of(const PaintCmd& c) const { return chars.substr(c.first, c.count); }

    friend bool operator==(const PaintList& a, const PaintList& b);
};

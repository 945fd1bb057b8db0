// Building paint lists: the commands a widget appends, and comparing lists.
#include "toolkit/paint_list.h"

#include <algorithm>

namespace {

PaintCmd command(PaintOp op, int x0, int y0, int x1, int y1, PaintColor color) {
    PaintCmd c;
    c.op = op;
    c.x0 = x0;
    c.y0 = y0;
    c.x1 = x1;
    c.y1 = y1;
    c.color = color;
    return c;
}

// A line command in the list's pen.
PaintCmd in_pen(PaintCmd c, const PaintList& list) {
    // The pen is an int but the command keeps 16 bits: unclamped, a width of 65536 would be stored
    // as 0 and -1 as 65535.
    c.line_width = static_cast<unsigned short>(std::clamp(list.pen_width, 0, 65535));
    c.line_style = static_cast<unsigned char>(list.pen_style);
    return c;
}

}  // namespace

// The pen goes back to its defaults with the storage, so a rebuilt list doesn't inherit the last
// build's width or dashes.
void PaintList::clear() {
    cmds.clear();
    boxes.clear();
    points.clear();
    chars.clear();
    fronts.clear();
    pen_width = 0;
    pen_style = LineSolid;
}

void PaintList::fill(int x0, int y0, int x1, int y1, PaintColor color) {
    // Fills skip in_pen and keep width 0, so a wide pen neither makes equal fills compare unequal
    // nor widens line_pad.
    cmds.push_back(command(PaintOp::fill, x0, y0, x1, y1, color));
}

void PaintList::rect(int x0, int y0, int x1, int y1, PaintColor color) {
    cmds.push_back(in_pen(command(PaintOp::rect, x0, y0, x1, y1, color), *this));
}

void PaintList::line(int x0, int y0, int x1, int y1, PaintColor color) {
    cmds.push_back(in_pen(command(PaintOp::line, x0, y0, x1, y1, color), *this));
}

void PaintList::polyline(const XPoint* pts, std::size_t n, PaintColor color) {
    PaintCmd c = in_pen(command(PaintOp::polyline, 0, 0, 0, 0, color), *this);
    // Taken before the insert, so it indexes this polyline's first point: with 5 points stored, 3
    // more give first 5 and count 3.
    c.first = static_cast<uint32_t>(points.size());
    c.count = static_cast<uint32_t>(n);
    // The points are copied, so the caller may reuse its array, but pts must not point into this
    // list's own points.
    points.insert(points.end(), pts, pts + n);
    cmds.push_back(c);
}

void PaintList::fill_arc(int x0, int y0, int x1, int y1, int start, int sweep, PaintColor color) {
    PaintCmd c = command(PaintOp::fill_arc, x0, y0, x1, y1, color);
    c.a = start;
    c.b = sweep;
    cmds.push_back(c);
}

void PaintList::arc(int x0, int y0, int x1, int y1, int start, int sweep, PaintColor color) {
    PaintCmd c = in_pen(command(PaintOp::arc, x0, y0, x1, y1, color), *this);
    c.a = start;
    c.b = sweep;
    cmds.push_back(c);
}

void PaintList::text(int x, int y, XFontStruct* font, PaintColor color, const char* bytes, std::size_t n) {
    if (n == 0) return;
    // Both corners are the baseline origin; command_reach gets the text's extent from its font.
    PaintCmd c = command(PaintOp::text, x, y, x, y, color);
    c.font = font;
    c.first = static_cast<uint32_t>(chars.size());
    c.count = static_cast<uint32_t>(n);
    chars.append(bytes, n);
    cmds.push_back(c);
}

void PaintList::clear_area(int x0, int y0, int x1, int y1) {
    cmds.push_back(command(PaintOp::clear, x0, y0, x1, y1, PaintColor{}));
}

void PaintList::box(int x0, int y0, int x1, int y1, const PaintBox& b) {
    PaintCmd c = command(PaintOp::box, x0, y0, x1, y1, PaintColor{});
    // A box command uses first alone as its index; count stays 0.
    c.first = static_cast<uint32_t>(boxes.size());
    boxes.push_back(b);
    cmds.push_back(c);
}

void PaintList::clip(int x0, int y0, int x1, int y1) { cmds.push_back(command(PaintOp::clip, x0, y0, x1, y1, {})); }

// The pens are left out, since each line command already carries its width and style. Fonts
// compare by pointer.
bool operator==(const PaintList& a, const PaintList& b) {
    // XPoint is a plain C struct without operator==, so std::equal needs this.
    const auto same_point = [](const XPoint& p, const XPoint& q) { return p.x == q.x && p.y == q.y; };
    return a.fronts == b.fronts && a.cmds == b.cmds && a.boxes == b.boxes && a.chars == b.chars &&
           std::equal(a.points.begin(), a.points.end(), b.points.begin(), b.points.end(), same_point);
}

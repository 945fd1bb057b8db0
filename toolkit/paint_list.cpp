// Building paint lists and issuing them: the one place where the widgets' drawing
// turns into Xlib requests.
#include "toolkit/paint_list.h"

#include <algorithm>
#include <array>

#include "toolkit/color_cache.h"
#include "toolkit/composite.h"
#include "toolkit/frame_layers.h"
#include "toolkit/line_reach.h"
#include "toolkit/text_measure.h"

namespace {

// Xlib arc angles are in 1/64 degree.
constexpr int quarter_turn = 90 * 64;

// Xlib sizes are unsigned: a negative side draws nothing instead of wrapping around.
unsigned int extent(int v) { return static_cast<unsigned int>(std::max(v, 0)); }

// The area of two corners in any order, padded by pad.
PixelRect padded_span(int x0, int y0, int x1, int y1, int pad) {
    return PixelRect{std::min(x0, x1) - pad, std::min(y0, y1) - pad, std::max(x0, x1) + pad + 1,
                     std::max(y0, y1) + pad + 1};
}

// Notes the request just issued with gc, changing nothing outside r.
void note_request(Display* display, Drawable d, GC gc, DrawOp op, int x0, int y0, int x1, int y1, PixelRect r,
                  int a = 0, int b = 0, const void* data = nullptr, std::size_t size = 0) {
    note_drawn(display, d, gc, DrawnRequest{op, x0, y0, x1, y1, a, b}, r, data, size);
}

// An outline changes only its four sides, so it is noted as four layers, each the
// whole request over one side.
void note_outline(Display* display, Drawable d, GC gc, int x0, int y0, int x1, int y1, int pad) {
    const PixelRect sides[4] = {padded_span(x0, y0, x1, y0, pad), padded_span(x0, y1, x1, y1, pad),
                                padded_span(x0, y0, x0, y1, pad), padded_span(x1, y0, x1, y1, pad)};
    for (const PixelRect& side : sides) note_request(display, d, gc, DrawOp::rectangle, x0, y0, x1, y1, side);
}

struct CornerArc {
    int x, y;   // top-left of the arc's 2r x 2r square
    int start;  // 1/64 degree
};

// Top-left, top-right, bottom-right, bottom-left.
std::array<CornerArc, 4> corner_arcs(int x0, int y0, int x1, int y1, int r) {
    return {{{x0, y0, quarter_turn},
             {x1 - 2 * r, y0, 0},
             {x1 - 2 * r, y1 - 2 * r, 3 * quarter_turn},
             {x0, y1 - 2 * r, 2 * quarter_turn}}};
}

// The GC state one submit has set, so that repeated colours and fonts cost no request.
struct Submitter {
    Display* display = nullptr;
    int screen = 0;
    Drawable d = 0;
    GC gc = nullptr;
    bool have_pixel = false;
    unsigned long pixel = 0;
    bool have_rgb = false;  // the last colour given as Rgb and its pixel, to skip the lookup
    Rgb last_rgb;
    unsigned long last_rgb_pixel = 0;
    bool have_font = false;
    Font font = 0;
    bool clipped = false;
    BoxState* boxes = nullptr;
    int pad = 2;  // line_pad of the list

    PixelRect padded(int x0, int y0, int x1, int y1) const { return padded_span(x0, y0, x1, y1, pad); }

    void color(const PaintColor& c) {
        if (c.from_rgb && !(have_rgb && c.rgb == last_rgb)) {
            last_rgb_pixel = color_pixel(display, screen, c.rgb);
            last_rgb = c.rgb;
            have_rgb = true;
        }
        const unsigned long p = c.from_rgb ? last_rgb_pixel : c.pixel;
        if (have_pixel && p == pixel) return;
        XSetForeground(display, gc, p);
        have_pixel = true;
        pixel = p;
    }
    void line_width(int w) {
        XGCValues v;
        v.line_width = w;
        XChangeGC(display, gc, GCLineWidth, &v);
    }

    void plain_fill(const PaintBox& b, int x0, int y0, int x1, int y1) {
        const int w = x1 - x0, h = y1 - y0;
        const int r = b.corner_radius;
        color(b.fill);
        if (b.kind != BoxKind::plot && r > 0 && 2 * r < w && 2 * r < h) {
            XFillRectangle(display, d, gc, x0 + r, y0, extent(w - 2 * r), extent(h));
            note_fill(d, PixelRect{x0 + r, y0, x1 - r, y1}, pixel);
            XFillRectangle(display, d, gc, x0, y0 + r, extent(w), extent(h - 2 * r));
            note_fill(d, PixelRect{x0, y0 + r, x1, y1 - r}, pixel);
            for (const CornerArc& a : corner_arcs(x0, y0, x1, y1, r)) {
                XFillArc(display, d, gc, a.x, a.y, extent(2 * r), extent(2 * r), a.start, quarter_turn);
                note_request(display, d, gc, DrawOp::fill_arc, a.x, a.y, a.x + 2 * r, a.y + 2 * r,
                             padded(a.x, a.y, a.x + 2 * r, a.y + 2 * r), a.start, quarter_turn);
            }
            return;
        }
        note_fill(d, PixelRect{x0, y0, x1, y1}, pixel);
        XFillRectangle(display, d, gc, x0, y0, extent(w), extent(h));
    }

    void plain_outline(const PaintBox& b, int x0, int y0, int x1, int y1) {
        color(b.border);
        line_width(b.border_width);
        const int r = b.corner_radius;
        if (r <= 0) {
            XDrawRectangle(display, d, gc, x0, y0, extent(x1 - x0), extent(y1 - y0));
            note_outline(display, d, gc, x0, y0, x1, y1, pad);
            return;
        }
        const int sides[4][4] = {{x0 + r, y0, x1 - r, y0}, {x1, y0 + r, x1, y1 - r}, {x0, y0 + r, x0, y1 - r},
                                 {x0 + r, y1, x1 - r, y1}};
        for (const auto& l : sides) {
            XDrawLine(display, d, gc, l[0], l[1], l[2], l[3]);
            note_request(display, d, gc, DrawOp::line, l[0], l[1], l[2], l[3], padded(l[0], l[1], l[2], l[3]));
        }
        for (const CornerArc& a : corner_arcs(x0, y0, x1, y1, r)) {
            XDrawArc(display, d, gc, a.x, a.y, extent(2 * r), extent(2 * r), a.start, quarter_turn);
            note_request(display, d, gc, DrawOp::arc, a.x, a.y, a.x + 2 * r, a.y + 2 * r,
                         padded(a.x, a.y, a.x + 2 * r, a.y + 2 * r), a.start, quarter_turn);
        }
    }

    // The box operations' rules on the last fill and the composited plot, as
    // box_drawing.h gives them.
    void box(const PaintBox& b, int x0, int y0, int x1, int y1) {
        LastFill& last_fill = boxes->last_fill;
        const bool composited = b.composite && composite_spec(display, d, gc, x0, y0, b.key);
        switch (b.kind) {
        case BoxKind::fill:
            last_fill = LastFill{composited, x0, y0, x1, y1};
            if (!composited) plain_fill(b, x0, y0, x1, y1);
            break;
        case BoxKind::outline: {
            const bool same_box = last_fill.x0 == x0 && last_fill.y0 == y0 && last_fill.x1 == x1 && last_fill.y1 == y1;
            const bool after_composite = last_fill.composited && same_box;
            last_fill.composited = false;
            if (after_composite && (b.border_width == 0 || b.border_width == 1)) break;
            plain_outline(b, x0, y0, x1, y1);
            break;
        }
        case BoxKind::panel:
            if (composited) break;
            // The fallback fill would try the same composite again and be declined again.
            last_fill = LastFill{false, x0, y0, x1, y1};
            plain_fill(b, x0, y0, x1, y1);
            last_fill.composited = false;
            plain_outline(b, x0, y0, x1, y1);
            break;
        case BoxKind::plot:
            boxes->plot_composited = composited;
            if (!composited) plain_fill(b, x0, y0, x1, y1);
            break;
        }
    }

    // What a plain drawing command may change: its reach; empty for the others (boxes,
    // clears and state, which a frame recomposed in part never leaves out).
    PixelRect changes_at(const PaintList& list, const PaintCmd& c) const {
        switch (c.op) {
        case PaintOp::fill:
        case PaintOp::rect:
        case PaintOp::line:
        case PaintOp::fill_arc:
        case PaintOp::arc:
        case PaintOp::polyline:
        case PaintOp::text:
            return command_reach(list, c, pad);
        default:
            return {};
        }
    }

    // Notes what a command just issued changed on a frame being composed (fills and
    // boxes note themselves); `at` is changes_at of it.
    void note(const PaintList& list, const PaintCmd& c, PixelRect at) {
        if (!composing_on(d)) return;
        switch (c.op) {
        case PaintOp::rect:
            note_outline(display, d, gc, c.x0, c.y0, c.x1, c.y1, pad);
            break;
        case PaintOp::line:
            note_request(display, d, gc, DrawOp::line, c.x0, c.y0, c.x1, c.y1, at);
            break;
        case PaintOp::fill_arc:
        case PaintOp::arc:
            note_request(display, d, gc, c.op == PaintOp::arc ? DrawOp::arc : DrawOp::fill_arc, c.x0, c.y0, c.x1,
                         c.y1, at, c.a, c.b);
            break;
        case PaintOp::polyline:
            if (c.count == 0) break;
            note_request(display, d, gc, DrawOp::lines, 0, 0, 0, 0, at, 0, 0, list.points.data() + c.first,
                         c.count * sizeof(XPoint));
            break;
        case PaintOp::text:
            if (c.font != nullptr)
                note_request(display, d, gc, DrawOp::string, c.x0, c.y0, 0, 0, at, 0, 0, list.chars.data() + c.first,
                             c.count);
            break;
        case PaintOp::clear:
            note_unknown(d, PixelRect{c.x0, c.y0, c.x1, c.y1});
            break;
        default:
            break;
        }
    }

    void run(const PaintList& list, const PaintCmd& c) {
        if (c.unless_plot_composited && boxes->plot_composited) {
            boxes->plot_composited = false;
            return;
        }
        const PixelRect at = changes_at(list, c);
        // In a frame recomposed in part, a draw all outside its areas would be clipped
        // away: not sent at all (every command sets the colour and font it draws with).
        if (!at.empty() && outside_frame_damage(d, at)) return;
        switch (c.op) {
        case PaintOp::fill:
            color(c.color);
            note_fill(d, PixelRect{c.x0, c.y0, c.x1, c.y1}, pixel);
            XFillRectangle(display, d, gc, c.x0, c.y0, extent(c.x1 - c.x0), extent(c.y1 - c.y0));
            break;
        case PaintOp::rect:
            color(c.color);
            XDrawRectangle(display, d, gc, c.x0, c.y0, extent(c.x1 - c.x0), extent(c.y1 - c.y0));
            break;
        case PaintOp::line:
            color(c.color);
            XDrawLine(display, d, gc, c.x0, c.y0, c.x1, c.y1);
            break;
        case PaintOp::polyline:
            color(c.color);
            XDrawLines(display, d, gc, const_cast<XPoint*>(list.points.data() + c.first), static_cast<int>(c.count),
                       CoordModeOrigin);
            break;
        case PaintOp::fill_arc:
            color(c.color);
            XFillArc(display, d, gc, c.x0, c.y0, extent(c.x1 - c.x0), extent(c.y1 - c.y0), c.a, c.b);
            break;
        case PaintOp::arc:
            color(c.color);
            XDrawArc(display, d, gc, c.x0, c.y0, extent(c.x1 - c.x0), extent(c.y1 - c.y0), c.a, c.b);
            break;
        case PaintOp::text:
            if (c.font == nullptr) break;
            if (!have_font || font != c.font->fid) {
                XSetFont(display, gc, c.font->fid);
                have_font = true;
                font = c.font->fid;
            }
            color(c.color);
            XDrawString(display, d, gc, c.x0, c.y0, list.chars.data() + c.first, static_cast<int>(c.count));
            break;
        case PaintOp::clear:
            XClearArea(display, d, c.x0, c.y0, extent(c.x1 - c.x0), extent(c.y1 - c.y0), False);
            break;
        case PaintOp::box:
            box(list.boxes[c.first], c.x0, c.y0, c.x1, c.y1);
            break;
        case PaintOp::clip:
            if (c.x1 <= c.x0 || c.y1 <= c.y0) {
                clip_for_frame(display, d, gc, nullptr);
                clipped = false;
                break;
            }
            {
                const PixelRect within{c.x0, c.y0, c.x1, c.y1};
                clip_for_frame(display, d, gc, &within);
            }
            clipped = true;
            break;
        case PaintOp::line_width:
            line_width(c.a);
            break;
        case PaintOp::line_style: {
            XGCValues v;
            v.line_style = c.a;
            XChangeGC(display, gc, GCLineStyle, &v);
            break;
        }
        }
        note(list, c, at);
    }
};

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

}  // namespace

void PaintList::clear() {
    cmds.clear();
    boxes.clear();
    points.clear();
    chars.clear();
}

void PaintList::fill(int x0, int y0, int x1, int y1, PaintColor color) {
    cmds.push_back(command(PaintOp::fill, x0, y0, x1, y1, color));
}

void PaintList::rect(int x0, int y0, int x1, int y1, PaintColor color) {
    cmds.push_back(command(PaintOp::rect, x0, y0, x1, y1, color));
}

void PaintList::line(int x0, int y0, int x1, int y1, PaintColor color) {
    cmds.push_back(command(PaintOp::line, x0, y0, x1, y1, color));
}

void PaintList::polyline(const XPoint* pts, std::size_t n, PaintColor color) {
    PaintCmd c = command(PaintOp::polyline, 0, 0, 0, 0, color);
    c.first = static_cast<uint32_t>(points.size());
    c.count = static_cast<uint32_t>(n);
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
    PaintCmd c = command(PaintOp::arc, x0, y0, x1, y1, color);
    c.a = start;
    c.b = sweep;
    cmds.push_back(c);
}

void PaintList::text(int x, int y, XFontStruct* font, PaintColor color, const char* bytes, std::size_t n) {
    if (n == 0) return;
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
    c.first = static_cast<uint32_t>(boxes.size());
    boxes.push_back(b);
    cmds.push_back(c);
}

void PaintList::clip(int x0, int y0, int x1, int y1) { cmds.push_back(command(PaintOp::clip, x0, y0, x1, y1, {})); }

void PaintList::line_width(int w) {
    PaintCmd c = command(PaintOp::line_width, 0, 0, 0, 0, PaintColor{});
    c.a = w;
    cmds.push_back(c);
}

void PaintList::line_style(int s) {
    PaintCmd c = command(PaintOp::line_style, 0, 0, 0, 0, PaintColor{});
    c.a = s;
    cmds.push_back(c);
}

bool operator==(const PaintList& a, const PaintList& b) {
    const auto same_point = [](const XPoint& p, const XPoint& q) { return p.x == q.x && p.y == q.y; };
    return a.cmds == b.cmds && a.boxes == b.boxes && a.chars == b.chars &&
           std::equal(a.points.begin(), a.points.end(), b.points.begin(), b.points.end(), same_point);
}

int line_pad(const PaintList& list) {
    int widest = 1;
    for (const PaintCmd& c : list.cmds)
        if (c.op == PaintOp::line_width) widest = std::max(widest, c.a);
    for (const PaintBox& b : list.boxes) widest = std::max(widest, b.border_width);
    return widest + 1;
}

PixelRect command_reach(const PaintList& list, const PaintCmd& c, int pad) {
    switch (c.op) {
    case PaintOp::fill:
    case PaintOp::clear:
        return PixelRect{c.x0, c.y0, c.x1, c.y1};
    case PaintOp::rect:
    case PaintOp::line:
    case PaintOp::fill_arc:
    case PaintOp::arc:
        return padded_span(c.x0, c.y0, c.x1, c.y1, pad);
    case PaintOp::polyline:
        return polyline_reach(list.points.data() + c.first, c.count, pad - 1, pad);
    case PaintOp::text:
        if (c.font == nullptr || c.count == 0) return {};
        return text_ink_bounds(c.font, c.x0, c.y0, list.chars.data() + c.first, static_cast<int>(c.count));
    case PaintOp::box: {
        const PaintBox& b = list.boxes[c.first];
        // The composited image spans the box and its margin; the plain shapes the box.
        const int m = b.composite ? box_margin(b.key) : 0;
        return bounding(PixelRect{c.x0 - m, c.y0 - m, c.x0 + b.key.width + m, c.y0 + b.key.height + m},
                        padded_span(c.x0, c.y0, c.x1, c.y1, pad));
    }
    case PaintOp::clip:
    case PaintOp::line_width:
    case PaintOp::line_style:
        break;
    }
    return {};
}

void submit_paint_list(Display* display, int screen, Drawable d, GC gc, const PaintList& list) {
    BoxState boxes;
    submit_paint_list(display, screen, d, gc, list, boxes);
}

void submit_paint_list(Display* display, int screen, Drawable d, GC gc, const PaintList& list, BoxState& boxes) {
    Submitter s;
    s.boxes = &boxes;
    s.pad = line_pad(list);
    s.display = display;
    s.screen = screen;
    s.d = d;
    s.gc = gc;
    for (const PaintCmd& c : list.cmds) s.run(list, c);
    if (s.clipped) clip_for_frame(display, d, gc, nullptr);
    if (composing_on(d)) frame_layers.clipped = false;
}

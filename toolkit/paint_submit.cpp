// Issuing paint lists: the one place where the widgets' drawing turns into Xlib requests.
#include "toolkit/paint_submit.h"

#include <algorithm>
#include <array>

#include "toolkit/color_cache.h"
#include "toolkit/composite.h"
#include "toolkit/paint_measures.h"

namespace {

// Xlib arc angles are in 1/64 degree.
constexpr int quarter_turn = 90 * 64;

// Xlib sizes are unsigned: a negative side draws nothing instead of wrapping around.
unsigned int extent(int v) { return static_cast<unsigned int>(std::max(v, 0)); }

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
    const DrawTarget& t;
    Display* display = t.display;
    Drawable d = t.drawable;
    GC gc = t.gc;
    bool have_pixel = false;
    unsigned long pixel = 0;
    bool have_rgb = false;  // the last colour given as Rgb and its pixel, to skip the lookup
    Rgb last_rgb;
    unsigned long last_rgb_pixel = 0;
    bool have_font = false;
    Font font = 0;
    bool clipped = false;  // a clip of the list's own is set
    PixelRect clip;
    int pad = 2;  // line_pad of the list

    explicit Submitter(const DrawTarget& target) : t(target) {}

    void color(const PaintColor& c) {
        if (c.from_rgb && !(have_rgb && c.rgb == last_rgb)) {
            last_rgb_pixel = color_pixel(display, t.screen, c.rgb);
            last_rgb = c.rgb;
            have_rgb = true;
        }
        const unsigned long p = c.from_rgb ? last_rgb_pixel : c.pixel;
        if (have_pixel && p == pixel) return;
        XSetForeground(display, gc, p);
        have_pixel = true;
        pixel = p;
    }
    // The GC's lines as a submit starts them (fresh lines), then as the commands set them.
    int width = 0;
    int style = LineSolid;
    void lines(int w, int s) {
        if (w == width && s == style) return;
        XGCValues v;
        v.line_width = w;
        v.line_style = s;
        XChangeGC(display, gc, GCLineWidth | GCLineStyle, &v);
        width = w;
        style = s;
    }

    void plain_fill(const PaintBox& b, int x0, int y0, int x1, int y1) {
        const int w = x1 - x0, h = y1 - y0;
        const int r = b.corner_radius;
        color(b.fill);
        if (b.kind != BoxKind::plot && r > 0 && 2 * r < w && 2 * r < h) {
            XFillRectangle(display, d, gc, x0 + r, y0, extent(w - 2 * r), extent(h));
            XFillRectangle(display, d, gc, x0, y0 + r, extent(w), extent(h - 2 * r));
            for (const CornerArc& a : corner_arcs(x0, y0, x1, y1, r))
                XFillArc(display, d, gc, a.x, a.y, extent(2 * r), extent(2 * r), a.start, quarter_turn);
            return;
        }
        XFillRectangle(display, d, gc, x0, y0, extent(w), extent(h));
    }

    void plain_outline(const PaintBox& b, int x0, int y0, int x1, int y1) {
        color(b.border);
        lines(b.border_width, LineSolid);
        const int r = b.kind == BoxKind::plot ? 0 : b.corner_radius;
        if (r <= 0) {
            XDrawRectangle(display, d, gc, x0, y0, extent(x1 - x0), extent(y1 - y0));
            return;
        }
        const int sides[4][4] = {{x0 + r, y0, x1 - r, y0}, {x1, y0 + r, x1, y1 - r}, {x0, y0 + r, x0, y1 - r},
                                 {x0 + r, y1, x1 - r, y1}};
        for (const auto& l : sides) XDrawLine(display, d, gc, l[0], l[1], l[2], l[3]);
        for (const CornerArc& a : corner_arcs(x0, y0, x1, y1, r))
            XDrawArc(display, d, gc, a.x, a.y, extent(2 * r), extent(2 * r), a.start, quarter_turn);
    }

    // Whether a box would be composited on this target: the visual and depth allow it.
    bool would_composite(const PaintBox& b) const {
        if (!b.composite || !composite_visual_ok(display)) return false;
        return t.depth == 0 || t.depth == DefaultDepth(display, t.screen);
    }
    // The box operations' rules, as box_drawing.h gives them.
    void box(const PaintBox& b, int x0, int y0, int x1, int y1) {
        const bool composited = b.composite && composite_spec(t, x0, y0, b.key);
        switch (b.kind) {
        case BoxKind::fill:
        case BoxKind::plot:
            if (!composited) plain_fill(b, x0, y0, x1, y1);
            // A box of negative size has no outline to draw.
            if (b.outlined && !(composited && b.border_width <= 1) && x1 >= x0 && y1 >= y0)
                plain_outline(b, x0, y0, x1, y1);
            break;
        case BoxKind::outline:
            plain_outline(b, x0, y0, x1, y1);
            break;
        case BoxKind::panel:
            if (composited) break;
            plain_fill(b, x0, y0, x1, y1);
            plain_outline(b, x0, y0, x1, y1);
            break;
        }
    }

    // The list's clip met by the target's limit; the limit alone when the list lifts its clip.
    void set_clip(const PaintCmd& c) {
        clipped = c.x1 > c.x0 && c.y1 > c.y0;
        clip = PixelRect{c.x0, c.y0, c.x1, c.y1};
        if (!clipped && !t.limit) {
            XSetClipMask(display, gc, None);
            return;
        }
        if (!clipped) {
            clip_to_areas(display, gc, *t.limit);
            return;
        }
        if (!t.limit) {
            clip_to_areas(display, gc, {clip});
            return;
        }
        std::vector<PixelRect> within;
        for (const PixelRect& a : *t.limit) within.push_back(intersection_of(a, clip));
        clip_to_areas(display, gc, within);
    }

    void run(const PaintList& list, const PaintCmd& c) {
        if (t.limit) {
            // What reaches none of the limit's areas would be clipped away: not sent at all
            // (every command sets the colour, font and lines it draws with).
            // A clipped polyline is culled by its clip: its own reach costs a pass over its points.
            PixelRect at = clipped && c.op == PaintOp::polyline ? clip : command_reach(list, c, pad);
            if (clipped) at = intersection_of(at, clip);
            if (c.op != PaintOp::clip && !meets_any(at, *t.limit)) return;
        }
        switch (c.op) {
        case PaintOp::fill:
            color(c.color);
            XFillRectangle(display, d, gc, c.x0, c.y0, extent(c.x1 - c.x0), extent(c.y1 - c.y0));
            break;
        case PaintOp::rect:
            color(c.color);
            lines(c.line_width, c.line_style);
            XDrawRectangle(display, d, gc, c.x0, c.y0, extent(c.x1 - c.x0), extent(c.y1 - c.y0));
            break;
        case PaintOp::line:
            color(c.color);
            lines(c.line_width, c.line_style);
            XDrawLine(display, d, gc, c.x0, c.y0, c.x1, c.y1);
            break;
        case PaintOp::polyline:
            color(c.color);
            lines(c.line_width, c.line_style);
            XDrawLines(display, d, gc, const_cast<XPoint*>(list.points.data() + c.first), static_cast<int>(c.count),
                       CoordModeOrigin);
            break;
        case PaintOp::fill_arc:
            color(c.color);
            XFillArc(display, d, gc, c.x0, c.y0, extent(c.x1 - c.x0), extent(c.y1 - c.y0), c.a, c.b);
            break;
        case PaintOp::arc:
            color(c.color);
            lines(c.line_width, c.line_style);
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
            set_clip(c);
            break;
        }
    }
};

}  // namespace

void submit_paint_list(const DrawTarget& target, const PaintList& list, std::size_t first, std::size_t last) {
    last = std::min(last, list.cmds.size());
    if (first >= last) return;
    XGCValues lines;
    lines.line_width = 0;
    lines.line_style = LineSolid;
    XChangeGC(target.display, target.gc, GCLineWidth | GCLineStyle, &lines);  // no request when unchanged
    Submitter s(target);
    s.pad = line_pad(list);
    for (std::size_t i = first; i < last; ++i) s.run(list, list.cmds[i]);
    if (!s.clipped) return;
    if (target.limit) clip_to_areas(target.display, target.gc, *target.limit);
    else XSetClipMask(target.display, target.gc, None);
}

void submit_paint_list(const DrawTarget& target, const PaintList& list) {
    submit_paint_list(target, list, 0, list.back_end());
    for (std::size_t k = 0; k < list.front_count(); ++k)
        submit_paint_list(target, list, list.front_begin(k), list.front_end(k));
}

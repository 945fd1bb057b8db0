// What a paint list's commands reach and what its parts digest to, from the list alone.
#include "toolkit/paint_measures.h"

#include <algorithm>
#include <cstring>

#include "toolkit/line_reach.h"
#include "toolkit/text_measure.h"

namespace {

// The area of two corners in any order, padded by pad.
PixelRect padded_span(int x0, int y0, int x1, int y1, int pad) {
    return PixelRect{std::min(x0, x1) - pad, std::min(y0, y1) - pad, std::max(x0, x1) + pad + 1,
                     std::max(y0, y1) + pad + 1};
}

}  // namespace

int line_pad(const PaintList& list) {
    int widest = 1;
    for (const PaintCmd& c : list.cmds)
        widest = std::max(widest, static_cast<int>(c.line_width));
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
        break;
    }
    return {};
}

PixelRect part_reach(const PaintList& list, std::size_t first, std::size_t last) {
    last = std::min(last, list.cmds.size());
    const int pad = line_pad(list);
    PixelRect whole;
    // Under a clip a command changes nothing outside it (the graph's line runs on to
    // points far beyond its plot).
    bool clipped = false;
    PixelRect clip;
    for (std::size_t i = first; i < last; ++i) {
        const PaintCmd& c = list.cmds[i];
        if (c.op == PaintOp::clip) {
            clipped = c.x1 > c.x0 && c.y1 > c.y0;
            clip = PixelRect{c.x0, c.y0, c.x1, c.y1};
        }
        if (c.op == PaintOp::polyline && c.count <= long_polyline_points && !whole.empty()) {
            // A polyline within what the part reaches already adds nothing: its tips need
            // not be found (the graph's series lie over one another). A long one's reach is
            // its outer bound already.
            PixelRect outer = polyline_outer_reach(list.points.data() + c.first, c.count, pad - 1, pad);
            if (clipped) outer = intersection_of(outer, clip);
            if (outer.empty() || bounding(whole, outer) == whole) continue;
        }
        PixelRect r = command_reach(list, c, pad);
        if (clipped) r = intersection_of(r, clip);
        whole = bounding(whole, r);
    }
    return whole;
}

namespace {

// Bytes mixed into h eight at a time (a multiply and a shift a word), continued from h.
uint64_t digest_bytes(uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    const auto mix = [&h](uint64_t w) {
        h = (h ^ w) * 0x9e3779b97f4a7c15ull;
        h ^= h >> 29;
    };
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        mix(w);
    }
    uint64_t tail = n;  // the length too, so a shorter tail of zeros tells apart
    for (std::size_t i = 0; i < n; ++i) tail = (tail << 8) | p[i];
    mix(tail);
    return h;
}
template <class T>
uint64_t digest_value(uint64_t h, const T& v) {
    return digest_bytes(h, &v, sizeof v);
}
uint64_t digest_color(uint64_t h, const PaintColor& c) {
    h = digest_value(h, c.from_rgb);
    return c.from_rgb ? digest_value(digest_value(digest_value(h, c.rgb.r), c.rgb.g), c.rgb.b) : digest_value(h, c.pixel);
}

}  // namespace

uint64_t part_digest(const PaintList& list, std::size_t first, std::size_t last) {
    last = std::min(last, list.cmds.size());
    uint64_t h = 0xcbf29ce484222325ull;
    // Field by field: the records' padding holds no meaning.
    for (std::size_t i = first; i < last; ++i) {
        const PaintCmd& c = list.cmds[i];
        const int fields[] = {static_cast<int>(c.op), c.line_width, c.line_style, c.x0, c.y0, c.x1, c.y1, c.a, c.b};
        h = digest_bytes(h, fields, sizeof fields);
        h = digest_color(h, c.color);
        h = digest_value(h, c.font);
        switch (c.op) {
        case PaintOp::polyline:
            static_assert(sizeof(XPoint) == 2 * sizeof(short), "points are two shorts, no padding");
            h = digest_bytes(h, list.points.data() + c.first, c.count * sizeof(XPoint));
            break;
        case PaintOp::text:
            h = digest_bytes(h, list.chars.data() + c.first, c.count);
            break;
        case PaintOp::box: {
            const PaintBox& b = list.boxes[c.first];
            const int box_fields[] = {static_cast<int>(b.kind), b.composite, b.corner_radius, b.border_width,
                                      b.outlined};
            h = digest_bytes(h, box_fields, sizeof box_fields);
            h = digest_color(digest_color(h, b.fill), b.border);
            if (b.composite) h = digest_value(h, box_spec_hash(b.key));
            break;
        }
        default:
            break;
        }
    }
    return h;
}

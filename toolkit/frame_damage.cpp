// What a changed widget's frame recomposes: the reach of paint lists and the areas
// they damage.
#include "toolkit/frame_damage.h"

#include <algorithm>



namespace {

// The same command in two lists, with what it points at (points, bytes, box).
bool same_command(const PaintList& a, const PaintCmd& ca, const PaintList& b, const PaintCmd& cb) {
    // `first` is left out of this test: for polylines, text and boxes it is an offset into the
    // list's own arrays, and may differ where the content is equal.
    if (ca.op != cb.op || ca.unless_plot_composited != cb.unless_plot_composited || ca.x0 != cb.x0 ||
        ca.y0 != cb.y0 || ca.x1 != cb.x1 || ca.y1 != cb.y1 || ca.a != cb.a || ca.b != cb.b || !(ca.color == cb.color) ||
        ca.font != cb.font || ca.count != cb.count)
        return false;
    switch (ca.op) {
    case PaintOp::polyline:
        // The counts were found equal above, so one length serves both ranges.
        return std::equal(a.points.begin() + ca.first, a.points.begin() + ca.first + ca.count,
                          b.points.begin() + cb.first,
                          [](const XPoint& p, const XPoint& q) { return p.x == q.x && p.y == q.y; });
    case PaintOp::text:
        return a.chars.compare(ca.first, ca.count, b.chars, cb.first, cb.count) == 0;
    case PaintOp::box:
        return a.boxes[ca.first] == b.boxes[cb.first];
    default:
        // The other operations have no array compared here, so `first` is compared as a plain
        // value.
        return ca.first == cb.first;
    }
}

// What a command finds set by the ones before it in its list: the lines, the clip, and
// the last box command (box operations look back at the one before).
struct EnteringState {
    int line_width = 0, line_style = LineSolid;
    bool clipped = false;
    PixelRect clip;
    int last_box = -1;  // index of the last box command, -1 for none
};

std::vector<EnteringState> entering_states(const PaintList& list) {
    // One entry more than there are commands: states[i] holds before command i, and the last one
    // after the whole list.
    std::vector<EnteringState> states(list.cmds.size() + 1);
    EnteringState s;
    for (std::size_t i = 0; i < list.cmds.size(); ++i) {
        // Stored before the switch applies the command, so a command's own setting shows only from
        // the next entry on.
        states[i] = s;
        const PaintCmd& c = list.cmds[i];
        switch (c.op) {
        case PaintOp::line_width: s.line_width = c.a; break;
        case PaintOp::line_style: s.line_style = c.a; break;
        case PaintOp::clip:
            // An empty rectangle turns clipping off. The stored clip is then reset, so two
            // unclipped states compare equal whatever corners their clip commands carried.
            s.clipped = c.x1 > c.x0 && c.y1 > c.y0;
            s.clip = s.clipped ? PixelRect{c.x0, c.y0, c.x1, c.y1} : PixelRect{};
            break;
        case PaintOp::box: s.last_box = static_cast<int>(i); break;
        default: break;
        }
    }
    states.back() = s;
    return states;
}

bool same_state(const PaintList& a, const EnteringState& sa, const PaintList& b, const EnteringState& sb) {
    if (sa.line_width != sb.line_width || sa.line_style != sb.line_style || sa.clipped != sb.clipped ||
        !(sa.clip == sb.clip) || (sa.last_box < 0) != (sb.last_box < 0))
        return false;
    // The last boxes are compared by content, since the same box can stand at different indices
    // when commands were added or removed earlier.
    return sa.last_box < 0 || same_command(a, a.cmds[static_cast<std::size_t>(sa.last_box)], b,
                                           b.cmds[static_cast<std::size_t>(sb.last_box)]);
}

}  // namespace

void measure_reach(const PaintList& list, ListReach& out) {
    const int pad = line_pad(list);
    out.commands.resize(list.cmds.size());
    out.whole = PixelRect{};
    // Under a clip a command changes nothing outside it (the graph's line runs on to
    // points far beyond its plot).
    bool clipped = false;
    PixelRect clip;
    for (std::size_t i = 0; i < list.cmds.size(); ++i) {
        const PaintCmd& c = list.cmds[i];
        if (c.op == PaintOp::clip) {
            // The clip is updated before this command's own reach is cut, so it applies from here
            // until the next clip command.
            clipped = c.x1 > c.x0 && c.y1 > c.y0;
            clip = PixelRect{c.x0, c.y0, c.x1, c.y1};
        }
        out.commands[i] = command_reach(list, c, pad);
        if (clipped) out.commands[i] = intersection_of(out.commands[i], clip);
        out.whole = bounding(out.whole, out.commands[i]);
    }
}

PixelRect changed_reach(const PaintList& before, const PaintList& now) {
    ListReach rb, rn;
    measure_reach(before, rb);
    measure_reach(now, rn);
    return changed_reach(before, rb, now, rn);
}

PixelRect changed_reach(const PaintList& before, const ListReach& before_reach, const PaintList& now,
                        const ListReach& now_reach) {
    const std::size_t nb = before.cmds.size(), nn = now.cmds.size();
    // Length of the common start. It needs no state check, because equal commands from the first
    // one on leave equal state.
    std::size_t start = 0;
    while (start < nb && start < nn && same_command(before, before.cmds[start], now, now.cmds[start])) ++start;
    const std::vector<EnteringState> sb = entering_states(before), sn = entering_states(now);
    std::size_t end = 0;  // commands in the common end
    // Stopping at nb - start and nn - start keeps the common end from overlapping the common
    // start, and the unsigned subtractions from wrapping. For A B C against A X C, start and end
    // are both 1, leaving just B and X.
    while (end < nb - start && end < nn - start &&
           same_command(before, before.cmds[nb - 1 - end], now, now.cmds[nn - 1 - end]) &&
           same_state(before, sb[nb - 1 - end], now, sn[nn - 1 - end]))
        ++end;
    PixelRect reach;
    // Both lists' middles count: the old one for pixels no longer painted, the new one for those
    // painted now.
    for (std::size_t i = start; i < nb - end; ++i) reach = bounding(reach, before_reach.commands[i]);
    for (std::size_t i = start; i < nn - end; ++i) reach = bounding(reach, now_reach.commands[i]);
    return reach;
}

std::vector<PixelRect> damaged_areas(const std::vector<DamageItem>& items, int width, int height) {
    const PixelRect frame{0, 0, width, height};
    std::vector<PixelRect> areas;
    auto add = [&](PixelRect r) {
        r = intersection_of(r, frame);
        // Just identical rectangles are dropped here; areas that partly overlap are both kept.
        if (r.empty() || std::find(areas.begin(), areas.end(), r) != areas.end()) return;
        areas.push_back(r);
    };
    for (const DamageItem& item : items) {
        if (!item.changed) continue;
        // The exact area replaces both reaches, so `before` and `now` are not added for this item.
        if (item.exact) {
            add(item.area);
            continue;
        }
        add(item.before);
        add(item.now);
    }
    return areas;
}

std::vector<bool> items_to_redraw(const std::vector<DamageItem>& items, const std::vector<PixelRect>& areas) {
    std::vector<bool> redraw(items.size(), false);
    // Unchanged items are tested too, since recomposing an area needs whatever reaches into it.
    // `before` plays no part: an item that left an area has nothing to draw there now.
    for (std::size_t i = 0; i < items.size(); ++i) redraw[i] = meets_any(items[i].now, areas);
    return redraw;
}

PixelRect leading_fill(const PaintList& list) {
    const auto corners = [](const PaintCmd& c) {
        const PixelRect r{c.x0, c.y0, c.x1, c.y1};
        return r.empty() ? PixelRect{} : r;
    };
    // The first command other than a line setting decides the result; a clip, text or polyline in
    // that place gives an empty rectangle.
    for (const PaintCmd& c : list.cmds) {
        switch (c.op) {
        case PaintOp::line_width:
        case PaintOp::line_style:
            continue;  // draw nothing
        case PaintOp::fill:
            return corners(c);
        case PaintOp::box: {
            // A plot fills its whole rectangle, other boxes when their corners are square.
            const PaintBox& b = list.boxes[c.first];
            const bool square = b.kind == BoxKind::plot || ((b.kind == BoxKind::fill || b.kind == BoxKind::panel) &&
                                                            b.corner_radius <= 0);
            // A composited box is blended with what lies below it, and a rounded one leaves its
            // corners uncovered, so neither can stand in for the background.
            if (b.composite || !square) return {};
            return corners(c);
        }
        default:
            return {};
        }
    }
    return {};
}

std::vector<PixelRect> first_fills(const std::vector<DamageItem>& items, const std::vector<bool>& redraw,
                                   const std::vector<PixelRect>& fills) {
    std::vector<PixelRect> covers;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // `redraw` and `fills` are indexed like `items` and must be at least as long.
        if (!redraw[i] || fills[i].empty()) continue;
        bool first = true;
        // Earlier items count by their whole reach, and only if redrawn. With a fill of {40, 40,
        // 80, 80}, an earlier redrawn item reaching {0, 0, 50, 50} rules it out; were that item
        // not redrawn, the fill would be kept.
        for (std::size_t j = 0; j < i && first; ++j) first = !(redraw[j] && rects_meet(items[j].now, fills[i]));
        if (first) covers.push_back(fills[i]);
    }
    return covers;
}

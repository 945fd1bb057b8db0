// Composing a frame from the backdrop and the fronts, and where the two layers disagree
// with the draw order.
#include "toolkit/compose.h"

#include <algorithm>

#include "toolkit/box_cache.h"
#include "toolkit/cache_switch.h"
#include "toolkit/paint_measures.h"
#include "toolkit/paint_submit.h"
#include "toolkit/quiet_copy.h"

namespace {

void fill_areas(const DrawTarget& t, const std::vector<PixelRect>& areas, unsigned long pixel) {
    std::vector<XRectangle> rects = x_rectangles(areas);
    XSetForeground(t.display, t.gc, pixel);
    XFillRectangles(t.display, t.drawable, t.gc, rects.data(), static_cast<int>(rects.size()));
}

// Adds r, cut to the frame, merged with every area it meets: the areas stay apart, as
// a GC's clip rectangles must.
void add_area(std::vector<PixelRect>& areas, PixelRect r, PixelRect frame) {
    r = intersection_of(r, frame);
    if (r.empty()) return;
    for (std::size_t i = 0; i < areas.size();) {
        if (!rects_meet(areas[i], r)) {
            ++i;
            continue;
        }
        r = bounding(r, areas[i]);
        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(i));
        i = 0;  // the grown rectangle may meet one passed before
    }
    areas.push_back(r);
}

// Rebuilds `areas` of the backdrop: the background, then every back reaching into them,
// in draw order; boxes read back from the backdrop itself.
void rebuild_backdrop(const DrawTarget& backdrop, unsigned long background, std::span<const PaintList> lists,
                      std::span<const FramePart> parts, const std::vector<PixelRect>& areas) {
    DrawTarget t = backdrop;
    t.limit = &areas;
    fill_areas(t, areas, background);
    clip_to_areas(t.display, t.gc, areas);
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (meets_any(parts[i].back.reach, areas)) submit_paint_list(t, lists[i], 0, lists[i].back_end());
    XSetClipMask(t.display, t.gc, None);
}

// Puts `areas` of the backdrop in the buffer and draws every front reaching into them.
void draw_fronts(const DrawTarget& buffer, Pixmap backdrop, std::span<const PaintList> lists,
                 std::span<const FramePart> parts, const std::vector<PixelRect>& areas) {
    for (const PixelRect& a : areas)
        copy_from_pixmap_quietly(buffer.display, backdrop, buffer.drawable, buffer.gc, a.x0, a.y0, a.x1 - a.x0,
                                 a.y1 - a.y0, a.x0, a.y0);
    DrawTarget t = buffer;
    t.limit = &areas;
    bool clipped = false;
    for (std::size_t i = 0; i < lists.size(); ++i)
        for (std::size_t k = 0; k < lists[i].front_count(); ++k) {
            if (!meets_any(parts[i].fronts[k].reach, areas)) continue;
            if (!clipped) clip_to_areas(t.display, t.gc, areas);
            clipped = true;
            submit_paint_list(t, lists[i], lists[i].front_begin(k), lists[i].front_end(k));
        }
    if (clipped) XSetClipMask(t.display, t.gc, None);
}

}  // namespace

void draw_in_order(const DrawTarget& target, std::span<const PaintList> lists) {
    for (const PaintList& list : lists) submit_paint_list(target, list);
}

void draw_immediate(LastImmediate& last, const DrawTarget& window, std::span<const PaintList> lists,
                    std::span<const PixelRect> changing) {
    std::vector<PartSummary> now(lists.size());
    const auto clear = [&](const PixelRect& r) {
        if (!r.empty())
            XClearArea(window.display, window.drawable, r.x0, r.y0, static_cast<unsigned>(r.x1 - r.x0),
                       static_cast<unsigned>(r.y1 - r.y0), False);
    };
    for (const PixelRect& r : changing) clear(r);
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const PaintList& list = lists[i];
        now[i] = PartSummary{part_digest(list, 0, list.cmds.size()), part_reach(list, 0, list.cmds.size())};
        if (i < last.lists.size() && last.lists[i].digest != now[i].digest) clear(last.lists[i].reach);
        const int pad = line_pad(list);
        for (const PaintCmd& c : list.cmds)
            if (c.op == PaintOp::box && list.boxes[c.first].composite) clear(command_reach(list, c, pad));
    }
    last.lists = std::move(now);
    draw_in_order(window, lists);
}

FramePart measure_parts(const PaintList& list, const FramePart* before) {
    // A part that digests as before reaches as before: its reach (a pass over a long
    // polyline's points) is taken over.
    const auto summary = [&](std::size_t first, std::size_t last, const PartSummary* was) {
        const uint64_t digest = part_digest(list, first, last);
        return PartSummary{digest, was && was->digest == digest ? was->reach : part_reach(list, first, last)};
    };
    FramePart p;
    p.back = summary(0, list.back_end(), before ? &before->back : nullptr);
    for (std::size_t k = 0; k < list.front_count(); ++k) {
        const PartSummary* was = before && k < before->fronts.size() ? &before->fronts[k] : nullptr;
        p.fronts.push_back(summary(list.front_begin(k), list.front_end(k), was));
    }
    return p;
}

PixelRect back_shows_of(const PaintList& list) {
    const int pad = line_pad(list);
    PixelRect shows;
    for (std::size_t i = 0; i < std::min(list.back_end(), list.cmds.size()); ++i) {
        const PaintCmd& c = list.cmds[i];
        PixelRect r = command_reach(list, c, pad);
        if (c.op == PaintOp::box && list.boxes[c.first].composite) {
            // The margin's outer rows hold no shadow: the image's visible pixels, and the
            // plain shapes it may fall back to.
            const BoxImage& image = cached_box_image(list.boxes[c.first].key);
            r = bounding(shifted(image.visible, c.x0 - image.margin, c.y0 - image.margin),
                         PixelRect{c.x0 - pad, c.y0 - pad, c.x1 + pad + 1, c.y1 + pad + 1});
        }
        shows = bounding(shows, r);
    }
    return shows;
}

std::vector<PixelRect> layer_conflicts(std::span<const FramePart> parts) {
    std::vector<PixelRect> conflicts;
    // What every back after list i shows, bounded: a front outside it meets none of them,
    // which spares most of the pairs in a window laid out in rows.
    std::vector<PixelRect> later(parts.size() + 1);
    for (std::size_t i = parts.size(); i-- > 0;) later[i] = bounding(later[i + 1], parts[i].back_shows);
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (const PartSummary& front : parts[i].fronts)
            for (std::size_t j = i + 1; j < parts.size() && rects_meet(front.reach, later[j]); ++j) {
                const PixelRect c = intersection_of(front.reach, parts[j].back_shows);
                if (!c.empty()) conflicts.push_back(c);
            }
    return conflicts;
}

std::vector<PixelRect> compose_frame(LastFrame& last, const DrawTarget& buffer, unsigned long background,
                                     std::span<const PaintList> lists, bool fresh) {
    const PixelRect whole{0, 0, buffer.width, buffer.height};
    if (!caching_enabled()) {
        fill_areas(buffer, {whole}, background);
        draw_in_order(buffer, lists);
        last.drawn = false;
        return {whole};
    }
    Display* display = buffer.display;
    const bool reset = fresh || !last.drawn || last.width != buffer.width || last.height != buffer.height ||
                       last.background != background || last.parts.size() != lists.size();
    if (last.backdrop == 0 || last.width != buffer.width || last.height != buffer.height) {
        if (last.backdrop != 0) XFreePixmap(display, last.backdrop);
        last.backdrop = XCreatePixmap(display, buffer.drawable, static_cast<unsigned>(buffer.width),
                                      static_cast<unsigned>(buffer.height), static_cast<unsigned>(buffer.depth));
        last.width = buffer.width;
        last.height = buffer.height;
    }
    last.drawn = false;  // until this frame is complete
    DrawTarget backdrop = buffer;
    backdrop.drawable = last.backdrop;

    std::vector<FramePart> now(lists.size());
    std::vector<PixelRect> back_damage, damage;
    if (reset) back_damage.push_back(whole);
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const FramePart* before = reset ? nullptr : &last.parts[i];
        now[i] = measure_parts(lists[i], before);
        if (before && before->back.digest == now[i].back.digest) {
            now[i].back_shows = before->back_shows;
        } else {
            now[i].back_shows = back_shows_of(lists[i]);
            if (before) {
                add_area(back_damage, before->back.reach, whole);
                add_area(back_damage, now[i].back.reach, whole);
            }
        }
        if (!before) continue;
        // A part that changed, came or went: where it was and where it is.
        for (std::size_t k = 0; k < std::max(before->fronts.size(), now[i].fronts.size()); ++k) {
            const PartSummary* was = k < before->fronts.size() ? &before->fronts[k] : nullptr;
            const PartSummary* is = k < now[i].fronts.size() ? &now[i].fronts[k] : nullptr;
            if (was && is && was->digest == is->digest) continue;
            if (was) add_area(damage, was->reach, whole);
            if (is) add_area(damage, is->reach, whole);
        }
    }
    if (!back_damage.empty()) rebuild_backdrop(backdrop, background, lists, now, back_damage);
    for (const PixelRect& r : back_damage) add_area(damage, r, whole);
    last.parts = std::move(now);
    last.background = background;
    if (damage.empty()) {
        last.drawn = true;
        return {};
    }
    // Where a front lies under a later back only the draw order gives the pixels.
    bool in_order = false;
    for (const PixelRect& c : layer_conflicts(last.parts)) in_order = in_order || meets_any(c, damage);
    if (in_order) {
        fill_areas(buffer, {whole}, background);
        draw_in_order(buffer, lists);
        damage = {whole};
    } else {
        draw_fronts(buffer, last.backdrop, lists, last.parts, damage);
    }
    last.drawn = true;
    return damage;
}

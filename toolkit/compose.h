// A frame composed in the back buffer (dirty and retained modes) from two layers: the
// backdrop, a pixmap holding the background and every list's back in draw order, and
// the lists' front parts drawn over a copy of it. A frame draws again only where a part
// changed: the old and new reach of each changed part, and there every part that meets it.
//
// This equals drawing each list whole in draw order as long as no front lies under a
// later list's back; where the damage meets such a place (a shadow reaching over an
// earlier widget's text) the frame is composed whole in draw order instead.
#pragma once
#include <X11/Xlib.h>
#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/draw_target.h"
#include "toolkit/paint_list.h"

// One part of a list as a frame drew it: its digest and reach (part_digest, part_reach).
struct PartSummary {
    uint64_t digest = 0;
    PixelRect reach;
    friend bool operator==(const PartSummary&, const PartSummary&) = default;
};

// One list's parts as a frame drew them.
struct FramePart {
    PartSummary back;
    PixelRect back_shows;  // what the back visibly changes: composited boxes by their image's visible pixels
    std::vector<PartSummary> fronts;
};

// What the last frame composed in the back buffer left: the backdrop and each list's parts.
struct LastFrame {
    Pixmap backdrop = 0;
    int width = 0, height = 0;
    unsigned long background = 0;
    bool drawn = false;  // the back buffer and the backdrop hold the frame of `parts`
    std::vector<FramePart> parts;
};

// Composes the frame of `lists` (in draw order) in buffer, the back buffer, which holds
// the frame `last` describes unless `fresh` (a new pixmap). Returns the areas whose
// pixels may have changed: the whole buffer for a whole frame, none for an unchanged
// one. With the caches off every frame is drawn whole in draw order, the reference path.
std::vector<PixelRect> compose_frame(LastFrame& last, const DrawTarget& buffer, unsigned long background,
                                     std::span<const PaintList> lists, bool fresh);

// Draws each list whole, back then front, in draw order: the frame's definition.
void draw_in_order(const DrawTarget& target, std::span<const PaintList> lists);

// What the last frame drawn straight onto the window left: each list's digest and reach.
struct LastImmediate {
    std::vector<PartSummary> lists;
};

// The immediate mode's frame: drawn straight onto the window, over the last one. What
// would not come out as drawing in order onto the background is cleared first: the
// areas of what changes (`changing`, the window's to name), where a list that changed
// drew last, and under every composited box (it blends over what lies there), shadow
// included; then every list is drawn in order.
void draw_immediate(LastImmediate& last, const DrawTarget& window, std::span<const PaintList> lists,
                    std::span<const PixelRect> changing);

// Where a front lies under a later list's back: the places in which the two layers
// would not give the frame, from the parts of one frame.
std::vector<PixelRect> layer_conflicts(std::span<const FramePart> parts);

// A list's parts measured: digests and reaches (a part digesting as in `before`, when
// given, keeps its reach); back_shows is left empty (it needs the box images, so a
// frame finds it only for a back that changed: back_shows_of).
FramePart measure_parts(const PaintList& list, const FramePart* before = nullptr);
PixelRect back_shows_of(const PaintList& list);

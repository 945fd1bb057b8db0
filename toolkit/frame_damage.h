// Recomposing only what changed: a frame composed over the last one in the back buffer
// redraws the areas of the items (widgets) whose paint lists differ from last frame's,
// and every item reaching into those areas, in draw order. Pure: no X requests.
#pragma once
#include <vector>

#include "toolkit/box_image.h"
#include "toolkit/paint_list.h"

// Every pixel submitting the list may change, from the list alone: composited boxes
// with their shadow margin, plain shapes and lines padded by the widest line the list
// sets, text by its font's ink. Conservative; empty for an empty list.
PixelRect paint_reach(const PaintList& list);

// The smallest rectangle holding both (either may be empty).
PixelRect bounding(PixelRect a, PixelRect b);
PixelRect intersection_of(PixelRect a, PixelRect b);
bool rects_meet(PixelRect a, PixelRect b);
bool meets_any(PixelRect r, const std::vector<PixelRect>& areas);

// One item of a frame as drawn last time and as it is now.
struct DamageItem {
    PixelRect before;  // its reach in the last frame
    PixelRect now;     // its reach in this one
    bool changed = false;
};

// The areas to recompose, within a width x height frame: for each changed item what
// it covered and what it covers (equal ones once). Empty when nothing changed.
std::vector<PixelRect> damaged_areas(const std::vector<DamageItem>& items, int width, int height);

// Which items are drawn again: those whose reach now meets a damaged area.
std::vector<bool> items_to_redraw(const std::vector<DamageItem>& items, const std::vector<PixelRect>& areas);

// The rectangle the list's first drawing command fills whole with one opaque colour
// (a fill, or a plain-shape box filled square); empty when the list starts otherwise.
PixelRect leading_fill(const PaintList& list);

// Of the items drawn again, in draw order, the leading fills (leading_fill of each
// item's list, empty for none) that no item drawn before reaches into: there the frame
// needs no background first.
std::vector<PixelRect> first_fills(const std::vector<DamageItem>& items, const std::vector<bool>& redraw,
                                   const std::vector<PixelRect>& fills);

// What of `areas` is left once every rectangle of `covers` is taken out of it.
std::vector<PixelRect> uncovered_parts(const std::vector<PixelRect>& areas, const std::vector<PixelRect>& covers);

// Recomposing only what changed: a frame composed over the last one in the back buffer
// redraws the areas of the items (widgets) whose paint lists differ from last frame's,
// and every item reaching into those areas, in draw order. Pure: no X requests.
#pragma once
#include <vector>

#include "toolkit/box_image.h"
#include "toolkit/paint_list.h"

// Each command's reach (every pixel submitting it may change, from the list alone:
// composited boxes with their shadow margin, plain shapes and lines padded by the
// widest line the list sets, text by its font's ink; conservative) and their bounds,
// empty for an empty list. Measured once a list: comparing the list with the next
// frame's then measures nothing of it again.
struct ListReach {
    std::vector<PixelRect> commands;  // in list order
    PixelRect whole;                  // their bounds
};
void measure_reach(const PaintList& list, ListReach& out);

// One item of a frame as drawn last time and as it is now.
struct DamageItem {
    PixelRect before;  // its reach in the last frame
    PixelRect now;     // its reach in this one
    bool changed = false;
    // When set, only `area` of a changed item paints differently (see changed_reach).
    bool exact = false;
    PixelRect area;
};

// Where two lists paint differently, for the same item in two frames: the reach of
// the commands between their longest common start and their longest common end (a
// common end also entered with the same line, clip and box state). Pixels outside it
// come out the same from either list over the same pixels, as every command changes
// a pixel from that pixel alone. Empty when they paint the same.
PixelRect changed_reach(const PaintList& before, const PaintList& now);
// The same from the lists' reaches measured before.
PixelRect changed_reach(const PaintList& before, const ListReach& before_reach, const PaintList& now,
                        const ListReach& now_reach);

// The areas to recompose, within a width x height frame: for each changed item what
// it covered and what it covers, or its exact area when it has one (equal ones once).
// Empty when nothing changed.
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


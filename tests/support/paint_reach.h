// The reach of a whole paint list, for tests that check it: a frame measures each of
// its parts (part_reach in toolkit/paint_measures.h).
#pragma once
#include "toolkit/paint_measures.h"

// Every pixel submitting the list may change: the bounds of its parts' reach.
inline PixelRect paint_reach(const PaintList& list) {
    PixelRect r = part_reach(list, 0, list.back_end());
    for (std::size_t k = 0; k < list.front_count(); ++k)
        r = bounding(r, part_reach(list, list.front_begin(k), list.front_end(k)));
    return r;
}

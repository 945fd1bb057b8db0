// The reach of a whole paint list, for tests that check it: a frame measures its
// lists per command (measure_reach in toolkit/frame_damage.h).
#pragma once
#include "toolkit/frame_damage.h"

// Every pixel submitting the list may change: the bounds of measure_reach.
inline PixelRect paint_reach(const PaintList& list) {
    ListReach reach;
    measure_reach(list, reach);
    return reach.whole;
}

// Issuing a paint list's commands on a window or pixmap: the GC state one submit sets,
// the box operations' plain and composited shapes, and the culling against a limit.
#pragma once
#include <cstddef>

#include "toolkit/draw_target.h"
#include "toolkit/paint_list.h"

// Issues commands [first, last) of the list in order, starting from the lines of a
// fresh GC (width 0, solid). A clip of the list, or the limit, is lifted at the end.
// Nothing is flushed.
void submit_paint_list(const DrawTarget& target, const PaintList& list, std::size_t first, std::size_t last);
// The back, then each front part: what the list paints on its own.
void submit_paint_list(const DrawTarget& target, const PaintList& list);

// What a paint list paints, measured from the list alone (no X requests): every pixel a
// command or a part may change (its reach), and a digest that tells parts apart.
#pragma once
#include <cstddef>
#include <cstdint>

#include "toolkit/box_image.h"
#include "toolkit/paint_list.h"

// Every pixel submitting a command may change, from the list alone: a composited box
// with its shadow margin, plain shapes and lines padded by pad (line_pad of the list),
// a polyline with its miter joins, text by its font's ink. Conservative; empty for the
// commands that only set state. The one reach rule: frames and submit both use it.
PixelRect command_reach(const PaintList& list, const PaintCmd& c, int pad);
// How far the list's lines may reach past their corners and points: its widest line
// (line widths and box borders, at least 1), and a pixel for rounding and caps. Each
// submit starts from the lines of a new GC in a frame, so nothing wider is set.
int line_pad(const PaintList& list);

// The smallest rectangle holding the reach of commands [first, last), each cut to the
// list's clip in force (a part starts unclipped); empty when none draws.
PixelRect part_reach(const PaintList& list, std::size_t first, std::size_t last);
// A 64-bit digest of what commands [first, last) paint: equal parts digest equally.
uint64_t part_digest(const PaintList& list, std::size_t first, std::size_t last);

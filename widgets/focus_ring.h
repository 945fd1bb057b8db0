// The focus ring of a widget that has no box of its own to outline in the focus
// colour (the graph, the list): a frame just outside the widget, in the margin the
// window leaves around it. Buttons and entries draw theirs on their own boxes.
#pragma once
#include "frame/rgb.h"
#include "toolkit/paint_list.h"

struct Widget;

// Appends the ring: two pixels wide, just outside the widget's box (which covers
// x0..x1 - 1, y0..y1 - 1), so on the columns x0 - 2, x0 - 1, x1, x1 + 1 and the rows
// likewise. It sets the pen for what follows it in the part.
void paint_focus_ring(PaintList& out, const Widget& w, Rgb color);

// Drawing one widget alone onto its own window, as the widget tests and benchmarks
// do: the program only draws widgets in a frame (monitor/window_content.cpp).
#pragma once
#include <X11/Xlib.h>

#include "toolkit/paint_submit.h"

// Paints w into scratch (cleared first, its storage reused), submits it onto target
// and flushes.
template <class W>
void draw_widget(W&& w, Drawable target, PaintList& scratch) {
    scratch.clear();
    w.paint(scratch);
    submit_paint_list(DrawTarget{w.display, w.screen, target, w.gc, 0, 0, 0, nullptr}, scratch);
    XFlush(w.display);
}

// The same onto the widget's window, from a list of its own.
template <class W>
void draw_widget(W&& w) {
    PaintList list;
    draw_widget(w, w.window, list);
}

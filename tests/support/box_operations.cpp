// The box operations: each builds its commands and submits them at once.
#include "support/box_operations.h"

#include "toolkit/box_drawing.h"
#include "toolkit/paint_submit.h"
#include "toolkit/style.h"

namespace {

// The commands of one operation; it only grows, so calls reuse its storage.
PaintList operation_scratch;

// Every operation shares the one list, so it must be empty again on return: commands left in it
// would be drawn once more by the next call, perhaps on another drawable. For the same reason two
// calls must not overlap. The target names the display's default screen, so d is expected to
// belong to that one.
void submit_scratch(Display* display, Drawable d, GC gc) {
    submit_paint_list(DrawTarget{display, DefaultScreen(display), d, gc, 0, 0, 0, nullptr}, operation_scratch);
    operation_scratch.clear();
}

}  // namespace

void fill_rounded_rect(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1) {
    paint_fill_rounded_rect(operation_scratch, style, x0, y0, x1, y1);
    submit_scratch(display, d, gc);
}

void outline_rounded_rect(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1) {
    paint_outline_rounded_rect(operation_scratch, style, x0, y0, x1, y1);
    submit_scratch(display, d, gc);
}

// Both parts go into the list before the single submission, each with its own style.
void outlined_fill_rect(Display* display, Drawable d, GC gc, const Style& fill_style, const Style& outline_style,
                        int x0, int y0, int x1, int y1) {
    paint_outlined_fill(operation_scratch, fill_style, outline_style, x0, y0, x1, y1);
    submit_scratch(display, d, gc);
}

void draw_panel(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1) {
    paint_panel(operation_scratch, style, x0, y0, x1, y1);
    submit_scratch(display, d, gc);
}

void draw_button_face(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1) {
    paint_button_face(operation_scratch, style, x0, y0, x1, y1);
    submit_scratch(display, d, gc);
}

void fill_plot_rect(Display* display, Drawable d, GC gc, const Style& style, Rgb base, bool gradient,
                    double strength, int x0, int y0, int x1, int y1, bool replace_white, bool outlined) {
    XGCValues values;  // Xlib keeps the GC's values: no round trip
    // Read before the submission, which may leave another foreground in the GC. A caller drawing
    // several plain rectangles in one colour therefore sets the foreground again before each call.
    // The mask asks for the foreground alone, so no other field of values may be read.
    XGetGCValues(display, gc, GCForeground, &values);
    paint_plot_rect(operation_scratch, style, base, gradient, strength, x0, y0, x1, y1, replace_white,
                    pixel_color(values.foreground), outlined);
    submit_scratch(display, d, gc);
}

void draw_centered_text(Display* display, Drawable d, GC gc, const Style& style, int x0, int y0, int x1, int y1,
                        const std::string& text) {
    // The colour comes from the style and not from the GC as in fill_plot_rect, so a foreground
    // set beforehand does not choose it.
    paint_centered_text(operation_scratch, style, x0, y0, x1, y1, text, pixel_color(style.text_pixel));
    submit_scratch(display, d, gc);
}

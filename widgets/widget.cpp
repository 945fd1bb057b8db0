// The widget header's constructor and the disabled-text style copy.
#include "widgets/widget.h"

#include <utility>

#include "toolkit/style.h"

// Stores a widget's box as two corners, so x 10 with width 30 gives x1 = 40, and recolours a style
// for disabled text.
Widget::Widget(Display* display_, int screen_, Window window_, GC gc_, ToolkitContext* context_, int x, int y,
               int width, int height, std::string class_name_, std::string text_)
    : display(display_), screen(screen_), window(window_), gc(gc_), context(context_), x0(x), y0(y),
      x1(x + width), y1(y + height), class_name(std::move(class_name_)), text(std::move(text_)) {}

// Writes through the reference, so pass a widget's own copy; a shared style would keep the
// disabled colour afterwards.
PaintColor disabled_text_color(Style& style, Rgb disabled) {
    style.text_rgb = disabled;
    style.has_rgb = true;
    return rgb_color(disabled);
}

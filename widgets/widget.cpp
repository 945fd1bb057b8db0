// The widget header's constructor and rectangle test, and the disabled-text style copy.
#include "widgets/widget.h"

#include <utility>

#include "toolkit/color_cache.h"
#include "toolkit/style.h"

Widget::Widget(Display* display_, int screen_, Window window_, GC gc_, ToolkitContext* context_, int x, int y,
               int width, int height, std::string class_name_, std::string text_)
    : display(display_), screen(screen_), window(window_), gc(gc_), context(context_), x0(x), y0(y),
      x1(x + width), y1(y + height), class_name(std::move(class_name_)), text(std::move(text_)) {}

bool Widget::contains(int px, int py) const { return px >= x0 && px <= x1 && py >= y0 && py <= y1; }

PaintColor disabled_text_color(Style& style, Rgb disabled) {
    style.text_rgb = disabled;
    style.has_rgb = true;
    return rgb_color(disabled);
}

void use_disabled_text(Style& style, Display* display, int screen, Rgb disabled) {
    style.text_pixel = color_pixel(display, screen, disabled);
    style.text_rgb = disabled;
    style.has_rgb = true;
}

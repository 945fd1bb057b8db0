// Button state machine and drawing.
#include "widgets/button.h"

#include <X11/keysym.h>
#include <algorithm>
#include <utility>

#include "toolkit/box_drawing.h"
#include "toolkit/rounded_look.h"
#include "toolkit/style.h"

Button::Button(Display* display_, int screen_, Window window_, GC gc_, ToolkitContext* context_, int x, int y,
               int width, int height)
    : Widget(display_, screen_, window_, gc_, context_, x, y, width, height, "GtkButton", "Button") {}

bool Button::hit(int x, int y) const {
    const int radius = box_radius(x1 - x0, y1 - y0, 0);
    return hit_rounded_rect(x, y, x0, y0, x1, y1, radius);
}

bool Button::press(int x, int y, unsigned int button) {
    if (!visible || !hit(x, y)) return false;
    if (!enabled || button != 1) return false;
    focused = true;
    pressed = true;
    return true;
}

bool Button::release(int x, int y, unsigned int button) {
    if (!pressed || button != 1) return false;
    pressed = false;
    if (visible && hit(x, y)) activate();
    return true;
}

bool Button::key(KeySym keysym) {
    if (!focused || !enabled) return false;
    if (keysym != XK_Return && keysym != XK_space) return false;
    activate();
    return true;
}

void Button::activate() {
    if (command_id != 0) {
        activated = true;
        last_command = command_id;
    }
    if (on_click) on_click();
}

void Button::draw() {
    if (!visible) return;
    Style style = find_style(context, style_name);
    if (!enabled) use_disabled_text(style, display, screen, disabled_color);
    if (pressed) {
        std::swap(style.background_pixel, style.pressed_pixel);
        style.background_rgb = style.pressed_rgb;
    }
    draw_button_face(display, window, gc, style, x0, y0, x1, y1);

    const int width = x1 - x0, height = y1 - y0;
    if (is_default) {
        XSetForeground(display, gc, style.border_pixel);
        XDrawRectangle(display, window, gc, x0 + 1, y0 + 1, static_cast<unsigned>(width > 2 ? width - 2 : 0),
                       static_cast<unsigned>(height > 2 ? height - 2 : 0));
    }
    draw_centered_text(display, window, gc, style, x0, y0, x1, y1, text);
    if (focused) {
        // A button smaller than 6 pixels would otherwise pass a wrapped-around size.
        XSetForeground(display, gc, style.border_pixel);
        XDrawRectangle(display, window, gc, x0 + 3, y0 + 3, static_cast<unsigned>(std::max(0, width - 6)),
                       static_cast<unsigned>(std::max(0, height - 6)));
    }
    XFlush(display);
}

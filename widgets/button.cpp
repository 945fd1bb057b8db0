// Button state machine and drawing.
#include "widgets/button.h"

#include <X11/keysym.h>
#include <algorithm>
#include <utility>

#include "toolkit/box_drawing.h"
#include "toolkit/rounded_look.h"
#include "toolkit/style.h"

// Turns presses, releases and keys into activations and appends the button's look to a paint list.
// A press on the face sets pressed, the matching release clears it and calls activate if the
// pointer is still on the face, and an accepted key calls activate directly. paint reads the same
// flags, so it shows whatever state the last input left.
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
    // Cleared before activate, so on_click already sees the button as released.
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
    // Runs last, so the callback can read the command recorded above; it runs even when command_id
    // is 0.
    if (on_click) on_click();
}

void Button::paint(PaintList& out) const {
    if (!visible) return;
    Style style = find_style(context, style_name);
    const PaintColor text_color = enabled ? pixel_color(style.text_pixel) : disabled_text_color(style, disabled_color);
    if (pressed) {
        // style is a local copy, so the swap lasts for this one drawing.
        std::swap(style.background_pixel, style.pressed_pixel);
        style.background_rgb = style.pressed_rgb;
    }
    paint_button_face(out, style, x0, y0, x1, y1);

    const int width = x1 - x0, height = y1 - y0;
    const PaintColor border = pixel_color(style.border_pixel);
    // A 10-pixel width gives an outline from x0 + 1 to x0 + 9; at 2 pixels or less it is empty
    // rather than inverted.
    if (is_default)
        out.rect(x0 + 1, y0 + 1, x0 + 1 + (width > 2 ? width - 2 : 0), y0 + 1 + (height > 2 ? height - 2 : 0), border);
    paint_centered_text(out, style, x0, y0, x1, y1, text, text_color);
    // A button smaller than 6 pixels gets an empty focus outline, not a wrapped-around size.
    if (focused) out.rect(x0 + 3, y0 + 3, x0 + 3 + std::max(0, width - 6), y0 + 3 + std::max(0, height - 6), border);
    out.begin_front();  // a button is all back: it changes only when pressed or focused
}

// Button: a face with a centred caption, activated by a button-1 click on it or by
// Return/space while focused.
#pragma once
#include <X11/Xlib.h>
#include <functional>

#include "frame/rgb.h"
#include "widgets/widget.h"

struct Button : Widget {
    bool pressed = false;     // button 1 went down on it and has not been released
    bool is_default = false;  // extra outline one pixel inside the edge
    int command_id = 0;       // reported on activation; 0 = none
    Rgb disabled_color{140, 140, 140};  // caption colour when disabled; no theme override
    std::function<void()> on_click;     // may be empty
    bool activated = false;   // set by an activation with a non-zero command_id; never reset here
    int last_command = 0;     // command_id of the last such activation

    // class_name "GtkButton", text "Button".
    Button(Display* display, int screen, Window window, GC gc, ToolkitContext* context, int x, int y, int width,
           int height);

    // A button-1 press on the (rounded, while rounding is active) face of a visible,
    // enabled button sets focused and pressed and is consumed; anything else is not.
    bool press(int x, int y, unsigned int button);

    // After a press on this button, a button-1 release anywhere is consumed and
    // clears pressed; it activates the button when still on its face.
    bool release(int x, int y, unsigned int button);

    // Return or space on a focused, enabled button activates it and is consumed.
    bool key(KeySym keysym);

    // Records a non-zero command_id in activated/last_command, then runs on_click.
    void activate();

    // Appends the face (pressed colour while pressed), default outline, caption and
    // focus outline. Nothing when hidden.
    void paint(PaintList& out) const;

    // The hit test shared by press and release.
    bool hit(int x, int y) const;
};

// Named styles and the per-window toolkit context that holds them.
#pragma once
#include <X11/Xlib.h>
#include <string>
#include <vector>

#include "frame/rgb.h"

struct Style {
    unsigned long background_pixel = 0;
    unsigned long pressed_pixel = 0;  // a pressed button swaps it with the background
    unsigned long border_pixel = 0;
    unsigned long text_pixel = 0;
    Rgb background_rgb;
    Rgb pressed_rgb;
    Rgb border_rgb;
    Rgb text_rgb;
    bool has_rgb = false;       // the four Rgb fields are valid; compositing needs them
    int corner_radius = 0;      // plain-look arc radius, pixels
    int border_width = 1;       // outline width, pixels
    XFontStruct* font = nullptr;  // not owned (font cache); null: no font
    std::string name;
};

struct ToolkitContext {
    std::vector<Style> styles;  // in registration order
    Display* display = nullptr;
    Window window = 0;
    int screen = 0;
    GC gc = nullptr;
    int active_style = 0;  // index of the fallback style

    // Allocates the colours, loads the font (falling back to "fixed", then
    // "helvetica") and appends the style; with no loadable font it prints the
    // failure line on standard output and registers nothing.
    void add_style(const std::string& name, Rgb background, Rgb pressed, Rgb border, Rgb text,
                   int corner_radius, int border_width, const std::string& font_name);
};

// A copy of the first style named name; an empty or unknown name gives the style at
// active_style (resetting an out-of-range index to 0), and no styles a default Style.
Style find_style(ToolkitContext* context, const std::string& name);

// The line add_style prints when no font loads, newline included.
std::string font_failure_message(const std::string& font_name);

// Ascent plus descent of the style's font, 0 without a font.
int font_height(const Style& style);

// The header every widget record begins with. Widgets are plain records: the
// application holds each one and calls its operations; there is no tree.
#pragma once
#include <X11/Xlib.h>
#include <string>

#include "frame/rgb.h"
#include "toolkit/paint_list.h"

struct Style;
struct ToolkitContext;

struct Widget {
    Display* display = nullptr;
    int screen = 0;
    Window window = 0;  // the window it belongs to
    GC gc = nullptr;
    ToolkitContext* context = nullptr;
    int x0 = 0, y0 = 0;  // top-left corner
    int x1 = 0, y1 = 0;  // bottom-right corner: x0 + width, y0 + height
    std::string class_name;
    std::string text;
    std::string style_name;  // empty: the context's active style
    bool visible = true;
    bool enabled = true;
    bool focused = false;  // set by a press; the window keeps it on the one widget keys go to

    Widget(Display* display, int screen, Window window, GC gc, ToolkitContext* context, int x, int y, int width,
           int height, std::string class_name, std::string text);
};

// Makes a widget's copy of its style draw text in the disabled colour (its Rgb, and
// the Rgb fields marked valid) and gives that colour for the text commands.
PaintColor disabled_text_color(Style& style, Rgb disabled);

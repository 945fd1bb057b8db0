// Style registration with font fallbacks, and the style lookup widgets use at every draw.
#include "toolkit/style.h"

#include <cstdio>

#include "frame/standard_streams.h"
#include "toolkit/color_cache.h"
#include "toolkit/font_cache.h"

// Registers styles with their pixels and font already resolved, and hands out copies by name.
// add_style needs the context's display and screen set first, and appends only once a font has
// loaded. find_style then searches in registration order and falls back to active_style.
std::string font_failure_message(const std::string& font_name) {
    std::string message = "Failed to load any font (tried: ";
    if (!font_name.empty()) message += font_name + ", ";
    message += "fixed, helvetica)\n";
    return message;
}

void ToolkitContext::add_style(const std::string& name, Rgb background, Rgb pressed, Rgb border, Rgb text,
                               int corner_radius, int border_width, const std::string& font_name) {
    Style style;
    style.background_pixel = color_pixel(display, screen, background);
    style.pressed_pixel = color_pixel(display, screen, pressed);
    style.border_pixel = color_pixel(display, screen, border);
    style.text_pixel = color_pixel(display, screen, text);
    style.background_rgb = background;
    style.pressed_rgb = pressed;
    style.border_rgb = border;
    style.text_rgb = text;
    style.has_rgb = true;
    style.corner_radius = corner_radius;
    style.border_width = border_width;
    style.name = name;

    // An empty name goes straight to the fallbacks; each later load runs only when the one before
    // gave null.
    XFontStruct* font = font_name.empty() ? nullptr : load_font(display, font_name);
    if (font == nullptr) font = load_font(display, "fixed");
    if (font == nullptr) font = load_font(display, "helvetica");
    if (font == nullptr) {
        const std::string message = font_failure_message(font_name);
        std::fwrite(message.data(), 1, message.size(), stdout);
        flush_standard_output();
        return;
    }
    style.font = font;
    styles.push_back(std::move(style));
}

Style find_style(ToolkitContext* context, const std::string& name) {
    if (!name.empty()) {
        // The first match wins, so a later style of the same name is reached here only through
        // active_style.
        for (const Style& style : context->styles)
            if (style.name == name) return style;
    }
    // Must come before the range check, whose repair calls front(), undefined on an empty vector.
    if (context->styles.empty()) return Style();
    const int count = static_cast<int>(context->styles.size());
    if (context->active_style < 0 || context->active_style >= count) {
        // The reset is stored in the context, so later fallbacks use style 0 too.
        context->active_style = 0;
        return context->styles.front();
    }
    return context->styles[static_cast<std::size_t>(context->active_style)];
}

// With the default base_radius of 16, a height of 0 leaves radius_basis at 16.
int font_height(const Style& style) {
    return style.font != nullptr ? style.font->ascent + style.font->descent : 0;
}

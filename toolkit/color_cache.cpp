// The colour cache: one ordered map from (display, screen, 24-bit colour) to a pixel.
#include "toolkit/color_cache.h"

#include <map>
#include <optional>
#include <tuple>

#include "toolkit/cache_switch.h"

namespace {

using ColorKey = std::tuple<Display*, int, unsigned long>;

// Made on first use; allocated cells are never freed.
std::optional<std::map<ColorKey, unsigned long>> color_cache;

}  // namespace

XColor color_request(int red, int green, int blue) {
    XColor color{};
    // A shift by 8, not a scale to 65535.
    color.red = static_cast<unsigned short>((red & 0xFF) << 8);
    // Components wrap rather than clamp: 300 asks for the same green as 44.
    color.green = static_cast<unsigned short>((green & 0xFF) << 8);
    color.blue = static_cast<unsigned short>((blue & 0xFF) << 8);
    color.flags = DoRed | DoGreen | DoBlue;
    return color;
}

unsigned long color_pixel(Display* display, int screen, int red, int green, int blue) {
    // Masks as color_request does, so inputs that lead to the same request share one entry.
    const unsigned long rgb = static_cast<unsigned long>(red & 0xFF) << 16 |
                              static_cast<unsigned long>(green & 0xFF) << 8 | static_cast<unsigned long>(blue & 0xFF);
    // Read once, so the insertion below runs only if the map was made here.
    const bool caching = caching_enabled();
    const ColorKey key{display, screen, rgb};
    if (caching) {
        if (!color_cache) color_cache.emplace();
        auto it = color_cache->find(key);
        if (it != color_cache->end()) return it->second;
    }
    XColor color = color_request(red, green, blue);
    // A failure returns before the insertion, so the next call for this colour asks the server
    // again.
    if (!XAllocColor(display, DefaultColormap(display, screen), &color)) return BlackPixel(display, screen);
    if (caching) color_cache->emplace(key, color.pixel);
    return color.pixel;
}

// Entries match by pointer value alone. A later connection could get the same address, and a
// leftover entry would then hand it a pixel allocated on the closed one. Other displays keep their
// entries.
void forget_colors(Display* display) {
    if (!color_cache) return;
    std::erase_if(*color_cache, [display](const auto& entry) { return std::get<0>(entry.first) == display; });
}

unsigned long color_pixel(Display* display, int screen, Rgb color) {
    return color_pixel(display, screen, color.r, color.g, color.b);
}

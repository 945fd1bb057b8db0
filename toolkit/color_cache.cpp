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

unsigned long color_pixel(Display* display, int screen, int red, int green, int blue) {
    // Only the low 8 bits of each component take part, in the key and in the request.
    red &= 0xFF;
    green &= 0xFF;
    blue &= 0xFF;
    const unsigned long rgb = static_cast<unsigned long>(red) << 16 | static_cast<unsigned long>(green) << 8 |
                              static_cast<unsigned long>(blue);
    const bool caching = caching_enabled();
    const ColorKey key{display, screen, rgb};
    if (caching) {
        if (!color_cache) color_cache.emplace();
        auto it = color_cache->find(key);
        if (it != color_cache->end()) return it->second;
    }
    XColor color{};
    // A shift by 8, not a scale to 65535: 255 asks for 65280.
    color.red = static_cast<unsigned short>(red << 8);
    color.green = static_cast<unsigned short>(green << 8);
    color.blue = static_cast<unsigned short>(blue << 8);
    color.flags = DoRed | DoGreen | DoBlue;
    if (!XAllocColor(display, DefaultColormap(display, screen), &color)) return BlackPixel(display, screen);
    if (caching) color_cache->emplace(key, color.pixel);
    return color.pixel;
}

unsigned long color_pixel(Display* display, int screen, Rgb color) {
    return color_pixel(display, screen, color.r, color.g, color.b);
}

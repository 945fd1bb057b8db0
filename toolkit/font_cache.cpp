// The font cache: one ordered map from (display, font name) to the loaded font.
#include "toolkit/font_cache.h"

#include <map>
#include <optional>
#include <utility>

#include "toolkit/cache_switch.h"

namespace {

using FontKey = std::pair<Display*, std::string>;

// Made on first use; fonts stay loaded until the process ends.
std::optional<std::map<FontKey, XFontStruct*>> font_cache;

}  // namespace

XFontStruct* load_font(Display* display, const std::string& name) {
    const bool caching = caching_enabled();  // read at the first call, name or not
    if (name.empty()) return nullptr;
    if (!caching) return XLoadQueryFont(display, name.c_str());
    if (!font_cache) font_cache.emplace();
    FontKey key{display, name};
    auto it = font_cache->find(key);
    if (it != font_cache->end()) return it->second;
    XFontStruct* font = XLoadQueryFont(display, name.c_str());
    if (font != nullptr) font_cache->emplace(std::move(key), font);
    return font;
}

void forget_fonts(Display* display) {
    if (!font_cache) return;
    std::erase_if(*font_cache, [display](const auto& entry) { return entry.first.first == display; });
}

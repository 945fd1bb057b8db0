// Text widths through the bounded width cache, and byte-wise elision.
#include "toolkit/text_measure.h"

#include <optional>
#include <string>
#include <unordered_map>

#include "toolkit/cache_switch.h"
#include "toolkit/style.h"

namespace {

// Beyond this many entries the table is emptied before the next store.
constexpr std::size_t text_width_cache_limit = 8192;

// Made on first use. Key: decimal font id, one NUL byte, the text bytes.
std::optional<std::unordered_map<std::string, int>> text_width_cache;

int measure(XFontStruct* font, const std::string& text) {
    return XTextWidth(font, text.data(), static_cast<int>(text.size()));
}

}  // namespace

int text_width(XFontStruct* font, const std::string& text) {
    if (font == nullptr) return static_cast<int>(text.size()) * 8;
    if (!caching_enabled()) return measure(font, text);
    if (!text_width_cache) text_width_cache.emplace();
    std::string key = std::to_string(font->fid);
    key.push_back('\0');
    key += text;
    auto it = text_width_cache->find(key);
    if (it != text_width_cache->end()) return it->second;
    const int width = measure(font, text);
    if (text_width_cache->size() > text_width_cache_limit) text_width_cache->clear();
    text_width_cache->emplace(std::move(key), width);
    return width;
}

int text_width_cache_size() {
    return text_width_cache ? static_cast<int>(text_width_cache->size()) : 0;
}

void clear_text_width_cache() {
    if (text_width_cache) text_width_cache->clear();
}

std::string elide_text(const Style& style, const std::string& text, int max_width) {
    if (max_width <= 0) return std::string();
    XFontStruct* font = style.font;
    if (text_width(font, text) <= max_width) return text;
    const int ellipsis = text_width(font, "...");
    std::string cut = text;
    if (max_width < ellipsis) {
        while (!cut.empty() && text_width(font, cut) > max_width) cut.pop_back();
        return cut;
    }
    while (!cut.empty() && text_width(font, cut + "...") > max_width) cut.pop_back();
    return cut + "...";
}

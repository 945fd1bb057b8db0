// Text widths through the bounded width cache, and byte-wise elision.
#include "toolkit/text_measure.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <unordered_map>

#include "toolkit/cache_switch.h"

namespace {

// Beyond this many entries the table is emptied before the next store.
constexpr std::size_t text_width_cache_limit = 8192;

struct TextWidthCache {
    // Key: decimal font id, one NUL byte, the text bytes.
    std::unordered_map<std::string, int> widths;
    std::string key;  // reused for lookups, so a hit allocates nothing
};

// Made on first use.
std::optional<TextWidthCache> text_width_cache;

int measure(XFontStruct* font, const std::string& text) {
    return XTextWidth(font, text.data(), static_cast<int>(text.size()));
}

}  // namespace

int text_width(XFontStruct* font, const std::string& text) {
    const bool caching = caching_enabled();  // read at the first call, font or not
    if (font == nullptr) return static_cast<int>(text.size()) * 8;
    if (!caching) return measure(font, text);
    if (!text_width_cache) text_width_cache.emplace();
    TextWidthCache& cache = *text_width_cache;
    char id[24];
    char* id_end = std::to_chars(id, id + sizeof id, font->fid).ptr;
    cache.key.assign(id, static_cast<std::size_t>(id_end - id));
    cache.key.push_back('\0');
    cache.key += text;
    auto it = cache.widths.find(cache.key);
    if (it != cache.widths.end()) return it->second;
    const int width = measure(font, text);
    if (cache.widths.size() > text_width_cache_limit) cache.widths.clear();
    cache.widths.emplace(cache.key, width);
    return width;
}

PixelRect text_ink_bounds(XFontStruct* font, int x, int y, const char* bytes, int n) {
    const XCharStruct& lo = font->min_bounds;
    const XCharStruct& hi = font->max_bounds;
    int left = 0, right = 0, up = font->ascent, down = font->descent;
    if (lo.width == hi.width && hi.width >= 0) {
        // Glyph i starts at most i widths along (a missing glyph takes none), and every
        // glyph lies within the overall bounds. Far past any drawable's 16-bit edge at most.
        const long long last = n > 0 ? static_cast<long long>(n - 1) * hi.width : 0;
        left = std::min<int>(lo.lbearing, 0);
        right = static_cast<int>(std::min(last + std::max<int>(hi.rbearing, hi.width), 1LL << 20));
        up = std::max<int>(hi.ascent, up);
        down = std::max<int>(hi.descent, down);
    } else {
        int direction = 0, ascent = 0, descent = 0;
        XCharStruct ink{};
        XTextExtents(font, bytes, n, &direction, &ascent, &descent, &ink);  // the font's own metrics: no request
        left = std::min<int>(ink.lbearing, 0);
        right = std::max<int>(ink.rbearing, ink.width);
        up = std::max<int>(ink.ascent, up);
        down = std::max<int>(ink.descent, down);
    }
    return PixelRect{x + left - 1, y - up - 1, x + right + 1, y + down + 1};
}

int text_width_cache_size() {
    return text_width_cache ? static_cast<int>(text_width_cache->widths.size()) : 0;
}

void clear_text_width_cache() {
    if (text_width_cache) text_width_cache->widths.clear();
}

std::string elide_text(const std::string& text, int max_width, const Elision& elision,
                       const std::function<int(const std::string&)>& width_of) {
    if (max_width < elision.least_width) return std::string();
    if (width_of(text) <= max_width) return text;
    std::string cut = text;
    if (!elision.dots_always && max_width < width_of(elision.dots)) {
        while (!cut.empty() && width_of(cut) > max_width) cut.pop_back();
        return cut;
    }
    while (!cut.empty() && width_of(cut + elision.dots) > max_width) cut.pop_back();
    return cut + elision.dots;
}

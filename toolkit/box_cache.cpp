// The process-wide box image cache: one unordered_map keyed by appearance.
#include "toolkit/box_cache.h"

#include <optional>
#include <unordered_map>

namespace {

// More images than this empties the table before the next insertion.
constexpr std::size_t box_cache_limit = 1024;

struct BoxSpecHash {
    std::size_t operator()(const BoxSpec& spec) const { return static_cast<std::size_t>(box_spec_hash(spec)); }
};

using BoxCache = std::unordered_map<BoxSpec, BoxImage, BoxSpecHash>;

// Made on first use with one bucket and a maximum load factor of 1.0.
std::optional<BoxCache> box_cache;

}  // namespace

const BoxImage& cached_box_image(const BoxSpec& spec) {
    if (!box_cache) {
        box_cache.emplace(1);
        box_cache->max_load_factor(1.0f);
    }
    auto it = box_cache->find(spec);
    if (it != box_cache->end()) return it->second;
    BoxImage image = render_box_rgba(spec);
    if (box_cache->size() > box_cache_limit) box_cache->clear();
    return box_cache->emplace(spec, std::move(image)).first->second;
}

std::size_t box_cache_size() {
    return box_cache ? box_cache->size() : 0;
}

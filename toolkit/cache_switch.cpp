// The process-wide ORVEL_NO_CACHE answer shared by the font, colour and width caches.
#include "toolkit/cache_switch.h"

#include <cstdlib>
#include <cstring>

namespace {

enum class CacheSwitch { unread, on, off };

// Leaves unread once, at the first question, and never changes afterwards.
CacheSwitch cache_switch = CacheSwitch::unread;

}  // namespace

bool caching_enabled_for(const char* value) {
    if (value == nullptr) return true;
    return std::strcmp(value, "1") != 0 && std::strcmp(value, "on") != 0;
}

bool caching_enabled() {
    if (cache_switch == CacheSwitch::unread)
        cache_switch = caching_enabled_for(std::getenv("ORVEL_NO_CACHE")) ? CacheSwitch::on : CacheSwitch::off;
    return cache_switch == CacheSwitch::on;
}

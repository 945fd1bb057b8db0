// Test bed: what list_themes writes, as a string.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/theme.h"

inline std::string theme_listing_text() {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    list_themes(out);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// How often a text holds a part, overlapping places counted: the tests count lines
// the program printed ("samples: ", "selftest: ok") with it.
#pragma once
#include <cstddef>
#include <string>

inline std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Monotonic queues of the kept values' extremes.
#include "monitor/window_range.h"

void WindowRange::add(std::int64_t index, double value) {
    // A later value lower than an earlier one leaves that one never the minimum again
    // (it expires first); likewise for the maximum.
    while (!lows.empty() && lows.back().second > value) lows.pop_back();
    lows.emplace_back(index, value);
    while (!highs.empty() && highs.back().second < value) highs.pop_back();
    highs.emplace_back(index, value);
}

void WindowRange::expire_before(std::int64_t first) {
    while (!lows.empty() && lows.front().first < first) lows.pop_front();
    while (!highs.empty() && highs.front().first < first) highs.pop_front();
}

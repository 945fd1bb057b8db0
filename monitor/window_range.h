// The minimum and maximum of the values a run keeps (kept_window.h) as they slide: each
// value is added and expired once, O(1) amortised per value, whatever the window's length.
#pragma once
#include <cstdint>
#include <deque>
#include <utility>

struct WindowRange {
    // Candidates for the minimum (values rising) and the maximum (values falling), each
    // with the run's number of its sample; the front is the answer.
    std::deque<std::pair<std::int64_t, double>> lows, highs;

    // The value of sample number index, later than every one added before.
    void add(std::int64_t index, double value);
    // Forgets the values of samples before first.
    void expire_before(std::int64_t first);
    bool empty() const { return lows.empty(); }
    // Of the values added and not expired; 0 when empty.
    double min() const { return lows.empty() ? 0.0 : lows.front().second; }
    double max() const { return highs.empty() ? 0.0 : highs.front().second; }
    void clear() {
        lows.clear();
        highs.clear();
    }
};

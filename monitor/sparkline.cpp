// Sparkline levels and their console and row renderings.
#include "monitor/sparkline.h"

#include <algorithm>

namespace {

constexpr int sparkline_width = 60;
// U+2581..U+2588, three bytes each, lowest level first.
constexpr const char block_levels[] = "\u2581\u2582\u2583\u2584\u2585\u2586\u2587\u2588";

// Needs n of at least 1, since values[0] is read unchecked; the callers return early otherwise. A
// NaN after the first value is passed over, but a NaN in first place stays in both bounds.
void value_range(const double* values, int n, double& lo, double& hi) {
    lo = hi = values[0];
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, values[i]);
        hi = std::max(hi, values[i]);
    }
}

}  // namespace

int spark_level(double v, double lo, double hi) {
    // Written negated so that a NaN bound also takes the middle level; it also keeps the division
    // below from dividing by zero.
    if (!(lo < hi)) return 4;
    // Adding 0.5 makes the later truncation round to the nearest level: 45 in 40..60 gives 0.25 *
    // 7 + 0.5 = 2.25, level 2.
    double scaled = (v - lo) / (hi - lo) * 7 + 0.5;
    // Clamp before converting: a double beyond int's range has no defined conversion.
    if (!(scaled >= 0)) return 0;
    // v equal to hi scales to 7.5 and ends here.
    if (scaled >= 7) return 7;
    return static_cast<int>(scaled);
}

std::string console_sparkline(const double* values, int n) {
    if (n < 1) return {};
    double lo = 0, hi = 0;
    value_range(values, n, lo, hi);
    return console_sparkline(values, n, lo, hi);
}

std::string console_sparkline(const double* values, int n, double lo, double hi) {
    if (n < 1) return {};
    std::string out;
    for (int i = std::max(0, n - sparkline_width); i < n; ++i)
        out.append(block_levels + 3 * spark_level(values[i], lo, hi), 3);
    return out;
}

std::string row_sparkline(const std::vector<double>& samples, int i) {
    if (i < 0 || static_cast<size_t>(i) >= samples.size()) return {};
    double lo = 0, hi = 0;
    value_range(samples.data(), i + 1, lo, hi);
    return row_sparkline(samples, i, lo, hi);
}

std::string row_sparkline(const std::vector<double>& samples, int i, double lo, double hi) {
    if (i < 0 || static_cast<size_t>(i) >= samples.size()) return {};
    // The null pointer is never read: with earlier_n 0, every j picks from kept.
    return row_sparkline(nullptr, 0, samples.data(), i, lo, hi);
}

std::string row_sparkline(const double* earlier, int earlier_n, const double* kept, int i, double lo, double hi) {
    if (i < 0) return {};
    // j counts through the whole history: earlier's values first.
    const int m = earlier_n + i + 1;
    std::string out;
    // With earlier_n 50 and i 19, m is 70: j runs from 10 to 69, and j 50 reads kept[0].
    for (int j = std::max(0, m - sparkline_width); j < m; ++j)
        out.push_back(row_spark_levels[spark_level(j < earlier_n ? earlier[j] : kept[j - earlier_n], lo, hi)]);
    return out;
}

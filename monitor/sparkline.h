// Sparklines of a run's readings: one level rule shared by the console's block
// characters and the list rows' ASCII characters. Pure text.
#pragma once
#include <string>
#include <vector>

// (v - lo) / (hi - lo) * 7 + 0.5 truncated toward zero and clamped to 0..7;
// 4 when lo is not below hi (a flat run).
int spark_level(double v, double lo, double hi);

// The last min(n, 60) values as block characters U+2581..U+2588 (three UTF-8 bytes each),
// scaled by the range of all n values, lo..hi; "" when n < 1.
std::string console_sparkline(const double* values, int n, double lo, double hi);
// The same, the range found from the n values.
std::string console_sparkline(const double* values, int n);

// The list rows' levels, lowest first.
inline constexpr const char row_spark_levels[] = ".-:=+*#@";

// The history up to row i: samples max(0, i - 59)..i as ".-:=+*#@" (lowest level first),
// scaled by the range of samples 0..i only, so a row keeps the look it had when added.
// "" when i is outside samples.
std::string row_sparkline(const std::vector<double>& samples, int i);

// The same row with the range of samples 0..i already known (lo, hi), so a caller
// building many rows can carry the range along instead of rescanning the history.
std::string row_sparkline(const std::vector<double>& samples, int i, double lo, double hi);
// The same row where the history is earlier[0..earlier_n) followed by kept[0..i]: the
// samples a run no longer keeps, then those it keeps, i indexing the kept ones.
std::string row_sparkline(const double* earlier, int earlier_n, const double* kept, int i, double lo, double hi);

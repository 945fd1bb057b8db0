// The sampling run's pure texts and numbers: entry parsing, synthetic readings, the
// shared sparkline level rule, sample, statistics and status lines, row sparklines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "monitor/sample_format.h"
#include "monitor/sparkline.h"

namespace {

// Compares the formatting, parsing and sparkline functions with fixed expected results, or with
// snprintf where inputs are random. Readings come from literal arrays or from example_run, and
// blocks turns expected levels into text through the table b, so a test can state levels instead
// of glyphs. The level rule is checked first by itself, then inside sample lines, console
// sparklines and ASCII row sparklines, which must agree on it. The tests share no changing state,
// so their order does not matter.
const std::string b[8] = {"\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};

// Levels index b unchecked, so they must lie in 0 to 7; {0, 7} gives the lowest block and then the
// full one.
std::string blocks(const std::vector<int>& levels) {
    std::string out;
    for (int l : levels) out += b[l];
    return out;
}

// Reading k lands at index k, so a prefix of a long run equals a shorter run. The statistics test
// relies on this when it passes 3, 6 or 11 values of one array.
std::vector<double> example_run(int n) {
    std::vector<double> v;
    for (int k = 0; k < n; ++k) v.push_back(example_reading(k));
    return v;
}

}  // namespace

TEST(EntryParsing, Table) {
    struct Case {
        const char* text;
        int count;
        int interval;
    };
    // Text without digits gives the defaults 11 and 1. Otherwise the leading number is clamped, to
    // 1..3600 for the count and 0..3600 for the interval, and trailing characters are ignored.
    // 4294967296 is 2^32: narrowed to 32 bits before clamping it would become 0 and give a count
    // of 1, not 3600.
    const Case cases[] = {
        {"", 11, 1},           {"abc", 11, 1},          {"-", 11, 1},
        {"0", 1, 0},           {"-1", 1, 0},            {"12", 12, 12},
        {"99999", 3600, 3600}, {"3600", 3600, 3600},    {"3601", 3600, 3600},
        {"  7x", 7, 7},        {"+5", 5, 5},            {"4294967296", 3600, 3600},
        {"-4294967296", 1, 0}, {"99999999999999999999999", 3600, 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_count_entry(c.text), c.count);
        EXPECT_EQ(parse_interval_entry(c.text), c.interval);
    }
}

TEST(ExampleReading, SequencePeriodAndRange) {
    const double first[12] = {48.0, 55.4, 53.8, 52.2, 50.6, 56.0, 54.4, 52.8, 51.2, 49.6, 55.0, 53.4};
    for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(example_reading(k), first[k]) << k;
    EXPECT_DOUBLE_EQ(example_reading(14), 57.6);
    for (int k = 0; k < 3600; ++k) {
        EXPECT_EQ(example_reading(k), example_reading(k + 45)) << k;
        EXPECT_GE(example_reading(k), 48.0);
        // The margin allows for floating-point rounding at the peak, which reading 14 reaches.
        EXPECT_LE(example_reading(k), 57.6 + 1e-9);
    }
}

TEST(SparkLevel, Table) {
    struct Case {
        double v, lo, hi;
        int level;
    };
    // The level is the position in the range times 7, rounded with halves going up, then clamped
    // to 0..7. 46.0 in 45..46.5 gives 4.67, so 5; 1.0 in 0..14 gives exactly 0.5, so 1, while 0.9
    // gives 0.45, so 0. An empty or reversed range has no usable scale and gives the middle level
    // 4.
    const Case cases[] = {
        {50.0, 50.0, 50.0, 4}, {45.0, 45.0, 46.5, 0}, {46.5, 45.0, 46.5, 7}, {46.0, 45.0, 46.5, 5},
        {55.4, 48.0, 56.0, 6}, {1.0, 0.0, 14.0, 1},   {0.9, 0.0, 14.0, 0},   {-100.0, 0.0, 1.0, 0},
        {1e300, 0.0, 1.0, 7},  {0.5, 1.0, 0.0, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(spark_level(c.v, c.lo, c.hi), c.level) << c.v << " in " << c.lo << ".." << c.hi;
}

TEST(SampleLine, ThreeLiveReadings) {
    const double v[3] = {45.0, 46.5, 46.0};
    EXPECT_EQ(format_sample_line(0, v[0], v, 1), "t=  0s   45.0 C  " + blocks({4}));
    EXPECT_EQ(format_sample_line(1, v[1], v, 2), "t=  1s   46.5 C  " + blocks({0, 7}));
    EXPECT_EQ(format_sample_line(2, v[2], v, 3), "t=  2s   46.0 C  " + blocks({0, 7, 5}));
    // A history count of 0 leaves the sparkline out but keeps the two spaces before it.
    EXPECT_EQ(format_sample_line(3600, -5.0, v, 0), "t=3600s   -5.0 C  ");
    // 100.25 is exact in binary, so this is a true tie and rounds to the even digit, 100.2.
    EXPECT_EQ(format_sample_line(10, 100.25, v, 0), "t= 10s  100.2 C  ");
}

TEST(SampleLine, SelftestLines) {
    const std::vector<double> v = example_run(6);
    // Every line rescales to the readings so far. When 56.0 arrives as the sixth, 55.4 drops from
    // level 7 to 6, because 7.4 / 8 * 7 is 6.475.
    const std::vector<std::vector<int>> levels = {
        {4}, {0, 7}, {0, 7, 5}, {0, 7, 5, 4}, {0, 7, 5, 4, 2}, {0, 6, 5, 4, 2, 7},
    };
    const char* heads[6] = {"t=  0s   48.0 C  ", "t=  0s   55.4 C  ", "t=  0s   53.8 C  ",
                            "t=  0s   52.2 C  ", "t=  0s   50.6 C  ", "t=  0s   56.0 C  "};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(format_sample_line(0, v[k], v.data(), k + 1), heads[k] + blocks(levels[k])) << k;
}

TEST(ConsoleSparkline, WindowRangeAndFlatRuns) {
    EXPECT_EQ(console_sparkline(nullptr, 0), "");
    // The minimum lies outside the last 60 values but still sets the scale.
    std::vector<double> v(70, 7.0);
    v[0] = 0.0;
    v[69] = 14.0;
    std::string expected;
    // On the scale 0..14 a 7.0 sits at 3.5 and rounds to level 4. Scaled by the visible window
    // alone, 7..14, it would be level 0.
    for (int i = 0; i < 59; ++i) expected += b[4];
    expected += b[7];
    EXPECT_EQ(console_sparkline(v.data(), 70), expected);

    const double flat[5] = {50.0, 50.0, 50.0, 50.0, 50.0};
    EXPECT_EQ(console_sparkline(flat, 5), blocks({4, 4, 4, 4, 4}));

    const std::vector<double> run = example_run(11);
    EXPECT_EQ(console_sparkline(run.data(), 11), blocks({0, 6, 5, 4, 2, 7, 6, 4, 3, 1, 6}));
}

TEST(Statistics, RunsAndLines) {
    const std::vector<double> run = example_run(11);
    EXPECT_EQ(format_statistics(11, run_statistics(run.data(), 11)), "samples: 11  min 48.0  max 56.0  avg 52.6 C");
    // The first six readings add up to 316.0, and 316 / 6 = 52.67 is shown as 52.7.
    EXPECT_EQ(format_statistics(6, run_statistics(run.data(), 6)), "samples: 6  min 48.0  max 56.0  avg 52.7 C");
    EXPECT_EQ(format_statistics(3, run_statistics(run.data(), 3)), "samples: 3  min 48.0  max 55.4  avg 52.4 C");
    const double live[3] = {45.0, 46.5, 46.0};
    EXPECT_EQ(format_statistics(3, run_statistics(live, 3)), "samples: 3  min 45.0  max 46.5  avg 45.8 C");

    RunStatistics none = run_statistics(nullptr, 0);
    EXPECT_EQ(none.min, 0.0);
    EXPECT_EQ(none.max, 0.0);
    EXPECT_EQ(none.mean, 0.0);
    // The line is cut to 127 characters rather than overrunning its buffer.
    EXPECT_EQ(format_statistics(1, RunStatistics{1e300, 1e300, 1e300}).size(), 127u);
}

TEST(StatusLine, ThreeForms) {
    EXPECT_EQ(format_status_line("", 0, 11, 0.0, 1), "zone - | samples 0 | interval 1 s");
    // With no zone name the taken count and the last reading are ignored, so 4 and 50.0 leave no
    // trace in the line.
    EXPECT_EQ(format_status_line("", 4, 11, 50.0, 0), "zone - | samples 0 | interval 0 s");
    EXPECT_EQ(format_status_line("acpitz", 0, 11, 0.0, 2), "zone acpitz | samples 0/11 | interval 2 s");
    EXPECT_EQ(format_status_line("x86_pkg_temp", 3, 3, 46.0, 1),
              "zone x86_pkg_temp | samples 3/3 | last 46.0 C | interval 1 s");
    EXPECT_EQ(format_status_line("mock-cpu", 11, 11, 55.0, 1), "zone mock-cpu | samples 11/11 | last 55.0 C | interval 1 s");
}

// --fahrenheit: the same lines with every temperature shown in F, the sparklines' levels
// as in Celsius (they scale by the run's own range).
TEST(FahrenheitTexts, SampleStatisticsAndStatusLines) {
    constexpr auto F = TemperatureUnit::fahrenheit;
    const double v[3] = {45.0, 46.5, 46.0};
    EXPECT_EQ(format_sample_line(0, v[0], v, 1, F), "t=  0s  113.0 F  " + blocks({4}));
    EXPECT_EQ(format_sample_line(1, v[1], v, 2, F), "t=  1s  115.7 F  " + blocks({0, 7}));
    // This overload is handed the range, which stays in Celsius like the readings even though the
    // text is in F.
    EXPECT_EQ(format_sample_line(2, v[2], v, 3, 45.0, 46.5, F), "t=  2s  114.8 F  " + blocks({0, 7, 5}));
    EXPECT_EQ(format_sample_line(0, 48.0, v, 0, F), "t=  0s  118.4 F  ");
    EXPECT_EQ(format_sample_line(0, -40.0, v, 0, F), "t=  0s  -40.0 F  ");
    EXPECT_EQ(format_sample_line(0, -128.0, v, 0, F), "t=  0s  -198.4 F  ");
    // The mean is converted before it is rounded: 45.833 C is 114.5 F, whereas the rounded 45.8
    // would give 114.4.
    EXPECT_EQ(format_statistics(3, run_statistics(v, 3), F), "samples: 3  min 113.0  max 115.7  avg 114.5 F");
    EXPECT_EQ(format_sensor_statistics(3, run_statistics(v, 3), "Tctl", F),
              "samples: 3  min 113.0  max 115.7  avg 114.5 F Tctl");
    EXPECT_EQ(format_status_line("acpitz", 3, 3, 46.0, 1, {}, -1, F),
              "zone acpitz | samples 3/3 | last 114.8 F | interval 1 s");
    EXPECT_EQ(format_status_line("* (2 sensors)", 5, 11, 50.0, 1, "Tctl", -1, F),
              "zone * (2 sensors) | samples 5/11 | last 122.0 F Tctl | interval 1 s");
    EXPECT_EQ(format_status_line("acpitz", 0, 11, 0.0, 2, {}, -1, F), "zone acpitz | samples 0/11 | interval 2 s");
}

// The texts a sample shows are built without printf; they are what printf prints, for
// values of every size and sign, and the status line is still cut to 511 characters.
TEST(NumberTexts, WhatPrintfPrints) {
    const unsigned seed = 20261222;
    std::mt19937_64 random(seed);
    // Values that look like ties round by their binary value: 0.05 lies just above and gives 0.1,
    // 0.15 lies just below and gives 0.1, and 0.25 is exact and gives the even 0.2. Negative zero
    // keeps its sign.
    std::vector<double> values = {0.05, 0.15, 0.25, -0.05, -0.0, 0.0, 45.25, 99.95, 1e300, 5e-324,
                                  std::numeric_limits<double>::max(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double any = 0;
        // Random bit patterns reach the whole range of exponents, including subnormals, infinities
        // and NaNs.
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
        // Thousandths from -100 to 100, near real temperatures. The cast comes before the
        // subtraction because the generator's result is unsigned and would wrap below zero.
        values.push_back(static_cast<double>(static_cast<long long>(random() % 200001) - 100000) / 1000.0);
    }
    for (double v : values) {
        for (int width : {0, 5}) {
            // The largest double needs 309 digits, a sign and ".0", so 400 bytes hold it uncut.
            char want[400];
            std::snprintf(want, sizeof want, "%*.1f", width, v);
            // The leading x shows that the function appends, and that padding counts the number's
            // own characters, not the string's length.
            std::string got = "x";
            append_fixed1(got, v, width);
            ASSERT_EQ(got, std::string("x") + want) << "seed " << seed << " value " << v << " width " << width;
        }
    }
    // The smallest int has no positive counterpart in int, so negating it before extracting digits
    // would overflow.
    for (int n : {0, 7, -7, 42, 3600, -100, 12960000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        for (int width : {0, 3}) {
            char want[32];
            std::snprintf(want, sizeof want, "%*d", width, n);
            std::string got;
            append_decimal(got, n, width);
            EXPECT_EQ(got, want) << n << " width " << width;
        }
    }
    for (double v : {45.0, -0.04, 1e300}) {
        char want[512];
        // The name alone overfills the line: "zone " and 506 letters make the 511 characters, and
        // the numbers are cut off.
        const std::string name(600, 'z');
        std::snprintf(want, sizeof want, "zone %s | samples %d/%d | last %.1f C | interval %d s", name.c_str(), 3, 11, v, 2);
        EXPECT_EQ(format_status_line(name, 3, 11, v, 2), want);
        std::snprintf(want, sizeof want, "zone %s | samples %d/%d | last %.1f C | interval %d s", "acpi", 3, 11, v, 2);
        // The explicit length 7 keeps the NUL inside the string; the line must stop the name
        // there, as %s does.
        EXPECT_EQ(format_status_line(std::string("acpi\0tz", 7), 3, 11, v, 2), want);
    }
}

TEST(RowSparkline, HistoryUpToTheRow) {
    const std::vector<double> live = {45.0, 46.5, 46.0};
    EXPECT_EQ(row_sparkline(live, 0), "+");
    EXPECT_EQ(row_sparkline(live, 1), ".@");
    EXPECT_EQ(row_sparkline(live, 2), ".@*");
    // A later, lower sample does not rescale earlier rows.
    const std::vector<double> later = {45.0, 46.5, 40.0};
    EXPECT_EQ(row_sparkline(later, 1), ".@");
    // A row past the end or below zero gives an empty string.
    EXPECT_EQ(row_sparkline(live, 3), "");
    EXPECT_EQ(row_sparkline(live, -1), "");

    EXPECT_EQ(row_sparkline(example_run(11), 10), ".#*+:@#+=-#");

    const std::vector<double> long_run = example_run(150);
    EXPECT_EQ(row_sparkline(long_run, 58).size(), 59u);
    // Row 59 is the first to fill the 60-character window; later rows drop their oldest
    // characters.
    EXPECT_EQ(row_sparkline(long_run, 59).size(), 60u);
    EXPECT_EQ(row_sparkline(long_run, 149).size(), 60u);
}

TEST(RowSparkline, SameLevelsAsConsole) {
    const std::string ascii = ".-:=+*#@";
    std::vector<double> run = example_run(150);
    // From row 70 on the minimum is 30, so 48.0 moves from level 0 to 5. From row 130 the 30 has
    // left the window, yet both sparklines must still scale by it.
    run[70] = 30.0;  // widen the range midway
    for (int i = 0; i < 150; ++i) {
        const std::string row = row_sparkline(run, i);
        const std::string console = console_sparkline(run.data(), i + 1);
        // Each block character takes three bytes in UTF-8 and each ASCII one a single byte. A
        // mismatch stops the test before substr reads past the end.
        ASSERT_EQ(console.size(), 3 * row.size()) << i;
        for (size_t j = 0; j < row.size(); ++j)
            ASSERT_EQ(b[ascii.find(row[j])], console.substr(3 * j, 3)) << i << " " << j;
    }
}

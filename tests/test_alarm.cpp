// The alarm's state machine, fed readings as a run takes them, and its lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "monitor/alarm.h"

namespace {

constexpr auto C = TemperatureUnit::celsius;
constexpr auto F = TemperatureUnit::fahrenheit;

// One character per reading: '.' none, 'A' alarm, 'O' alarm over.
std::string feed(const AlarmRule& rule, double threshold, const std::vector<double>& readings,
                 double interval = 1.0) {
    // Each call starts from a fresh state, so no alarm or running hold carries over between cases.
    AlarmState state;
    std::string events;
    for (size_t k = 0; k < readings.size(); ++k) {
        // Reading k is taken at k times interval seconds, the first at 0. The threshold is passed
        // beside the rule because a rule may have none of its own, as ThresholdOfEachSensor shows.
        const AlarmEvent e = step_alarm(state, threshold, rule, readings[k], static_cast<double>(k) * interval);
        events += e == AlarmEvent::alarm ? 'A' : e == AlarmEvent::alarm_over ? 'O' : '.';
    }
    return events;
}

std::vector<double> repeated(double value, int n) { return std::vector<double>(static_cast<size_t>(n), value); }

std::vector<double> operator+(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// A position in events is the index of a reading. With a hold of 5, readings of 75 at 0, 1, 2 s
// and so on raise the alarm at 5 s, index 5; at 2 s apart the first one at or past 5 s is at 6 s,
// index 3. After the dip at 3 s the hold counts anew from 4 s, so the alarm comes at 9 s. An alarm
// ends at 2 degrees below the threshold or lower: 68.001 keeps it, 68.0 ends it.
TEST(Alarm, ReadingsAgainstThresholdAndHold) {
    // interval comes last with a default, so only the row that needs another spacing names it.
    struct Case {
        const char* label;
        AlarmRule rule;
        double threshold;
        std::vector<double> readings;
        std::string events;
        double interval = 1.0;
    } cases[] = {
        {"held at 75 for 6 s with a hold of 5: once", alarm_rule(70, 5, C), 70, repeated(75, 7), ".....A."},
        {"a 3 s spike: never", alarm_rule(70, 5, C), 70, std::vector<double>{65} + repeated(75, 4) + repeated(65, 4),
         "........."},
        {"ends below 68", alarm_rule(70, 5, C), 70, repeated(75, 6) + std::vector<double>{69, 68.5, 67.9, 60},
         ".....A..O."},
        {"exactly the threshold counts", alarm_rule(70, 5, C), 70, repeated(70, 6), ".....A"},
        {"exactly 2 below ends it", alarm_rule(70, 0, C), 70, {70, 68.001, 68.0}, "A.O"},
        {"just below the threshold starts nothing", alarm_rule(70, 0, C), 70, repeated(69.999, 5), "....."},
        {"a dip below restarts the hold", alarm_rule(70, 5, C), 70,
         repeated(75, 3) + std::vector<double>{69.9} + repeated(75, 6), ".........A"},
        {"a dip into the band after the alarm changes nothing", alarm_rule(70, 5, C), 70,
         repeated(75, 6) + std::vector<double>{69} + repeated(75, 6), ".....A......."},
        {"hold 0: the first reading at or above", alarm_rule(70, 0, C), 70, {60, 71, 72}, ".A."},
        {"never twice in a row: over, then the hold again", alarm_rule(70, 2, C), 70,
         repeated(80, 3) + std::vector<double>{60} + repeated(80, 4), "..AO..A."},
        {"hold measured in run seconds (interval 2 s)", alarm_rule(70, 5, C), 70, repeated(75, 5), "...A.", 2.0},
        {"a hold longer than the run: never", alarm_rule(70, 86400, C), 70, repeated(90, 100),
         std::string(100, '.')},
        {"below zero", alarm_rule(-10, 0, C), -10, {-20, -10, -11.5, -12}, ".A.O"},
        // 2 F below 158 F is 156 F = 68.89 C.
        {"Fahrenheit: 2 F of hysteresis", alarm_rule(70, 0, F), 70, {70, 68.9, 68.89, 68.85}, "A..O"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(feed(c.rule, c.threshold, c.readings, c.interval), c.events);
    }
}

// A threshold given in Fahrenheit and kept in Celsius is met by the millidegree reading
// shown at it, and not by one a millidegree below.
TEST(Alarm, AReadingShownAtAFahrenheitThresholdMeetsIt) {
    // Each pair is a threshold in Fahrenheit and the same temperature in Celsius: (150.8 - 32) * 5
    // / 9 is 66.0. Computed in binary floating point, such a result can land a hair off the
    // decimal reading, and one landing above it would miss the alarm in a bare comparison.
    const std::pair<double, double> cases[] = {{150.8, 66.0}, {158.0, 70.0}, {176.9, 80.5}, {212.0, 100.0}, {100.4, 38.0}};
    for (const auto& [given, reading] : cases) {
        SCOPED_TRACE(given);
        const double threshold = celsius_from_shown(given, F);
        // Both must also print alike as limits, so a line never shows a threshold other than the
        // one given.
        EXPECT_EQ(format_limit(threshold, F), format_limit(reading, F));
        EXPECT_EQ(feed(alarm_rule(threshold, 0, F), threshold, {reading}), "A");
        // Bounds any tolerance from the other side: a comparison loosened by more than a
        // millidegree would raise the alarm here.
        EXPECT_EQ(feed(alarm_rule(threshold, 0, F), threshold, {reading - 0.001}), ".");
    }
}

// A sensor flapping across the threshold a thousand times: inside the hysteresis band it
// fires once and never ends; across it every alarm is followed by its end; with a hold
// longer than each stay above, it never fires.
TEST(Alarm, FlappingFiresOnlyAsTheHysteresisAllows) {
    std::vector<double> in_band, across;
    for (int i = 0; i < 1000; ++i) {
        // 69 is below the threshold of 70 but above 68, where the alarm ends, so the first 71
        // raises it and nothing ends it.
        in_band.insert(in_band.end(), {71, 69});
        // 67 is below 68, so each pair is a full cycle of alarm and end.
        across.insert(across.end(), {71, 67});
    }
    const auto count = [](const std::string& events, char e) { return std::count(events.begin(), events.end(), e); };
    const std::string band = feed(alarm_rule(70, 0, C), 70, in_band);
    EXPECT_EQ(count(band, 'A'), 1);
    EXPECT_EQ(count(band, 'O'), 0);
    const std::string crossing = feed(alarm_rule(70, 0, C), 70, across);
    EXPECT_EQ(count(crossing, 'A'), 1000);
    EXPECT_EQ(count(crossing, 'O'), 1000);
    // Equal counts alone would allow two alarms followed by two ends; these two checks demand
    // strict alternation.
    EXPECT_EQ(crossing.find("AA"), std::string::npos);
    EXPECT_EQ(crossing.find("OO"), std::string::npos);
    std::string stripped;
    for (const char e : crossing)
        if (e != '.') stripped += e;
    EXPECT_EQ(stripped.substr(0, 4), "AOAO");
    // Each stay at 71 lasts a single reading, and the 67 one second later starts the hold over, so
    // 5 s are never reached.
    const std::string held = feed(alarm_rule(70, 5, C), 70, across);
    // Ends are counted as well, since an end without an alarm before it would be just as wrong.
    EXPECT_EQ(count(held, 'A') + count(held, 'O'), 0);
}

// The rule's own threshold wins over the sensor's high limit, 70 against 80. Without one the high
// limit is used, and the critical limit never stands in for it: a sensor with only a critical
// limit has no threshold and so no alarm.
TEST(Alarm, ThresholdOfEachSensor) {
    const SensorLimits with_high{80.0, 100.0}, critical_only{std::nullopt, 100.0};
    EXPECT_EQ(alarm_threshold(alarm_rule(70, 0, C), with_high), 70.0);
    EXPECT_EQ(alarm_threshold(alarm_rule(70, 0, C), {}), 70.0);
    EXPECT_EQ(alarm_threshold(alarm_rule(std::nullopt, 0, C), with_high), 80.0);
    EXPECT_EQ(alarm_threshold(alarm_rule(std::nullopt, 0, C), critical_only), std::nullopt);
    EXPECT_EQ(alarm_threshold(alarm_rule(std::nullopt, 0, C), {}), std::nullopt);
    EXPECT_EQ(alarm_rule(70, 5, C).hysteresis_celsius, 2.0);
    // A difference of 2 F is 2 * 5 / 9 = 10/9 C, about 1.11; the offset of 32 plays no part in a
    // difference. The hold is in seconds and does not change with the unit.
    EXPECT_NEAR(alarm_rule(70, 5, F).hysteresis_celsius, 10.0 / 9.0, 1e-12);
    EXPECT_EQ(alarm_rule(70, 5, F).hold_seconds, 5.0);
}

// Readings are shown with one decimal and limits with only the digits they need: 84.53 becomes
// 84.5, while a limit of 70 has no decimal and one of 70.25 keeps both. The reading 70.25 lies
// exactly between two decimals and is shown as 70.2. In Fahrenheit both are converted, 75 C to
// 167.0 and 70 C to 158. The name of 95 characters must come through uncut.
TEST(Alarm, Lines) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {alarm_line("x86_pkg_temp", 75.0, 70.0, 5, C),
         "warmtrace: alarm: x86_pkg_temp at 75.0 C, at or above 70 C for 5 s\n"},
        {alarm_line("x86_pkg_temp", 75.0, 70.0, 5, F),
         "warmtrace: alarm: x86_pkg_temp at 167.0 F, at or above 158 F for 5 s\n"},
        {alarm_line("hwmon coretemp Core 0", 84.53, 84.5, 0, C),
         "warmtrace: alarm: hwmon coretemp Core 0 at 84.5 C, at or above 84.5 C for 0 s\n"},
        {alarm_line("acpitz", 70.25, 70.25, 2.5, C), "warmtrace: alarm: acpitz at 70.2 C, at or above 70.25 C for 2.5 s\n"},
        {alarm_line("acpitz", 90, 86400.0 / 1000, 86400, C),
         "warmtrace: alarm: acpitz at 90.0 C, at or above 86.4 C for 86400 s\n"},
        {alarm_line(std::string(95, 'n'), 75.0, 70.0, 5, C),
         "warmtrace: alarm: " + std::string(95, 'n') + " at 75.0 C, at or above 70 C for 5 s\n"},
        {alarm_over_line("x86_pkg_temp", 67.9, C), "warmtrace: alarm over: x86_pkg_temp at 67.9 C\n"},
        {alarm_over_line("x86_pkg_temp", 48.0, F), "warmtrace: alarm over: x86_pkg_temp at 118.4 F\n"},
        {no_high_limit_line("acpitz"), "warmtrace: alarm: acpitz has no high limit; no alarm for it\n"},
        {alarm_event_word(AlarmEvent::alarm), "alarm"},
        {alarm_event_word(AlarmEvent::alarm_over), "alarm_over"},
        {alarm_event_word(AlarmEvent::none), ""},
    };
    // No trace is needed here, since a failure prints both strings and the line itself tells which
    // case it was.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

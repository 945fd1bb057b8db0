// A run's alarms: every sensor's own alarm stepped with the run's samples (held, spiking,
// ending, a sensor without a high limit or one that stopped), what a start says of the
// rule, the state texts, and the colour they are shown in, in every look.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/theme.h"
#include "monitor/run_alarms.h"
#include "monitor/sampling.h"

namespace {

// Each table row or test runs made-up sensor readings through the alarm functions and compares
// events and texts exactly. run_of builds a MonitorState without real sensors, one_sensor widens a
// plain list of readings into samples, and events_of replays those samples against an AlarmRule,
// giving back one string for each event. Readings, thresholds and limits are in Celsius
// throughout; the unit shapes the hysteresis and the shown texts. The last test swaps the global
// current_theme and puts it back.
constexpr auto C = TemperatureUnit::celsius;
constexpr auto F = TemperatureUnit::fahrenheit;

struct SensorSetup {
    const char* name;
    std::optional<double> high;
};

// Readings of one sample, one per sensor; none: the sensor's read fails (it stops).
using Sample = std::vector<std::optional<double>>;

// The sensors start with no reading. responding keeps its default, which has to be true, because
// events_of skips a sensor that does not respond.
MonitorState run_of(const std::vector<SensorSetup>& sensors) {
    MonitorState s;
    for (const SensorSetup& setup : sensors) {
        RunSensor sensor;
        sensor.name = setup.name;
        sensor.limits.high = setup.high;
        s.sensors.push_back(sensor);
    }
    s.active = true;
    return s;
}

// "k:name:alarm" for each event, sample k taken at k x interval seconds.
std::vector<std::string> events_of(MonitorState& s, const AlarmRule& rule, const std::vector<Sample>& samples,
                                   int interval) {
    // Changes s as it goes, so a state serves one replay. Each sample needs an entry for every
    // sensor, as samples[k][i] is read without a bounds check.
    std::vector<std::string> seen;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        for (std::size_t i = 0; i < s.sensors.size(); ++i) {
            RunSensor& sensor = s.sensors[i];
            // A failed read is final within a replay: once responding is false, later entries for
            // that sensor are ignored, even if they hold a number.
            if (!sensor.responding) continue;
            if (samples[k][i]) record_reading(sensor, *samples[k][i]);
            else sensor.responding = false;
        }
        // Stepped once per sample, after all its readings are recorded, so the alarms see the
        // sensors at the same moment. With interval 2, sample 3 is stepped at 6 s; with interval 0
        // every step is at 0 s.
        for (const RunAlarm& a : step_run_alarms(s, rule, static_cast<double>(k) * interval))
            seen.push_back(std::to_string(k) + ":" + a.sensor + ":" + alarm_event_word(a.event));
    }
    return seen;
}

std::vector<Sample> one_sensor(const std::vector<double>& readings) {
    std::vector<Sample> samples;
    for (double r : readings) samples.push_back({r});
    return samples;
}

}  // namespace

// In the first row 75 is reached at 2 s but lost at 5 s, which restarts the hold; reached again at
// 6 s, it has held 5 s at sample 11. The alarm then ends at 67, since 70 less 2 degrees of
// hysteresis is 68. In the Fahrenheit row 2 F is 1.11 C, so the end lies at 68.89: 68.9 keeps the
// alarm and 68.88 ends it.
TEST(RunAlarms, EachSensorStepsItsOwnAlarmWithTheRunsTime) {
    const std::optional<double> high;  // the rule's "each sensor's own high limit"
    struct Case {
        const char* what;
        std::optional<double> threshold;
        double hold;
        int interval;
        std::vector<SensorSetup> sensors;
        std::vector<Sample> samples;
        std::vector<std::string> events;
    } cases[] = {
        {"a 3 s spike does not fire, 75 held for 6 s fires once, 67 ends it", 70.0, 5, 1, {{"acpitz", {}}},
         one_sensor({60, 60, 75, 75, 75, 60, 75, 75, 75, 75, 75, 75, 75, 67}),
         {"11:acpitz:alarm", "13:acpitz:alarm_over"}},
        {"the hold counts run seconds: at interval 2, 5 s are the fourth reading", 70.0, 5, 2, {{"acpitz", {}}},
         one_sensor({75, 75, 75, 75, 69}), {"3:acpitz:alarm"}},
        {"at interval 0 no time passes: a hold is never over", 70.0, 5, 0, {{"acpitz", {}}},
         one_sensor({75, 75, 75, 75, 75, 75, 75}), {}},
        {"above 68 the alarm stays, at exactly 68 it is over", 70.0, 0, 1, {{"acpitz", {}}},
         one_sensor({70, 68.5, 68.001, 68, 70}), {"0:acpitz:alarm", "3:acpitz:alarm_over", "4:acpitz:alarm"}},
        {"every sensor has its own alarm", 70.0, 0, 1, {{"a", {}}, {"b", {}}},
         {{71.0, 60.0}, {71.0, 72.0}, {60.0, 72.0}, {60.0, 60.0}},
         {"0:a:alarm", "1:b:alarm", "2:a:alarm_over", "3:b:alarm_over"}},
        {"at the high limit: only the sensors that have one", high, 0, 1, {{"a", 80.0}, {"b", {}}, {"c", 90.0}},
         {{85.0, 99.0, 89.0}, {85.0, 99.0, 90.0}}, {"0:a:alarm", "1:c:alarm"}},
        {"a sensor that stopped responding is not stepped", 70.0, 1, 1, {{"a", {}}, {"b", {}}},
         {{75.0, 75.0}, {std::nullopt, 75.0}, {std::nullopt, 75.0}}, {"1:b:alarm"}},
        {"Fahrenheit: 2 F of hysteresis, 10/9 C", celsius_from_shown(158, F), 0, 1, {{"a", {}}},
         one_sensor({70, 69, 68.9, 68.88}), {"0:a:alarm", "3:a:alarm_over"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorState s = run_of(c.sensors);
        // The row's label picks the unit: a new Fahrenheit case must begin with that word, or it
        // runs with the Celsius hysteresis.
        const bool fahrenheit = std::string(c.what).rfind("Fahrenheit", 0) == 0;
        const AlarmRule rule = alarm_rule(c.threshold, c.hold, fahrenheit ? F : C);
        EXPECT_EQ(events_of(s, rule, c.samples, c.interval), c.events);
    }
}

TEST(RunAlarms, AFlappingSensorRaisesNoMoreThanTheHysteresisLetsThrough) {
    MonitorState s = run_of({{"acpitz", {}}});
    std::vector<double> readings;
    for (int i = 0; i < 1000; ++i) readings.push_back(i % 2 ? 69.5 : 70.5);  // never 2 below
    // Sample 0 is 70.5 and fires at once, the hold being 0. The dips to 69.5 stay above 68, so the
    // alarm neither ends nor fires again in 1000 samples.
    EXPECT_EQ(events_of(s, alarm_rule(70.0, 0, C), one_sensor(readings), 1), std::vector<std::string>{"0:acpitz:alarm"});
}

TEST(RunAlarms, TheStartSaysWhichSensorsHaveNoHighLimit) {
    const MonitorState s = run_of({{"acpitz", 80.0}, {"$(touch /tmp/x)", {}}, {"nvme", {}}});
    EXPECT_EQ(alarm_start_lines(s, alarm_rule(std::nullopt, 0, C)),
              "warmtrace: alarm: $(touch /tmp/x) has no high limit; no alarm for it\n"
              "warmtrace: alarm: nvme has no high limit; no alarm for it\n");
    // A fixed threshold applies to sensors without a high limit too, so there is nothing to
    // announce.
    EXPECT_EQ(alarm_start_lines(s, alarm_rule(70.0, 5, C)), "");
    EXPECT_EQ(alarm_start_lines(run_of({{"acpitz", 80.0}}), alarm_rule(std::nullopt, 0, C)), "");
}

// The state text is the console line without its program prefix and newline. Values are converted
// only for showing: 75.0 becomes 167.0 F, the threshold 70 becomes 158 F and 48.0 becomes 118.4 F.
// The end of an alarm names neither threshold nor hold.
TEST(RunAlarms, LinesAndStateTexts) {
    const struct {
        RunAlarm alarm;
        TemperatureUnit unit;
        const char* line;
        const char* state;
    } cases[] = {
        {{"acpitz", AlarmEvent::alarm, 75.0, 70.0, 5}, C, "warmtrace: alarm: acpitz at 75.0 C, at or above 70 C for 5 s\n",
         "alarm: acpitz at 75.0 C, at or above 70 C for 5 s"},
        {{"acpitz", AlarmEvent::alarm_over, 67.0, 70.0, 5}, C, "warmtrace: alarm over: acpitz at 67.0 C\n",
         "alarm over: acpitz at 67.0 C"},
        {{"Package id 0", AlarmEvent::alarm, 75.0, 70.0, 2.5}, F,
         "warmtrace: alarm: Package id 0 at 167.0 F, at or above 158 F for 2.5 s\n",
         "alarm: Package id 0 at 167.0 F, at or above 158 F for 2.5 s"},
        {{"x", AlarmEvent::alarm_over, 48.0, 70.0, 0}, F, "warmtrace: alarm over: x at 118.4 F\n",
         "alarm over: x at 118.4 F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_alarm_line(c.alarm, c.unit), c.line);
        EXPECT_EQ(alarm_state_text(c.alarm, c.unit), c.state);
    }
}

TEST(RunAlarms, TheAlarmColourIsTheThemesWarningColourOrThePlainAmber) {
    // current_theme is shared by every test in the process, so it is restored at the end. The
    // checks in between are EXPECTs, which do not leave the test early and skip that.
    const Theme* saved = current_theme;
    current_theme = nullptr;
    EXPECT_EQ(alarm_text_color(), plain_alarm_text_color);
    for (const Theme& theme : theme_catalogue) {
        SCOPED_TRACE(theme.id);
        current_theme = &theme;
        const Rgb c = alarm_text_color();
        EXPECT_EQ(c, theme_rgb(theme, theme_warning_color));
        // Not the label's own text colour nor the background: the alarm stands out.
        EXPECT_NE(c, theme_rgb(theme, 0));
        EXPECT_NE(c, theme_rgb(theme, 1));
    }
    current_theme = saved;
}

// --limits and --fahrenheit in process: the graph's range taking in a high limit, the
// status line's end, whose limits are shown (a run's one sensor, the hottest or the picked
// one of every sensor), and every shown temperature in F while the state stays in C; all
// on the real main window's widgets with sensors from a fixture tree.
#include "support/main_window_bed.h"
#include "support/run_views.h"
#include "support/sysfs_fixture.h"

#include <gtest/gtest.h>

#include <optional>

#include "frame/theme.h"
#include "monitor/alarm_options.h"
#include "monitor/main_window.h"
#include "monitor/presentation.h"
#include "monitor/run_texts.h"
#include "monitor/run_view.h"
#include "monitor/sensor_limits.h"
#include "monitor/window_content.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

namespace {

// Checks how a sensor's limits and the chosen temperature unit reach what the window shows. The
// LimitsRange and LimitsMarks cases call the pure helpers with tables of inputs. The LimitsView
// cases write sensor files, begin a run with start, add readings with sample and then read the
// status line, graph and list widgets. They all work on the same globals (settings, sysfs root,
// monitor state, entries), so SetUp resets these before each test, and files and settings are put
// in place before start.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment);

constexpr auto C = TemperatureUnit::celsius;
constexpr auto F = TemperatureUnit::fahrenheit;

class LimitsView : public ::testing::Test {
protected:
    SysfsFixture sysfs;
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, which would otherwise use widgets
        // that need the display.
        ASSERT_NE(app_display, nullptr);
        sampling_sysfs_root = sysfs.root();
        monitor_state = MonitorState{};
        run_alarm_settings = AlarmSettings{};
        // Showing limits and reading them are separate switches. A test can turn this one off and
        // leave runs_read_limits on, to check the display alone.
        run_alarm_settings.limits = true;
        runs_read_limits = true;
        // Leaves room for more readings than the tests take, so a run stays open unless a test
        // sets a smaller count.
        count_entry->set_text("11");
        interval_entry->set_text("1");
        zone_entry->set_text("");
    }
    // Puts the globals back for other tests in this process. The monitor state and the entries
    // stay as the test left them, since the next SetUp resets them.
    void TearDown() override {
        sampling_sysfs_root = system_sysfs_root;
        run_alarm_settings = AlarmSettings{};
        runs_read_limits = false;
    }
    // The first reading is already taken when this returns, so n later calls of sample give n + 1
    // samples. An empty zone makes a run of one sensor, "*" one of all sensors. Standard output is
    // captured and dropped to keep the test log readable.
    void start(const std::string& zone = "") {
        zone_entry->set_text(zone);
        testing::internal::CaptureStdout();
        start_sampling(false);
        testing::internal::GetCapturedStdout();
    }
    // Takes a reading at once instead of waiting for the interval. The state changes first, and
    // the change that take_sample returns then tells show_run_change what to update.
    void sample() {
        testing::internal::CaptureStdout();
        show_run_change(take_sample(monitor_state));
        testing::internal::GetCapturedStdout();
    }
};

// The size check matters: with a text shorter than n the unsigned subtraction would wrap and
// substr would throw.
std::string ends_of(const std::string& text, std::size_t n) { return text.size() < n ? text : text.substr(text.size() - n); }

}  // namespace

// The top moves to the limit plus 1 when the limit lies above the range and at most 20 above the
// highest reading: 70 against 50 gives 71, while 70.5 changes nothing. The bottom never moves.
TEST(LimitsRange, TheRangeTakesInAHighLimitWithin20DegreesAboveTheReadings) {
    const YRange data{43.5, 51.5};  // readings 45..50 with their margin
    const struct {
        const char* what;
        std::optional<double> readings_max, high;
        YRange range;
    } cases[] = {
        {"no high limit", 50.0, std::nullopt, data},
        {"no reading yet", std::nullopt, 60.0, data},
        {"within the range already: as it is", 50.0, 51.0, data},
        {"at the range's top: as it is", 50.0, 51.5, data},
        {"above it, 10 above the readings: up to it and its headroom", 50.0, 60.0, {43.5, 61.0}},
        {"exactly 20 above the readings", 50.0, 70.0, {43.5, 71.0}},
        {"more than 20 above: as it is", 50.0, 70.5, data},
        {"below the readings: as it is", 50.0, 30.0, data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const YRange r = range_with_high_limit(data, c.readings_max, c.high);
        // Exact comparison works because these values are whole or half degrees, which a double
        // holds exactly.
        EXPECT_EQ(r.min, c.range.min);
        EXPECT_EQ(r.max, c.range.max);
    }
}

// A critical limit alone adds nothing to the line. Trailing zeros are dropped but needed decimals
// stay: 84.25 C is 151.65 + 32, shown as 183.65 F.
TEST(LimitsRange, TheStatusLinesEndNamesTheHighLimitAsReadOrInFahrenheit) {
    const struct {
        SensorLimits limits;
        TemperatureUnit unit;
        const char* end;
    } cases[] = {
        {{80.0, 95.0}, C, " | high 80 C"},
        {{80.5, std::nullopt}, C, " | high 80.5 C"},
        {{std::nullopt, 95.0}, C, ""},
        {{}, C, ""},
        {{80.0, 95.0}, F, " | high 176 F"},
        {{84.25, std::nullopt}, F, " | high 183.65 F"},
    };
    for (const auto& c : cases) EXPECT_EQ(status_line_limit(c.limits, c.unit), c.end);
}

TEST(LimitsMarks, AMarkPerLimitLabelledWithItsValueInTheWarningColours) {
    const Theme* saved = current_theme;
    const struct {
        const char* theme;
        SensorLimits limits;
        TemperatureUnit unit;
        std::vector<std::pair<double, std::string>> marks;  // value and label
    } cases[] = {
        {nullptr, {80.0, 95.0}, C, {{80.0, "high 80 C"}, {95.0, "critical 95 C"}}},
        {nullptr, {80.5, std::nullopt}, C, {{80.5, "high 80.5 C"}}},
        {nullptr, {std::nullopt, 105.0}, C, {{105.0, "critical 105 C"}}},
        {nullptr, {}, C, {}},
        {"nord", {80.0, 95.0}, F, {{176.0, "high 176 F"}, {203.0, "critical 203 F"}}},
        {"github-light", {100.0, 90.0}, C, {{100.0, "high 100 C"}, {90.0, "critical 90 C"}}},  // as read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme ? c.theme : "plain");
        // Set before limit_marks is called, as the colours it picks depend on this global; null
        // selects the plain colours.
        current_theme = c.theme ? find_theme(c.theme) : nullptr;
        const std::vector<GraphMark> marks = limit_marks(c.limits, c.unit);
        // Must stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(marks.size(), c.marks.size());
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i].value, c.marks[i].first);
            EXPECT_EQ(marks[i].label, c.marks[i].second);
            // Searching backwards from position 0 can match at the start alone, so this is a
            // prefix test.
            const bool high = marks[i].label.rfind("high", 0) == 0;
            const Rgb plain = high ? plain_alarm_text_color : plain_critical_limit_color;
            EXPECT_EQ(marks[i].color, current_theme ? theme_rgb(*current_theme, high ? theme_warning_color
                                                                                      : theme_error_color)
                                                    : plain);
        }
    }
    current_theme = saved;
}

TEST_F(LimitsView, ARunsOneSensorShowsItsHighLimitInTheStatusLineAndTheRange) {
    sysfs.add_hwmon_chip_name(0, "k10temp");
    // Sysfs temperatures are in thousandths of a degree: 50000 is 50 C.
    sysfs.add_hwmon_input(0, 1, "50000\n");
    sysfs.replace_file("class/hwmon/hwmon0/temp1_max", "60000\n");
    sysfs.replace_file("class/hwmon/hwmon0/temp1_crit", "95000\n");
    start();
    ASSERT_EQ(monitor_state.sensors.size(), 1u);
    EXPECT_EQ(ends_of(status_line_label->text, 12), " | high 60 C") << status_line_label->text;
    EXPECT_EQ(graph->y_max, 61.0) << "50 with its margin, grown to take in 60";
    // The critical limit gets its mark although 95 lies outside the range; the range grows for the
    // high limit only.
    ASSERT_EQ(graph->marks.size(), 2u);
    EXPECT_EQ(graph->marks[0].label, "high 60 C");
    EXPECT_EQ(graph->marks[1].label, "critical 95 C");
    expect_views_equal_a_rebuild();
    sysfs.replace_file("class/hwmon/hwmon0/temp1_input", "52500\n");
    sample();
    EXPECT_EQ(ends_of(status_line_label->text, 12), " | high 60 C");
    EXPECT_EQ(graph->y_max, 61.0);
    expect_views_equal_a_rebuild();

    // Without --limits the same run shows nothing of them.
    run_alarm_settings.limits = false;
    // The limit files are still there, so the setting alone must keep them out of the views.
    start();
    EXPECT_EQ(status_line_label->text.find("high"), std::string::npos) << status_line_label->text;
    EXPECT_LT(graph->y_max, 60.0);
    EXPECT_TRUE(graph->marks.empty());
    expect_views_equal_a_rebuild();
}

TEST_F(LimitsView, InARunOfEverySensorThePickedSensorsLimitsElseTheHottests) {
    sysfs.add_thermal_zone(0, "acpitz\n", "40000\n");
    sysfs.replace_file("class/thermal/thermal_zone0/trip_point_0_type", "passive\n");
    sysfs.replace_file("class/thermal/thermal_zone0/trip_point_0_temp", "55000\n");
    sysfs.add_hwmon_chip_name(0, "k10temp");
    sysfs.add_hwmon_input(0, 1, "50000\n");
    sysfs.replace_file("class/hwmon/hwmon0/temp1_max", "65500\n");
    start("*");
    ASSERT_EQ(monitor_state.sensors.size(), 2u);
    // The hottest is the hwmon input.
    EXPECT_EQ(ends_of(status_line_label->text, 14), " | high 65.5 C") << status_line_label->text;
    // 65.5 is 15.5 above the hottest reading of 50, so the range grows to 65.5 + 1.
    EXPECT_EQ(graph->y_max, 66.5);
    expect_views_equal_a_rebuild();
    // Picking the zone shows its trip point instead.
    list_view->selected = 0;
    // Setting the selected field does not refresh the other widgets; this call applies the pick to
    // them.
    show_pick();
    EXPECT_EQ(ends_of(status_line_label->text, 12), " | high 55 C") << status_line_label->text;
    EXPECT_EQ(graph->y_max, 56.0);
    // A new reading must keep the picked zone's limit and not fall back to the hotter sensor's
    // 65.5.
    sample();
    EXPECT_EQ(ends_of(status_line_label->text, 12), " | high 55 C");
    expect_views_equal_a_rebuild();
}

TEST_F(LimitsView, FahrenheitShowsEveryTemperatureInFWhileTheStateStaysInC) {
    run_alarm_settings.unit = F;
    sysfs.add_thermal_zone(0, "acpitz\n", "45000\n");
    sysfs.replace_file("class/thermal/thermal_zone0/trip_point_0_type", "hot\n");
    sysfs.replace_file("class/thermal/thermal_zone0/trip_point_0_temp", "50000\n");
    // Makes the third reading the last one, which brings up the summary checked below.
    count_entry->set_text("3");
    start();
    sysfs.set_zone_temp(0, "46500\n");
    sample();
    EXPECT_EQ(monitor_state.samples, (std::vector<double>{45.0, 46.5})) << "the state in Celsius";
    ASSERT_EQ(graph->series.size(), 1u);
    // The second value is written as the conversion itself because the vectors are compared
    // exactly, and a literal 115.7 could differ in the last bit.
    EXPECT_EQ(graph->series[0].values, (std::vector<double>{113.0, 46.5 * 9.0 / 5.0 + 32.0}));
    // 45..46.5 with its margin of 0.8 C, grown to take in 50 C and its headroom: in F.
    EXPECT_DOUBLE_EQ(graph->y_min, 44.2 * 9.0 / 5.0 + 32.0);
    // The headroom is added in Celsius before converting: 51 C is 123.8 F, whereas 1 degree added
    // to 122 F would give 123.
    EXPECT_DOUBLE_EQ(graph->y_max, 51.0 * 9.0 / 5.0 + 32.0);
    ASSERT_EQ(list_view->columns.size(), 3u);
    EXPECT_EQ(list_view->columns[1].title, "TEMP F");
    ASSERT_EQ(list_view->rows.size(), 2u);
    EXPECT_EQ(list_view->rows[0][1], "113.0");
    EXPECT_EQ(list_view->rows[1][1], "115.7");
    EXPECT_EQ(status_line_label->text, "zone acpitz | samples 2/3 | last 115.7 F | interval 1 s | high 122 F");
    expect_views_equal_a_rebuild();
    sample();
    // The zone still reads 46.5, so the average is (45 + 46.5 + 46.5) / 3 = 46 C, or 114.8 F.
    EXPECT_EQ(message_label->text, "samples: 3  min 113.0  max 115.7  avg 114.8 F");
    expect_views_equal_a_rebuild();

    // A run of every sensor: its table's value columns and cells.
    sysfs.add_hwmon_chip_name(0, "k10temp");
    sysfs.add_hwmon_input(0, 1, "50000\n");
    start("*");
    ASSERT_EQ(list_view->columns.size(), 5u);
    EXPECT_EQ(list_view->columns[1].title, "LAST F");
    EXPECT_EQ(list_view->columns[2].title, "MIN F");
    EXPECT_EQ(list_view->columns[3].title, "MAX F");
    ASSERT_EQ(list_view->rows.size(), 2u);
    EXPECT_EQ(list_view->rows[1][1], "122.0");
    // The new run's minimum starts from the zone's present 46.5 C; the 45 C of the run before
    // would show as 113.0.
    EXPECT_EQ(list_view->rows[0][2], "115.7");
    expect_views_equal_a_rebuild();
}

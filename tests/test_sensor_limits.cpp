// Sensors' limits: the parsers of hwmon max/crit and trip points, the reader on fake
// sysfs trees, and a run's sensors getting them only when asked.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "monitor/run_state.h"
#include "monitor/sampling.h"
#include "monitor/sensor_limits.h"
#include "monitor/sensors.h"
#include "support/sysfs_fixture.h"

namespace {

using Celsius = std::optional<double>;
// An empty optional equals only another empty optional, so a row with this value demands that no
// limit was found; a limit of 0.0 would fail it.
constexpr Celsius none = std::nullopt;

// Both checks are non-fatal, so a wrong high limit does not hide a wrong critical one. The doubles
// are compared exactly: the code under test must arrive at the very double a row names, such as
// 84.5 for 84500 millidegrees.
void expect_limits(const SensorLimits& got, Celsius high, Celsius critical) {
    EXPECT_EQ(got.high, high);
    EXPECT_EQ(got.critical, critical);
}

// The path has no leading slash because the fixture's methods take it relative to the root; the
// tests put the root and a slash before it when they call the reader. The chip is fixed at hwmon0,
// so hwmon_file(2, "max") gives class/hwmon/hwmon0/temp2_max.
std::string hwmon_file(int input, const char* what) {
    return "class/hwmon/hwmon0/temp" + std::to_string(input) + "_" + what;
}
// Relative like hwmon_file and fixed at zone 0: trip_file(1, "type") gives
// class/thermal/thermal_zone0/trip_point_1_type.
std::string trip_file(int n, const char* what) {
    return "class/thermal/thermal_zone0/trip_point_" + std::to_string(n) + "_" + what;
}

}  // namespace

// Pins the accepted range in millidegrees: above 0, where 1 is already a limit of 0.001, up to and
// including 2000000. One more, 2000001, is none, and so are 0 and below, which stand for a limit
// that is not set.
TEST(LimitCelsius, Table) {
    struct Case {
        std::optional<long> millidegrees;
        Celsius celsius;
    } cases[] = {
        {std::nullopt, none}, {0, none},       {-5000, none},         {-1, none},          {1, 0.001},
        {80000, 80.0},        {84500, 84.5},   {2000000, 2000.0},     {2000001, none},     {LONG_MAX, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.millidegrees ? std::to_string(*c.millidegrees) : "none");
        EXPECT_EQ(limit_celsius(c.millidegrees), c.celsius);
    }
}

TEST(HwmonLimits, Table) {
    struct Case {
        const char* label;
        std::optional<long> max, crit;
        Celsius high, critical;
    } cases[] = {
        {"both", 80000, 100000, 80.0, 100.0},
        {"max above crit: both kept as read", 105000, 95000, 105.0, 95.0},
        {"equal", 90000, 90000, 90.0, 90.0},
        {"max 0: not set", 0, 100000, none, 100.0},
        {"negative crit", 80000, -1000, 80.0, none},
        {"implausible max", 9000000, 100000, none, 100.0},
        {"neither file", std::nullopt, std::nullopt, none, none},
        {"crit alone", std::nullopt, 95000, none, 95.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        expect_limits(hwmon_limits(c.max, c.crit), c.high, c.critical);
    }
}

// High is the lowest usable temperature among the passive and hot trips, critical the lowest among
// the critical ones. Types are compared whole and with their case once the first line is trimmed,
// and a trip with an unusable temperature is skipped without ending the search.
TEST(TripPointLimits, Table) {
    std::vector<TripPoint> forty;
    // The 39 active trips run from 40000 to 78000 and must yield nothing. The one critical trip
    // comes at index 39, so a reader that stops early or has a small fixed table misses the 120.0.
    for (int n = 0; n < 39; ++n) forty.push_back({"active\n", 40000 + n * 1000});
    forty.push_back({"critical\n", 120000});
    // The same list with two candidates for high, the lower one later: passive 97000 at index 20
    // and hot 96000 at index 30. Taking the first match would give 97.0 instead of the expected
    // 96.0.
    std::vector<TripPoint> forty_high = forty;
    forty_high[20] = {"passive\n", 97000};
    forty_high[30] = {"hot\n", 96000};
    struct Case {
        const char* label;
        std::vector<TripPoint> trips;
        Celsius high, critical;
    } cases[] = {
        {"none", {}, none, none},
        {"passive and critical", {{"passive\n", 95000}, {"critical\n", 105000}}, 95.0, 105.0},
        {"the lowest of passive and hot", {{"hot\n", 99000}, {"passive\n", 90000}, {"hot\n", 92000}}, 90.0, none},
        {"hot alone", {{"hot\n", 99000}}, 99.0, none},
        {"the lowest critical", {{"critical\n", 110000}, {"critical\n", 105000}}, none, 105.0},
        {"active is no limit", {{"active\n", 60000}, {"active\n", 70000}}, none, none},
        {"unknown types ignored",
         {{"Passive\n", 50000}, {"passiv\n", 51000}, {"passive-ish\n", 52000}, {"\n", 53000}, {"", 54000}, {"x", 1}},
         none, none},
        {"white space around a type", {{" passive \r\n", 91000}, {"\tcritical", 101000}}, 91.0, 101.0},
        {"only the first line is the type", {{"active\npassive\n", 91000}}, none, none},
        {"garbage, 0 and negative temperatures skipped",
         {{"passive\n", std::nullopt}, {"passive\n", 0}, {"passive\n", -40000}, {"passive\n", 93000},
          {"critical\n", 0}, {"critical\n", 3000000}},
         93.0, none},
        {"hot above critical: both kept as read", {{"hot\n", 120000}, {"critical\n", 110000}}, 120.0, 110.0},
        {"forty trip points, the critical last", forty, none, 120.0},
        {"forty trip points with passive and hot among them", forty_high, 96.0, 120.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        expect_limits(trip_point_limits(c.trips), c.high, c.critical);
    }
}

// What the files under an hwmon input hold, read through read_sensor_limits.
TEST(ReadSensorLimits, HwmonFiles) {
    // An absent file and an empty one are separate cases, hence optional strings. The page rows
    // count bytes: 4090 spaces and the 6 bytes of "80000\n" make 4096, which is read, while 4091
    // spaces and "95000\n" make 4097, which is refused.
    struct Case {
        const char* label;
        std::optional<std::string> max, crit;  // nullopt: no such file
        Celsius high, critical;
    } cases[] = {
        {"both", "80000\n", "100000\n", 80.0, 100.0},
        {"neither", std::nullopt, std::nullopt, none, none},
        {"max alone", "85000\n", std::nullopt, 85.0, none},
        {"garbage", "hot\n", "1e5\n", none, 1.0 / 1000.0},  // "%ld" reads the 1 of 1e5
        {"empty files", "", "\n", none, none},
        {"zero and negative", "0\n", "-100000\n", none, none},
        {"max above crit", "110000\n", "100000\n", 110.0, 100.0},
        {"implausible", "9999999999\n", "2000001\n", none, none},
        {"longer than a page", "80000\n" + std::string(4096, ' '), std::string(4091, ' ') + "95000\n", none, none},
        {"a whole page", std::string(4090, ' ') + "80000\n", "95000", 80.0, 95.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SysfsFixture fx;
        fx.add_hwmon_input(0, 2, "45000\n");
        if (c.max) fx.replace_file(hwmon_file(2, "max"), *c.max);
        if (c.crit) fx.replace_file(hwmon_file(2, "crit"), *c.crit);
        // Another input's limits are not this one's.
        fx.replace_file(hwmon_file(1, "max"), "70000\n");
        fx.replace_file(hwmon_file(1, "crit"), "75000\n");
        // The reader is given the path of the input file and has to find the limits beside it from
        // the number in that name: temp2_input leads to temp2_max and temp2_crit, not to the 70000
        // and 75000 of temp1.
        expect_limits(read_sensor_limits(fx.root() + "/" + hwmon_file(2, "input")), c.high, c.critical);
    }
}

// A FIFO or a directory where a limits file should be is refused at once.
TEST(ReadSensorLimits, FifosAndDirectoriesAreNoLimits) {
    SysfsFixture fx;
    fx.add_hwmon_input(0, 1, "45000\n");
    // Nothing writes to this FIFO, so a plain blocking open in the reader would hang the test
    // here. The good crit next to it shows that refusing one file does not cost the other.
    fx.make_fifo(hwmon_file(1, "max"));
    fx.replace_file(hwmon_file(1, "crit"), "95000\n");
    expect_limits(read_sensor_limits(fx.root() + "/" + hwmon_file(1, "input")), none, 95.0);
    // The max FIFO is still in place, so with crit now a directory neither limit is left.
    fx.make_directory(hwmon_file(1, "crit"));
    expect_limits(read_sensor_limits(fx.root() + "/" + hwmon_file(1, "input")), none, none);

    fx.add_thermal_zone(0, "acpitz\n", "45000\n");
    fx.replace_file(trip_file(0, "type"), "passive\n");
    // Trip 0 keeps a readable type but loses its temperature. That skips this trip alone, and the
    // search goes on to the critical trip 1.
    fx.make_fifo(trip_file(0, "temp"));
    fx.replace_file(trip_file(1, "type"), "critical\n");
    fx.replace_file(trip_file(1, "temp"), "105000\n");
    expect_limits(read_sensor_limits(fx.zone_temp_path(0)), none, 105.0);
    // A type file that cannot be read ends the trip points there.
    fx.make_fifo(trip_file(0, "type"));
    // Trip 1 still holds the 105.0 that was found a moment ago; it is out of reach now because the
    // walk over the numbers stops at trip 0.
    expect_limits(read_sensor_limits(fx.zone_temp_path(0)), none, none);
}

TEST(ReadSensorLimits, ZoneTripPoints) {
    using Trip = std::pair<std::optional<std::string>, std::optional<std::string>>;  // type, temp files
    // critical_at counts from 0 and the temperature of trip n is 30000 + n * 1000. So numbered(40,
    // 39) ends in 69000, or 69.0, and numbered(64, 63) in 93000, or 93.0. In numbered(70, 64) the
    // critical trip is the 65th, just past the limit, and the 64 before it are active and give no
    // limit.
    const auto numbered = [](int count, int critical_at) {
        std::vector<Trip> trips;
        for (int n = 0; n < count; ++n)
            trips.push_back({n == critical_at ? "critical\n" : "active\n", std::to_string(30000 + n * 1000) + "\n"});
        return trips;
    };
    struct Case {
        const char* label;
        std::vector<Trip> trips;
        Celsius high, critical;
    } cases[] = {
        {"none", {}, none, none},
        {"passive, hot and critical",
         {{"critical\n", "105000\n"}, {"hot\n", "100000\n"}, {"passive\n", "95000\n"}, {"active\n", "60000\n"}},
         95.0, 105.0},
        {"a trip without its temp file", {{"passive\n", std::nullopt}, {"critical\n", "104000\n"}}, none, 104.0},
        {"the first missing type ends them", {{"active\n", "50000\n"}, {std::nullopt, "90000\n"}, {"critical\n", "99000\n"}},
         none, none},
        {"garbage", {{"passive\n", "warm\n"}, {"critical\n", "-\n"}}, none, none},
        {"zero and negative", {{"passive\n", "0\n"}, {"critical\n", "-273150\n"}}, none, none},
        {"unknown type", {{"meltdown\n", "90000\n"}, {"critical\n", "98000\n"}}, none, 98.0},
        {"a type longer than a page", {{"passive\n" + std::string(4096, ' '), "90000\n"}}, none, none},
        {"forty, all read", numbered(40, 39), none, 69.0},
        {"sixty-four, all read", numbered(64, 63), none, 93.0},
        {"past sixty-four, none read", numbered(70, 64), none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SysfsFixture fx;
        fx.add_thermal_zone(0, "x86_pkg_temp\n", "50000\n");
        // A trip's place in the row is its number in the file name. A missing half leaves that
        // file out, which makes the gap at number 1 in the row about the first missing type.
        for (size_t n = 0; n < c.trips.size(); ++n) {
            if (c.trips[n].first) fx.replace_file(trip_file(static_cast<int>(n), "type"), *c.trips[n].first);
            if (c.trips[n].second) fx.replace_file(trip_file(static_cast<int>(n), "temp"), *c.trips[n].second);
        }
        expect_limits(read_sensor_limits(fx.zone_temp_path(0)), c.high, c.critical);
    }
}

TEST(ReadSensorLimits, PathsOfNoSensorHaveNone) {
    // The decoys temp_max and tempx_max hold a good 80000, so a reader that swaps "input" for
    // "max" without asking for a number between "temp" and the underscore would report 80.0 for
    // the first two paths. The other paths name a limits file, a chip or zone that does not exist,
    // a bare file name and nothing at all.
    SysfsFixture fx;
    fx.add_hwmon_input(0, 1, "45000\n");
    fx.replace_file(hwmon_file(1, "max"), "80000\n");
    fx.replace_file("class/hwmon/hwmon0/temp_max", "80000\n");
    fx.replace_file("class/hwmon/hwmon0/tempx_max", "80000\n");
    for (const std::string& path :
         {fx.root() + "/class/hwmon/hwmon0/temp_input", fx.root() + "/class/hwmon/hwmon0/tempx_input",
          fx.root() + "/class/hwmon/hwmon0/temp1_max", fx.root() + "/class/hwmon/hwmon9/temp1_input",
          fx.root() + "/class/thermal/thermal_zone9/temp", std::string("temp1_input"), std::string()}) {
        SCOPED_TRACE(path);
        expect_limits(read_sensor_limits(path), none, none);
    }
    // The counter-check on the same tree: a proper input does get its 80.0, so the empty results
    // above come from the paths and not from a fixture without limits.
    expect_limits(read_sensor_limits(fx.root() + "/" + hwmon_file(1, "input")), 80.0, none);
}

// The limits come with a run's sensors only when the options ask for them; otherwise
// they stay unread, files there or not.
TEST(RunSensorLimits, ReadOnlyWhenAsked) {
    SysfsFixture fx;
    fx.add_thermal_zone(0, "x86_pkg_temp\n", "50000\n");
    fx.replace_file(trip_file(0, "type"), "passive\n");
    fx.replace_file(trip_file(0, "temp"), "95000\n");
    fx.replace_file(trip_file(1, "type"), "critical\n");
    fx.replace_file(trip_file(1, "temp"), "105000\n");
    fx.add_hwmon_chip_name(0, "coretemp\n");
    fx.add_hwmon_input(0, 1, "52000\n");
    fx.replace_file(hwmon_file(1, "max"), "84000\n");
    fx.replace_file(hwmon_file(1, "crit"), "100000\n");
    fx.add_hwmon_input(0, 2, "51000\n");
    const SensorList found = discover_sensors(fx.root());
    // One zone and two inputs. The later checks go by position, with the zone first and then temp1
    // and temp2.
    ASSERT_EQ(found.count, 3);
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        // The switch is a global that run_sensors reads, so it is put back right after the call.
        // It must be reset before the assertion below, which returns from the test when it fails
        // and would leave the switch on for the tests that follow.
        runs_read_limits = asked;
        const std::vector<RunSensor> sensors = run_sensors(found, fx.root());
        runs_read_limits = false;
        ASSERT_EQ(sensors.size(), 3u);
        EXPECT_EQ(sensors[0].path, fx.zone_temp_path(0));
        expect_limits(sensors[0].limits, asked ? Celsius(95.0) : none, asked ? Celsius(105.0) : none);
        expect_limits(sensors[1].limits, asked ? Celsius(84.0) : none, asked ? Celsius(100.0) : none);
        // Input 2 has no max or crit file, so it stays without limits even when asked and does not
        // take over those of input 1.
        expect_limits(sensors[2].limits, none, none);
    }
}

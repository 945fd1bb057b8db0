// A sensor's limits as the kernel knows them: an hwmon input's tempN_max and tempN_crit,
// a thermal zone's trip points. Pure parsers of what the files held, and a reader run
// once when a run starts; nothing here is read again while the run goes on.
#pragma once
#include <optional>
#include <string>
#include <vector>

// Degrees Celsius; none where the hardware gives no usable value.
struct SensorLimits {
    std::optional<double> high;      // hwmon tempN_max, or the lowest passive or hot trip point
    std::optional<double> critical;  // hwmon tempN_crit, or the lowest critical trip point
};

// A limit file's value in millidegrees as degrees Celsius: none when the file gave no
// integer (nullopt), or the value is 0 or below (drivers write 0 for "not set"), or is
// no plausible reading (plausible_millidegrees).
std::optional<double> limit_celsius(std::optional<long> millidegrees);

// An hwmon input's limits from its tempN_max and tempN_crit. A max above the crit is kept
// as read, both of them: each is the chip's own word, and which one is wrong is not
// ours to guess.
SensorLimits hwmon_limits(std::optional<long> max_millidegrees, std::optional<long> crit_millidegrees);

// One trip point of a zone: trip_point_N_type's content and trip_point_N_temp's value.
struct TripPoint {
    std::string type;                   // "passive\n", "hot\n", "critical\n", "active\n", ...
    std::optional<long> millidegrees;   // nullopt: the temp file gave no integer
};
// A zone's limits from its trip points in any order: high is the lowest usable passive
// or hot one, critical the lowest usable critical one. The type is its first line with
// white space around it dropped, compared exactly; any other type (active, or what a
// later kernel adds) is ignored, and so is a trip whose temperature is no limit.
SensorLimits trip_point_limits(const std::vector<TripPoint>& trips);

// A zone's trip points read: trip_point_0 and on, up to the first whose type file cannot
// be read, and never more than this.
inline constexpr int max_trip_points = 64;

// The limits of the sensor whose temperature file is sensor_path (a path under the sysfs
// root, as discovery gives it): "<dir>/tempN_input" reads "<dir>/tempN_max" and
// "<dir>/tempN_crit"; "<dir>/temp" reads the trip points of <dir>. Files are read as
// read_sensor_file reads them (regular files of at most a page). Any other path, and a
// directory that cannot be opened, has no limits.
SensorLimits read_sensor_limits(const std::string& sensor_path);

// Whether a run's sensors get their limits read when it starts (--limits, or --alarm
// high). Set once from the options; while false no limits file is ever opened.
extern bool runs_read_limits;

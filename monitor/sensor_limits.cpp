// Limits from hwmon attributes and thermal trip points, read through one directory
// descriptor per sensor.
#include "monitor/sensor_limits.h"

#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "monitor/sensors.h"

// Turns the path of a sensor's temperature file into its high and critical limits.
// read_sensor_limits chooses by the file's leaf name: an hwmon input goes through hwmon_limits, a
// zone through trip_point_limits, and both pass each raw value through limit_celsius, so unusable
// values drop out in one place. No function here consults this flag, so honouring it is up to the
// caller.
bool runs_read_limits = false;

std::optional<double> limit_celsius(std::optional<long> millidegrees) {
    // The null test must come before the dereferences. A plausible 95000 gives 95.0; 0 and -5000
    // give none.
    if (!millidegrees || *millidegrees <= 0 || !plausible_millidegrees(*millidegrees)) return std::nullopt;
    return static_cast<double>(*millidegrees) / 1000.0;
}

SensorLimits hwmon_limits(std::optional<long> max_millidegrees, std::optional<long> crit_millidegrees) {
    return {limit_celsius(max_millidegrees), limit_celsius(crit_millidegrees)};
}

namespace {

std::string_view trip_type(std::string_view text) {
    text = text.substr(0, text.find('\n'));
    constexpr std::string_view blanks = " \t\r\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void keep_lowest(std::optional<double>& kept, std::optional<double> value) {
    // An absent value never replaces a kept one: 95.0, none, 90.0 in turn leave 90.0.
    if (value && (!kept || *value < *kept)) kept = value;
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// "tempN" of "tempN_input" (N one or more digits), else empty.
std::string_view hwmon_input_stem(std::string_view leaf) {
    constexpr std::string_view input = "_input";
    if (leaf.substr(0, 4) != "temp" || !ends_with(leaf, input)) return {};
    const std::string_view stem = leaf.substr(0, leaf.size() - input.size());
    // "temp_input" passes the tests above but leaves just "temp", with no number.
    if (stem.size() == 4) return {};
    for (const char c : stem.substr(4))
        if (c < '0' || c > '9') return {};
    return stem;
}

std::optional<long> read_millidegrees(int dir_fd, const std::string& name) {
    long value = 0;
    // This read also fails on an implausible value, which then becomes nullopt like a missing
    // file.
    if (!read_sensor_file_at(dir_fd, name.c_str(), value)) return std::nullopt;
    return value;
}

}  // namespace

SensorLimits trip_point_limits(const std::vector<TripPoint>& trips) {
    SensorLimits limits;
    for (const TripPoint& trip : trips) {
        const std::string_view type = trip_type(trip.type);
        if (type == "passive" || type == "hot") keep_lowest(limits.high, limit_celsius(trip.millidegrees));
        else if (type == "critical") keep_lowest(limits.critical, limit_celsius(trip.millidegrees));
    }
    return limits;
}

SensorLimits read_sensor_limits(const std::string& sensor_path) {
    const size_t slash = sensor_path.rfind('/');
    if (slash == std::string::npos) return {};
    const std::string_view leaf = std::string_view(sensor_path).substr(slash + 1);
    const std::string_view stem = hwmon_input_stem(leaf);
    if (stem.empty() && leaf != "temp") return {};
    const std::string dir = slash == 0 ? "/" : sensor_path.substr(0, slash);
    // O_PATH gives a descriptor that serves only as the base for opening the files by name, so a
    // sensor's limits all come from one directory even if its path changes meanwhile.
    const int dir_fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return {};
    SensorLimits limits;
    if (!stem.empty()) {
        const std::string base(stem);
        limits = hwmon_limits(read_millidegrees(dir_fd, base + "_max"), read_millidegrees(dir_fd, base + "_crit"));
    } else {
        std::vector<TripPoint> trips;
        for (int n = 0; n < max_trip_points; ++n) {
            const std::string trip = "trip_point_" + std::to_string(n);
            TripPoint point;
            // An unreadable type ends the list, while an unreadable temperature only leaves
            // nullopt and the loop goes on. With types 0, 1 and 3 present, trip 3 is not reached.
            if (!read_attribute_text(dir_fd, (trip + "_type").c_str(), point.type)) break;
            point.millidegrees = read_millidegrees(dir_fd, trip + "_temp");
            trips.push_back(std::move(point));
        }
        limits = trip_point_limits(trips);
    }
    close(dir_fd);
    return limits;
}

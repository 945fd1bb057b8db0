// Sensor discovery, selection and reading through glob, opendir and stdio.
#include "monitor/sensors.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <glob.h>

namespace {

// Bounded copy that always terminates; longer text is cut.
void copy_truncated(char* dest, size_t size, const char* src) {
    std::snprintf(dest, size, "%s", src);
}

void append(SensorList& list, const char* name, const char* path, long millidegrees) {
    SensorCandidate& c = list.items[static_cast<size_t>(list.count++)];
    copy_truncated(c.name, sizeof c.name, name);
    copy_truncated(c.path, sizeof c.path, path);
    c.celsius = static_cast<double>(millidegrees) / 1000.0;
}

// First line of the zone's "type" file beside temp_path, without its newline;
// "thermal_zone" when the file is missing or empty.
void read_zone_type(const char* temp_path, char (&name)[96]) {
    char type_path[512];
    copy_truncated(type_path, sizeof type_path, temp_path);
    char* slash = std::strrchr(type_path, '/');
    size_t dir_len = slash ? static_cast<size_t>(slash - type_path) + 1 : 0;
    // A cut path can end near the buffer's end; never write past it.
    std::snprintf(type_path + dir_len, sizeof type_path - dir_len, "type");

    std::memset(name, 0, sizeof name);
    if (FILE* f = std::fopen(type_path, "r")) {
        if (std::fgets(name, sizeof name, f)) {
            size_t len = std::strlen(name);
            if (len > 0 && name[len - 1] == '\n') name[len - 1] = '\0';
        }
        std::fclose(f);
    }
    if (name[0] == '\0') copy_truncated(name, sizeof name, "thermal_zone");
}

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

bool read_sensor_file(const std::string& path, long& value) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    long v = 0;
    int converted = std::fscanf(f, "%ld", &v);
    std::fclose(f);
    if (converted != 1) return false;
    value = v;
    return true;
}

SensorList discover_sensors(const std::string& sysfs_root) {
    SensorList list;
    const int limit = static_cast<int>(list.items.size());

    glob_t zones{};
    std::string pattern = sysfs_root + "/class/thermal/thermal_zone*/temp";
    if (glob(pattern.c_str(), 0, nullptr, &zones) == 0) {
        for (size_t i = 0; i < zones.gl_pathc && list.count < limit; ++i) {
            long value = 0;
            if (!read_sensor_file(zones.gl_pathv[i], value)) continue;
            char name[96];
            read_zone_type(zones.gl_pathv[i], name);
            append(list, name, zones.gl_pathv[i], value);
        }
    }
    globfree(&zones);

    glob_t inputs{};
    pattern = sysfs_root + "/class/hwmon/hwmon*/temp*_input";
    if (glob(pattern.c_str(), 0, nullptr, &inputs) == 0) {
        for (size_t i = 0; i < inputs.gl_pathc && list.count < limit; ++i) {
            long value = 0;
            if (!read_sensor_file(inputs.gl_pathv[i], value)) continue;
            append(list, "hwmon", inputs.gl_pathv[i], value);
        }
    }
    globfree(&inputs);
    return list;
}

const SensorCandidate& select_sensor(const SensorList& candidates, const std::string& filter) {
    if (!filter.empty()) {
        for (int i = 0; i < candidates.count; ++i) {
            if (std::strstr(candidates.items[static_cast<size_t>(i)].name, filter.c_str()))
                return candidates.items[static_cast<size_t>(i)];
        }
    }
    int best = 0;
    for (int i = 1; i < candidates.count; ++i) {
        if (candidates.items[static_cast<size_t>(i)].celsius > candidates.items[static_cast<size_t>(best)].celsius)
            best = i;
    }
    return candidates.items[static_cast<size_t>(best)];
}

std::vector<std::string> collect_log_extras(const std::string& sysfs_root) {
    std::vector<std::string> extras(2);

    const std::string thermal = sysfs_root + "/class/thermal";
    if (DIR* dir = opendir(thermal.c_str())) {
        long max_value = -1;
        while (const dirent* entry = readdir(dir)) {
            if (!starts_with(entry->d_name, "thermal_zone")) continue;
            long value = 0;
            if (read_sensor_file(thermal + "/" + entry->d_name + "/temp", value) && value > max_value)
                max_value = value;
        }
        closedir(dir);
        if (max_value > -1) extras[0] = std::to_string(max_value);
    }

    const std::string supplies = sysfs_root + "/class/power_supply";
    if (DIR* dir = opendir(supplies.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (!starts_with(entry->d_name, "BAT")) continue;
            long value = 0;
            if (read_sensor_file(supplies + "/" + entry->d_name + "/capacity", value)) {
                extras[1] = std::to_string(value);
                break;
            }
        }
        closedir(dir);
    }
    return extras;
}

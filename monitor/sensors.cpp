// Sensor discovery, selection and reading through glob, opendir and plain reads.
#include "monitor/sensors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Up to size - 1 bytes of a regular file, NUL-terminated. Opened without blocking, so
// a FIFO or a device node in the tree is refused at once instead of stalling the reader.
bool read_regular_file(const char* path, char* buf, size_t size) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    size_t len = 0;
    while (ok && len + 1 < size) {
        const ssize_t n = read(fd, buf + len, size - 1 - len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        len += static_cast<size_t>(n);
        // Read to its size, a regular file is at its end: no read to find it so. (sysfs
        // reports a page for every attribute; there the next read returns nothing.)
        if (st.st_size > 0 && len >= static_cast<size_t>(st.st_size)) break;
    }
    close(fd);
    buf[len] = '\0';
    return ok;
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
    if (read_regular_file(type_path, name, sizeof name)) {
        if (char* newline = std::strchr(name, '\n')) *newline = '\0';
    } else {
        name[0] = '\0';
    }
    if (name[0] == '\0') copy_truncated(name, sizeof name, "thermal_zone");
}

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

bool read_sensor_file(const std::string& path, long& value) {
    char text[sensor_file_bytes + 1];
    if (!read_regular_file(path.c_str(), text, sizeof text)) return false;
    // As "%ld" reads: white space, a sign, digits; but a value beyond long is no reading.
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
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

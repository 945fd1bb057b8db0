// Sensor discovery, selection and reading through glob, opendir and plain reads.
#include "monitor/sensors.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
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

// Up to size - 1 bytes of a regular file, NUL-terminated, their count in *length. Opened
// without blocking, so a FIFO or a device node in the tree is refused at once instead of
// stalling the reader. With whole, a file holding more than size - 1 bytes is refused too
// (a reading must not be taken from its first part).
bool read_regular_file(const char* path, char* buf, size_t size, size_t* length = nullptr, int dir_fd = AT_FDCWD,
                       bool whole = false) {
    size_t len = 0;
    const int fd = openat(dir_fd, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    bool ok = fd >= 0;
    struct stat st {};
    ok = ok && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bool at_end = false;
    while (ok && len + 1 < size) {
        const ssize_t n = read(fd, buf + len, size - 1 - len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) {
            at_end = n == 0;
            break;
        }
        len += static_cast<size_t>(n);
        // Read to its size, a regular file is at its end: no read to find it so. (sysfs
        // reports a page for every attribute; there the next read returns nothing.)
        if (st.st_size > 0 && len >= static_cast<size_t>(st.st_size) && len + 1 < size) {
            at_end = true;
            break;
        }
    }
    if (ok && whole && !at_end) {
        // The buffer is full: one byte more says whether the file goes on.
        char more = 0;
        ssize_t n;
        do n = read(fd, &more, 1);
        while (n < 0 && errno == EINTR);
        ok = n == 0;
    }
    if (fd >= 0) close(fd);
    if (!ok) len = 0;
    buf[len] = '\0';
    if (length) *length = len;
    return ok;
}

// One integer as "%ld" reads it (white space, a sign, digits) from a whole file of at
// most a page; a value beyond long is no reading.
bool read_integer_file(int dir_fd, const char* path, long& value) {
    char text[sensor_file_bytes + 1];
    if (!read_regular_file(path, text, sizeof text, nullptr, dir_fd, true)) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
    value = v;
    return true;
}

// A name never ends in a space: cutting can leave one there, and so can a type file.
void drop_trailing_spaces(char* name) {
    size_t len = std::strlen(name);
    while (len > 0 && name[len - 1] == ' ') name[--len] = '\0';
}

// The first 95 bytes of a name, type or label file: as much as a name can show.
struct NameText {
    char bytes[96];
    size_t length = 0;
    std::string_view text() const { return {bytes, length}; }
    // Empty when the file cannot be read.
    void read(const char* path, int dir_fd = AT_FDCWD) { read_regular_file(path, bytes, sizeof bytes, &length, dir_fd); }
};

// Path of the zone's "type" file beside temp_path.
void zone_type_path(const char* temp_path, char (&type_path)[512]) {
    copy_truncated(type_path, sizeof type_path, temp_path);
    char* slash = std::strrchr(type_path, '/');
    size_t dir_len = slash ? static_cast<size_t>(slash - type_path) + 1 : 0;
    // A cut path can end near the buffer's end; never write past it.
    std::snprintf(type_path + dir_len, sizeof type_path - dir_len, "type");
}

std::string_view first_line(std::string_view text) { return text.substr(0, text.find('\n')); }

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

size_t append_shown_text(char* dest, size_t size, size_t len, std::string_view text) {
    constexpr char hex[] = "0123456789abcdef";
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool plain = byte >= 0x20 && byte <= 0x7e;
        const size_t need = plain ? 1 : 4;
        if (len + need >= size) break;
        if (plain) {
            dest[len++] = ch;
        } else {
            dest[len++] = '\\';
            dest[len++] = 'x';
            dest[len++] = hex[byte >> 4];
            dest[len++] = hex[byte & 0xf];
        }
    }
    if (size > 0) dest[len] = '\0';
    return len;
}

namespace {

// The room a name leaves for its text before a space and suffix.
size_t text_room(std::string_view suffix) {
    const size_t size = sizeof(SensorCandidate::name);
    return suffix.empty() ? size : size - std::min(size - 1, suffix.size() + 1);
}

// Drops the spaces a cut can leave, then appends a space and the suffix, if any.
void append_suffix(char (&name)[96], std::string_view suffix) {
    drop_trailing_spaces(name);
    if (suffix.empty()) return;
    size_t len = append_shown_text(name, sizeof name, std::strlen(name), " ");
    append_shown_text(name, sizeof name, len, suffix);
}

}  // namespace

void zone_name(std::string_view type_text, char (&name)[96], std::string_view suffix) {
    const std::string_view line = first_line(type_text);
    append_shown_text(name, text_room(suffix), 0, line);
    drop_trailing_spaces(name);
    if (name[0] == '\0') {
        append_shown_text(name, sizeof name, 0, "thermal_zone");
        return;
    }
    append_suffix(name, suffix);
}

void hwmon_name(std::string_view chip_text, std::string_view label_text, char (&name)[96], std::string_view suffix) {
    const size_t room = text_room(suffix);
    size_t len = append_shown_text(name, room, 0, "hwmon");
    for (const std::string_view part : {trimmed(first_line(chip_text)), trimmed(first_line(label_text))}) {
        if (part.empty()) continue;
        len = append_shown_text(name, room, len, " ");
        len = append_shown_text(name, room, len, part);
    }
    append_suffix(name, suffix);
}

bool read_attribute_text(int dir_fd, const char* path, std::string& text) {
    char bytes[sensor_file_bytes + 1];
    size_t length = 0;
    const bool ok = read_regular_file(path, bytes, sizeof bytes, &length, dir_fd, true);
    text.assign(bytes, length);
    return ok;
}

std::string read_chip_name(int dir_fd, const char* path) {
    NameText chip;
    chip.read(path, dir_fd);
    return std::string(chip.text());
}

bool read_sensor_file(const std::string& path, long& value) { return read_sensor_file_at(AT_FDCWD, path.c_str(), value); }

bool read_sensor_file_at(int dir_fd, const char* path, long& value) {
    long v = 0;
    if (!read_integer_file(dir_fd, path, v) || !plausible_millidegrees(v)) return false;
    value = v;
    return true;
}

bool plausible_millidegrees(long millidegrees) {
    return millidegrees >= lowest_reading_millidegrees && millidegrees <= highest_reading_millidegrees;
}

SensorList discover_sensors(const std::string& sysfs_root) {
    SensorList list;
    const size_t limit = list.items.size();
    std::vector<std::string> sources;  // what each name was made from, for tell_names_apart
    // Past the limit sensors are still found, for a filter that names one of them.
    // source: a zone's type text or an input's label text; chip: an input's chip name text.
    const auto add = [&](const char* name, const char* path, long value, std::string_view source, bool zone,
                         std::string_view chip = {}) {
        sources.emplace_back(source);
        const bool fits = static_cast<size_t>(list.count) < limit;
        SensorList one;
        SensorList& into = fits ? list : one;
        append(into, name, path, value);
        SensorCandidate& c = into.items[static_cast<size_t>(into.count - 1)];
        c.chip = chip;
        c.other_device = names_other_device(zone ? source : chip);
        if (!fits) list.beyond.push_back(std::move(c));
    };

    glob_t zones{};
    std::string pattern = sysfs_root + "/class/thermal/thermal_zone*/temp";
    if (glob(pattern.c_str(), 0, nullptr, &zones) == 0) {
        for (size_t i = 0; i < zones.gl_pathc; ++i) {
            long value = 0;
            // A path cut to fit would name another file.
            if (std::strlen(zones.gl_pathv[i]) >= sizeof(SensorCandidate::path)) continue;
            if (!read_sensor_file(zones.gl_pathv[i], value)) continue;
            char type_path[512];
            zone_type_path(zones.gl_pathv[i], type_path);
            NameText type;
            type.read(type_path);
            char name[96];
            zone_name(type.text(), name);
            add(name, zones.gl_pathv[i], value, type.text(), true);
        }
    }
    globfree(&zones);

    glob_t inputs{};
    pattern = sysfs_root + "/class/hwmon/hwmon*/temp*_input";
    if (glob(pattern.c_str(), 0, nullptr, &inputs) == 0) {
        // The chip's name is read once for all its inputs, which glob lists together.
        char chip_dir[512] = "";
        NameText chip;
        for (size_t i = 0; i < inputs.gl_pathc; ++i) {
            const char* input = inputs.gl_pathv[i];
            const size_t input_len = std::strlen(input);
            if (input_len >= sizeof chip_dir) continue;
            long value = 0;
            if (!read_sensor_file(input, value)) continue;
            char name[96];
            // hwmonN/name and tempM_label beside tempM_input, both shorter than it.
            const size_t dir_len = static_cast<size_t>(std::strrchr(input, '/') - input) + 1;
            char path[512];
            if (std::strlen(chip_dir) != dir_len || std::strncmp(chip_dir, input, dir_len) != 0) {
                std::memcpy(chip_dir, input, dir_len);
                chip_dir[dir_len] = '\0';
                std::memcpy(path, input, dir_len);
                std::memcpy(path + dir_len, "name", 5);
                chip.read(path);
            }
            std::memcpy(path, input, input_len - 6);
            std::memcpy(path + input_len - 6, "_label", 7);
            NameText label;
            label.read(path);
            hwmon_name(chip.text(), label.text(), name);
            add(name, input, value, label.text(), false, chip.text());
        }
    }
    globfree(&inputs);
    tell_names_apart(list, sources);
    return list;
}

bool tracks_every_sensor(const std::string& filter) { return filter == every_sensor_filter; }

const SensorCandidate* matching_sensor(const SensorList& candidates, const std::string& filter) {
    if (filter.empty()) return nullptr;
    for (int i = 0; i < candidates.count; ++i) {
        if (std::strstr(candidates.items[static_cast<size_t>(i)].name, filter.c_str()))
            return &candidates.items[static_cast<size_t>(i)];
    }
    for (const SensorCandidate& c : candidates.beyond)
        if (std::strstr(c.name, filter.c_str())) return &c;
    return nullptr;
}

const SensorCandidate& hottest_sensor(const SensorList& candidates) {
    int best = -1;
    int best_cpu = -1;
    for (int i = 0; i < candidates.count; ++i) {
        const SensorCandidate& c = candidates.items[static_cast<size_t>(i)];
        if (best < 0 || c.celsius > candidates.items[static_cast<size_t>(best)].celsius) best = i;
        if (may_be_cpu(c) && (best_cpu < 0 || c.celsius > candidates.items[static_cast<size_t>(best_cpu)].celsius))
            best_cpu = i;
    }
    return candidates.items[static_cast<size_t>(best_cpu >= 0 ? best_cpu : std::max(best, 0))];
}

const SensorCandidate& select_sensor(const SensorList& candidates, const std::string& filter) {
    const SensorCandidate* matched = matching_sensor(candidates, filter);
    return matched ? *matched : hottest_sensor(candidates);
}

namespace {

// Chips and zone types of devices that are not the CPU: whole names, then prefixes
// (pch_cannonlake, iwlwifi_1, BAT0), then parts of a name (sbs-battery, bq24190-charger).
constexpr std::string_view other_device_names[] = {"nvme", "drivetemp", "amdgpu", "radeon",  "nouveau",
                                                   "i915", "xe",        "jc42",   "spd5118", "AC"};
constexpr std::string_view other_device_prefixes[] = {"pch_", "iwlwifi", "ath9k", "ath10k", "ath11k", "ath12k",
                                                      "mt76", "mt79",    "rtw8",  "BAT",    "ADP",    "ucsi_source_psy"};
constexpr std::string_view other_device_parts[] = {"battery", "charger"};

}  // namespace

bool names_other_device(std::string_view chip_or_type) {
    const std::string_view name = trimmed(first_line(chip_or_type));
    for (const std::string_view w : other_device_names)
        if (name == w) return true;
    for (const std::string_view p : other_device_prefixes)
        if (name.substr(0, p.size()) == p) return true;
    for (const std::string_view p : other_device_parts)
        if (name.find(p) != std::string_view::npos) return true;
    return false;
}

bool may_be_cpu(const SensorCandidate& c) {
    return !c.other_device && c.celsius >= lowest_cpu_celsius && c.celsius < cpu_ceiling_celsius;
}

bool natural_less(std::string_view a, std::string_view b) {
    const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            size_t i_end = i, j_end = j;
            while (i_end < a.size() && digit(a[i_end])) ++i_end;
            while (j_end < b.size() && digit(b[j_end])) ++j_end;
            // Leading zeros say nothing of the number; a longer rest is a larger one.
            size_t i0 = i, j0 = j;
            while (i0 + 1 < i_end && a[i0] == '0') ++i0;
            while (j0 + 1 < j_end && b[j0] == '0') ++j0;
            const std::string_view x = a.substr(i0, i_end - i0), y = b.substr(j0, j_end - j0);
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            // Equal numbers: fewer leading zeros first, so that the order stays strict.
            if (i_end - i != j_end - j) return i_end - i < j_end - j;
            i = i_end;
            j = j_end;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

namespace {

// The directory a sensor's file is in (hwmon3, thermal_zone2), and an hwmon input's own
// name (temp3 of temp3_input), empty for a zone.
std::string_view instance_of(std::string_view path) {
    const size_t leaf = path.rfind('/');
    if (leaf == std::string_view::npos || leaf == 0) return {};
    const size_t dir = path.rfind('/', leaf - 1);
    return path.substr(dir + 1, leaf - dir - 1);
}

std::string_view input_of(std::string_view path) {
    constexpr std::string_view end = "_input";
    const std::string_view leaf = path.substr(path.rfind('/') + 1);
    if (leaf.size() <= end.size() || leaf.substr(leaf.size() - end.size()) != end) return {};
    return leaf.substr(0, leaf.size() - end.size());
}

}  // namespace

void tell_names_apart(SensorList& list, const std::vector<std::string>& sources) {
    std::vector<SensorCandidate*> all;
    for (int i = 0; i < list.count; ++i) all.push_back(&list.items[static_cast<size_t>(i)]);
    for (SensorCandidate& c : list.beyond) all.push_back(&c);
    std::vector<size_t> order(all.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return std::strcmp(all[x]->name, all[y]->name) < 0; });
    for (size_t from = 0; from < order.size();) {
        size_t to = from + 1;
        while (to < order.size() && std::strcmp(all[order[to]]->name, all[order[from]]->name) == 0) ++to;
        const std::string_view shared = all[order[from]]->name;
        if (to - from > 1 && shared != "hwmon" && shared != "thermal_zone") {
            std::vector<std::string> suffixes;
            for (size_t g = from; g < to; ++g) {
                const std::string_view instance = instance_of(all[order[g]]->path);
                bool other_instance = false, same_instance = false;
                for (size_t h = from; h < to; ++h) {
                    if (h == g) continue;
                    (instance_of(all[order[h]]->path) == instance ? same_instance : other_instance) = true;
                }
                const std::string_view input = input_of(all[order[g]]->path);
                const std::string_view none = "";  // never a null pointer for %.*s
                const std::string_view first = other_instance && !instance.empty() ? instance : none;
                const std::string_view second = same_instance && !input.empty() ? input : none;
                char suffix[96];
                std::snprintf(suffix, sizeof suffix, "%.*s%s%.*s", static_cast<int>(first.size()), first.data(),
                              !first.empty() && !second.empty() ? " " : "", static_cast<int>(second.size()),
                              second.data());
                suffixes.emplace_back(suffix);
            }
            // Every name of the group is rebuilt after all suffixes are known.
            for (size_t g = from; g < to; ++g) {
                SensorCandidate& c = *all[order[g]];
                const std::string& suffix = suffixes[g - from];
                if (suffix.empty() || order[g] >= sources.size()) continue;
                c.name[0] = '\0';
                if (input_of(c.path).empty()) {
                    zone_name(sources[order[g]], c.name, suffix);
                } else {
                    hwmon_name(c.chip, sources[order[g]], c.name, suffix);
                }
            }
        }
        from = to;
    }
}

std::vector<std::string> collect_log_extras(const std::string& sysfs_root) {
    std::vector<std::string> extras(2);

    const std::string thermal = sysfs_root + "/class/thermal";
    bool zone_read = false;
    if (DIR* dir = opendir(thermal.c_str())) {
        long max_value = -1;
        while (const dirent* entry = readdir(dir)) {
            if (!starts_with(entry->d_name, "thermal_zone")) continue;
            long value = 0;
            if (!read_sensor_file(thermal + "/" + entry->d_name + "/temp", value)) continue;
            zone_read = true;
            max_value = std::max(max_value, value);
        }
        closedir(dir);
        if (max_value > -1) extras[0] = std::to_string(max_value);
    }
    if (!zone_read) {
        // No zone: the hwmon inputs that may be the CPU's, as the tracked sensor's choice sees them.
        const SensorList found = discover_sensors(sysfs_root);
        std::optional<long> max_value;
        const auto consider = [&](const SensorCandidate& c) {
            if (!may_be_cpu(c)) return;
            const long value = std::lround(c.celsius * 1000.0);
            if (!max_value || value > *max_value) max_value = value;
        };
        for (int i = 0; i < found.count; ++i) consider(found.items[static_cast<size_t>(i)]);
        for (const SensorCandidate& c : found.beyond) consider(c);
        if (max_value) extras[0] = std::to_string(*max_value);
    }

    const std::string supplies = sysfs_root + "/class/power_supply";
    if (DIR* dir = opendir(supplies.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (!starts_with(entry->d_name, "BAT")) continue;
            long value = 0;
            if (read_integer_file(AT_FDCWD, (supplies + "/" + entry->d_name + "/capacity").c_str(), value)) {
                extras[1] = std::to_string(value);
                break;
            }
        }
        closedir(dir);
    }
    return extras;
}

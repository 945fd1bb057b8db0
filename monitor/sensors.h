// Temperature sensors in sysfs: discovery, choosing the tracked one, reading one file,
// and the two auxiliary values of the event log. Plain file reads, nothing cached.
// Every function takes the sysfs root ("/sys" in the program) so tests can use a fake tree.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct SensorCandidate {
    char name[96] = {};   // as zone_name or hwmon_name make it; at most 95 chars
    char path[512] = {};  // the temperature file; at most 511 chars
    double celsius = 0;   // reading taken during discovery, degrees Celsius
    std::string chip;     // an hwmon input's chip: read_chip_name of its name file then; empty for a zone
    bool other_device = false;  // its chip or zone type names a device that is not the CPU
};

struct SensorList {
    std::array<SensorCandidate, 32> items;  // discovery order
    int count = 0;
    // The readable sensors found past the 32, in discovery order: only a filter that
    // names one and the log's fallback reach them, never the choice of the hottest or a
    // run of every sensor.
    std::vector<SensorCandidate> beyond;
};

// A sysfs attribute holds at most one page: a sensor file longer than that is refused.
inline constexpr size_t sensor_file_bytes = 4096;

// Millidegrees no sensor can report: below absolute zero, or hotter than any sensor
// survives (thermocouples end near 1800 C). Such a value is not a reading.
inline constexpr long lowest_reading_millidegrees = -273150;
inline constexpr long highest_reading_millidegrees = 2000000;
bool plausible_millidegrees(long millidegrees);

// Reads a regular file of at most sensor_file_bytes (anything else, a FIFO or a device
// node say, is refused without blocking) and converts one integer as "%ld" does (leading
// white space and a sign allowed). True, with value set, only when an integer was
// converted, fits in a long (a longer run of digits is an unreadable file, not LONG_MAX)
// and is a plausible temperature (plausible_millidegrees).
bool read_sensor_file(const std::string& path, long& value);
// The same with a path relative to the directory dir_fd is open on (AT_FDCWD: as above),
// which spares the walk from the root to it when many files of one directory are read.
bool read_sensor_file_at(int dir_fd, const char* path, long& value);

// The whole content of a regular file of at most sensor_file_bytes, relative to dir_fd
// (AT_FDCWD: a whole path), read as read_sensor_file reads; false, text empty, when it
// cannot be read or is longer.
bool read_attribute_text(int dir_fd, const char* path, std::string& text);

// The first 95 bytes of a chip's name file (hwmonN/name), as discovery reads them,
// relative to dir_fd (AT_FDCWD: a whole path); empty when it cannot be read.
std::string read_chip_name(int dir_fd, const char* path);

// Appends text to dest, which holds len characters and has room for size - 1, as it is
// shown in a sensor's name: printable ASCII (0x20 to 0x7e) as it is, any other byte (a
// control byte, NUL, anything not ASCII) as \xNN in lower-case hex, so that no name
// sends raw bytes to a terminal or to the window's 8-bit font. What does not fit is cut,
// never half of an escape. Returns the new length; dest stays NUL-terminated.
size_t append_shown_text(char* dest, size_t size, size_t len, std::string_view text);

// A thermal zone's name from its type file's content: the first line, shown as above, or
// "thermal_zone" when that line is empty (an unreadable type file gives empty content).
// With a suffix (tell_names_apart), the name is cut to leave room for a space and it.
void zone_name(std::string_view type_text, char (&name)[96], std::string_view suffix = {});

// An hwmon input's name: "hwmon", then a space and the chip's name (hwmonN/name), then a
// space and the input's label (tempM_label), each the first line of its file's content
// with white space around it dropped, and left out when that is empty; shown as above
// and cut to 95 characters. Without both files the name is "hwmon". Names from either
// function never end in a space (a type of spaces only is "thermal_zone").
void hwmon_name(std::string_view chip_text, std::string_view label_text, char (&name)[96],
                std::string_view suffix = {});

// <root>/class/thermal/thermal_zone*/temp, then <root>/class/hwmon/hwmon*/temp*_input,
// each in glob's sorted order, unreadable files and paths of 512 bytes or more skipped;
// at most 32 for both together in items, the rest in beyond.
// Readings are millidegrees, stored as degrees (value / 1000.0). Names come from the
// first 95 bytes of the zone's type file, or of the chip's name file and the input's
// label file; those files are read as read_sensor_file reads (regular files only).
SensorList discover_sensors(const std::string& sysfs_root);

// Whether a chip's name or a zone's type (its first line, white space around it dropped)
// names a device known not to be the CPU: a drive, graphics, wireless, a chipset, a
// memory module, a battery or a charger.
bool names_other_device(std::string_view chip_or_type);

// Readings a CPU sensor can give, in degrees Celsius: from the floor up to, not including,
// the ceiling, where unconnected probes report.
inline constexpr double lowest_cpu_celsius = -40.0;
inline constexpr double cpu_ceiling_celsius = 127.0;
// Not known to be another device's, and a reading a CPU can give.
bool may_be_cpu(const SensorCandidate& candidate);

// Where two discovered sensors (items and beyond) share a name, each gets a suffix that
// tells it apart: its instance directory (hwmon3, thermal_zone2) when another sharer has
// another one, the input's own name (temp3) when another sharer is of the same chip. The
// name is cut to leave room for it, never inside an escape. The names that say nothing,
// "hwmon" and "thermal_zone", stay as they are. sources holds what each name was made
// from, in discovery order: a zone's type text, or an input's label text.
void tell_names_apart(SensorList& list, const std::vector<std::string>& sources);

// a before b in natural order: runs of digits compare as numbers (hwmon2 before hwmon10).
bool natural_less(std::string_view a, std::string_view b);

// The Zone filter of a run of every discovered sensor: exactly this text, so that " * "
// or "**" are filters like any other.
inline constexpr std::string_view every_sensor_filter = "*";
bool tracks_every_sensor(const std::string& filter);

// The first sensor whose name contains a non-empty filter (case-sensitive substring),
// searched in items and then in beyond; null when the filter is empty or none does.
const SensorCandidate* matching_sensor(const SensorList& candidates, const std::string& filter);
// The hottest of items that may_be_cpu, or of all items when none may; among equal
// readings the earliest wins. Requires count > 0; an empty list yields its first, all-zero item.
const SensorCandidate& hottest_sensor(const SensorList& candidates);
// matching_sensor, else hottest_sensor.
const SensorCandidate& select_sensor(const SensorList& candidates, const std::string& filter);

// Two strings, in CSV column order: the largest thermal-zone reading in millidegrees
// (empty when no zone reads above -1; without a readable zone, the largest reading of the
// discovered sensors that may_be_cpu, empty when none may), and the capacity in percent of the first readable
// BAT* power supply (empty when none). Directories are scanned in readdir order.
std::vector<std::string> collect_log_extras(const std::string& sysfs_root);

// Test bed: a fake sysfs tree (class/thermal, class/hwmon, class/power_supply) in a
// fresh temporary directory, and a wrapper that shows it to a program as the real /sys.
#pragma once
#include <optional>
#include <string>
#include <vector>

struct SysfsFixture {
    SysfsFixture();   // creates the three class directories, empty
    ~SysfsFixture();  // removes the whole tree
    SysfsFixture(const SysfsFixture&) = delete;
    SysfsFixture& operator=(const SysfsFixture&) = delete;

    // The sysfs root to hand to the sensor functions: files live under <root>/class/...
    const std::string& root() const { return root_; }

    // class/thermal/thermal_zone<index>/temp holding temp_text, and a type file holding
    // type_text unless it is nullopt (then the zone has no type file).
    void add_thermal_zone(int index, const std::optional<std::string>& type_text, const std::string& temp_text);
    // class/hwmon/hwmon<hwmon>/temp<input>_input holding text.
    void add_hwmon_input(int hwmon, int input, const std::string& text);
    // class/hwmon/hwmon<hwmon>/name, the chip's name, holding text.
    void add_hwmon_chip_name(int hwmon, const std::string& text);
    // class/hwmon/hwmon<hwmon>/temp<input>_label, the input's label, holding text.
    void add_hwmon_label(int hwmon, int input, const std::string& text);
    // class/power_supply/<name>, with a capacity file holding capacity_text, or without one
    // (an unreadable capacity) when it is nullopt.
    void add_power_supply(const std::string& name, const std::optional<std::string>& capacity_text);
    // Replaces a zone's temp file at once (write and rename), so a reader never sees half of it.
    void set_zone_temp(int index, const std::string& temp_text);
    void remove_zone_temp(int index);
    // Puts a FIFO (with no writer) at <root>/relative_path, replacing what is there; its
    // directory must exist.
    void make_fifo(const std::string& relative_path);

    // Replaces <root>/relative_path at once (write and rename), as set_zone_temp does.
    void replace_file(const std::string& relative_path, const std::string& text);
    // Removes the file at <root>/relative_path and puts an empty directory there.
    void make_directory(const std::string& relative_path);

    std::string zone_temp_path(int index) const;

private:
    std::string root_;
};

// Trees like real machines', with the files their kernels give (readings in brackets):
// A laptop: zones acpitz (45.0) and x86_pkg_temp (52.0); hwmon0 acpitz with an unlabelled
// input (45.0), hwmon1 nvme Composite (38.85), hwmon2 coretemp Package id 0 (52.0) and
// Core 0..3 (50.0, 51.0, 49.0, 48.0).
void build_coretemp_laptop(SysfsFixture& fx);
// An AMD desktop without thermal zones: hwmon0 nvme Composite (67.85) and Sensor 1
// (62.85), hwmon1 k10temp Tctl (61.0, input 1) and Tccd1 (58.25, input 3), hwmon2 amdgpu
// edge (49.0), junction (52.0) and mem (56.0).
void build_amd_desktop(SysfsFixture& fx);
// A board whose labels are missing or empty: hwmon0 nct6775 with inputs labelled SYSTIN
// (34.0), "" (40.0), a blank line (41.0) and none (42.0); hwmon1 without a name file, its
// input labelled CPU (55.0); hwmon2 with neither (30.0); hwmon3 with a blank name and the
// label " Vcore temp " ending in CR LF (36.0).
void build_unlabelled_board(SysfsFixture& fx);
// A two-socket server with 32 sensors: zones acpitz (27.8) and acpitz (29.8); hwmon0
// pch_cannonlake, unlabelled (66.0); hwmon1 and hwmon2 coretemp, each Package id N (55.0,
// 58.0) as temp1 and Core 0..11 as temp2..13 (44.0 + i and 46.0 + i / 2); hwmon3 and
// hwmon10 nvme Composite (41.85, 43.85); hwmon4 jc42, unlabelled (38.5).
void build_two_socket_server(SysfsFixture& fx);
// A board with unconnected probes: zone acpitz (27.8); hwmon0 it8728 with unlabelled
// inputs reading 127.0, -128.0 and 44.0.
void build_unconnected_probe_board(SysfsFixture& fx);

// argv wrapped so that it runs in a private mount namespace where /sys/class is a tmpfs
// holding the fixture's thermal, hwmon and power_supply directories, bind-mounted: changes
// made through the fixture while the command runs are visible to it. Uses unshare --mount
// as root, unshare --user --map-root-user --mount otherwise.
std::vector<std::string> in_sysfs_namespace(const SysfsFixture& fixture, const std::vector<std::string>& argv);

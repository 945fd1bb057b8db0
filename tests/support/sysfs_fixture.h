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
    // class/power_supply/<name>, with a capacity file holding capacity_text, or without one
    // (an unreadable capacity) when it is nullopt.
    void add_power_supply(const std::string& name, const std::optional<std::string>& capacity_text);
    // Replaces a zone's temp file at once (write and rename), so a reader never sees half of it.
    void set_zone_temp(int index, const std::string& temp_text);
    void remove_zone_temp(int index);
    // Puts a FIFO (with no writer) at <root>/relative_path, replacing what is there; its
    // directory must exist.
    void make_fifo(const std::string& relative_path);

    std::string zone_temp_path(int index) const;

private:
    std::string root_;
};

// argv wrapped so that it runs in a private mount namespace where /sys/class is a tmpfs
// holding the fixture's thermal, hwmon and power_supply directories, bind-mounted: changes
// made through the fixture while the command runs are visible to it. Uses unshare --mount
// as root, unshare --user --map-root-user --mount otherwise.
std::vector<std::string> in_sysfs_namespace(const SysfsFixture& fixture, const std::vector<std::string>& argv);

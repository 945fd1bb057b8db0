// Test bed: fake sysfs trees on disk, some like real machines', and the mount-namespace
// wrapper around a command.
#include "support/sysfs_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Missing parents are created too, and a directory that already exists is no error, so several
// add_ calls can name the same zone or chip. A failure is recorded without stopping the test, as
// none of the helpers here returns a status.
void make_dirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) ADD_FAILURE() << "cannot create " << path << ": " << ec.message();
}

// Writes exactly the bytes of text and adds no newline: a caller that wants the line ending of a
// real sysfs file puts it in the string. An existing file is truncated and rewritten in place, so
// a reader running meanwhile could see it empty; replace_file is the way round that.
void write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        ADD_FAILURE() << "cannot write " << path;
        return;
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The fixture root arrives as $1, so no path is ever quoted into the script.
constexpr const char* namespace_script =
    "set -e\n"
    "root=$1; shift\n"
    "mount -t tmpfs tmpfs /sys/class\n"
    "for d in thermal hwmon power_supply; do\n"
    "  mkdir /sys/class/$d\n"
    "  mount --bind \"$root/class/$d\" /sys/class/$d\n"
    "done\n"
    "exec \"$@\"\n";

}  // namespace

SysfsFixture::SysfsFixture() {
    char tmpl[] = "/tmp/warmtrace-sysfs-XXXXXX";
    // mkdtemp puts the chosen name into the X's themselves, which is why tmpl is a local array and
    // not a pointer to a literal. On failure root_ stays empty, and the destructor relies on that.
    if (!mkdtemp(tmpl)) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    root_ = tmpl;
    make_dirs(root_ + "/class/thermal");
    make_dirs(root_ + "/class/hwmon");
    make_dirs(root_ + "/class/power_supply");
}

SysfsFixture::~SysfsFixture() {
    // An empty root_ means that the constructor got no directory, so there is no tree of ours to
    // remove.
    if (root_.empty()) return;
    std::error_code ec;
    // With ec, a file that cannot be removed is reported there instead of by an exception, which
    // would end the program if it left a destructor.
    std::filesystem::remove_all(root_, ec);
}

std::string SysfsFixture::zone_temp_path(int index) const {
    return root_ + "/class/thermal/thermal_zone" + std::to_string(index) + "/temp";
}

void SysfsFixture::add_thermal_zone(int index, const std::optional<std::string>& type_text,
                                    const std::string& temp_text) {
    const std::string dir = root_ + "/class/thermal/thermal_zone" + std::to_string(index);
    make_dirs(dir);
    write_file(dir + "/temp", temp_text);
    // Only nullopt leaves the file out. An empty string still creates it, with no content, which
    // is a different case for a reader.
    if (type_text) write_file(dir + "/type", *type_text);
}

void SysfsFixture::add_hwmon_input(int hwmon, int input, const std::string& text) {
    // Each add_hwmon_ method makes the chip's directory itself, so they can be called in any
    // order, and a chip can have inputs without a name or a name without inputs.
    const std::string dir = root_ + "/class/hwmon/hwmon" + std::to_string(hwmon);
    make_dirs(dir);
    write_file(dir + "/temp" + std::to_string(input) + "_input", text);
}

void SysfsFixture::add_hwmon_chip_name(int hwmon, const std::string& text) {
    const std::string dir = root_ + "/class/hwmon/hwmon" + std::to_string(hwmon);
    make_dirs(dir);
    write_file(dir + "/name", text);
}

void SysfsFixture::add_hwmon_label(int hwmon, int input, const std::string& text) {
    const std::string dir = root_ + "/class/hwmon/hwmon" + std::to_string(hwmon);
    make_dirs(dir);
    write_file(dir + "/temp" + std::to_string(input) + "_label", text);
}

void SysfsFixture::add_power_supply(const std::string& name, const std::optional<std::string>& capacity_text) {
    const std::string dir = root_ + "/class/power_supply/" + name;
    make_dirs(dir);
    if (capacity_text) write_file(dir + "/capacity", *capacity_text);
}

void SysfsFixture::set_zone_temp(int index, const std::string& temp_text) {
    // Takes the path relative to the root, unlike zone_temp_path, which includes it. The zone must
    // have been added before, since replace_file makes no directories.
    replace_file("class/thermal/thermal_zone" + std::to_string(index) + "/temp", temp_text);
}

void SysfsFixture::replace_file(const std::string& relative_path, const std::string& text) {
    // For class/hwmon/hwmon0/name the text goes first to class/hwmon/hwmon0/.staging.new. Staging
    // in the target's own directory keeps both names on one file system, without which rename
    // could not swap them in one step.
    const std::string path = root_ + "/" + relative_path;
    // The dot name keeps the half-written file out of the sensors' glob patterns.
    const std::string staging = path.substr(0, path.rfind('/') + 1) + ".staging.new";
    write_file(staging, text);
    // A reader that already has the old file open keeps reading the old text, and the next open
    // gets the new one. The rename fails when the target is a directory, as after make_directory.
    if (std::rename(staging.c_str(), path.c_str()) != 0) ADD_FAILURE() << "cannot replace " << path;
}

void SysfsFixture::make_directory(const std::string& relative_path) {
    const std::string path = root_ + "/" + relative_path;
    // The result is ignored because the path may well be absent. unlink does not remove a
    // directory, so one already there makes the mkdir below fail and is reported.
    unlink(path.c_str());
    if (mkdir(path.c_str(), 0755) != 0) ADD_FAILURE() << "cannot make a directory at " << path;
}

void SysfsFixture::remove_zone_temp(int index) {
    const std::string path = zone_temp_path(index);
    // Here a missing file is a failure, unlike in make_directory and make_fifo, where the unlink
    // only clears the way.
    if (unlink(path.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path;
}

void SysfsFixture::make_fifo(const std::string& relative_path) {
    const std::string path = root_ + "/" + relative_path;
    // mkfifo refuses a path that exists, so the regular file has to go first. A plain blocking
    // open of the FIFO for reading then waits until some process opens it for writing.
    unlink(path.c_str());
    if (mkfifo(path.c_str(), 0644) != 0) ADD_FAILURE() << "cannot make a FIFO at " << path;
}

std::vector<std::string> in_sysfs_namespace(const SysfsFixture& fixture, const std::vector<std::string>& argv) {
    std::vector<std::string> wrapped{"/usr/bin/unshare"};
    // Making a mount namespace takes privileges. An ordinary user gets them inside a new user
    // namespace, where the user is mapped to root.
    if (geteuid() != 0) {
        wrapped.push_back("--user");
        wrapped.push_back("--map-root-user");
    }
    // After -c and the script, "sh" becomes $0 and the fixture root $1. The script shifts the root
    // away, so "$@" is then argv word for word, with spaces and quotes intact, and exec makes the
    // command's exit status the shell's.
    wrapped.insert(wrapped.end(), {"--mount", "--", "/bin/sh", "-c", namespace_script, "sh", fixture.root()});
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

namespace {

// One tempN input of a chip, N being input. millidegrees is in thousandths of a degree Celsius
// without a newline, so "38850" stands for 38.85; label carries its own line ending.
struct LabelledInput {
    int hwmon, input;
    const char* label;  // nullptr: no label file
    const char* millidegrees;
};

// Adds the newline to the reading but writes the label as given, so a label of "" makes an empty
// file and nullptr makes none.
void add_inputs(SysfsFixture& fx, std::initializer_list<LabelledInput> inputs) {
    for (const LabelledInput& in : inputs) {
        fx.add_hwmon_input(in.hwmon, in.input, std::string(in.millidegrees) + "\n");
        if (in.label) fx.add_hwmon_label(in.hwmon, in.input, in.label);
    }
}

}  // namespace

void build_coretemp_laptop(SysfsFixture& fx) {
    fx.add_thermal_zone(0, "acpitz\n", "45000\n");
    fx.add_thermal_zone(1, "x86_pkg_temp\n", "52000\n");
    fx.add_hwmon_chip_name(0, "acpitz\n");
    fx.add_hwmon_chip_name(1, "nvme\n");
    fx.add_hwmon_chip_name(2, "coretemp\n");
    // The acpitz zone and hwmon0 both read 45000, and x86_pkg_temp and Package id 0 both 52000, so
    // the same values turn up under both class directories.
    add_inputs(fx, {{0, 1, nullptr, "45000"},
                    {1, 1, "Composite\n", "38850"},
                    {2, 1, "Package id 0\n", "52000"},
                    {2, 2, "Core 0\n", "50000"},
                    {2, 3, "Core 1\n", "51000"},
                    {2, 4, "Core 2\n", "49000"},
                    {2, 5, "Core 3\n", "48000"}});
}

void build_amd_desktop(SysfsFixture& fx) {
    fx.add_hwmon_chip_name(0, "nvme\n");
    fx.add_hwmon_chip_name(1, "k10temp\n");
    fx.add_hwmon_chip_name(2, "amdgpu\n");
    // The k10temp chip has inputs 1 and 3 but no 2: a reader that counts up until a file is
    // missing would lose Tccd1.
    add_inputs(fx, {{0, 1, "Composite\n", "67850"},
                    {0, 2, "Sensor 1\n", "62850"},
                    {1, 1, "Tctl\n", "61000"},
                    {1, 3, "Tccd1\n", "58250"},
                    {2, 1, "edge\n", "49000"},
                    {2, 2, "junction\n", "52000"},
                    {2, 3, "mem\n", "56000"}});
}

void build_unlabelled_board(SysfsFixture& fx) {
    fx.add_hwmon_chip_name(0, "nct6775\n");
    // This name file exists but holds only blanks. Chips 1 and 2 get no name file at all; their
    // directories come from add_inputs.
    fx.add_hwmon_chip_name(3, "  \n");
    add_inputs(fx, {{0, 1, "SYSTIN\n", "34000"},
                    {0, 2, "", "40000"},
                    {0, 3, "\n", "41000"},
                    {0, 4, nullptr, "42000"},
                    {1, 1, "CPU\n", "55000"},
                    {2, 1, nullptr, "30000"},
                    {3, 1, " Vcore temp \r\n", "36000"}});
}

void build_two_socket_server(SysfsFixture& fx) {
    fx.add_thermal_zone(0, "acpitz\n", "27800\n");
    fx.add_thermal_zone(1, "acpitz\n", "29800\n");
    fx.add_hwmon_chip_name(0, "pch_cannonlake\n");
    add_inputs(fx, {{0, 1, nullptr, "66000"}});
    for (int socket = 0; socket < 2; ++socket) {
        const int hwmon = 1 + socket;
        fx.add_hwmon_chip_name(hwmon, "coretemp\n");
        fx.add_hwmon_input(hwmon, 1, socket == 0 ? "55000\n" : "58000\n");
        fx.add_hwmon_label(hwmon, 1, "Package id " + std::to_string(socket) + "\n");
        for (int core = 0; core < 12; ++core) {
            // Socket 0 runs from 44000 to 55000 in steps of 1000, its last core equal to its
            // package reading. Socket 1 runs from 46000 to 51500 in steps of 500, below its
            // package's 58000.
            const int milli = socket == 0 ? 44000 + 1000 * core : 46000 + 500 * core;
            // Input 1 is the package, so core 0 is temp2 and core 11 is temp13.
            fx.add_hwmon_input(hwmon, 2 + core, std::to_string(milli) + "\n");
            fx.add_hwmon_label(hwmon, 2 + core, "Core " + std::to_string(core) + "\n");
        }
    }
    fx.add_hwmon_chip_name(3, "nvme\n");
    // In plain text order hwmon10 comes before hwmon3, in number order after hwmon4, so this chip
    // tells the two orders apart.
    fx.add_hwmon_chip_name(10, "nvme\n");
    fx.add_hwmon_chip_name(4, "jc42\n");
    add_inputs(fx, {{3, 1, "Composite\n", "41850"}, {10, 1, "Composite\n", "43850"}, {4, 1, nullptr, "38500"}});
}

void build_unconnected_probe_board(SysfsFixture& fx) {
    fx.add_thermal_zone(0, "acpitz\n", "27800\n");
    fx.add_hwmon_chip_name(0, "it8728\n");
    add_inputs(fx, {{0, 1, nullptr, "127000"}, {0, 2, nullptr, "-128000"}, {0, 3, nullptr, "44000"}});
}

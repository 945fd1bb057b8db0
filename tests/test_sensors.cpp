// Sensor discovery, selection, reading and the log extras against fake sysfs trees,
// and the mount-namespace wrapper that shows such a tree to a program as /sys.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <unistd.h>

#include "monitor/sensors.h"
#include "support/process.h"
#include "support/sysfs_fixture.h"

namespace {

// One entry of the list a case expects, in the order of the list. The name is the text as shown,
// with escapes written out, and the path starts with a slash so that it can be put straight after
// the root.
struct Expected {
    std::string name;
    std::string rel_path;  // below the root
    double celsius;
};

// One row of a discovery table: build fills an empty fixture, and expected is compared with the
// whole result, so a sensor too many fails the row as surely as one missing. A std::function is
// used because some builders capture strings or helpers of their test.
struct DiscoveryCase {
    const char* label;
    std::function<void(SysfsFixture&)> build;
    std::vector<Expected> expected;
};

// Starts with a slash, unlike the relative paths the fixture's own methods take: zone(3) is
// /class/thermal/thermal_zone3/temp.
std::string zone(int n) { return "/class/thermal/thermal_zone" + std::to_string(n) + "/temp"; }
std::string hwmon(int n, int m) {
    return "/class/hwmon/hwmon" + std::to_string(n) + "/temp" + std::to_string(m) + "_input";
}

// A 64-bit long has at most 19 digits, so this overflows it, and with a minus sign before it
// underflows it.
const std::string thirty_digits = "123456789012345678901234567890";

// Runs fn and reports whether it returned without waiting on any of the FIFOs. A read
// that blocks on one is let go by writing a reading into it, so the test ends either way.
bool finishes_without_blocking(const std::function<void()>& fn, const std::vector<std::string>& fifos) {
    // The launch policy matters: a deferred task would not start by itself, and wait_for would
    // report it as deferred and not as ready. The future's destructor also waits for the task, so
    // returning while fn is still blocked would hang there; that is why the loop below has to free
    // it first.
    auto done = std::async(std::launch::async, fn);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
    // fn may open several of the FIFOs one after the other, so freeing it once is not enough. The
    // rounds go on, 50 ms apart, until it has returned.
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        for (const std::string& fifo : fifos) {
            // Opened for writing without blocking, a FIFO that nobody has open for reading fails
            // at once and is passed over. One whose reader is waiting in open succeeds, and this
            // same call lets that reader go on.
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) continue;
            // A failed write needs no handling, as the next round tries again. The empty body uses
            // the result, which some C libraries mark as one not to be ignored. Closing the
            // descriptor afterwards gives the reader its end of file.
            if (write(fd, "1\n", 2) < 0) {}
            close(fd);
        }
    }
    // fn has returned by now, but only with help, and that counts as blocking.
    return false;
}

// Compares count, order, names, paths and readings. The count is asserted first because the loop
// indexes the list by the expected size; a mismatch returns from this helper alone, and the
// calling test goes on to its next row.
void expect_list(const SensorList& list, const std::string& root, const std::vector<Expected>& expected) {
    ASSERT_EQ(list.count, static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(list.items[i].name), expected[i].name);
        EXPECT_EQ(std::string(list.items[i].path), root + expected[i].rel_path);
        EXPECT_DOUBLE_EQ(list.items[i].celsius, expected[i].celsius);
    }
}

}  // namespace

// Each row gets a fixture of its own, so files of one case cannot leak into the next. The rows
// cover the order of the list, the names taken from type files and which temp files count as
// sensors.
TEST(Discovery, Table) {
    const std::string long_type(200, 'a');
    const std::vector<DiscoveryCase> cases = {
        {"no sensors", [](SysfsFixture&) {}, {}},
        {"thermal zones only",
         [](SysfsFixture& fx) {
             fx.add_thermal_zone(0, "acpitz\n", "42500\n");
             fx.add_thermal_zone(1, "x86_pkg_temp\n", "55000\n");
         },
         {{"acpitz", zone(0), 42.5}, {"x86_pkg_temp", zone(1), 55.0}}},
        {"hwmon only, other hwmon files ignored",
         [](SysfsFixture& fx) {
             fx.add_hwmon_input(0, 1, "45000\n");
             fx.add_hwmon_input(1, 1, "52000\n");
             // An input without a number is no candidate, so chip 1 contributes temp1 alone. No
             // chip here has a name file, which is why both entries are plain "hwmon".
             fx.add_hwmon_input(1, 2, "x\n");
         },
         {{"hwmon", hwmon(0, 1), 45.0}, {"hwmon", hwmon(1, 1), 52.0}}},
        {"zones before hwmon",
         [](SysfsFixture& fx) {
             // The input is created before the zone, so the expected order cannot come from the
             // order of creation.
             fx.add_hwmon_input(0, 2, "61000\n");
             fx.add_thermal_zone(3, "acpitz\n", "40000\n");
         },
         {{"acpitz", zone(3), 40.0}, {"hwmon", hwmon(0, 2), 61.0}}},
        {"glob order is lexical",
         [](SysfsFixture& fx) {
             // As text "thermal_zone10" sorts before "thermal_zone2", since '1' is less than '2'.
             // The names are reversed too, which rules out an order by number.
             fx.add_thermal_zone(2, "b\n", "50000\n");
             fx.add_thermal_zone(10, "a\n", "50000\n");
         },
         {{"a", zone(10), 50.0}, {"b", zone(2), 50.0}}},
        {"type file missing, empty, blank line, no newline, two lines",
         [](SysfsFixture& fx) {
             // nullopt leaves the type file out, while "" creates it empty. Both of these and a
             // blank first line fall back to "thermal_zone"; a last line without a newline is
             // still a name.
             fx.add_thermal_zone(0, std::nullopt, "1000\n");
             fx.add_thermal_zone(1, "", "2000\n");
             fx.add_thermal_zone(2, "\n", "3000\n");
             fx.add_thermal_zone(3, "acpitz", "4000\n");
             fx.add_thermal_zone(4, "first\nsecond\n", "5000\n");
         },
         {{"thermal_zone", zone(0), 1.0},
          {"thermal_zone", zone(1), 2.0},
          {"thermal_zone", zone(2), 3.0},
          {"acpitz", zone(3), 4.0},
          {"first", zone(4), 5.0}}},
        {"unreadable temps skipped, negative and padded kept",
         [](SysfsFixture& fx) {
             fx.add_thermal_zone(0, "letters\n", "abc\n");
             fx.add_thermal_zone(1, "empty\n", "");
             // A reading below zero is a sensor like any other. The next one shows how the number
             // is taken: spaces before it are skipped and text after it is ignored, so "  42000
             // trailing" is 42.0.
             fx.add_thermal_zone(2, "cold\n", "-5000\n");
             fx.add_thermal_zone(3, "padded\n", "  42000 trailing\n");
             fx.add_hwmon_input(0, 1, "n/a\n");
         },
         {{"cold", zone(2), -5.0}, {"padded", zone(3), 42.0}}},
        {"readings beyond long skipped, and the edges of long too (no temperatures)",
         [&](SysfsFixture& fx) {
             fx.add_thermal_zone(0, "huge\n", thirty_digits + "\n");
             // This is the largest 64-bit long. It parses, but as millidegrees it is far above the
             // 2000000 a reading may have; the value in the next zone is one more and does not
             // even fit.
             fx.add_thermal_zone(1, "edge\n", "9223372036854775807\n");
             fx.add_thermal_zone(2, "past\n", "9223372036854775808\n");
             fx.add_thermal_zone(3, "acpitz\n", "45000\n");
             fx.add_hwmon_input(0, 1, "-" + thirty_digits + "\n");
         },
         {{"acpitz", zone(3), 45.0}}},
        {"a temp that is a directory is skipped, one through a symbolic link read",
         [](SysfsFixture& fx) {
             fx.add_thermal_zone(0, "dir\n", "1000\n");
             // The fixture has made a regular file here, and a directory cannot be created over
             // it, so the file goes first.
             std::filesystem::remove(fx.zone_temp_path(0));
             std::filesystem::create_directory(fx.zone_temp_path(0));
             fx.add_thermal_zone(1, "linked\n", "2000\n");
             // The reading moves to a file named "real" in the same directory and temp becomes a
             // link to it. The target is relative, so it is resolved from the directory of the
             // link.
             std::filesystem::rename(fx.zone_temp_path(1), fx.root() + "/class/thermal/thermal_zone1/real");
             std::filesystem::create_symlink("real", fx.zone_temp_path(1));
             // Made without a type file so that a directory can take that name. An unreadable type
             // costs the zone its name, not its place: it is listed as "thermal_zone".
             fx.add_thermal_zone(2, std::nullopt, "3000\n");
             std::filesystem::create_directory(fx.root() + "/class/thermal/thermal_zone2/type");
         },
         {{"linked", zone(1), 2.0}, {"thermal_zone", zone(2), 3.0}}},
        {"long type truncated to 95",
         [&](SysfsFixture& fx) { fx.add_thermal_zone(0, long_type + "\n", "30000\n"); },
         {{std::string(95, 'a'), zone(0), 30.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SysfsFixture fx;
        c.build(fx);
        expect_list(discover_sensors(fx.root()), fx.root(), c.expected);
    }
}

// The list holds 32 sensors, filled from the zones first and then from the hwmon inputs. The first
// block has more zones than places, the second lets both kinds share them.
TEST(Discovery, ThirtyTwoAcrossBothPatterns) {
    {
        SysfsFixture fx;
        std::vector<std::string> names;
        // The reading grows with the number, and the types differ, so nothing but the order of the
        // paths can decide which 32 of the 40 are kept.
        for (int i = 0; i < 40; ++i) {
            fx.add_thermal_zone(i, "z" + std::to_string(i) + "\n", std::to_string(1000 * i) + "\n");
            names.push_back("thermal_zone" + std::to_string(i));
        }
        // The hottest input of the tree comes after all the zones and so does not get into the 32,
        // however warm it is.
        fx.add_hwmon_input(0, 1, "99000\n");
        std::sort(names.begin(), names.end());  // glob's order
        SensorList list = discover_sensors(fx.root());
        ASSERT_EQ(list.count, 32);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(std::string(list.items[i].path), fx.root() + "/class/thermal/" + names[i] + "/temp");
    }
    {
        SysfsFixture fx;
        for (int i = 0; i < 20; ++i) fx.add_thermal_zone(i, "z\n", "1000\n");
        for (int i = 0; i < 20; ++i) fx.add_hwmon_input(i, 1, "2000\n");
        SensorList list = discover_sensors(fx.root());
        // 20 zones and the first 12 of the 20 inputs. In text order zone 9 is the last of zones 0
        // to 19, which puts it at index 19, and index 20 is the first input.
        ASSERT_EQ(list.count, 32);
        // Shared names are told apart by the zone; "hwmon" says nothing and stays.
        EXPECT_EQ(std::string(list.items[19].name), "z thermal_zone9");
        EXPECT_EQ(std::string(list.items[20].name), "hwmon");
    }
}

// A path that does not fit the candidate's 512 bytes is refused: cut to 511, it named
// another file (here a decoy at the cut), which the run then read.
TEST(Discovery, APathThatDoesNotFitIsRefusedNotCut) {
    struct Case {
        const char* leaf;  // below the long root
        const char* decoy;  // the same cut to one byte less
    } cases[] = {
        {"/class/thermal/thermal_zone0/temp", "/class/thermal/thermal_zone0/tem"},
        {"/class/hwmon/hwmon0/temp1_input", "/class/hwmon/hwmon0/temp1_inpu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaf);
        // With its terminating zero a path of 511 bytes just fills 512. At 512 bytes a cut to 511
        // would give exactly the decoy's path, so a 99.0 here would betray it; 600 is well past
        // the limit.
        for (const size_t total : {size_t{511}, size_t{512}, size_t{600}}) {
            SCOPED_TRACE(total);
            SysfsFixture fx;
            // A root of long names, so that root + leaf is `total` bytes.
            std::string root = fx.root();
            // Each round adds a slash and at most 200 letters, so every directory name stays below
            // the 255 bytes common file systems allow. With 450 bytes missing the rounds add 201,
            // 201 and 48. A single missing byte is filled by a slash alone, which is why left - 1
            // may be 0.
            while (root.size() + std::strlen(c.leaf) < total) {
                const size_t left = total - root.size() - std::strlen(c.leaf);
                root += "/" + std::string(std::min<size_t>(left - 1, 200), 'r');
            }
            ASSERT_EQ(root.size() + std::strlen(c.leaf), total);
            std::filesystem::create_directories(std::filesystem::path(root + c.leaf).parent_path());
            // The stream is a temporary, so it is flushed and closed at the end of the statement,
            // before discovery reads the file.
            std::ofstream(root + c.leaf) << "40000\n";
            std::ofstream(root + c.decoy) << "99000\n";
            const SensorList list = discover_sensors(root);
            if (total < 512) {
                ASSERT_EQ(list.count, 1);
                EXPECT_EQ(std::string(list.items[0].path), root + c.leaf);
            } else {
                // The path is printed to show what was wrongly accepted. The items are there even
                // in an empty list, so reading the first one is in order.
                EXPECT_EQ(list.count, 0) << list.items[0].path;
            }
        }
    }
}

// A filter naming a sensor past the 32 candidates tracks that sensor, not silently the
// hottest; the hottest and the count stay those of the first 32.
TEST(SelectSensor, AFilterReachesSensorsPastTheThirtyTwo) {
    SysfsFixture fx;
    // Readings climb by 0.1 C a zone, from 30.0 to 33.9. Zones 38 and 39 are therefore the warmest
    // of the tree but lie past the 32, and an answer of zone39 to an empty filter would show that
    // the later sensors had been compared as well.
    for (int i = 0; i < 40; ++i) fx.add_thermal_zone(i, "zone" + std::to_string(i) + "\n", std::to_string(30000 + 100 * i) + "\n");
    fx.add_hwmon_chip_name(0, "k10temp\n");
    fx.add_hwmon_input(0, 1, "20000\n");
    fx.add_hwmon_label(0, 1, "Tctl\n");
    const SensorList list = discover_sensors(fx.root());
    ASSERT_EQ(list.count, 32);
    // The eight zones 38, 39 and 4 to 9 together with the one hwmon input.
    EXPECT_EQ(list.beyond.size(), 9u);
    // In glob's order zone0, zone1, zone10..19, zone2, zone20..29, zone3 and zone30..37 are the 32.
    EXPECT_STREQ(select_sensor(list, "").name, "zone37");
    // The input is the coolest sensor and comes after all the zones, so nothing but the filter can
    // lead to it.
    EXPECT_STREQ(select_sensor(list, "Tctl").name, "hwmon k10temp Tctl");
    EXPECT_STREQ(select_sensor(list, "zone39").name, "zone39");
    EXPECT_STREQ(select_sensor(list, "zone3").name, "zone3");  // the first match still wins
    // A filter without a match falls back to the hottest of the first 32, at 33.7, and not to the
    // 33.9 of zone39.
    EXPECT_STREQ(select_sensor(list, "nothing").name, "zone37");
}

// Bytes outside printable ASCII are written as a backslash, an x and two hex digits, so one byte
// takes four characters. size is the whole buffer with its terminating zero: "abcdef" and one
// escape need 6 + 4 + 1 = 11 bytes, so at size 10 the escape is left out as a whole.
TEST(SensorNames, ShownText) {
    struct Case {
        // A std::string and not a pointer, because one text has a zero byte inside; it is built
        // with its length so that the byte is not taken for the end.
        std::string text;
        size_t size;
        std::string shown;
    };
    const Case cases[] = {
        {"Core 0 ~!", 96, "Core 0 ~!"},
        {"\x1b[31mred\x1b[0m", 96, "\\x1b[31mred\\x1b[0m"},
        {"tab\there\r", 96, "tab\\x09here\\x0d"},
        {std::string("nv\0me", 5), 96, "nv\\x00me"},
        {"\x7f\x80\xff", 96, "\\x7f\\x80\\xff"},
        {"Temp\xc3\xa9rature", 96, "Temp\\xc3\\xa9rature"},  // UTF-8 too: the window's fonts are 8-bit
        {"abcdefgh", 5, "abcd"},
        {"abcdef\x01", 10, "abcdef"},  // no half escape
        {"abcdef\x01", 11, "abcdef\\x01"},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        char buf[96];
        // The buffer is filled with a visible character first. Without a terminating zero from the
        // function, the string read back would run on into the '#' and not compare equal.
        std::memset(buf, '#', sizeof buf);
        const size_t len = append_shown_text(buf, c.size, 0, c.text);
        EXPECT_EQ(len, c.shown.size());
        EXPECT_EQ(std::string(buf), c.shown);
    }
    // Appending starts at the given length, and the result is the new total, not the number of
    // bytes added: 5 for "hwmon", 2 for " x" and 4 for the escape make 11.
    char buf[16] = "hwmon";
    EXPECT_EQ(append_shown_text(buf, sizeof buf, 5, " x\x02"), 11u);
    EXPECT_EQ(std::string(buf), "hwmon x\\x02");
}

// The parts of a name are the first lines of the files, trimmed and escaped and joined by single
// spaces; an empty part leaves no double space behind. The rows with long texts probe the limit of
// 95 bytes from both sides.
TEST(SensorNames, HwmonAndZoneNames) {
    struct Case {
        std::string chip, label, name;
    };
    const std::string long_text(4096, 'L');
    // The long rows add up to 95: "hwmon chip " takes 11 bytes and leaves 84 for the label, and
    // "hwmon " takes 6 and leaves 89 for the chip. A chip of 87 bytes still has room for " L", as
    // 6 + 87 + 2 is 95. With 88 the label no longer fits, and the space before it goes too.
    const Case hwmon_cases[] = {
        {"k10temp\n", "Tctl\n", "hwmon k10temp Tctl"},
        {"", "", "hwmon"},
        {"nvme\n", "", "hwmon nvme"},
        {"", "Composite\n", "hwmon Composite"},
        {"  \n", " \t\r\n", "hwmon"},
        {" coretemp\r\n", "  Core 0  \n", "hwmon coretemp Core 0"},
        {"nvme\nextra", "Composite\nSensor 1\n", "hwmon nvme Composite"},
        {"\n", "Tctl", "hwmon Tctl"},
        {"nvme", "Comp\x1b]0;owned\x07osite", "hwmon nvme Comp\\x1b]0;owned\\x07osite"},
        {"chip\xff", "T\xe9mp\n", "hwmon chip\\xff T\\xe9mp"},
        {std::string("nv\0me", 5), "", "hwmon nv\\x00me"},
        {"chip", long_text, "hwmon chip " + std::string(84, 'L')},
        {"x", std::string(86, 'a') + "\x01", "hwmon x " + std::string(86, 'a')},  // the escape would pass 95
        {std::string(100, 'c'), "lost", "hwmon " + std::string(89, 'c')},
        // Cut at 95 bytes right after a space: the name must not end in it.
        {"nvme", std::string(84, 'a') + " tail", "hwmon nvme " + std::string(84, 'a')},
        {std::string(87, 'c'), "L", "hwmon " + std::string(87, 'c') + " L"},
        {std::string(88, 'c'), "L", "hwmon " + std::string(88, 'c')},
        {std::string(89, 'c'), "L", "hwmon " + std::string(89, 'c')},
        {std::string(84, 'c') + " ab  " , "", "hwmon " + std::string(84, 'c') + " ab"},
    };
    for (const Case& c : hwmon_cases) {
        SCOPED_TRACE(c.name);
        // 95 characters and the terminating zero, the same size as the buffers in the other name
        // tests.
        char name[96];
        hwmon_name(c.chip, c.label, name);
        EXPECT_EQ(std::string(name), c.name);
        EXPECT_LE(std::strlen(name), 95u);
    }
    // Zone types keep their leading spaces; a name never ends in one, so trailing spaces
    // go, and a type of spaces alone names no zone.
    const std::pair<std::string, std::string> zone_cases[] = {
        {"acpitz\n", "acpitz"},           {"", "thermal_zone"},       {"\n", "thermal_zone"},
        {" acpitz \n", " acpitz"},         {"acpi\x1btz\n", "acpi\\x1btz"}, {"\xff\n", "\\xff"},
        {std::string(95, 'z'), std::string(95, 'z')},
        {std::string(94, 'z') + " x", std::string(94, 'z')},
        {"   \n", "thermal_zone"},
    };
    // In the row of 94 letters and " x" the space is the 95th byte and the x no longer fits. The
    // space is then the last character and is dropped, which leaves the 94 letters.
    for (const auto& [type, shown] : zone_cases) {
        SCOPED_TRACE(shown);
        char name[96];
        zone_name(type, name);
        EXPECT_EQ(std::string(name), shown);
    }
}

// Whole machines built by the fixture's helpers, compared entry by entry. They show that a chip's
// name and the label of each input end up in the sensor's name, and that an input without a label
// is told apart by its temp number when its chip has several.
TEST(Discovery, MachinesShowTheirChipsAndLabels) {
    const std::vector<DiscoveryCase> cases = {
        {"coretemp laptop", build_coretemp_laptop,
         {{"acpitz", zone(0), 45.0},
          {"x86_pkg_temp", zone(1), 52.0},
          {"hwmon acpitz", hwmon(0, 1), 45.0},
          {"hwmon nvme Composite", hwmon(1, 1), 38.85},
          {"hwmon coretemp Package id 0", hwmon(2, 1), 52.0},
          {"hwmon coretemp Core 0", hwmon(2, 2), 50.0},
          {"hwmon coretemp Core 1", hwmon(2, 3), 51.0},
          {"hwmon coretemp Core 2", hwmon(2, 4), 49.0},
          {"hwmon coretemp Core 3", hwmon(2, 5), 48.0}}},
        {"AMD desktop", build_amd_desktop,
         {{"hwmon nvme Composite", hwmon(0, 1), 67.85},
          {"hwmon nvme Sensor 1", hwmon(0, 2), 62.85},
          {"hwmon k10temp Tctl", hwmon(1, 1), 61.0},
          {"hwmon k10temp Tccd1", hwmon(1, 3), 58.25},
          {"hwmon amdgpu edge", hwmon(2, 1), 49.0},
          {"hwmon amdgpu junction", hwmon(2, 2), 52.0},
          {"hwmon amdgpu mem", hwmon(2, 3), 56.0}}},
        {"board with missing and empty labels", build_unlabelled_board,
         {{"hwmon nct6775 SYSTIN", hwmon(0, 1), 34.0},
          {"hwmon nct6775 temp2", hwmon(0, 2), 40.0},
          {"hwmon nct6775 temp3", hwmon(0, 3), 41.0},
          {"hwmon nct6775 temp4", hwmon(0, 4), 42.0},
          {"hwmon CPU", hwmon(1, 1), 55.0},
          {"hwmon", hwmon(2, 1), 30.0},
          {"hwmon Vcore temp", hwmon(3, 1), 36.0}}},
        // In sysfs each hwmonN is a link to a directory below its device.
        {"hwmon directories that are links",
         [](SysfsFixture& fx) {
             build_amd_desktop(fx);
             const std::string devices = fx.root() + "/devices";
             std::filesystem::create_directories(devices);
             // Each directory is moved away first because the link takes its old name. The target
             // is relative to class/hwmon, where the link lies, so two steps up lead to the root
             // and from there to devices/hwmonN.
             for (int n = 0; n < 3; ++n) {
                 const std::string link = fx.root() + "/class/hwmon/hwmon" + std::to_string(n);
                 const std::string real = devices + "/hwmon" + std::to_string(n);
                 std::filesystem::rename(link, real);
                 std::filesystem::create_directory_symlink("../../devices/hwmon" + std::to_string(n), link);
             }
             // remove_all deletes a link itself and does not follow it, so the directory with the
             // three graphics sensors stays under devices. The row expects none of them: inputs
             // are looked for through class/hwmon alone.
             std::filesystem::remove_all(fx.root() + "/class/hwmon/hwmon2");
         },
         {{"hwmon nvme Composite", hwmon(0, 1), 67.85},
          {"hwmon nvme Sensor 1", hwmon(0, 2), 62.85},
          {"hwmon k10temp Tctl", hwmon(1, 1), 61.0},
          {"hwmon k10temp Tccd1", hwmon(1, 3), 58.25}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SysfsFixture fx;
        c.build(fx);
        expect_list(discover_sensors(fx.root()), fx.root(), c.expected);
    }
}

// A bad name or label file costs the sensor that part of its name and no more; the reading stays
// in the list. Oversized texts are cut, and unprintable bytes are escaped.
TEST(Discovery, BadNameAndLabelFiles) {
    // The common start of several rows: chip 0 is an nvme with one input at 40.0 and the label
    // given. Rows then spoil one of these files or add a second chip.
    const auto chip = [](SysfsFixture& fx, const std::string& label) {
        fx.add_hwmon_chip_name(0, "nvme\n");
        fx.add_hwmon_input(0, 1, "40000\n");
        fx.add_hwmon_label(0, 1, label);
    };
    // Takes a path with a leading slash and swaps the regular file the fixture made for a
    // directory, which can be opened but not read as text.
    const auto make_dir = [](SysfsFixture& fx, const std::string& rel) {
        const std::string path = fx.root() + rel;
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
    };
    const std::vector<DiscoveryCase> cases = {
        {"label is a directory",
         [&](SysfsFixture& fx) {
             // The label has to exist first, as make_dir replaces a file; its text does not
             // matter.
             chip(fx, "x");
             make_dir(fx, "/class/hwmon/hwmon0/temp1_label");
         },
         {{"hwmon nvme", hwmon(0, 1), 40.0}}},
        {"name is a directory",
         [&](SysfsFixture& fx) {
             chip(fx, "Composite\n");
             make_dir(fx, "/class/hwmon/hwmon0/name");
         },
         {{"hwmon Composite", hwmon(0, 1), 40.0}}},
        {"4 KB label and 4 KB name",
         [&](SysfsFixture& fx) {
             // 4095 letters and the newline are 4096 bytes, one whole page, so the file is still
             // accepted and the text merely cut to the 84 bytes that "hwmon nvme " leaves.
             chip(fx, std::string(4095, 'L') + "\n");
             // The chip's name alone fills the 95 bytes with "hwmon " and 89 letters, so nothing
             // of the label "lost" may show.
             fx.add_hwmon_chip_name(1, std::string(4095, 'n') + "\n");
             fx.add_hwmon_input(1, 1, "41000\n");
             fx.add_hwmon_label(1, 1, "lost\n");
         },
         {{"hwmon nvme " + std::string(84, 'L'), hwmon(0, 1), 40.0},
          {"hwmon " + std::string(89, 'n'), hwmon(1, 1), 41.0}}},
        {"control and non-UTF-8 bytes in labels, names and zone types",
         [&](SysfsFixture& fx) {
             chip(fx, "\x1b[2J\x1b[H\xc0\xaf\n");
             // The literal is in two pieces because a hex escape takes every hex digit that
             // follows; in one piece the 3 and the 1 would be read as part of the escape.
             fx.add_hwmon_chip_name(1, "bad\x9b" "31m\n");
             fx.add_hwmon_input(1, 1, "41000\n");
             fx.add_thermal_zone(0, "acpi\x1b]2;title\x07tz\n", "42000\n");
         },
         {{"acpi\\x1b]2;title\\x07tz", zone(0), 42.0},
          {"hwmon nvme \\x1b[2J\\x1b[H\\xc0\\xaf", hwmon(0, 1), 40.0},
          {"hwmon bad\\x9b31m", hwmon(1, 1), 41.0}}},
        // temp10 comes before temp1 in glob's order; each keeps its own label.
        {"each input has its own label; a label without an input is none",
         [](SysfsFixture& fx) {
             fx.add_hwmon_chip_name(0, "it8686\n");
             fx.add_hwmon_input(0, 1, "30000\n");
             fx.add_hwmon_label(0, 1, "one\n");
             fx.add_hwmon_input(0, 10, "31000\n");
             fx.add_hwmon_label(0, 10, "ten\n");
             // There is a label for temp2 but no temp2_input. Sensors come from the input files,
             // so this one must neither appear nor lend its label to a neighbour.
             fx.add_hwmon_label(0, 2, "two\n");
         },
         {{"hwmon it8686 ten", hwmon(0, 10), 31.0}, {"hwmon it8686 one", hwmon(0, 1), 30.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SysfsFixture fx;
        c.build(fx);
        expect_list(discover_sensors(fx.root()), fx.root(), c.expected);
    }
}

// Labels are read for every input up to the limit, each beside its own input.
TEST(Discovery, FortyLabelledInputsOfOneChip) {
    // Labels and readings both carry the input's number, so pairing an input with the label or the
    // reading of another one fails at the entry where it happens.
    SysfsFixture fx;
    fx.add_hwmon_chip_name(0, "coretemp\n");
    std::vector<std::string> files;
    for (int m = 1; m <= 40; ++m) {
        fx.add_hwmon_input(0, m, std::to_string(40000 + m) + "\n");
        fx.add_hwmon_label(0, m, "Core " + std::to_string(m) + "\n");
        // The suffix belongs to the sort key: in "temp10_input" and "temp1_input" the fifth
        // character after "temp1" decides between '0' and '_', and the zero comes first. Sorting
        // the bare "temp1" and "temp10" would give the opposite order.
        files.push_back("temp" + std::to_string(m) + "_input");
    }
    std::sort(files.begin(), files.end());  // glob's order
    SensorList list = discover_sensors(fx.root());
    ASSERT_EQ(list.count, 32);
    for (size_t i = 0; i < 32; ++i) {
        // The digits start after the four letters of "temp", and stoi stops at the underscore, so
        // "temp12_input" gives 12.
        const int m = std::stoi(files[i].substr(4));
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(std::string(list.items[i].path), fx.root() + hwmon(0, m));
        EXPECT_EQ(std::string(list.items[i].name), "hwmon coretemp Core " + std::to_string(m));
        EXPECT_DOUBLE_EQ(list.items[i].celsius, (40000 + m) / 1000.0);
    }
}

// A root that does not exist is an empty result and not an error.
TEST(Discovery, MissingRootFindsNothing) {
    EXPECT_EQ(discover_sensors("/nonexistent/warmtrace-sysfs").count, 0);
}

// The parser takes leading white space, a sign and digits, and ignores what follows the number.
// The row with many leading zeros shows that the value has to fit a long, not the count of digits.
TEST(ReadSensorFile, Table) {
    struct Case {
        const char* text;
        bool ok;
        long value;
    };
    const Case cases[] = {
        {"42500\n", true, 42500}, {"  -7\n", true, -7}, {"+12", true, 12}, {"12 34\n", true, 12},
        {"abc\n", false, 0},      {"", false, 0},       {"-\n", false, 0},
        // The edges of long, and one step past them: out of range is no reading, not LONG_MAX.
        // (Values near them are no temperatures either: see PhysicallyImpossibleValuesAreNoReadings.)
        {"9223372036854775807\n", false, 0},  {"-9223372036854775808\n", false, 0},
        {"9223372036854775808\n", false, 0},        {"-9223372036854775809\n", false, 0},
        {"123456789012345678901234567890\n", false, 0}, {"00000000000000000000000000042000\n", true, 42000},
    };
    // One fixture serves the whole table: adding zone 0 again rewrites its temp file with the text
    // of the next row.
    SysfsFixture fx;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fx.add_thermal_zone(0, std::nullopt, c.text);
        // A value that appears in no row. If it is still there after a failure, the function has
        // left its output alone, which callers can rely on.
        long value = 777;
        EXPECT_EQ(read_sensor_file(fx.zone_temp_path(0), value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 777);  // untouched on failure
    }
    long value = 0;
    // A missing file is reported in the same way as an unreadable one.
    EXPECT_FALSE(read_sensor_file(fx.root() + "/no/such/file", value));
}

// A sensor file holds one page at most: a longer one is refused, not read in part,
// whether the file is read to its end at once or not.
TEST(ReadSensorFile, AFileLongerThanAPageIsRefused) {
    // The limit goes by the bytes in the file and not by the number. 5000 zeros before 42000 still
    // spell 42000, yet the file is too long.
    SysfsFixture fx;
    struct Case {
        std::string text;
        bool ok;
        long value;
    } cases[] = {
        {std::string(4090, ' ') + "42000\n", true, 42000},  // 4096 bytes, the whole file
        {std::string(4091, ' ') + "42000\n", false, 0},     // 4097 bytes: once read as 4200
        {std::string(4092, ' ') + "42000\n", false, 0},
        {std::string(5000, '0') + "42000\n", false, 0},
        {"42000\n" + std::string(4091, ' '), false, 0},     // a good start does not save it
    };
    for (const Case& c : cases) {
        fx.add_thermal_zone(0, std::nullopt, c.text);
        long value = 777;
        EXPECT_EQ(read_sensor_file(fx.zone_temp_path(0), value), c.ok) << c.text.size();
        EXPECT_EQ(value, c.ok ? c.value : 777) << c.text.size();
        // Discovery has to agree with the direct read: a zone whose temp file is refused is not
        // listed at all, while a missing type file, as here, does no harm.
        EXPECT_EQ(discover_sensors(fx.root()).count, c.ok ? 1 : 0) << c.text.size();
    }
}

// Readings no sensor can give are no readings: not candidates, not samples, not the
// log's largest zone. A real cold reading (-5.0 C) and every real value stay readings.
TEST(ReadSensorFile, PhysicallyImpossibleValuesAreNoReadings) {
    // The bounds are inclusive in millidegrees: -273150 is absolute zero and still a reading,
    // -273151 is not; 2000000 is one and 2000001 is not.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"-273150\n", true},  {"-273151\n", false}, {"-5000\n", true},         {"127000\n", true},
        {"2000000\n", true}, {"2000001\n", false}, {"9223372036854775\n", false}, {"-300000\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SysfsFixture fx;
        fx.add_thermal_zone(0, "acpitz\n", c.text);
        // A second zone with an ordinary 40.0 in every row, so there is something left to list,
        // select and log when the first is refused.
        fx.add_thermal_zone(1, "x86_pkg_temp\n", "40000\n");
        long value = 777;
        EXPECT_EQ(read_sensor_file(fx.zone_temp_path(0), value), c.ok);
        const SensorList list = discover_sensors(fx.root());
        EXPECT_EQ(list.count, c.ok ? 2 : 1);
        // The impossible 9.2e15 C once won "hottest".
        if (!c.ok) {
            // Checked for the refused values alone. An accepted one may be too hot or too cold for
            // a CPU, and which sensor is then chosen is tested with the plausible range.
            EXPECT_STREQ(select_sensor(list, "").name, "x86_pkg_temp");
        }
        // The log's first field is the largest zone reading as text in millidegrees. An accepted
        // value shows up when it beats the 40000 of the other zone: 127000 does, while -5000 does
        // not and the field stays "40000".
        EXPECT_EQ(collect_log_extras(fx.root())[0], c.ok && std::atol(c.text) > 40000 ? std::to_string(std::atol(c.text))
                                                                                      : std::string("40000"));
    }
}

// A FIFO without a writer where a temp or type file should be: open would wait for a
// writer forever and stall start-up (and the log's worker, with its lock held).
TEST(ReadSensorFile, FifosAreRefusedWithoutBlocking) {
    // Three places are spoilt in one tree: the temp of zone 1, the type of zone 2 and the
    // battery's capacity. Zone 0 stays good, so every call still has something to find.
    SysfsFixture fx;
    fx.add_thermal_zone(0, "acpitz\n", "45000\n");
    fx.add_thermal_zone(1, "fifo\n", "");
    fx.make_fifo("class/thermal/thermal_zone1/temp");
    fx.add_thermal_zone(2, std::nullopt, "41000\n");
    fx.make_fifo("class/thermal/thermal_zone2/type");
    fx.add_power_supply("BAT0", std::nullopt);
    fx.make_fifo("class/power_supply/BAT0/capacity");
    // All three paths go into each check, since the helper has to be able to free a reader
    // whichever FIFO it is stuck on.
    const std::vector<std::string> fifos = {fx.zone_temp_path(1), fx.root() + "/class/thermal/thermal_zone2/type",
                                            fx.root() + "/class/power_supply/BAT0/capacity"};

    long value = 777;
    bool ok = true;
    // The results are taken by reference. They can be read afterwards because the helper returns
    // only when the call has ended.
    EXPECT_TRUE(finishes_without_blocking([&] { ok = read_sensor_file(fx.zone_temp_path(1), value); }, fifos));
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, 777);

    SensorList list;
    EXPECT_TRUE(finishes_without_blocking([&] { list = discover_sensors(fx.root()); }, fifos));
    // Zone 1 is gone because its reading cannot be had. Zone 2 has lost just its type and is
    // listed under the fallback name.
    expect_list(list, fx.root(), {{"acpitz", zone(0), 45.0}, {"thermal_zone", zone(2), 41.0}});

    std::vector<std::string> extras;
    EXPECT_TRUE(finishes_without_blocking([&] { extras = collect_log_extras(fx.root()); }, fifos));
    // The two fields stand for themselves: the blocked battery leaves its own field empty and the
    // largest zone is logged all the same.
    EXPECT_EQ(extras, (std::vector<std::string>{"45000", ""}));
}

// A FIFO without a writer as a chip's name or an input's label is skipped as quickly.
TEST(Discovery, FifoNameAndLabelAreSkippedWithoutBlocking) {
    // Each chip has one half of its name blocked, chip 0 the chip name and chip 1 the label, so
    // the expected names consist of the other half.
    SysfsFixture fx;
    fx.add_hwmon_chip_name(0, "");
    fx.make_fifo("class/hwmon/hwmon0/name");
    fx.add_hwmon_input(0, 1, "45000\n");
    fx.add_hwmon_label(0, 1, "Tctl\n");
    fx.add_hwmon_chip_name(1, "nvme\n");
    fx.add_hwmon_input(1, 1, "50000\n");
    fx.add_hwmon_label(1, 1, "");
    fx.make_fifo("class/hwmon/hwmon1/temp1_label");
    const std::vector<std::string> fifos = {fx.root() + "/class/hwmon/hwmon0/name",
                                            fx.root() + "/class/hwmon/hwmon1/temp1_label"};
    SensorList list;
    EXPECT_TRUE(finishes_without_blocking([&] { list = discover_sensors(fx.root()); }, fifos));
    expect_list(list, fx.root(), {{"hwmon Tctl", hwmon(0, 1), 45.0}, {"hwmon nvme", hwmon(1, 1), 50.0}});
}

// The filter is looked for first, in list order and as plain text, with case and spaces counting.
// Only without a match, or with an empty filter, do the temperatures decide.
TEST(SelectSensor, Table) {
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, double>> candidates;
        std::string filter;
        int chosen;
    };
    const std::vector<Case> cases = {
        {"filter picks a cooler zone", {{"acpitz", 60.0}, {"x86_pkg_temp", 55.0}}, "pkg", 1},
        {"no name matches: hottest", {{"acpitz", 60.0}, {"x86_pkg_temp", 55.0}}, "nvme", 0},
        {"empty filter: hottest", {{"hwmon", 45.0}, {"hwmon", 52.0}}, "", 1},
        {"ties: earliest", {{"a", 40.0}, {"b", 50.0}, {"c", 50.0}}, "", 1},
        {"first match wins over a hotter match", {{"acpitz", 30.0}, {"acpitz", 70.0}}, "acpi", 0},
        {"matched against the name", {{"acpitz", 70.0}, {"hwmon", 30.0}}, "hwmon", 1},
        {"case-sensitive", {{"acpitz", 30.0}, {"x86_pkg_temp", 35.0}}, "PKG", 1},
        {"not trimmed", {{"x86_pkg_temp", 30.0}, {"acpitz", 35.0}}, " pkg", 1},
        {"one candidate", {{"only", -5.0}}, "zzz", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The list is made by hand, without a sysfs tree, so names can repeat as they like;
        // discovery would have added something to tell them apart.
        SensorList list;
        for (const auto& [name, celsius] : c.candidates) {
            SensorCandidate& s = list.items[static_cast<size_t>(list.count++)];
            std::snprintf(s.name, sizeof s.name, "%s", name);
            s.celsius = celsius;
        }
        // Compared by address and not by name, because some rows hold two sensors of one name. It
        // also shows that the result refers into the list, so the list has to outlive it.
        EXPECT_EQ(&select_sensor(list, c.filter), &list.items[static_cast<size_t>(c.chosen)]);
    }
}

// The filter is a substring of the whole name, so it finds chips and labels as it finds
// zone types; it matches what is shown, escapes included.
TEST(SelectSensor, FiltersFindChipsAndLabels) {
    // A plain function pointer is enough here, since the fixture's helpers are functions and the
    // lambda below captures nothing and so converts to one.
    struct Case {
        void (*build)(SysfsFixture&);
        std::string filter;
        std::string chosen;
    };
    // The label starts with a raw escape byte, which the name shows as the four characters \x1b.
    // The filter with those characters finds the sensor at 30.0; the filter with the raw byte
    // matches nothing and falls back to the warmer zone.
    const auto escaped = [](SysfsFixture& fx) {
        fx.add_thermal_zone(0, "acpitz\n", "60000\n");
        fx.add_hwmon_chip_name(0, "odd\n");
        fx.add_hwmon_input(0, 1, "30000\n");
        fx.add_hwmon_label(0, 1, "\x1b[5m\n");
    };
    const Case cases[] = {
        {build_amd_desktop, "", "hwmon k10temp Tctl"},  // the drive is hotter, but not the CPU
        {build_amd_desktop, "Tctl", "hwmon k10temp Tctl"},
        {build_amd_desktop, "nvme", "hwmon nvme Composite"},
        {build_amd_desktop, "k10temp", "hwmon k10temp Tctl"},
        {build_amd_desktop, "edge", "hwmon amdgpu edge"},
        {build_amd_desktop, "hwmon", "hwmon nvme Composite"},
        {build_amd_desktop, "tctl", "hwmon k10temp Tctl"},  // case-sensitive: none, so the hottest
        {build_coretemp_laptop, "", "x86_pkg_temp"},          // 52.0 both, the zone comes first
        {build_coretemp_laptop, "Core 2", "hwmon coretemp Core 2"},
        {build_coretemp_laptop, "Core", "hwmon coretemp Core 0"},
        {build_coretemp_laptop, "Package", "hwmon coretemp Package id 0"},
        {build_coretemp_laptop, "acpitz", "acpitz"},
        {build_coretemp_laptop, "hwmon acpitz", "hwmon acpitz"},
        {build_unlabelled_board, "nct", "hwmon nct6775 SYSTIN"},
        {build_unlabelled_board, "CPU", "hwmon CPU"},
        {escaped, "\\x1b[5m", "hwmon odd \\x1b[5m"},
        {escaped, "\x1b", "acpitz"},  // the raw byte is in no name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        SysfsFixture fx;
        c.build(fx);
        SensorList list = discover_sensors(fx.root());
        // Choosing needs at least one candidate. An empty list here would mean that the machine's
        // helper had failed, so the row ends before the selection.
        ASSERT_GT(list.count, 0);
        EXPECT_EQ(std::string(select_sensor(list, c.filter).name), c.chosen);
    }
}

// An empty filter, or one that matches nothing, tracks the hottest sensor that may be the
// CPU's: never a drive, graphics, chipset, memory module or unconnected probe while a CPU
// candidate is left; with none left, the hottest of all.
TEST(SelectSensor, TheHottestIsTheCpus) {
    // The rows run through full discovery, so the marks for other devices come from the chip names
    // and zone types in the tree and are not set by hand.
    struct Case {
        const char* label;
        std::function<void(SysfsFixture&)> build;
        std::string filter;
        std::string chosen;
    };
    const std::vector<Case> cases = {
        {"coretemp laptop", build_coretemp_laptop, "", "x86_pkg_temp"},
        {"AMD desktop", build_amd_desktop, "", "hwmon k10temp Tctl"},
        {"AMD desktop, a filter matching nothing", build_amd_desktop, "core 2", "hwmon k10temp Tctl"},
        {"two-socket server", build_two_socket_server, "", "hwmon coretemp Package id 1"},
        {"unconnected probes", build_unconnected_probe_board, "", "hwmon it8728 temp3"},
        {"the only sensor is a drive",
         [](SysfsFixture& fx) {
             // With a single drive no CPU candidate is left, and the fallback still gives a sensor
             // instead of none.
             fx.add_hwmon_chip_name(0, "nvme\n");
             fx.add_hwmon_input(0, 1, "40000\n");
             fx.add_hwmon_label(0, 1, "Composite\n");
         },
         "", "hwmon nvme Composite"},
        {"every sensor another device's or implausible: the hottest of all",
         [](SysfsFixture& fx) {
             // The first two zones are named as other devices and the third stands at 127.0,
             // outside the plausible range. No candidate is left, so all three compete and the
             // 127.0 wins.
             fx.add_thermal_zone(0, "iwlwifi_1\n", "45000\n");
             fx.add_thermal_zone(1, "pch_skylake\n", "50000\n");
             fx.add_thermal_zone(2, "probe\n", "127000\n");
         },
         "", "probe"},
        {"a Wi-Fi zone and a chipset zone are passed over",
         [](SysfsFixture& fx) {
             // The two warmer zones belong to other devices, so the package zone is chosen
             // although it is the coolest of the three.
             fx.add_thermal_zone(0, "iwlwifi_1\n", "70000\n");
             fx.add_thermal_zone(1, "pch_skylake\n", "65000\n");
             fx.add_thermal_zone(2, "x86_pkg_temp\n", "50000\n");
         },
         "", "x86_pkg_temp"},
        {"a filter still names a drive", build_amd_desktop, "Composite", "hwmon nvme Composite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SysfsFixture fx;
        c.build(fx);
        const SensorList list = discover_sensors(fx.root());
        ASSERT_GT(list.count, 0);
        EXPECT_EQ(std::string(select_sensor(list, c.filter).name), c.chosen);
    }
}

// The plausible range at its edges: -40 C is a CPU reading, 127 C is not.
TEST(SelectSensor, PlausibleRangeEdges) {
    // Tests the choice on temperature and device mark alone, with lists made by hand. The range
    // takes in -40.0 and leaves out 127.0, so -40.001 and 127.0 fail while 126.999 passes.
    struct Case {
        const char* label;
        std::vector<std::pair<double, bool>> candidates;  // celsius, another device's
        int chosen;
    };
    // The last row combines two rules: 130.0 is the highest but out of range, so the choice falls
    // between the two readings of 50.0 and takes the earlier one, index 1. In the row with drives
    // only, the tie at 60.0 also goes to index 1.
    const std::vector<Case> cases = {
        {"127.0 is an unconnected probe", {{40.0, false}, {127.0, false}}, 0},
        {"126.999 is a reading", {{40.0, false}, {126.999, false}}, 1},
        {"-40.0 is a reading", {{-40.0, false}, {-40.001, false}}, 0},
        {"below -40 only: hottest of all", {{-41.0, false}, {-40.5, false}}, 1},
        {"a hotter drive is passed over", {{30.0, false}, {60.0, true}}, 0},
        {"only drives: hottest of them", {{30.0, true}, {60.0, true}, {60.0, true}}, 1},
        {"ties among CPU candidates: earliest", {{130.0, false}, {50.0, false}, {50.0, false}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SensorList list;
        // The names do not matter here, as the filter is empty; the pair sets just the two fields
        // that the fallback looks at.
        for (const auto& [celsius, other] : c.candidates) {
            SensorCandidate& s = list.items[static_cast<size_t>(list.count++)];
            s.celsius = celsius;
            s.other_device = other;
        }
        EXPECT_EQ(&select_sensor(list, ""), &list.items[static_cast<size_t>(c.chosen)]);
    }
}

// The text is trimmed, and matching is tighter than a common beginning: "iwlwifi_1" and "nvme" are
// other devices while "nvme2" is not, and "AC" is one while "ACPI" is not. An empty or unknown
// name counts as a possible CPU sensor, so it stays in the running.
TEST(SelectSensor, NamesOtherDevice) {
    const std::pair<const char*, bool> cases[] = {
        {"nvme\n", true},        {"drivetemp", true},    {"amdgpu", true},      {"radeon", true},
        {"nouveau", true},        {"iwlwifi_1", true},    {"ath11k_hwmon", true}, {"mt7921_phy0", true},
        {"pch_cannonlake", true}, {" pch_skylake \n", true}, {"jc42", true},       {"spd5118", true},
        {"BAT0", true},           {"sbs-battery", true},  {"bq24190-charger", true}, {"k10temp", false},
        {"coretemp", false},      {"acpitz", false},      {"x86_pkg_temp", false}, {"nct6775", false},
        {"ADP1", true},           {"AC", true},           {"ACPI", false},
        {"nvme2", false},         {"", false},            {"zenpower", false},   {"cpu_thermal", false},
    };
    for (const auto& [name, other] : cases) EXPECT_EQ(names_other_device(name), other) << name;
}

// Sensors that would share a name are told apart by their chip's instance and, without
// a label, their input: the same name for the filter, the run and the log.
TEST(Discovery, EverySensorHasANameOfItsOwn) {
    // 82 letters are what a chip's name keeps beside a suffix: "hwmon " takes 6 bytes and "
    // hwmon0" takes 7, and 6 + 82 + 7 is 95.
    const std::string n82(82, 'n');
    // 30 raw bytes that are shown as 120 characters, so the name has to be cut somewhere inside
    // the run of escapes.
    const std::string escapes(30, '\x01');
    const std::vector<DiscoveryCase> cases = {
        {"two and three chips of one name, labelled and not",
         [](SysfsFixture& fx) {
             // Chip 0 gets two unlabelled inputs, so its names need both the instance and the temp
             // number. Chip 1 has a single input, for which hwmon1 is enough.
             for (int n = 0; n < 4; ++n) fx.add_hwmon_chip_name(n, "it87\n");
             fx.add_hwmon_input(0, 1, "30000\n");
             fx.add_hwmon_input(0, 2, "31000\n");
             fx.add_hwmon_input(1, 1, "32000\n");
             // Chips 2 and 3 agree in chip name, label and even reading, so the instance is the
             // one thing that can tell them apart.
             for (int n = 2; n < 4; ++n) {
                 fx.add_hwmon_input(n, 1, "33000\n");
                 fx.add_hwmon_label(n, 1, "CPU\n");
             }
         },
         {{"hwmon it87 hwmon0 temp1", hwmon(0, 1), 30.0},
          {"hwmon it87 hwmon0 temp2", hwmon(0, 2), 31.0},
          {"hwmon it87 hwmon1", hwmon(1, 1), 32.0},
          {"hwmon it87 CPU hwmon2", hwmon(2, 1), 33.0},
          {"hwmon it87 CPU hwmon3", hwmon(3, 1), 33.0}}},
        {"two zones of one type; names that say nothing stay",
         [](SysfsFixture& fx) {
             // The two acpitz zones get their directory as a suffix. The zones without a type and
             // the chips without a name keep their bare fallback, though these repeat as well.
             fx.add_thermal_zone(0, "acpitz\n", "30000\n");
             fx.add_thermal_zone(1, "acpitz\n", "31000\n");
             fx.add_thermal_zone(2, std::nullopt, "32000\n");
             fx.add_thermal_zone(3, "", "33000\n");
             fx.add_hwmon_input(0, 1, "34000\n");
             fx.add_hwmon_input(1, 1, "35000\n");
         },
         {{"acpitz thermal_zone0", zone(0), 30.0},
          {"acpitz thermal_zone1", zone(1), 31.0},
          {"thermal_zone", zone(2), 32.0},
          {"thermal_zone", zone(3), 33.0},
          {"hwmon", hwmon(0, 1), 34.0},
          {"hwmon", hwmon(1, 1), 35.0}}},
        {"a zone and an input of one name",
         [](SysfsFixture& fx) {
             // The type of this zone spells what the chip below is called, so a clash between the
             // two kinds has to be noticed too and both sides get a suffix.
             fx.add_thermal_zone(0, "hwmon k10temp\n", "30000\n");
             fx.add_hwmon_chip_name(0, "k10temp\n");
             fx.add_hwmon_input(0, 1, "31000\n");
         },
         {{"hwmon k10temp thermal_zone0", zone(0), 30.0}, {"hwmon k10temp hwmon0", hwmon(0, 1), 31.0}}},
        // 95 bytes each: the suffix takes the end, the rest is cut before it, never inside
        // an escape and never leaving a space before the suffix's own.
        {"95-byte names whose suffix does not fit",
         [&](SysfsFixture& fx) {
             // 1 + 82 + 6 letters make a chip name of 89, and "hwmon " before it fills the 95
             // bytes. The last 7 letters have to give way to " hwmon0" or " hwmon1".
             for (int n = 0; n < 2; ++n) {
                 fx.add_hwmon_chip_name(n, "n" + n82 + "nnnnnn\n");
                 fx.add_hwmon_input(n, 1, "30000\n");
             }
             // With 7 bytes kept for the suffix 88 are left, of which "hwmon c " takes 8. The
             // other 80 hold exactly 20 escapes of 4 characters, which is the count the expected
             // names are built with.
             for (int n = 2; n < 4; ++n) {
                 fx.add_hwmon_chip_name(n, "c\n");
                 fx.add_hwmon_input(n, 1, "31000\n");
                 fx.add_hwmon_label(n, 1, escapes + "\n");
             }
             // "hwmon c " and the 79 letters make 87 bytes, so the cut at 88 falls right after the
             // label's space. That space is dropped, and the name comes to 87 + 7 = 94 bytes.
             for (int n = 4; n < 6; ++n) {
                 fx.add_hwmon_chip_name(n, "c\n");
                 fx.add_hwmon_input(n, 1, "32000\n");
                 fx.add_hwmon_label(n, 1, std::string(79, 'L') + " zzzzzzzzzz\n");
             }
         },
         [&] {
             std::string shown;
             for (int i = 0; i < 20; ++i) shown += "\\x01";
             return std::vector<Expected>{
                 {"hwmon " + n82 + " hwmon0", hwmon(0, 1), 30.0},
                 {"hwmon " + n82 + " hwmon1", hwmon(1, 1), 30.0},
                 {"hwmon c " + shown + " hwmon2", hwmon(2, 1), 31.0},
                 {"hwmon c " + shown + " hwmon3", hwmon(3, 1), 31.0},
                 {"hwmon c " + std::string(79, 'L') + " hwmon4", hwmon(4, 1), 32.0},
                 {"hwmon c " + std::string(79, 'L') + " hwmon5", hwmon(5, 1), 32.0}};
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SysfsFixture fx;
        c.build(fx);
        expect_list(discover_sensors(fx.root()), fx.root(), c.expected);
    }
}

// On the machines, every name is distinct, within 95 bytes and ends in no space, the
// sensors past the 32 included.
TEST(Discovery, MachinesNameEverySensorOnce) {
    // The table mixes the fixture's machines with one made up here. What is checked are properties
    // and not exact names, so a further machine can be added without listing its sensors.
    const std::pair<const char*, void (*)(SysfsFixture&)> machines[] = {
        {"coretemp laptop", build_coretemp_laptop},       {"AMD desktop", build_amd_desktop},
        {"unlabelled board", build_unlabelled_board},     {"two-socket server", build_two_socket_server},
        {"unconnected probes", build_unconnected_probe_board},
        {"36 chips of one name",
         [](SysfsFixture& fx) {
             // Equal in chip name, label and reading, and four more than the list holds. The
             // suffixes therefore have to be worked out over all 36, or those past the limit would
             // repeat a name.
             for (int n = 0; n < 36; ++n) {
                 fx.add_hwmon_chip_name(n, "coretemp\n");
                 fx.add_hwmon_input(n, 1, "40000\n");
                 fx.add_hwmon_label(n, 1, "Core 0\n");
             }
         }},
    };
    for (const auto& [label, build] : machines) {
        SCOPED_TRACE(label);
        SysfsFixture fx;
        build(fx);
        const SensorList list = discover_sensors(fx.root());
        std::vector<std::string> names;
        // Names are gathered from both the list and the sensors beyond it, because a filter can
        // reach either.
        for (int i = 0; i < list.count; ++i) names.push_back(list.items[static_cast<size_t>(i)].name);
        for (const SensorCandidate& c : list.beyond) names.push_back(c.name);
        for (const std::string& name : names) {
            EXPECT_LE(name.size(), 95u) << name;
            EXPECT_NE(name.back(), ' ') << name;
        }
        // Sorting puts equal names next to each other, which is what adjacent_find needs to find a
        // repeat anywhere in the list.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a name repeats";
    }
    SysfsFixture fx;
    build_two_socket_server(fx);
    const SensorList list = discover_sensors(fx.root());
    ASSERT_EQ(list.count, 32);
    // This machine fills the 32 places exactly, with nothing left over.
    EXPECT_TRUE(list.beyond.empty());
    EXPECT_STREQ(list.items[0].name, "acpitz thermal_zone0");
    EXPECT_STREQ(list.items[2].name, "hwmon pch_cannonlake");
    EXPECT_STREQ(list.items[3].name, "hwmon coretemp Core 8 hwmon1");  // temp10, first in glob's order
    // The package label is different on each socket, so it needs no suffix, while the core labels
    // get the instance of their chip.
    EXPECT_STREQ(list.items[7].name, "hwmon coretemp Package id 0");
    // A filter reaches the second socket by its instance.
    EXPECT_EQ(std::string(select_sensor(list, "Core 0 hwmon2").path), fx.root() + hwmon(2, 2));
    // The text matches no name, so this is the fallback: the hottest CPU candidate, which sits on
    // the second socket.
    EXPECT_EQ(std::string(select_sensor(list, "no such sensor").name), "hwmon coretemp Package id 1");
}

// Runs of digits are compared by their value, so hwmon2 comes before hwmon10. In "x9y" and "x10a"
// the numbers decide before the letters after them do. Equal values of different length are still
// ordered, "x1" before "x01", so two different names do not count as equal.
TEST(SensorNames, NaturalOrder) {
    const std::pair<const char*, const char*> before[] = {
        {"hwmon2", "hwmon10"}, {"temp2_input", "temp10_input"}, {"a", "b"}, {"a", "a1"},
        {"x9y", "x10a"},       {"x1", "x01"}, {"hwmon2/temp9", "hwmon2/temp10"},
        {"/r/class/hwmon/hwmon9/temp1_input", "/r/class/hwmon/hwmon10/temp1_input"},
    };
    // Both directions are checked, and below a text against itself, as a strict order has to
    // answer false for the reverse and for equals before it can be used for sorting.
    for (const auto& [a, b] : before) {
        EXPECT_TRUE(natural_less(a, b)) << a << " < " << b;
        EXPECT_FALSE(natural_less(b, a)) << b << " < " << a;
    }
    EXPECT_FALSE(natural_less("temp10", "temp10"));
}

// Both zones have the same type and the same 50.0, so the first in the list wins. That is zone 10,
// because the list is ordered as text and not by number; the path is compared to tell the two
// apart.
TEST(SelectSensor, EqualReadingsFollowGlobOrder) {
    SysfsFixture fx;
    fx.add_thermal_zone(2, "acpitz\n", "50000\n");
    fx.add_thermal_zone(10, "acpitz\n", "50000\n");
    SensorList list = discover_sensors(fx.root());
    EXPECT_EQ(std::string(select_sensor(list, "").path), fx.zone_temp_path(10));
}

// The result has two fields, the temperature in millidegrees and the battery's capacity, both as
// text and empty when there is none. The temperature comes from the zones if one of them can be
// read, and from the hwmon inputs otherwise.
TEST(CollectLogExtras, Table) {
    struct Case {
        const char* label;
        std::function<void(SysfsFixture&)> build;
        std::string max_temp;
        std::string battery;
    };
    const auto two_zones = [](SysfsFixture& fx) {
        fx.add_thermal_zone(0, "acpitz\n", "41000\n");
        fx.add_thermal_zone(1, "x86_pkg_temp\n", "53500\n");
    };
    const std::vector<Case> cases = {
        {"zones and a battery",
         [&](SysfsFixture& fx) {
             two_zones(fx);
             fx.add_power_supply("BAT0", "87\n");
         },
         "53500", "87"},
        {"no battery", two_zones, "53500", ""},
        {"no zones", [](SysfsFixture& fx) { fx.add_power_supply("BAT0", "87\n"); }, "", "87"},
        {"unreadable zones, other thermal entries ignored",
         [](SysfsFixture& fx) {
             // Zone 0 gives no number and zone 1 is below zero, and the field stays empty. The
             // 99000 written below lies in a cooling_device directory, so a search through
             // everything under class/thermal would show up as "99000".
             fx.add_thermal_zone(0, "acpitz\n", "abc\n");
             fx.add_thermal_zone(1, "acpitz\n", "-5000\n");
             fx.add_power_supply("AC", std::nullopt);
             std::filesystem::create_directories(fx.root() + "/class/thermal/cooling_device0");
             std::FILE* f = std::fopen((fx.root() + "/class/thermal/cooling_device0/temp").c_str(), "w");
             // A failed assertion returns from this builder and not from the test, which keeps
             // fputs from being called with a null stream.
             ASSERT_NE(f, nullptr);
             std::fputs("99000\n", f);
             std::fclose(f);
         },
         "", ""},
        // Whatever order readdir gives, AC is no battery and BAT1 cannot be read.
        {"AC, unreadable BAT1, BAT0",
         [&](SysfsFixture& fx) {
             two_zones(fx);
             fx.add_power_supply("AC", "100\n");
             // nullopt leaves this battery without a capacity, so the search has to go on to
             // another one and must not settle for the first name that begins with BAT.
             fx.add_power_supply("BAT1", std::nullopt);
             fx.add_power_supply("BAT0", "90\n");
         },
         "53500", "90"},
        {"a zone or battery beyond long is no reading",
         [&](SysfsFixture& fx) {
             // Each oversized number is dropped by itself: the second zone still supplies the
             // temperature, while the single battery leaves its field empty.
             fx.add_thermal_zone(0, "huge\n", thirty_digits + "\n");
             fx.add_thermal_zone(1, "acpitz\n", "41000\n");
             fx.add_power_supply("BAT0", thirty_digits + "\n");
         },
         "41000", ""},
        // Without a readable zone, the hottest reading that may be the CPU's.
        {"AMD desktop: Tctl, not the hotter drive", build_amd_desktop, "61000", ""},
        {"only a drive: no CPU reading", [](SysfsFixture& fx) {
             fx.add_hwmon_chip_name(0, "nvme\n");
             fx.add_hwmon_input(0, 1, "40000\n");
         },
         "", ""},
        {"unconnected probes left out; cold and edge readings kept",
         [](SysfsFixture& fx) {
             // Of the three inputs 127.0 and -128.0 are outside the plausible range. The -40.0 at
             // its lower edge is logged with its sign, although a zone below zero is not.
             fx.add_hwmon_input(0, 1, "127000\n");
             fx.add_hwmon_input(0, 2, "-40000\n");
             fx.add_hwmon_input(0, 3, "-128000\n");
         },
         "-40000", ""},
        {"126.999 C is a reading", [](SysfsFixture& fx) {
             // The first input is the warmer by one millidegree but out of range, so the second
             // one is logged.
             fx.add_hwmon_input(0, 1, "127000\n");
             fx.add_hwmon_input(1, 1, "126999\n");
         },
         "126999", ""},
        {"a readable zone, however cold, keeps the zones' rule",
         [](SysfsFixture& fx) {
             // The desktop alone would give 61000. One readable zone is enough to shut the hwmon
             // inputs out, and as that zone is at -5.0 the field is empty.
             build_amd_desktop(fx);
             fx.add_thermal_zone(0, "acpitz\n", "-5000\n");
         },
         "", ""},
        {"an unreadable zone is none", [](SysfsFixture& fx) {
             // A zone without a number does not count as readable, so the hwmon inputs are used as
             // if there were no zone.
             build_amd_desktop(fx);
             fx.add_thermal_zone(0, "acpitz\n", "abc\n");
         },
         "61000", ""},
        {"battery holding letters is skipped",
         [](SysfsFixture& fx) {
             // The first battery holds no number and is skipped. The second shows that a capacity
             // is passed on as read, with no check of its range, so even -3 is logged.
             fx.add_power_supply("BAT0", "full\n");
             fx.add_power_supply("BAT1", "-3\n");
         },
         "", "-3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SysfsFixture fx;
        c.build(fx);
        // Comparing the whole vector also pins its length at two, so a reading that is missing
        // must leave an empty string in its place and not shorten the result.
        EXPECT_EQ(collect_log_extras(fx.root()), (std::vector<std::string>{c.max_temp, c.battery}));
    }
    EXPECT_EQ(collect_log_extras("/nonexistent/warmtrace-sysfs"), (std::vector<std::string>{"", ""}));
}

TEST(SysfsNamespace, CommandSeesFixtureAsSys) {
    SysfsFixture fx;
    fx.add_thermal_zone(0, "acpitz\n", "42000\n");
    fx.add_hwmon_input(0, 1, "51000\n");
    fx.add_power_supply("BAT0", "77\n");
    // The command names real paths under /sys, so it prints the fixture's values only if the tree
    // is mounted there for it. One file of each class is read, and their order on the command line
    // fixes the order of the output.
    ProcessResult r = run_process(in_sysfs_namespace(fx, {"/bin/cat", "/sys/class/thermal/thermal_zone0/temp",
                                                          "/sys/class/hwmon/hwmon0/temp1_input",
                                                          "/sys/class/power_supply/BAT0/capacity"}),
                                  {}, std::chrono::seconds(20));
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "42000\n51000\n77\n");
}

// The tree has to be shown live and not as a copy made at the start: both a new value and the
// removal of a file must reach a program that is already running.
TEST(SysfsNamespace, ChangesFromOutsideAreSeen) {
    SysfsFixture fx;
    fx.add_thermal_zone(0, "acpitz\n", "42000\n");
    // Each loop holds the script until one change made by the test has become visible, so every
    // line of the output marks a step. If a change never got through, the script would stay in its
    // loop and the matching wait below would run into its 20 seconds.
    const char* script =
        "f=/sys/class/thermal/thermal_zone0/temp\n"
        "cat $f\n"
        "while [ \"$(cat $f)\" = 42000 ]; do sleep 0.02; done\n"
        "cat $f\n"
        "while [ -e $f ]; do sleep 0.02; done\n"
        "echo gone\n";
    RunningProcess proc;
    std::string error;
    ASSERT_TRUE(start_process(proc, in_sysfs_namespace(fx, {"/bin/sh", "-c", script}), {}, &error)) << error;
    // The first value must be out before the file changes; otherwise the script's first cat could
    // already print 43000 and 42000 would never appear.
    ASSERT_TRUE(proc.wait_for_output("42000\n", std::chrono::seconds(20))) << proc.err;
    fx.set_zone_temp(0, "43000\n");
    ASSERT_TRUE(proc.wait_for_output("43000\n", std::chrono::seconds(20))) << proc.err;
    // Removed only after 43000 has been printed, as the script's second cat still needs the file.
    fx.remove_zone_temp(0);
    ASSERT_TRUE(proc.wait_for_output("gone\n", std::chrono::seconds(20))) << proc.err;
    ProcessResult r = proc.wait(std::chrono::seconds(20));
    EXPECT_EQ(r.exit_code, 0);
    // The full text is compared, so a value printed twice or an extra line between the steps fails
    // here even though each wait was satisfied.
    EXPECT_EQ(r.out, "42000\n43000\ngone\n");
}

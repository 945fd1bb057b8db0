// A run of every sensor (the Zone filter "*"), in process: the run's steps on fixture
// trees with their console lines, the views the real main window's widgets get, the
// series colours and the graph's readout of several lines.
#include "support/main_window_bed.h"
#include "support/process.h"
#include "support/run_views.h"
#include "support/synthetic_events.h"
#include "support/sysfs_fixture.h"
#include "support/x_session.h"

#include <X11/keysym.h>

#include "frame/theme.h"
#include "monitor/app.h"
#include "monitor/presentation.h"
#include "monitor/run_texts.h"
#include "monitor/run_view.h"
#include "monitor/sample_format.h"
#include "monitor/sampling.h"
#include "monitor/sensors.h"
#include "monitor/window_content.h"
#include "widgets/graph.h"
#include "widgets/graph_drawing.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>
#include <functional>

namespace {

const timespec start_time{100, 0};

// What f printed on standard output.
std::string output_of(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// A run's result lines as one text, joined as the bottom line joins those that fit.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " | ") + line;
    return text;
}

}  // namespace

TEST(EverySensorFilter, OnlyTheExactStar) {
    const struct {
        const char* filter;
        bool every;
    } cases[] = {{"*", true}, {"", false}, {" * ", false}, {"* ", false}, {" *", false}, {"**", false},
                 {"*pkg", false}, {"\t*", false}};
    for (const auto& c : cases) EXPECT_EQ(tracks_every_sensor(c.filter), c.every) << "[" << c.filter << "]";

    // Any other filter is matched as before: " * " is in no name, so the hottest is tracked.
    SysfsFixture fx;
    build_coretemp_laptop(fx);
    for (const char* filter : {" * ", "**", "* "}) {
        MonitorState s;
        const std::string out =
            output_of([&] { start_sampling(s, false, {"1", "1", filter}, fx.root(), start_time); });
        EXPECT_EQ(out, "warmtrace: no sensor matches \"" + std::string(filter) +
                           "\"; tracking the hottest\nwarmtrace: tracking x86_pkg_temp\nt=  0s   52.0 C  \u2585\n"
                           "samples: 1  min 52.0  max 52.0  avg 52.0 C\n")
            << "[" << filter << "]";
        EXPECT_FALSE(s.every_sensor);
        ASSERT_EQ(s.sensors.size(), 1u);
        EXPECT_EQ(s.sensors[0].name, "x86_pkg_temp");
    }
}

// A Zone text that matches no sensor says so before the tracking line, escaped as names
// are, and so does the state text; the filter reaches the sensors past the 32.
TEST(UnmatchedFilter, SaysSoBeforeTheTrackingLine) {
    const auto past_the_cap = [](SysfsFixture& fx) {
        for (int i = 0; i < 40; ++i) fx.add_thermal_zone(i, "zone" + std::to_string(i) + "\n", "30000\n");
        for (int n = 0; n < 36; ++n) {
            fx.add_hwmon_chip_name(n, "chip" + std::to_string(n) + "\n");
            fx.add_hwmon_input(n, 1, "40000\n");
        }
    };
    const std::string nothing = "; tracking the hottest";
    struct Case {
        std::function<void(SysfsFixture&)> build;
        std::string filter;
        std::vector<std::string> lines;  // up to the first sample line
        std::string state;
    } cases[] = {
        {build_coretemp_laptop, "core 2",
         {"warmtrace: no sensor matches \"core 2\"" + nothing, "warmtrace: tracking x86_pkg_temp"},
         "live sampling; no sensor matches \"core 2\""},
        {build_coretemp_laptop, "Core 2", {"warmtrace: tracking hwmon coretemp Core 2"}, "live sampling"},
        {build_coretemp_laptop, "", {"warmtrace: tracking x86_pkg_temp"}, "live sampling"},
        {build_coretemp_laptop, "\x1b[2J\"\xff",
         {"warmtrace: no sensor matches \"\\x1b[2J\"\\xff\"" + nothing, "warmtrace: tracking x86_pkg_temp"},
         "live sampling; no sensor matches \"\\x1b[2J\"\\xff\""},
        {build_amd_desktop, "tctl",
         {"warmtrace: no sensor matches \"tctl\"" + nothing, "warmtrace: tracking hwmon k10temp Tctl"},
         "live sampling; no sensor matches \"tctl\""},
        {past_the_cap, "zone39", {"warmtrace: tracking zone39"}, "live sampling"},
        {past_the_cap, "chip35", {"warmtrace: tracking hwmon chip35"}, "live sampling"},
        {past_the_cap, "chip36",
         {"warmtrace: no sensor matches \"chip36\"" + nothing, "warmtrace: tracking zone0"},
         "live sampling; no sensor matches \"chip36\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        SysfsFixture fx;
        c.build(fx);
        MonitorState s;
        RunChange change;
        const std::vector<std::string> lines = split_lines(
            output_of([&] { change = start_sampling(s, false, {"2", "1", c.filter}, fx.root(), start_time); }));
        ASSERT_EQ(lines.size(), c.lines.size() + 1);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), c.lines);
        EXPECT_EQ(change.state_text, c.state);
        // The status line names the sensor tracked, as before.
        EXPECT_EQ(status_line_text(s).rfind("zone " + s.tracked_name + " | samples 1/2", 0), 0u) << status_line_text(s);
    }
}

// The runs of every sensor on the two machines, step by step: what they print, and the
// status line after each sample.
TEST(EverySensorRun, MachinesPrintEverySensorAndTheHottest) {
    struct Step {
        std::vector<std::pair<std::string, std::string>> set;  // file (under the root) and its new text
        std::string out;                                       // what the sample prints
        std::string status;
    };
    struct Machine {
        const char* label;
        void (*build)(SysfsFixture&);
        std::string tracking;  // what the start prints before its first sample line
        std::string first, first_status;
        std::vector<Step> steps;
        std::string result_line;
    };
    const Machine machines[] = {
        {"coretemp laptop", build_coretemp_laptop,
         "warmtrace: tracking * (9 sensors)\n  acpitz\n  x86_pkg_temp\n  hwmon acpitz\n  hwmon nvme Composite\n"
         "  hwmon coretemp Package id 0\n  hwmon coretemp Core 0\n  hwmon coretemp Core 1\n"
         "  hwmon coretemp Core 2\n  hwmon coretemp Core 3\n",
         "t=  0s   52.0 C  \u2585\n",
         "zone * (9 sensors) | samples 1/3 | last 52.0 C x86_pkg_temp | interval 2 s",
         {{{{"class/hwmon/hwmon2/temp4_input", "71500\n"}},
           "t=  2s   71.5 C  \u2581\u2588\n",
           "zone * (9 sensors) | samples 2/3 | last 71.5 C hwmon coretemp Core 2 | interval 2 s"},
          {{{"class/hwmon/hwmon2/temp4_input", "49000\n"}, {"class/thermal/thermal_zone0/temp", "60000\n"}},
           "t=  4s   60.0 C  \u2581\u2588\u2584\n"
           "samples: 3  min 45.0  max 60.0  avg 50.0 C acpitz\n"
           "samples: 3  min 52.0  max 52.0  avg 52.0 C x86_pkg_temp\n"
           "samples: 3  min 45.0  max 45.0  avg 45.0 C hwmon acpitz\n"
           "samples: 3  min 38.9  max 38.9  avg 38.9 C hwmon nvme Composite\n"
           "samples: 3  min 52.0  max 52.0  avg 52.0 C hwmon coretemp Package id 0\n"
           "samples: 3  min 50.0  max 50.0  avg 50.0 C hwmon coretemp Core 0\n"
           "samples: 3  min 51.0  max 51.0  avg 51.0 C hwmon coretemp Core 1\n"
           "samples: 3  min 49.0  max 71.5  avg 56.5 C hwmon coretemp Core 2\n"
           "samples: 3  min 48.0  max 48.0  avg 48.0 C hwmon coretemp Core 3\n",
           "zone * (9 sensors) | samples 3/3 | last 60.0 C acpitz | interval 2 s"}},
         "samples: 3  min 45.0  max 60.0  avg 50.0 C acpitz | samples: 3  min 52.0  max 52.0  avg 52.0 C "
         "x86_pkg_temp | samples: 3  min 45.0  max 45.0  avg 45.0 C hwmon acpitz | samples: 3  min 38.9  max "
         "38.9  avg 38.9 C hwmon nvme Composite | samples: 3  min 52.0  max 52.0  avg 52.0 C hwmon coretemp "
         "Package id 0 | samples: 3  min 50.0  max 50.0  avg 50.0 C hwmon coretemp Core 0 | samples: 3  min "
         "51.0  max 51.0  avg 51.0 C hwmon coretemp Core 1 | samples: 3  min 49.0  max 71.5  avg 56.5 C hwmon "
         "coretemp Core 2 | samples: 3  min 48.0  max 48.0  avg 48.0 C hwmon coretemp Core 3"},
        {"AMD desktop", build_amd_desktop,
         "warmtrace: tracking * (7 sensors)\n  hwmon nvme Composite\n  hwmon nvme Sensor 1\n  hwmon k10temp Tctl\n"
         "  hwmon k10temp Tccd1\n  hwmon amdgpu edge\n  hwmon amdgpu junction\n  hwmon amdgpu mem\n",
         "t=  0s   67.8 C  \u2585\n",
         "zone * (7 sensors) | samples 1/3 | last 67.8 C hwmon nvme Composite | interval 2 s",
         {{{{"class/hwmon/hwmon2/temp2_input", "90000\n"}},
           "t=  2s   90.0 C  \u2581\u2588\n",
           "zone * (7 sensors) | samples 2/3 | last 90.0 C hwmon amdgpu junction | interval 2 s"},
          // Equal readings: the earlier sensor is the hottest.
          {{{"class/hwmon/hwmon2/temp2_input", "67850\n"}},
           "t=  4s   67.8 C  \u2581\u2588\u2581\n"
           "samples: 3  min 67.8  max 67.8  avg 67.8 C hwmon nvme Composite\n"
           "samples: 3  min 62.9  max 62.9  avg 62.9 C hwmon nvme Sensor 1\n"
           "samples: 3  min 61.0  max 61.0  avg 61.0 C hwmon k10temp Tctl\n"
           "samples: 3  min 58.2  max 58.2  avg 58.2 C hwmon k10temp Tccd1\n"
           "samples: 3  min 49.0  max 49.0  avg 49.0 C hwmon amdgpu edge\n"
           "samples: 3  min 52.0  max 90.0  avg 70.0 C hwmon amdgpu junction\n"
           "samples: 3  min 56.0  max 56.0  avg 56.0 C hwmon amdgpu mem\n",
           "zone * (7 sensors) | samples 3/3 | last 67.8 C hwmon nvme Composite | interval 2 s"}},
         ""},
    };
    for (const Machine& m : machines) {
        SCOPED_TRACE(m.label);
        SysfsFixture fx;
        m.build(fx);
        MonitorState s;
        std::string out = output_of([&] {
            const RunChange change = start_sampling(s, false, {"3", "2", "*"}, fx.root(), start_time);
            EXPECT_EQ(change.state_text, "live sampling");
        });
        EXPECT_EQ(out, m.tracking + m.first);
        EXPECT_EQ(status_line_text(s), m.first_status);
        EXPECT_EQ(s.tracked_name, "*");
        for (const Step& step : m.steps) {
            for (const auto& [file, text] : step.set) fx.replace_file(file, text);
            out = output_of([&] { take_sample(s); });
            EXPECT_EQ(out, step.out);
            EXPECT_EQ(status_line_text(s), step.status);
        }
        EXPECT_FALSE(s.active);
        if (!m.result_line.empty()) {
            EXPECT_EQ(joined(s.result_lines), m.result_line);
        }
        for (const RunSensor& sensor : s.sensors) EXPECT_EQ(sensor.values.size(), 3u) << sensor.name;
    }
}

// The server's 32 sensors: zones, then the chips and their inputs in natural order
// (hwmon3 before hwmon10, temp2 before temp10), every name its own; the hottest of all
// names the chipset, and the two drives tell each other apart.
TEST(EverySensorRun, TwoSocketServerInNaturalOrder) {
    SysfsFixture fx;
    build_two_socket_server(fx);
    std::string tracking = "warmtrace: tracking * (32 sensors)\n  acpitz thermal_zone0\n  acpitz thermal_zone1\n"
                           "  hwmon pch_cannonlake\n";
    for (int socket = 0; socket < 2; ++socket) {
        tracking += "  hwmon coretemp Package id " + std::to_string(socket) + "\n";
        for (int core = 0; core < 12; ++core)
            tracking += "  hwmon coretemp Core " + std::to_string(core) + " hwmon" + std::to_string(1 + socket) + "\n";
    }
    tracking += "  hwmon nvme Composite hwmon3\n  hwmon jc42\n  hwmon nvme Composite hwmon10\n";
    MonitorState s;
    const std::string out = output_of([&] { start_sampling(s, false, {"1", "1", "*"}, fx.root(), start_time); });
    ASSERT_GE(out.size(), tracking.size());
    EXPECT_EQ(out.substr(0, tracking.size()), tracking);
    EXPECT_EQ(split_lines(out.substr(tracking.size())).at(0), "t=  0s   66.0 C  \u2585");
    EXPECT_EQ(status_line_text(s),
              "zone * (32 sensors) | samples 1/1 | last 66.0 C hwmon pch_cannonlake | interval 1 s");
    ASSERT_EQ(s.sensors.size(), 32u);
    EXPECT_EQ(s.sensors[4].path, fx.root() + "/class/hwmon/hwmon1/temp2_input");
}

// Bad input and faults of a run of every sensor on a tree of thermal zones (readings
// in millidegrees, the first sample at once, the others one take_sample each).
TEST(EverySensorRun, BadInputAndFaults) {
    const std::string controls = [] {
        std::string t;
        // Every control byte but the newline, which would end the type file's line.
        for (int i = 0; t.size() < 95; ++i)
            if (1 + i % 31 != '\n') t += static_cast<char>(1 + i % 31);
        return t;
    }();
    // The name the control bytes are shown as: \xNN each, cut to 95 characters.
    const std::string shown_controls = [&] {
        char name[96];
        zone_name(controls, name);
        return std::string(name);
    }();
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> zones;  // type and temp text of zone 0, 1, ...
        int count;
        // After sample k (0-based) of the run: what happens to the tree.
        std::function<void(SysfsFixture&, int k)> after;
        std::string out;  // everything printed, from the tracking line on
        bool active;      // at the end
        std::string result_line;
        std::string status;
    };
    std::vector<std::pair<std::string, std::string>> thirty_two;
    std::string thirty_two_out = "warmtrace: tracking * (32 sensors)\n";
    std::string thirty_two_stats;
    for (int i = 0; i < 32; ++i) {
        // Some equal, some negative: 0, -1.5, 3, -4.5, ... at most three values repeat.
        const int milli = (i % 2 ? -1500 : 1500) * (i % 11);
        thirty_two.push_back({"z" + std::to_string(i) + "\n", std::to_string(milli) + "\n"});
    }
    // Zones in natural order, thermal_zone0, 1, 2, ... 31, not glob's 0, 1, 10, ... 19, 2, 20, ...
    std::vector<int> natural_order;
    for (int i = 0; i < 32; ++i) natural_order.push_back(i);
    for (int i : natural_order) {
        thirty_two_out += "  z" + std::to_string(i) + "\n";
        const double c = (i % 2 ? -1500 : 1500) * (i % 11) / 1000.0;
        char line[128];
        std::snprintf(line, sizeof line, "samples: 2  min %.1f  max %.1f  avg %.1f C z%d\n", c, c, c, i);
        thirty_two_stats += line;
    }
    const Case cases[] = {
        {"32 sensors, some equal, some negative", thirty_two, 2, [](SysfsFixture&, int) {},
         // The hottest is zone 10 alone.
         thirty_two_out + "t=  0s   15.0 C  \u2585\nt=  1s   15.0 C  \u2585\u2585\n" + thirty_two_stats, false,
         "", "zone * (32 sensors) | samples 2/2 | last 15.0 C z10 | interval 1 s"},
        {"all negative", {{"a\n", "-5000\n"}, {"b\n", "-2500\n"}}, 1, [](SysfsFixture&, int) {},
         "warmtrace: tracking * (2 sensors)\n  a\n  b\nt=  0s   -2.5 C  \u2585\n"
         "samples: 1  min -5.0  max -5.0  avg -5.0 C a\nsamples: 1  min -2.5  max -2.5  avg -2.5 C b\n",
         false, "samples: 1  min -5.0  max -5.0  avg -5.0 C a | samples: 1  min -2.5  max -2.5  avg -2.5 C b",
         "zone * (2 sensors) | samples 1/1 | last -2.5 C b | interval 1 s"},
        {"one removed mid-run", {{"a\n", "40000\n"}, {"b\n", "50000\n"}, {"c\n", "45000\n"}}, 3,
         [](SysfsFixture& fx, int k) {
             if (k == 0) fx.remove_zone_temp(1);
         },
         "warmtrace: tracking * (3 sensors)\n  a\n  b\n  c\nt=  0s   50.0 C  \u2585\n"
         "warmtrace: b stopped responding\nt=  1s   45.0 C  \u2588\u2581\nt=  2s   45.0 C  \u2588\u2581\u2581\n"
         "samples: 3  min 40.0  max 40.0  avg 40.0 C a\nsamples: 1  min 50.0  max 50.0  avg 50.0 C b\n"
         "samples: 3  min 45.0  max 45.0  avg 45.0 C c\n",
         false, "", "zone * (2 sensors) | samples 3/3 | last 45.0 C c | interval 1 s"},
        {"one turning into a FIFO mid-run", {{"a\n", "40000\n"}, {"b\n", "50000\n"}}, 2,
         [](SysfsFixture& fx, int k) {
             if (k == 0) fx.make_fifo("class/thermal/thermal_zone0/temp");
         },
         "warmtrace: tracking * (2 sensors)\n  a\n  b\nt=  0s   50.0 C  \u2585\n"
         "warmtrace: a stopped responding\nt=  1s   50.0 C  \u2585\u2585\n"
         "samples: 1  min 40.0  max 40.0  avg 40.0 C a\nsamples: 2  min 50.0  max 50.0  avg 50.0 C b\n",
         false, "", "zone * (1 sensor) | samples 2/2 | last 50.0 C b | interval 1 s"},
        {"one turning into a directory mid-run", {{"a\n", "40000\n"}, {"b\n", "50000\n"}}, 3,
         [](SysfsFixture& fx, int k) {
             if (k == 1) fx.make_directory("class/thermal/thermal_zone1/temp");
         },
         "warmtrace: tracking * (2 sensors)\n  a\n  b\nt=  0s   50.0 C  \u2585\nt=  1s   50.0 C  \u2585\u2585\n"
         "warmtrace: b stopped responding\nt=  2s   40.0 C  \u2588\u2588\u2581\n"
         "samples: 3  min 40.0  max 40.0  avg 40.0 C a\nsamples: 2  min 50.0  max 50.0  avg 50.0 C b\n",
         false, "", "zone * (1 sensor) | samples 3/3 | last 40.0 C a | interval 1 s"},
        {"a name of 95 control bytes", {{controls + "\n", "61000\n"}, {"b\n", "50000\n"}}, 1,
         [](SysfsFixture&, int) {},
         "warmtrace: tracking * (2 sensors)\n  " + shown_controls + "\n  b\nt=  0s   61.0 C  \u2585\n"
         "samples: 1  min 61.0  max 61.0  avg 61.0 C " + shown_controls + "\n"
         "samples: 1  min 50.0  max 50.0  avg 50.0 C b\n",
         false, "", "zone * (2 sensors) | samples 1/1 | last 61.0 C " + shown_controls + " | interval 1 s"},
        {"all failing at once", {{"a\n", "40000\n"}, {"b\n", "50000\n"}}, 5,
         [](SysfsFixture& fx, int k) {
             if (k != 1) return;
             fx.remove_zone_temp(0);
             fx.make_fifo("class/thermal/thermal_zone1/temp");
         },
         "warmtrace: tracking * (2 sensors)\n  a\n  b\nt=  0s   50.0 C  \u2585\nt=  1s   50.0 C  \u2585\u2585\n"
         "warmtrace: a stopped responding\nwarmtrace: b stopped responding\n",
         false, "sensor stopped responding", "zone * (0 sensors) | samples 2/5 | last 50.0 C b | interval 1 s"},
        {"the last one failing after the others", {{"a\n", "40000\n"}, {"b\n", "50000\n"}}, 5,
         [](SysfsFixture& fx, int k) { fx.remove_zone_temp(k); },
         "warmtrace: tracking * (2 sensors)\n  a\n  b\nt=  0s   50.0 C  \u2585\n"
         "warmtrace: a stopped responding\nt=  1s   50.0 C  \u2585\u2585\nwarmtrace: b stopped responding\n",
         false, "sensor stopped responding", "zone * (0 sensors) | samples 2/5 | last 50.0 C b | interval 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SysfsFixture fx;
        for (std::size_t i = 0; i < c.zones.size(); ++i)
            fx.add_thermal_zone(static_cast<int>(i), c.zones[i].first, c.zones[i].second);
        MonitorState s;
        const std::string out = output_of([&] {
            start_sampling(s, false, {std::to_string(c.count), "1", "*"}, fx.root(), start_time);
            for (int k = 0; s.active && k < c.count; ++k) {
                c.after(fx, k);
                take_sample(s);
            }
        });
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(s.active, c.active);
        if (!c.result_line.empty()) {
            EXPECT_EQ(joined(s.result_lines), c.result_line);
        }
        EXPECT_EQ(status_line_text(s), c.status);
        EXPECT_EQ(s.hottest.size(), s.samples.size());
        // Nothing printed holds a raw control byte.
        for (const char ch : out) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << int(ch);
    }
}

// A driver reload renumbers hwmon: hwmonN then names another chip, whose inputs of the
// same numbers were read under the old names. In a run of every sensor an input whose
// chip's name changed drops out as one that stopped responding; a run of one sensor goes
// on as before. The change comes after the first of three samples.
TEST(EverySensorRun, AnInputWhoseChipChangedDropsOut) {
    const auto swap_hwmon0_and_1 = [](SysfsFixture& fx) {
        const std::string hwmon = fx.root() + "/class/hwmon/";
        std::filesystem::rename(hwmon + "hwmon0", hwmon + "old");
        std::filesystem::rename(hwmon + "hwmon1", hwmon + "hwmon0");
        std::filesystem::rename(hwmon + "old", hwmon + "hwmon1");
    };
    const auto zone_and_one_input = [](SysfsFixture& fx) {
        fx.add_thermal_zone(0, "acpitz\n", "40000\n");
        fx.add_hwmon_chip_name(0, "nvme\n");
        fx.add_hwmon_input(0, 1, "38000\n");
    };
    struct Case {
        const char* what;
        std::function<void(SysfsFixture&)> build, change;
        const char* filter;
        std::vector<std::string> stopped;  // the names said to stop responding, in order
        std::vector<std::size_t> readings;  // each sensor's, in discovery order
    } cases[] = {
        {"hwmon0 and hwmon1 renumbered", build_amd_desktop, swap_hwmon0_and_1, "*",
         {"hwmon nvme Composite", "hwmon nvme Sensor 1", "hwmon k10temp Tctl", "hwmon k10temp Tccd1"},
         {1, 1, 1, 1, 3, 3, 3}},
        {"a chip named otherwise",
         build_amd_desktop, [](SysfsFixture& fx) { fx.replace_file("class/hwmon/hwmon2/name", "radeon\n"); }, "*",
         {"hwmon amdgpu edge", "hwmon amdgpu junction", "hwmon amdgpu mem"}, {3, 3, 3, 3, 1, 1, 1}},
        {"a chip's name gone", build_amd_desktop,
         [](SysfsFixture& fx) { std::filesystem::remove(fx.root() + "/class/hwmon/hwmon1/name"); }, "*",
         {"hwmon k10temp Tctl", "hwmon k10temp Tccd1"}, {3, 3, 1, 1, 3, 3, 3}},
        {"a name written again, unchanged", build_amd_desktop,
         [](SysfsFixture& fx) { fx.replace_file("class/hwmon/hwmon0/name", "nvme\n"); }, "*", {},
         {3, 3, 3, 3, 3, 3, 3}},
        {"chips without a name or with a blank one", build_unlabelled_board, [](SysfsFixture&) {}, "*", {},
         {3, 3, 3, 3, 3, 3, 3}},
        {"the one input of its class, read by its whole path", zone_and_one_input,
         [](SysfsFixture& fx) { fx.replace_file("class/hwmon/hwmon0/name", "drivetemp\n"); }, "*",
         {"hwmon nvme"}, {3, 1}},
        {"a run of one sensor", build_amd_desktop, swap_hwmon0_and_1, "Tctl", {}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SysfsFixture fx;
        c.build(fx);
        MonitorState s;
        const std::string out = output_of([&] {
            start_sampling(s, false, {"3", "1", c.filter}, fx.root(), start_time);
            c.change(fx);
            while (s.active) take_sample(s);
        });
        std::vector<std::string> stopped;
        for (const std::string& line : split_lines(out)) {
            const std::string end = " stopped responding";
            if (line.size() > end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0)
                stopped.push_back(line.substr(11, line.size() - 11 - end.size()));
        }
        EXPECT_EQ(stopped, c.stopped) << out;
        std::vector<std::size_t> readings;
        for (const RunSensor& sensor : s.sensors) readings.push_back(sensor.values.size());
        EXPECT_EQ(readings, c.readings) << out;
        EXPECT_EQ(s.sample_count, 3) << out;
    }
}

// Each sensor is read relative to its class directory, opened once per sample.
TEST(EverySensorRun, SensorsAreReadInTheirClassDirectory) {
    SysfsFixture fx;
    build_coretemp_laptop(fx);
    SensorList found = discover_sensors(fx.root());
    const std::vector<RunSensor> sensors = run_sensors(found, fx.root());
    ASSERT_EQ(sensors.size(), 9u);
    for (const RunSensor& sensor : sensors) {
        const std::string dir = sensor.path.substr(0, sensor.dir_length);
        EXPECT_TRUE(dir == fx.root() + "/class/thermal/" || dir == fx.root() + "/class/hwmon/") << sensor.path;
        long value = 0;
        const int dir_fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir_fd, 0) << dir;
        EXPECT_TRUE(read_sensor_file_at(dir_fd, sensor.path.c_str() + sensor.dir_length, value)) << sensor.path;
        close(dir_fd);
    }
    EXPECT_EQ(sensors[0].path.substr(sensors[0].dir_length), "thermal_zone0/temp");
    EXPECT_EQ(sensors[8].path.substr(sensors[8].dir_length), "hwmon2/temp5_input");
    // A path outside the root's classes is read whole.
    std::snprintf(found.items[0].path, sizeof found.items[0].path, "/elsewhere/temp");
    EXPECT_EQ(run_sensors(found, fx.root())[0].dir_length, 0u);
}

TEST(EverySensorRun, IntervalZeroAndStop) {
    SysfsFixture fx;
    build_amd_desktop(fx);
    MonitorState s;
    std::vector<std::string> lines = split_lines(
        output_of([&] { start_sampling(s, false, {"4", "0", "*"}, fx.root(), start_time); }));
    ASSERT_EQ(lines.size(), 1u + 7 + 4 + 7);
    EXPECT_EQ(lines[8], "t=  0s   67.8 C  \u2585");
    EXPECT_EQ(lines[11], "t=  0s   67.8 C  \u2585\u2585\u2585\u2585");
    EXPECT_EQ(lines[12], "samples: 4  min 67.8  max 67.8  avg 67.8 C hwmon nvme Composite");
    EXPECT_FALSE(s.active);

    output_of([&] {
        start_sampling(s, false, {"11", "1", "*"}, fx.root(), start_time);
        take_sample(s);
    });
    const RunChange stop = stop_sampling(s);
    EXPECT_EQ(stop.state_text, "stopped after 2 of 11 samples");
    EXPECT_EQ(s.result_lines, std::vector<std::string>{"samples: 2 of 11 (stopped)"});
    // A start without "*" afterwards is a run of one sensor again.
    lines = split_lines(output_of([&] { start_sampling(s, false, {"1", "1", ""}, fx.root(), start_time); }));
    EXPECT_EQ(lines.at(0), "warmtrace: tracking hwmon k10temp Tctl");
    EXPECT_FALSE(s.every_sensor);
    ASSERT_EQ(s.sensors.size(), 1u);
    EXPECT_EQ(s.hottest, std::vector<int>{0});
    EXPECT_EQ(status_line_text(s), "zone hwmon k10temp Tctl | samples 1/1 | last 61.0 C | interval 1 s");
}

TEST(EverySensorRun, TextsOfTheRun) {
    EXPECT_EQ(every_sensor_run_name(7), "* (7 sensors)");
    EXPECT_EQ(every_sensor_run_name(1), "* (1 sensor)");
    EXPECT_EQ(every_sensor_run_name(0), "* (0 sensors)");
    EXPECT_EQ(format_sensor_statistics(3, {45, 46.5, 45.8333}, "hwmon k10temp Tctl"),
              "samples: 3  min 45.0  max 46.5  avg 45.8 C hwmon k10temp Tctl");
    EXPECT_EQ(format_status_line("* (2 sensors)", 0, 11, 0, 1, "a"), "zone * (2 sensors) | samples 0/11 | interval 1 s");
    EXPECT_EQ(format_status_line("acpitz", 2, 11, 45, 1), "zone acpitz | samples 2/11 | last 45.0 C | interval 1 s");
}

namespace {

// sRGB relative luminance and CIE L*a*b* (D65), for the palette's properties.
double linear(int c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double luminance(Rgb c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }
double contrast(Rgb a, Rgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
std::array<double, 3> lab(Rgb c) {
    const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}
double colour_distance(Rgb a, Rgb b) {
    const auto la = lab(a), lb = lab(b);
    return std::hypot(la[0] - lb[0], la[1] - lb[1], la[2] - lb[2]);
}

}  // namespace

// The series colours: the one-sensor red first; each stands off the plain look's white
// and every theme's background about as well as that red does (a contrast of at least
// 2.4), and any two differ by a CIE76 distance of at least 30 (a just noticeable
// difference is about 2.3); after the last the first comes again.
TEST(SeriesPalette, DistinguishableOnLightAndDarkBackgrounds) {
    EXPECT_EQ(series_palette_color(0), series_color);
    const std::size_t n = std::size(series_palette);
    EXPECT_GE(n, 12u);
    std::vector<Rgb> backgrounds{{255, 255, 255}};
    for (const Theme& theme : theme_catalogue) backgrounds.push_back(theme_rgb(theme, 0));
    for (std::size_t k = 0; k < n; ++k) {
        const Rgb c = series_palette_color(k);
        for (const Rgb bg : backgrounds)
            EXPECT_GE(contrast(c, bg), 2.4) << "colour " << k << " on " << bg.r << "," << bg.g << "," << bg.b;
        for (std::size_t j = 0; j < k; ++j)
            EXPECT_GE(colour_distance(c, series_palette_color(j)), 30.0) << "colours " << j << " and " << k;
        EXPECT_EQ(series_palette_color(k + n), c);
    }
}

// Asked to, the readout names the line nearest the pointer's value when there are
// several; one line, or candles and one line (the demo), read as before, and so do
// several lines when it is not asked to.
TEST(GraphReadout, NamesTheLineNearestThePointer) {
    Graph g(nullptr, 0, 0, nullptr, nullptr, 20, 100, 920, 175);
    g.readout_nearest_line = true;
    g.clear_series();
    g.set_x_labels({"0", "2", "4"});
    g.add_line_series("acpitz", series_palette_color(0), {45, 46, 47});
    EXPECT_EQ(readout_text(g, 1, 60), "2  v=60  acpitz 46");
    g.add_line_series("hwmon nvme Composite", series_palette_color(1), {38.85, 39});
    g.add_line_series("hwmon k10temp Tctl", series_palette_color(2), {61, 62, 63});
    const struct {
        double index, value;
        std::string readout;
        int nearest;
    } cases[] = {
        {1, 60, "2  v=60  hwmon k10temp Tctl 62", 2},
        {1, 45, "2  v=45  acpitz 46", 0},
        {0, 30, "0  v=30  hwmon nvme Composite 38.85", 1},
        // Point 2 has no nvme reading (it stopped): the nearest of the others.
        {2, 30, "4  v=30  acpitz 47", 0},
        // Equally near: the earlier series.
        {0, 53, "0  v=53  acpitz 45", 0},
        {3, 50, "  v=50", -1},
        {-1, 50, "  v=50", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readout_text(g, c.index, c.value), c.readout) << c.index << " " << c.value;
        EXPECT_EQ(g.nearest_line_series(c.index, c.value), c.nearest) << c.index << " " << c.value;
    }
    // Only one line has a value there: nothing to choose, as with one series.
    g.series[0].values.resize(2);
    g.series[1].values.resize(2);
    EXPECT_EQ(g.nearest_line_series(2, 30), -1);
    EXPECT_EQ(readout_text(g, 2, 30), "4  v=30  hwmon k10temp Tctl 63");

    g.readout_nearest_line = false;
    EXPECT_EQ(readout_text(g, 1, 60), "2  v=60  acpitz 46  hwmon nvme Composite 39  hwmon k10temp Tctl 62");

    Graph demo(nullptr, 0, 0, nullptr, nullptr, 20, 100, 920, 175);
    demo.readout_nearest_line = true;
    EXPECT_EQ(demo.nearest_line_series(3, 100), -1);
    EXPECT_NE(readout_text(demo, 3, 100).find("  MA(5) "), std::string::npos);
}

namespace {

// One window and one set of widgets for the whole program, as in warmtrace.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment);

class EverySensorViews : public ::testing::Test {
protected:
    SysfsFixture sysfs;
    void SetUp() override {
        ASSERT_NE(app_display, nullptr);
        sampling_sysfs_root = sysfs.root();
        monitor_state = MonitorState{};
        count_entry->set_text("3");
        interval_entry->set_text("2");
        zone_entry->set_text("*");
    }
    void TearDown() override { sampling_sysfs_root = system_sysfs_root; }
};

void take() { show_run_change(take_sample(monitor_state)); }

// The views equal a rebuild of the state, and the graph holds each sensor's readings.
void expect_views_follow_the_state(const char* what) {
    SCOPED_TRACE(what);
    expect_views_equal_a_rebuild();
}

}  // namespace

TEST_F(EverySensorViews, LaptopRunInTheWindow) {
    build_coretemp_laptop(sysfs);
    output_of([] { start_sampling(false); });
    EXPECT_EQ(state_label->text, "live sampling");
    EXPECT_EQ(status_line_label->text, "zone * (9 sensors) | samples 1/3 | last 52.0 C x86_pkg_temp | interval 2 s");
    EXPECT_EQ(message_label->text, "");
    ASSERT_EQ(graph->series.size(), 9u);
    EXPECT_TRUE(graph->readout_nearest_line);
    EXPECT_EQ(graph->series[0].name, "acpitz");
    EXPECT_EQ(graph->series[0].color, series_color);
    EXPECT_EQ(graph->series[8].name, "hwmon coretemp Core 3");
    EXPECT_EQ(legend_text(graph->series[3]), "hwmon nvme Composite 38.85");
    // The range holds every sensor's readings: 38.85 .. 52 with a margin of 2.63 + 0.5.
    EXPECT_NEAR(graph->y_min, 38.85 - 3.13, 1e-9);
    EXPECT_NEAR(graph->y_max, 52.0 + 3.13, 1e-9);
    // A row per sensor, nothing picked; SENSOR as wide as "hwmon coretemp Package id 0"
    // (27 characters of the fixed font's 7 px) and 8 px, SPARK the rest of the list's 916 px.
    const std::vector<std::pair<std::string, int>> columns{
        {"SENSOR", 197}, {"LAST C", 52}, {"MIN C", 52}, {"MAX C", 52}, {"SPARK", 563}};
    std::vector<std::pair<std::string, int>> shown_columns;
    for (const ListColumn& c : list_view->columns) shown_columns.push_back({c.title, c.width});
    EXPECT_EQ(shown_columns, columns);
    ASSERT_EQ(list_view->rows.size(), 9u);
    EXPECT_EQ(list_view->rows[1], (std::vector<std::string>{"x86_pkg_temp", "52.0", "52.0", "52.0", "+"}));
    EXPECT_EQ(list_view->rows[3], (std::vector<std::string>{"hwmon nvme Composite", "38.9", "38.9", "38.9", "+"}));
    EXPECT_EQ(list_view->selected, -1);
    EXPECT_EQ(graph->emphasized_series, -1);
    EXPECT_TRUE(list_view->scrolls);
    expect_views_follow_the_state("first sample");

    sysfs.replace_file("class/hwmon/hwmon2/temp4_input", "71500\n");
    output_of(take);
    EXPECT_EQ(list_view->rows[7], (std::vector<std::string>{"hwmon coretemp Core 2", "71.5", "49.0", "71.5", ".@"}));
    expect_views_follow_the_state("second sample");
    // A sensor dropping out keeps its series and its row as far as it read.
    sysfs.remove_zone_temp(1);
    const std::string out = output_of(take);
    EXPECT_EQ(split_lines(out).at(0), "warmtrace: x86_pkg_temp stopped responding");
    EXPECT_EQ(graph->series[1].values.size(), 2u);
    EXPECT_EQ(graph->series[0].values.size(), 3u);
    EXPECT_EQ(list_view->rows[1], (std::vector<std::string>{"x86_pkg_temp", "52.0", "52.0", "52.0", "++"}));
    EXPECT_EQ(list_view->rows[7], (std::vector<std::string>{"hwmon coretemp Core 2", "71.5", "49.0", "71.5", ".@@"}));
    expect_views_follow_the_state("a sensor dropped out");
    EXPECT_EQ(state_label->text, "live run complete");
    // The bottom line's one line holds the first sensors' statistics that fit in its
    // 916 px of the fixed font's 6 px characters (152 of them), and says how many more there are.
    EXPECT_EQ(message_label->text,
              "samples: 3  min 45.0  max 45.0  avg 45.0 C acpitz | samples: 2  min 52.0  max 52.0  avg 52.0 C "
              "x86_pkg_temp | +7 more");
    ASSERT_EQ(monitor_state.result_lines.size(), 9u);
    EXPECT_EQ(monitor_state.result_lines[8], "samples: 3  min 48.0  max 48.0  avg 48.0 C hwmon coretemp Core 3");
    EXPECT_EQ(status_line_label->text, "zone * (8 sensors) | samples 3/3 | last 71.5 C hwmon coretemp Core 2 | interval 2 s");
}

// A name of 95 bytes is its row's first cell whole, and SENSOR is wide enough to show it
// (95 characters of the fixed font's 7 px and 8 px); SPARK keeps the latest levels that
// fit in what is left, 11 of them.
TEST_F(EverySensorViews, SensorRowsNameEachSensorWhole) {
    sysfs.add_thermal_zone(0, "acpitz\n", "45000\n");
    sysfs.add_thermal_zone(1, std::string(95, 'w') + "\n", "46000\n");
    count_entry->set_text("40");
    interval_entry->set_text("0");
    output_of([] { start_sampling(false); });
    ASSERT_EQ(list_view->rows.size(), 2u);
    EXPECT_EQ(list_view->rows[1][0], std::string(95, 'w'));
    ASSERT_EQ(list_view->columns.size(), 5u);
    EXPECT_EQ(list_view->columns[0].width, 95 * 7 + 8);
    EXPECT_EQ(list_view->columns[4].width, 916 - 673 - 3 * 52);
    EXPECT_EQ(list_view->rows[1][4], std::string(11, '+'));
    expect_views_follow_the_state("40 samples at once");
}

TEST(EverySensorViewsText, JoinedToFit) {
    const auto bytes = [](const std::string& t) { return static_cast<int>(t.size()); };
    const std::vector<std::string> parts{"aaaa", "bbbb", "cccc"};
    EXPECT_EQ(joined_to_fit({"aaaa", "bb", "cccccccccccccccc"}, 20, bytes), "aaaa | bb | +1 more");
    const struct {
        int available;
        std::string text;
    } cases[] = {
        {100, "aaaa | bbbb | cccc"}, {18, "aaaa | bbbb | cccc"}, {17, "aaaa | +2 more"},
        {14, "aaaa | +2 more"}, {13, "aaaa"}, {8, "aaaa"}, {7, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(joined_to_fit(parts, c.available, bytes), c.text) << c.available;
    EXPECT_EQ(joined_to_fit({}, 100, bytes), "");
    EXPECT_EQ(joined_to_fit({"a very long first part"}, 12, bytes), "a very lon..");
}

// A name too long for the status line is cut there, so that the line keeps its end.
TEST_F(EverySensorViews, StatusLineCutsALongHottestName) {
    sysfs.add_thermal_zone(0, std::string(95, 'n') + "\n", "61000\n");
    sysfs.add_thermal_zone(1, "acpitz\n", "45000\n");
    count_entry->set_text("3600");
    interval_entry->set_text("3600");
    output_of([] { start_sampling(false); });
    const std::string& text = status_line_label->text;
    EXPECT_EQ(text.rfind("zone * (2 sensors) | samples 1/3600 | last 61.0 C nnnn", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 21), "n.. | interval 3600 s") << text;
    EXPECT_LE(static_cast<int>(text.size()) * 6, (status_line_label->x1 - status_line_label->x0) - 4) << text;
}

namespace {

void press_at(int x, int y, unsigned int button = 1) { route_press(x, y, button); }
void key_press(KeySym keysym) {
    XEvent e = key_event(app_display, main_window, keysym);
    route_key(e.xkey);
}
// The middle of the list's row on screen k (0 the first drawn).
int list_row_y(int k) { return list_view->y0 + list_view->header_height + 2 + k * list_view->row_height + 9; }

struct ViewStep {
    const char* what;
    std::function<void(SysfsFixture&)> act;
    int selected, first_visible;
    std::string status;  // empty: not checked
    // The views then equal their rebuild (not while a list of samples without --follow is
    // scrolled: its rebuild stands on the first row).
    bool as_rebuilt = true;
};

void run_view_steps(SysfsFixture& fx, const std::vector<ViewStep>& steps) {
    for (const ViewStep& step : steps) {
        SCOPED_TRACE(step.what);
        output_of([&] { step.act(fx); });
        EXPECT_EQ(list_view->selected, step.selected);
        EXPECT_EQ(list_view->first_visible, step.first_visible);
        EXPECT_EQ(graph->emphasized_series, monitor_state.every_sensor ? step.selected : -1);
        if (!step.status.empty()) {
            EXPECT_EQ(status_line_label->text, step.status);
        }
        if (step.as_rebuilt) expect_views_equal_a_rebuild();
    }
}

}  // namespace

// Picking a sensor: nothing at the start; a click or Up/Down picks the row's sensor, which
// the graph emphasizes and the status line names with its own last reading; samples keep
// the pick, a drop-out keeps its row and pick, a restart clears it, and a run of one
// sensor is back to its rows of samples.
TEST_F(EverySensorViews, PickingASensor) {
    build_coretemp_laptop(sysfs);
    count_entry->set_text("10");
    const std::string every = "zone * (9 sensors) | samples ";
    const std::vector<ViewStep> steps = {
        {"the start", [](SysfsFixture&) { start_sampling(false); }, -1, 0,
         every + "1/10 | last 52.0 C x86_pkg_temp | interval 2 s"},
        {"a click on the fourth row", [](SysfsFixture&) { press_at(100, list_row_y(3)); }, 3, 0,
         every + "1/10 | last 38.9 C hwmon nvme Composite | interval 2 s"},
        {"Down", [](SysfsFixture&) { key_press(XK_Down); }, 4, 0,
         every + "1/10 | last 52.0 C hwmon coretemp Package id 0 | interval 2 s"},
        {"a sample, the package warmer", [](SysfsFixture& fx) {
             fx.replace_file("class/hwmon/hwmon2/temp1_input", "61000\n");
             take();
         }, 4, 0, every + "2/10 | last 61.0 C hwmon coretemp Package id 0 | interval 2 s"},
        {"a press on the header", [](SysfsFixture&) { press_at(100, list_view->y0 + 5); }, 4, 0, ""},
        {"the picked sensor drops out", [](SysfsFixture& fx) {
             fx.make_directory("class/hwmon/hwmon2/temp1_input");
             take();
         }, 4, 0, "zone * (8 sensors) | samples 3/10 | last 61.0 C hwmon coretemp Package id 0 | interval 2 s"},
        {"another sample", [](SysfsFixture&) { take(); }, 4, 0,
         "zone * (8 sensors) | samples 4/10 | last 61.0 C hwmon coretemp Package id 0 | interval 2 s"},
        {"Up past the first row", [](SysfsFixture&) {
             for (int i = 0; i < 6; ++i) key_press(XK_Up);
         }, 0, 0, "zone * (8 sensors) | samples 4/10 | last 45.0 C acpitz | interval 2 s"},
        {"the wheel: all nine rows fit", [](SysfsFixture&) { press_at(100, list_row_y(5), 5); }, 0, 0, ""},
        {"a click below the rows", [](SysfsFixture&) { press_at(100, list_view->y1 - 3); }, 0, 0, ""},
        {"Stop", [](SysfsFixture&) { stop_sampling(); }, 0, 0, ""},
        {"a restart, the sensor back", [](SysfsFixture& fx) {
             std::filesystem::remove(fx.root() + "/class/hwmon/hwmon2/temp1_input");
             fx.replace_file("class/hwmon/hwmon2/temp1_input", "52000\n");
             start_sampling(false);
         }, -1, 0, every + "1/10 | last 52.0 C x86_pkg_temp | interval 2 s"},
        {"the last row", [](SysfsFixture&) { press_at(100, list_row_y(8)); }, 8, 0,
         every + "1/10 | last 48.0 C hwmon coretemp Core 3 | interval 2 s"},
        {"a run of one sensor", [](SysfsFixture&) {
             zone_entry->set_text("Core 2");
             start_sampling(false);
         }, 0, 0, "zone hwmon coretemp Core 2 | samples 1/10 | last 49.0 C | interval 2 s"},
        {"its row clicked", [](SysfsFixture&) { press_at(100, list_row_y(0)); }, 0, 0,
         "zone hwmon coretemp Core 2 | samples 1/10 | last 49.0 C | interval 2 s"},
    };
    run_view_steps(sysfs, steps);
    EXPECT_FALSE(list_view->scrolls);
    EXPECT_TRUE(list_view->row_colors.empty());
    EXPECT_EQ(list_view->columns.size(), 3u);
}

// The server's 32 sensors: the wheel scrolls the rows, Page Down and Up move the pick a
// page; a pick past the rows of a rebuild is none.
TEST_F(EverySensorViews, ScrollingThirtyTwoSensors) {
    build_two_socket_server(sysfs);
    const std::vector<ViewStep> steps = {
        {"the start", [](SysfsFixture&) { start_sampling(false); }, -1, 0, ""},
        {"wheel down", [](SysfsFixture&) { press_at(100, list_row_y(4), 5); }, -1, 3, ""},
        {"wheel down to the end", [](SysfsFixture&) {
             for (int i = 0; i < 10; ++i) press_at(100, list_row_y(4), 5);
         }, -1, 23, ""},
        {"a click on the last row", [](SysfsFixture&) { press_at(100, list_row_y(8)); }, 31, 23,
         "zone * (32 sensors) | samples 1/3 | last 43.9 C hwmon nvme Composite hwmon10 | interval 2 s"},
        {"Page Up", [](SysfsFixture&) { key_press(XK_Page_Up); }, 22, 22, ""},
        {"wheel up", [](SysfsFixture&) { press_at(100, list_row_y(4), 4); }, 22, 19, ""},
        {"a sample keeps the place", [](SysfsFixture&) { take(); }, 22, 19, ""},
        {"Page Down", [](SysfsFixture&) { key_press(XK_Page_Down); }, 31, 23, ""},
        {"a pick past the rows of a rebuild", [](SysfsFixture&) {
             list_view->selected = 32;
             refresh_views();
         }, -1, 23, ""},
        {"a restart", [](SysfsFixture&) { start_sampling(false); }, -1, 0, ""},
    };
    run_view_steps(sysfs, steps);
}

// --follow with rows of samples: the newest row selected and shown while the list stands
// there; moved away (a key, the wheel, a click) it stays on its rows as they move up when
// the oldest leave; back at the newest, it follows again. Without --follow the list goes
// back to its first row after every sample.
TEST_F(EverySensorViews, FollowTheNewestSample) {
    sysfs.add_thermal_zone(0, "acpitz\n", "45000\n");
    // A run that follows shows a row for every sample it keeps: Count of them.
    count_entry->set_text("120");
    interval_entry->set_text("1");
    zone_entry->set_text("");
    const auto samples = [](int n) {
        return [n](SysfsFixture& fx) {
            for (int k = 0; k < n; ++k) {
                fx.set_zone_temp(0, std::to_string(40000 + (k * 700) % 9000) + "\n");
                take();
            }
        };
    };
    follow_runs = true;
    const std::vector<ViewStep> steps = {
        {"the start", [](SysfsFixture&) { start_sampling(false); }, 0, 0, ""},
        {"nine samples", samples(9), 9, 1, ""},
        {"a click on the newest row focuses", [](SysfsFixture&) { press_at(100, list_row_y(8)); }, 9, 1, ""},
        {"Up", [](SysfsFixture&) { key_press(XK_Up); }, 8, 1, ""},
        {"a sample stays", samples(1), 8, 1, ""},
        {"Down twice, to the newest", [](SysfsFixture&) {
             key_press(XK_Down);
             key_press(XK_Down);
         }, 10, 2, ""},
        {"a sample follows", samples(1), 11, 3, ""},
        {"wheel up", [](SysfsFixture&) { press_at(100, list_row_y(4), 4); }, 11, 0, ""},
        {"samples stay", samples(3), 11, 0, ""},
        {"samples up to the 120 rows kept", samples(105), 11, 0, ""},
        {"the oldest rows leave", samples(4), 7, 0, ""},
        {"its selection leaves", samples(8), -1, 0, ""},
        {"Page Down to the newest", [](SysfsFixture&) {
             for (int i = 0; i < 14; ++i) key_press(XK_Page_Down);
         }, 119, 111, ""},
        {"a sample follows at the end", samples(1), 119, 111, ""},
        {"a restart follows from its first row", [](SysfsFixture&) { start_sampling(false); }, 0, 0, ""},
    };
    run_view_steps(sysfs, steps);
    EXPECT_TRUE(list_view->scrolls);
    EXPECT_EQ(list_view->rows.back()[0], "0");

    follow_runs = false;
    run_view_steps(sysfs, {{"without --follow", [](SysfsFixture&) { start_sampling(false); }, 0, 0, ""},
                           {"samples", samples(12), 0, 0, ""},
                           {"the wheel is not taken", [](SysfsFixture&) { press_at(100, list_row_y(4), 5); }, 0, 0, ""},
                           {"Down", [](SysfsFixture&) {
                                press_at(100, list_row_y(0));
                                for (int i = 0; i < 10; ++i) key_press(XK_Down);
                            }, 10, 2, "", false},
                           {"a sample goes back to the first row", samples(1), 0, 0, ""}});
    EXPECT_FALSE(list_view->scrolls);
}

// The sensor table's layout: SENSOR as wide as the longest name needs within its bounds,
// SPARK the rest with the levels that fit; each row's cells.
TEST(SensorTable, ColumnsAndRows) {
    const auto sensors_named = [](std::vector<std::string> names) {
        std::vector<RunSensor> sensors(names.size());
        for (std::size_t k = 0; k < names.size(); ++k) sensors[k].name = names[k];
        return sensors;
    };
    const auto seven = [](const std::string& t) { return static_cast<int>(t.size()) * 7; };
    struct Case {
        const char* what;
        std::vector<std::string> names;
        int inner;
        std::vector<int> widths;
        int spark_length;
    } cases[] = {
        {"short names: SENSOR at its least", {"a", "acpitz"}, 916, {110, 52, 52, 52, 650}, 60},
        {"no sensors", {}, 916, {110, 52, 52, 52, 650}, 60},
        {"the longest name sets it", {"a", std::string(27, 'n')}, 916, {197, 52, 52, 52, 563}, 60},
        {"95 bytes fit whole", {std::string(95, 'n')}, 916, {673, 52, 52, 52, 87}, 11},
        {"longer: SPARK keeps ten levels", {std::string(120, 'n')}, 916, {682, 52, 52, 52, 78}, 10},
        {"a narrow list", {"acpitz"}, 300, {110, 52, 52, 52, 34}, 3},
        {"too narrow for any", {"acpitz"}, 200, {110, 52, 52, 52, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SensorTable table = sensor_table(sensors_named(c.names), c.inner, seven);
        std::vector<std::string> titles;
        std::vector<int> widths;
        for (const SampleColumn& col : table.columns) {
            titles.push_back(col.title);
            widths.push_back(col.width);
        }
        EXPECT_EQ(titles, (std::vector<std::string>{"SENSOR", "LAST C", "MIN C", "MAX C", "SPARK"}));
        EXPECT_EQ(widths, c.widths);
        EXPECT_EQ(table.spark_length, c.spark_length);
    }

    RunSensor sensor;
    sensor.name = "hwmon k10temp Tctl";
    EXPECT_EQ(sensor_row(sensor, 60), (std::vector<std::string>{"hwmon k10temp Tctl", "-", "-", "-", ""}));
    for (double v : {45.0, 46.5, 46.0}) record_reading(sensor, v);
    EXPECT_EQ(sensor_row(sensor, 60), (std::vector<std::string>{"hwmon k10temp Tctl", "46.0", "45.0", "46.5", ".@*"}));
    EXPECT_EQ(sensor_row(sensor, 2), (std::vector<std::string>{"hwmon k10temp Tctl", "46.0", "45.0", "46.5", "@*"}));
    // 70 readings: the last 60 levels, scaled by all of them; a 200 C jump.
    for (int i = 0; i < 66; ++i) record_reading(sensor, 50.0);
    record_reading(sensor, 250.0);
    const std::vector<std::string> row = sensor_row(sensor, 60);
    EXPECT_EQ(row[1], "250.0");
    EXPECT_EQ(row[3], "250.0");
    EXPECT_EQ(row[4], std::string(59, '.') + "@");
}

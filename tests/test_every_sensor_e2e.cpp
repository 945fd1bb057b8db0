// End to end: the real program's run of every sensor (the Zone filter "*") on fixture
// trees like real machines' in a private mount namespace: its console lines, the
// legend's names and colours and the status line read back from the window, sensors
// failing while it runs, the filter typed with spaces, the event log written meanwhile,
// and example data and the self-test, which the filter leaves alone.
#include "support/app_session.h"
#include "support/expected_output.h"
#include "support/shown_text.h"

#include <X11/keysym.h>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "monitor/presentation.h"
#include "monitor/window_content.h"
#include "widgets/list_view.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int entry_y = window_row("count_entry").mid_y(), button_y = window_row("sample_button").mid_y();
constexpr int count_end_x = window_row("count_entry").right() - 5;
constexpr int zone_end_x = window_row("zone_entry").right() - 5;
constexpr WindowRow graph_row = window_row("graph"), message = window_row("message_label"),
                    sample = window_row("sample_button"), example = window_row("example_button"),
                    selftest = window_row("selftest_button");
constexpr uint32_t text_rgb = 0x141414;  // the plain look's text, also the legend's

uint32_t packed(Rgb c) { return static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b); }

struct Monitor {
    SysfsFixture sysfs;
    AppSession app;

    bool start(const std::vector<std::string>& args = {}) {
        return app.launch(args, {{"ORVEL_THEME", std::nullopt}}, &sysfs);
    }
    void click(int x, int y) { send_click(app.dpy, app.window, x, y); }
    void retype(int end_x, int erase, const std::string& text) {
        click(end_x, entry_y);
        for (int i = 0; i < erase; ++i) send_key(app.dpy, app.window, XK_BackSpace);
        send_text(app.dpy, app.window, text);
    }
    // Types the Zone filter (after a Count of count) and presses "Sample now"; the
    // offset of the output the run prints from.
    size_t sample_with(const std::string& filter, const std::string& count) {
        retype(count_end_x, 2, count);
        retype(zone_end_x, 0, filter);
        const size_t from = app.proc.out.size();
        click(sample.mid_x(), sample.mid_y());
        return from;
    }
    bool printed_after(size_t offset, const std::string& text, milliseconds timeout = seconds(10)) {
        return poll_until([&] {
            app.proc.pump(milliseconds(20));
            return app.proc.out.find(text, offset) != std::string::npos;
        }, timeout);
    }
    std::vector<std::string> lines_from(size_t offset) const { return split_lines(app.proc.out.substr(offset)); }
    // Returns once warmtrace has handled every event sent before.
    bool barrier() {
        return app.events_handled();
    }
    // Pixels of colour rgb in row y of the graph, where the legend's lines are.
    int legend_row_pixels(int y, uint32_t rgb) const {
        int n = 0;
        for (int x = graph_row.x; x < graph_row.x + graph_row.width; ++x) n += app.pixel(x, y) == rgb;
        return n;
    }
};

std::string tail(const std::string& out) { return out.substr(out.size() > 3000 ? out.size() - 3000 : 0); }

}  // namespace

// "*" on each machine: every sensor by its name on standard output and in the legend,
// each legend line in its own colour, and one statistics line per sensor at the end.
TEST(EverySensorE2E, MachinesShowEverySensorByNameAndColour) {
    struct Machine {
        const char* label;
        void (*build)(SysfsFixture&);
        std::vector<std::string> names;
        std::vector<std::string> samples;  // the three sample lines
        std::string hottest;               // the status line's last sensor
    };
    const Machine machines[] = {
        {"coretemp laptop", build_coretemp_laptop,
         {"acpitz", "x86_pkg_temp", "hwmon acpitz", "hwmon nvme Composite", "hwmon coretemp Package id 0",
          "hwmon coretemp Core 0", "hwmon coretemp Core 1", "hwmon coretemp Core 2", "hwmon coretemp Core 3"},
         {"t=  0s   52.0 C  \u2585", "t=  1s   52.0 C  \u2585\u2585", "t=  2s   52.0 C  \u2585\u2585\u2585"},
         "x86_pkg_temp"},
        {"AMD desktop", build_amd_desktop,
         {"hwmon nvme Composite", "hwmon nvme Sensor 1", "hwmon k10temp Tctl", "hwmon k10temp Tccd1",
          "hwmon amdgpu edge", "hwmon amdgpu junction", "hwmon amdgpu mem"},
         {"t=  0s   67.8 C  \u2585", "t=  1s   67.8 C  \u2585\u2585", "t=  2s   67.8 C  \u2585\u2585\u2585"},
         "hwmon nvme Composite"},
    };
    for (const Machine& machine : machines) {
        SCOPED_TRACE(machine.label);
        Monitor m;
        machine.build(m.sysfs);
        ASSERT_TRUE(m.start()) << m.app.error;
        ASSERT_TRUE(m.app.proc.wait_for_output("t=  0s", seconds(10))) << m.app.proc.out;
        const size_t from = m.sample_with("*", "3");
        const std::string last_stats = "C " + machine.names.back() + "\n";
        ASSERT_TRUE(m.printed_after(from, last_stats)) << tail(m.app.proc.out);
        const std::vector<std::string> lines = m.lines_from(from);
        const size_t n = machine.names.size();
        ASSERT_EQ(lines.size(), 1 + n + 3 + n) << tail(m.app.proc.out);
        EXPECT_EQ(lines[0], "warmtrace: tracking * (" + std::to_string(n) + " sensors)");
        for (size_t k = 0; k < n; ++k) {
            EXPECT_EQ(lines[1 + k], "  " + machine.names[k]);
            const std::string& stats = lines[1 + n + 3 + k];
            EXPECT_EQ(stats.rfind("samples: 3  min ", 0), 0u) << stats;
            EXPECT_EQ(stats.substr(stats.size() - machine.names[k].size() - 2), "C " + machine.names[k]) << stats;
        }
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[1 + n + i], machine.samples[i]);

        ASSERT_TRUE(m.barrier());
        EXPECT_TRUE(shows_text(m.app, window_row("status_line_label"),
                               "zone * (" + std::to_string(n) + " sensors) | samples 3/3 | last " +
                                   machine.samples[2].substr(9, 4) + " C " + machine.hottest + " | interval 1 s",
                               text_rgb))
            << "status line";
        for (size_t k = 0; k < n; ++k) {
            SCOPED_TRACE(machine.names[k]);
            EXPECT_TRUE(shows_text(m.app, graph_row, machine.names[k] + " ", text_rgb)) << "legend name";
            // The legend's 2 px line of sensor k ends 4 px above its text's baseline; eight
            // rows fit above the plot's bottom, the ninth starts a second column.
            const int y = graph_row.y + 22 + 16 * (static_cast<int>(k) % 8) - 4;
            EXPECT_GE(m.legend_row_pixels(y, packed(series_palette_color(k))), 15) << "legend line at y " << y;
        }
        ProcessResult r = m.app.close();
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
}

// Sensors failing while the run goes on: the one removed is named and drops out, the
// others go on; when the last ones fail the run ends without statistics and the
// program keeps running.
TEST(EverySensorE2E, FailingSensorsDropOutAndTheLastEndsTheRun) {
    Monitor m;
    m.sysfs.add_thermal_zone(0, "acpitz\n", "45000\n");
    m.sysfs.add_thermal_zone(1, "x86_pkg_temp\n", "52000\n");
    m.sysfs.add_thermal_zone(2, "pch\n", "48000\n");
    ASSERT_TRUE(m.start()) << m.app.error;
    ASSERT_TRUE(m.app.proc.wait_for_output("t=  0s", seconds(10))) << m.app.proc.out;
    const size_t from = m.sample_with("*", "90");
    ASSERT_TRUE(m.printed_after(from, "\nt=  1s")) << tail(m.app.proc.out);
    m.sysfs.remove_zone_temp(1);
    ASSERT_TRUE(m.printed_after(from, "warmtrace: x86_pkg_temp stopped responding\n")) << tail(m.app.proc.out);
    const size_t dropped = m.app.proc.out.find("warmtrace: x86_pkg_temp stopped responding\n", from);
    ASSERT_TRUE(m.printed_after(dropped, "48.0 C")) << tail(m.app.proc.out);
    // The hottest of those left.
    EXPECT_EQ(m.app.proc.out.substr(m.app.proc.out.find("t=", dropped) + 9, 6), "48.0 C") << tail(m.app.proc.out);

    m.sysfs.make_directory("class/thermal/thermal_zone0/temp");
    m.sysfs.make_fifo("class/thermal/thermal_zone2/temp");
    ASSERT_TRUE(m.printed_after(dropped, "warmtrace: acpitz stopped responding\nwarmtrace: pch stopped responding\n"))
        << tail(m.app.proc.out);
    // They failed at a sample's turn: the next would be due within the interval of 1 s.
    const auto next_due = std::chrono::steady_clock::now() + seconds(1);
    const size_t ended = m.app.proc.out.size();
    ASSERT_TRUE(m.app.samples_taken_by(next_due));
    EXPECT_FALSE(m.app.proc.ends_within(milliseconds(0)));
    EXPECT_EQ(m.app.proc.out.find("t=", ended), std::string::npos) << tail(m.app.proc.out);
    EXPECT_EQ(m.app.proc.out.find("samples:", from), std::string::npos) << tail(m.app.proc.out);
    EXPECT_TRUE(shows_text(m.app, message, "sensor stopped responding", text_rgb));
    ProcessResult r = m.app.close();
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Only the exact "*" runs every sensor: with spaces around it the filter is matched as
// any other, finds no name, says so, and the hottest is tracked. Example data and the self-test
// print what they always print whatever the filter.
TEST(EverySensorE2E, SpacedStarExampleDataAndSelftestAreUnchanged) {
    Monitor m;
    build_coretemp_laptop(m.sysfs);
    ASSERT_TRUE(m.start()) << m.app.error;
    ASSERT_TRUE(m.app.proc.wait_for_output("t=  0s", seconds(10))) << m.app.proc.out;
    size_t from = m.sample_with(" * ", "1");
    ASSERT_TRUE(m.printed_after(from, "samples: ")) << tail(m.app.proc.out);
    EXPECT_EQ(m.app.proc.out.substr(from),
              "warmtrace: no sensor matches \" * \"; tracking the hottest\nwarmtrace: tracking x86_pkg_temp\n"
              "t=  0s   52.0 C  \u2585\nsamples: 1  min 52.0  max 52.0  avg 52.0 C\n");
    ASSERT_TRUE(m.barrier());
    EXPECT_TRUE(shows_text(m.app, window_row("state_label"), "live run complete; no sensor matches \" * \"", text_rgb))
        << "state line";

    // The Zone entry now holds " * "; make it "*".
    m.retype(zone_end_x, 3, "*");
    m.retype(count_end_x, 1, "11");
    from = m.app.proc.out.size();
    m.click(example.mid_x(), example.mid_y());
    ASSERT_TRUE(m.printed_after(from, "samples: 11 ")) << tail(m.app.proc.out);
    std::vector<std::string> lines = m.lines_from(from);
    ASSERT_EQ(lines.size(), 13u) << tail(m.app.proc.out);
    EXPECT_EQ(lines[0], "warmtrace: tracking mock-cpu (mock data)");
    EXPECT_EQ(lines[11], "t= 10s   55.0 C  \u2581\u2587\u2586\u2585\u2583\u2588\u2587\u2585\u2584\u2582\u2587");
    EXPECT_EQ(lines[12], "samples: 11  min 48.0  max 56.0  avg 52.6 C");

    from = m.app.proc.out.size();
    m.click(selftest.mid_x(), selftest.mid_y());
    ASSERT_TRUE(m.printed_after(from, "selftest: ok")) << tail(m.app.proc.out);
    m.app.proc.pump(milliseconds(50));
    EXPECT_EQ(m.app.proc.out.substr(from), selftest_expected_output);
    ProcessResult r = m.app.close();
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// The event log goes on as before while every sensor is sampled: its rows carry the
// hottest thermal zone and the battery, nothing of the run.
TEST(EverySensorE2E, EventLogIsUnchangedDuringARunOfEverySensor) {
    Monitor m;
    build_coretemp_laptop(m.sysfs);
    m.sysfs.add_power_supply("BAT0", "87\n");
    char dir[] = "/tmp/warmtrace-every-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/run.csv";
    ASSERT_TRUE(m.start({"--logging", log, "--interval", "0.1"})) << m.app.error;
    ASSERT_TRUE(m.app.proc.wait_for_output("t=  0s", seconds(10))) << m.app.proc.out;
    const auto log_text = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const size_t from = m.sample_with("*", "90");
    ASSERT_TRUE(m.printed_after(from, "\nt=  1s")) << tail(m.app.proc.out);
    const size_t rows_then = split_lines(log_text()).size();
    ASSERT_TRUE(poll_until([&] { return split_lines(log_text()).size() >= rows_then + 3; }, seconds(20)))
        << log_text();
    const std::vector<std::string> rows = split_lines(log_text());
    EXPECT_EQ(rows[0], "timestamp,app,event,max_temp_millic,battery_percent");
    for (size_t i = 1; i < rows.size(); ++i) {
        ASSERT_GT(rows[i].size(), 20u) << rows[i];
        EXPECT_EQ(rows[i].substr(20), ",warmtrace,sample,52000,87") << rows[i];
    }
    ProcessResult r = m.app.close();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::filesystem::remove_all(dir);
}

namespace {

constexpr WindowRow list_row = window_row("list_view");
constexpr int list_header_height = 20, list_row_height = 18;

// The list's row on screen k (0 the first drawn), as a row of the window for shows_text.
WindowRow list_row_on_screen(int k) {
    return WindowRow{"list row", &list_view, WidgetRole::view, list_row.x + 2,
                     list_row.y + list_header_height + 2 + k * list_row_height, list_row.width - 4, list_row_height,
                     nullptr};
}
// The colour of sensor k's row text in the plain look: its series colour, readable on white.
uint32_t row_rgb(int k) {
    const Rgb c = series_palette_color(static_cast<std::size_t>(k));
    return list_row_color_readable(c, {255, 255, 255}) ? packed(c) : text_rgb;
}

}  // namespace

// The server's 32 sensors with names of 95 bytes (labels longer than a name keeps): each
// row shows its name whole, in its series colour, and the wheel brings the last rows in.
TEST(EverySensorE2E, NamesOf95BytesShowWholeInTheirRows) {
    Monitor m;
    build_two_socket_server(m.sysfs);
    std::vector<std::string> names(32);
    names[0] = "acpitz thermal_zone0";
    names[29] = "hwmon nvme Composite hwmon3";
    names[30] = "hwmon jc42";
    for (int socket = 0; socket < 2; ++socket)
        for (int input = 1; input <= 13; ++input) {
            const std::string label = "Socket " + std::to_string(socket) + " " +
                                      (input == 1 ? "Package" : "Core " + std::to_string(input - 2)) + " " +
                                      std::string(100, 'x');
            m.sysfs.add_hwmon_label(1 + socket, input, label + "\n");
            names[static_cast<std::size_t>(3 + 13 * socket + input - 1)] = ("hwmon coretemp " + label).substr(0, 95);
        }
    ASSERT_TRUE(m.start({"--zone", "*", "--count", "3600", "--sample-interval", "3600"})) << m.app.error;
    ASSERT_TRUE(m.app.proc.wait_for_output("t=  0s", seconds(10))) << m.app.proc.out;
    ASSERT_NE(m.app.proc.out.find("\n  " + names[3] + "\n"), std::string::npos) << tail(m.app.proc.out);
    ASSERT_TRUE(m.barrier());
    const auto rows_show = [&](int first) {
        for (int k = 0; k < 9; ++k) {
            const int sensor = first + k;
            if (names[static_cast<std::size_t>(sensor)].empty()) continue;
            const std::string& name = names[static_cast<std::size_t>(sensor)];
            SCOPED_TRACE(name);
            EXPECT_TRUE(shows_text(m.app, list_row_on_screen(k), name, row_rgb(sensor)))
                << "row " << k << " on screen, sensor " << sensor;
        }
    };
    EXPECT_EQ(names[4].size(), 95u);
    rows_show(0);
    // Eight wheel steps down, three rows each, stop at the last rows: 23 to 31.
    for (int i = 0; i < 8; ++i) send_click(m.app.dpy, m.app.window, list_row.mid_x(), list_row.mid_y(), 5);
    ASSERT_TRUE(m.barrier());
    rows_show(23);
    ProcessResult r = m.app.close();
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// A click on a row picks its sensor: the status line names it and its last reading, and
// Down picks the next; nothing is picked before.
TEST(EverySensorE2E, AClickOnARowNamesItsSensorInTheStatusLine) {
    Monitor m;
    build_coretemp_laptop(m.sysfs);
    ASSERT_TRUE(m.start({"--zone", "*", "--count", "3600", "--sample-interval", "3600"})) << m.app.error;
    ASSERT_TRUE(m.app.proc.wait_for_output("t=  0s", seconds(10))) << m.app.proc.out;
    ASSERT_TRUE(m.barrier());
    const WindowRow status = window_row("status_line_label");
    const std::string head = "zone * (9 sensors) | samples 1/3600 | last ";
    EXPECT_TRUE(shows_text(m.app, status, head + "52.0 C x86_pkg_temp | interval 3600 s", text_rgb));
    EXPECT_TRUE(shows_text(m.app, list_row_on_screen(3), "hwmon nvme Composite", row_rgb(3)));
    const WindowRow row3 = list_row_on_screen(3);
    m.click(row3.x + 40, row3.mid_y());
    ASSERT_TRUE(m.barrier());
    EXPECT_TRUE(shows_text(m.app, status, head + "38.9 C hwmon nvme Composite | interval 3600 s", text_rgb));
    send_key(m.app.dpy, m.app.window, XK_Down);
    ASSERT_TRUE(m.barrier());
    EXPECT_TRUE(shows_text(m.app, status, head + "52.0 C hwmon coretemp Package id 0 | interval 3600 s", text_rgb));
    ProcessResult r = m.app.close();
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

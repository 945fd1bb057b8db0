// End to end: live sampling runs of the real program on a fixture sysfs whose readings
// change between samples, Stop, a vanishing sensor, no sensor at all, and a full run at interval 0.
#include "support/app_session.h"
#include "support/shown_text.h"

#include <X11/keysym.h>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "monitor/window_content.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* no_sensor_text =
    "warmtrace: no temperature sensor found under /sys/class/thermal or /sys/class/hwmon\n"
    "This box (e.g. a VPS) has no readable thermal sensor; nothing is wrong.\n";

// Places in the window (the middles of the entries' right ends and of the buttons).
constexpr int entry_y = window_row("count_entry").mid_y(), button_y = window_row("sample_button").mid_y();
constexpr int count_end_x = window_row("count_entry").right() - 5;
constexpr int interval_end_x = window_row("interval_entry").right() - 5;
constexpr int zone_end_x = window_row("zone_entry").right() - 5;
constexpr int sample_x = window_row("sample_button").mid_x(), stop_x = window_row("stop_button").mid_x(),
              example_x = window_row("example_button").mid_x();
constexpr WindowRow message = window_row("message_label");

// warmtrace in a mount namespace that shows the fixture as /sys/class.
struct Monitor {
    SysfsFixture sysfs;
    AppSession app;

    bool start() { return app.launch({}, {{"ORVEL_THEME", std::nullopt}}, &sysfs); }
    void click(int x, int y) { send_click(app.dpy, app.window, x, y); }
    // Puts the caret at the end of an entry, erases `erase` bytes and types text.
    void retype(int end_x, int erase, const std::string& text) {
        click(end_x, entry_y);
        for (int i = 0; i < erase; ++i) send_key(app.dpy, app.window, XK_BackSpace);
        send_text(app.dpy, app.window, text);
    }
    // Waits until text has been printed at or after offset; true when it has.
    bool printed_after(size_t offset, const std::string& text, milliseconds timeout = seconds(10)) {
        return poll_until([&] {
            app.proc.pump(milliseconds(20));
            return app.proc.out.find(text, offset) != std::string::npos;
        }, timeout);
    }
    // Offset of the nth (1-based) occurrence of text once it has been printed; npos if it is not.
    size_t nth_offset(const std::string& text, int nth, milliseconds timeout = seconds(10)) {
        size_t at = std::string::npos;
        poll_until([&] {
            app.proc.pump(milliseconds(20));
            at = std::string::npos;
            for (int seen = 0; seen < nth;) {
                at = app.proc.out.find(text, at == std::string::npos ? 0 : at + 1);
                if (at == std::string::npos) return false;
                ++seen;
            }
            return true;
        }, timeout);
        return at;
    }
    std::vector<std::string> lines_from(size_t offset) const { return split_lines(app.proc.out.substr(offset)); }
    // Pixels of the bottom line's text: those of its area that are not the window's
    // white background.
    int bottom_line_ink() const {
        XImage* img = XGetImage(app.dpy, app.window, message.x, message.y, static_cast<unsigned>(message.width),
                                static_cast<unsigned>(message.height), AllPlanes, ZPixmap);
        if (!img) return -1;
        int n = 0;
        for (int y = 0; y < message.height; ++y)
            for (int x = 0; x < message.width; ++x) n += (XGetPixel(img, x, y) & 0xFFFFFF) != 0xFFFFFF;
        XDestroyImage(img);
        return n;
    }
    // Returns once warmtrace has handled every event sent before: an Expose of a
    // painted-over spot of the message label's area comes back repaired.
    bool barrier() {
        return app.events_handled();
    }
};

}  // namespace

// What a run started from the window prints, case by case: the zones of the fixture,
// what the start-up run prints first, the entries retyped before "Sample now", the
// readings changed while the run goes on, and the run's lines (an index below 0
// counts from the end).
struct LiveRunCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> zones;  // type and temp of thermal_zone0, 1, ...
    std::string startup;  // the start-up run's output begins so
    struct Retype {
        int end_x, erase;
        std::string text;
    };
    std::vector<Retype> retype;
    std::string tracking;  // the run's tracking line
    int nth;               // the how-many-th such line is the run's
    struct Reading {
        std::string after;  // once the run has printed this
        std::string temp;   // thermal_zone0 reads this
    };
    std::vector<Reading> readings;
    std::string last;  // the run has printed all it is checked for once it printed this
    std::vector<std::pair<int, std::string>> lines;
    std::size_t line_count = 0;  // 0: not checked
    seconds deadline = seconds(10);
};

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::string long_type(95, 'z');

const LiveRunCase live_run_cases[] = {
    {"the readings changed between samples", {{"acpitz\n", "45000\n"}},
     "warmtrace: tracking acpitz\nt=  0s   45.0 C  \u2585\n", {{count_end_x, 2, "3"}},
     "warmtrace: tracking acpitz\n", 2, {{"t=  0s", "46500\n"}, {"t=  1s", "46000\n"}},
     "samples: ",
     {{0, "warmtrace: tracking acpitz"},
      {1, "t=  0s   45.0 C  \u2585"},
      {2, "t=  1s   46.5 C  \u2581\u2588"},
      {3, "t=  2s   46.0 C  \u2581\u2588\u2586"},
      {4, "samples: 3  min 45.0  max 46.5  avg 45.8 C"}},
     5},
    // Without a filter the hottest zone is tracked; the filter chooses a cooler one by its type.
    {"a Zone filter choosing a cooler zone by its type", {{"acpitz\n", "60000\n"}, {"x86_pkg_temp\n", "55000\n"}},
     "warmtrace: tracking acpitz\nt=  0s   60.0 C", {{zone_end_x, 0, "pkg"}},
     "warmtrace: tracking x86_pkg_temp\n", 1, {}, "t=  0s",
     {{0, "warmtrace: tracking x86_pkg_temp"}, {1, "t=  0s   55.0 C  \u2585"}}},
    // Keys typed past an entry's limit are dropped: Count and Interval take eight bytes,
    // Zone as many as the longest sensor name (95). Unlimited, the Count would read
    // 39999 (3600), the Interval 777... (3600 s) and the Zone filter would match nothing.
    {"keys beyond the entries' limits", {{"acpitz\n", "60000\n"}, {long_type + "\n", "40000\n"}}, "",
     {{count_end_x, 2, "00000003" + std::string(100, '9')},
      {interval_end_x, 1, "00000000" + std::string(50, '7')},
      {zone_end_x, 0, std::string(400, 'z')}},
     "warmtrace: tracking " + long_type + "\n", 1, {}, "samples: ",
     {{0, "warmtrace: tracking " + long_type},
      {1, "t=  0s   40.0 C  \u2585"},
      {2, "t=  0s   40.0 C  \u2585\u2585"},
      {3, "t=  0s   40.0 C  \u2585\u2585\u2585"},
      {4, "samples: 3  min 40.0  max 40.0  avg 40.0 C"}},
     5},
    // The count is capped at 3600, all taken at once with t=0; all equal readings give
    // 60 characters of the middle level. (Its memory, and the cost of a minute of
    // sampling, are measured by bench/bench_live_run.)
    {"a full run of 3600 at interval 0", {{"acpitz\n", "50000\n"}}, "",
     {{count_end_x, 2, "99999"}, {interval_end_x, 1, "0"}}, "warmtrace: tracking acpitz\n", 2, {},
     "samples: 3600  min 50.0  max 50.0  avg 50.0 C\n",
     {{0, "warmtrace: tracking acpitz"},
      {1, "t=  0s   50.0 C  \u2585"},
      {-2, "t=  0s   50.0 C  " + repeated("\u2585", 60)},
      {-1, "samples: 3600  min 50.0  max 50.0  avg 50.0 C"}},
     3602, seconds(120)},
};

TEST(LiveRun, PrintsWhatTheEntriesAndTheReadingsMakeOfIt) {
    for (const LiveRunCase& c : live_run_cases) {
        SCOPED_TRACE(c.what);
        Monitor m;
        for (std::size_t i = 0; i < c.zones.size(); ++i)
            m.sysfs.add_thermal_zone(static_cast<int>(i), c.zones[i].first, c.zones[i].second);
        ASSERT_TRUE(m.start()) << m.app.error;
        ASSERT_TRUE(m.app.proc.wait_for_output("t=  0s", seconds(10))) << m.app.proc.out;
        EXPECT_EQ(m.app.proc.out.rfind(c.startup, 0), 0u) << m.app.proc.out;
        for (const LiveRunCase::Retype& r : c.retype) m.retype(r.end_x, r.erase, r.text);
        m.click(sample_x, button_y);
        const size_t run = m.nth_offset(c.tracking, c.nth);
        ASSERT_NE(run, std::string::npos) << m.app.proc.out;
        for (const LiveRunCase::Reading& r : c.readings) {
            ASSERT_TRUE(m.printed_after(run, r.after)) << m.app.proc.out;
            m.sysfs.set_zone_temp(0, r.temp);
        }
        const auto tail = [&] {
            const std::string& out = m.app.proc.out;
            return out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
        };
        ASSERT_TRUE(m.printed_after(run, c.last, c.deadline)) << tail();
        const std::vector<std::string> lines = m.lines_from(run);
        if (c.line_count) {
            EXPECT_EQ(lines.size(), c.line_count) << tail();
        }
        for (const auto& [index, line] : c.lines) {
            const long at = index < 0 ? static_cast<long>(lines.size()) + index : index;
            ASSERT_TRUE(at >= 0 && at < static_cast<long>(lines.size())) << "line " << index << "\n" << tail();
            EXPECT_EQ(lines[static_cast<size_t>(at)], line) << "line " << index;
        }
        ProcessResult r = m.app.close();
        EXPECT_EQ(r.exit_code, 0);
    }
}

// FIFOs without a writer as a temp and a type file used to stall start-up for ever (and
// the log's worker), and a reading of 30 digits became LONG_MAX and the hottest zone.
TEST(LiveRun, FifosAndReadingsBeyondLongAreSkipped) {
    Monitor m;
    m.sysfs.add_thermal_zone(0, "acpitz\n", "45000\n");
    m.sysfs.add_thermal_zone(1, "huge\n", "123456789012345678901234567890\n");
    m.sysfs.add_thermal_zone(2, "fifo\n", "");
    m.sysfs.make_fifo("class/thermal/thermal_zone2/temp");
    m.sysfs.add_thermal_zone(3, std::nullopt, "41000\n");
    m.sysfs.make_fifo("class/thermal/thermal_zone3/type");
    char dir[] = "/tmp/warmtrace-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/run.csv";
    ASSERT_TRUE(m.app.launch({"--logging", log, "--interval", "0.1"}, {{"ORVEL_THEME", std::nullopt}}, &m.sysfs))
        << m.app.error;
    ASSERT_TRUE(m.app.proc.wait_for_output("t=  0s", seconds(20))) << m.app.proc.out;
    EXPECT_EQ(m.app.proc.out.rfind("warmtrace: tracking acpitz\nt=  0s   45.0 C  \u2585\n", 0), 0u) << m.app.proc.out;
    const auto log_text = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    ASSERT_TRUE(poll_until([&] { return split_lines(log_text()).size() >= 3; }, seconds(20))) << log_text();
    const std::vector<std::string> rows = split_lines(log_text());
    for (size_t i = 1; i < 3; ++i) EXPECT_EQ(rows[i].substr(20), ",warmtrace,sample,45000,") << rows[i];
    ProcessResult r = m.app.close();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::filesystem::remove_all(dir);
}

// A start-up run that ends before its eleven samples: by Stop after the fourth, or by
// its sensor file vanishing after the third. No sample follows (the next would be due
// a second later) and no statistics are printed.
TEST(LiveRun, EndsEarlyByStopOrAVanishingSensor) {
    const std::string vanished = "warmtrace: sensor /sys/class/thermal/thermal_zone0/temp stopped responding";
    struct Case {
        const char* what;
        const char* after;  // once the run has printed this
        void (*end)(Monitor&);
        std::string said;   // what the run says then; empty: nothing
        const char* never;  // the next sample, which must not come
        std::vector<std::string> last_lines;  // the output's last lines, from its fifth
    } cases[] = {
        {"Stop after four samples", "t=  3s", [](Monitor& m) { m.click(stop_x, button_y); }, "", "t=  4s",
         {"t=  3s   50.0 C  \u2585\u2585\u2585\u2585"}},
        {"the sensor vanishing after three samples", "t=  2s", [](Monitor& m) { m.sysfs.remove_zone_temp(0); },
         vanished + "\n", "t=  3s", {vanished}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Monitor m;
        m.sysfs.add_thermal_zone(0, "acpitz\n", "50000\n");
        ASSERT_TRUE(m.start()) << m.app.error;
        ASSERT_TRUE(m.app.proc.wait_for_output(c.after, seconds(10))) << m.app.proc.out;
        c.end(m);
        if (!c.said.empty()) {
            ASSERT_TRUE(m.app.proc.wait_for_output(c.said, seconds(10))) << m.app.proc.out;
        }
        // The last sample (or failed read) seen came at its due time or after it.
        const auto next_due = std::chrono::steady_clock::now() + seconds(1);
        ASSERT_TRUE(m.app.samples_taken_by(next_due));
        EXPECT_EQ(m.app.proc.out.find(c.never), std::string::npos) << m.app.proc.out;
        EXPECT_EQ(m.app.proc.out.find("samples:"), std::string::npos) << m.app.proc.out;
        const std::vector<std::string> lines = split_lines(m.app.proc.out);
        ASSERT_EQ(lines.size(), 5u) << m.app.proc.out;
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()), c.last_lines);
        EXPECT_EQ(lines[3].substr(0, 15), "t=  2s   50.0 C");
    }
}

// The bottom line holds no text while a run has samples and no result (it used to say
// "(no samples yet)" beside a status line counting them); the end of a run shows its result.
TEST(LiveRun, BottomLineIsEmptyWhileSamplingAndShowsTheResultAtTheEnd) {
    Monitor m;
    m.sysfs.add_thermal_zone(0, "acpitz\n", "45000\n");
    ASSERT_TRUE(m.start()) << m.app.error;
    for (const char* sample : {"t=  0s", "t=  1s"}) {
        ASSERT_TRUE(m.app.proc.wait_for_output(sample, seconds(10))) << m.app.proc.out;
        ASSERT_TRUE(m.barrier());
        EXPECT_EQ(m.bottom_line_ink(), 0) << "after " << sample;
    }
    m.retype(count_end_x, 2, "1");
    m.click(sample_x, button_y);
    ASSERT_TRUE(m.printed_after(0, "samples: 1  min 45.0  max 45.0  avg 45.0 C\n")) << m.app.proc.out;
    ASSERT_TRUE(m.barrier());
    EXPECT_GT(m.bottom_line_ink(), 100);
    ProcessResult r = m.app.close();
    EXPECT_EQ(r.exit_code, 0);
}

TEST(NoSensor, SaysSoKeepsRunningAndStillShowsExampleData) {
    Monitor m;
    ASSERT_TRUE(m.start()) << m.app.error;
    ASSERT_TRUE(m.app.proc.wait_for_output("nothing is wrong.\n", seconds(10))) << m.app.proc.out;
    ASSERT_TRUE(m.barrier());
    EXPECT_FALSE(m.app.proc.ends_within(milliseconds(0)));
    EXPECT_EQ(m.app.proc.out, no_sensor_text);

    // The example run with the default entries prints the whole run at once.
    const size_t run = m.app.proc.out.size();
    m.click(example_x, button_y);
    ASSERT_TRUE(m.printed_after(run, "samples: ")) << m.app.proc.out;
    std::vector<std::string> lines = m.lines_from(run);
    ASSERT_EQ(lines.size(), 13u) << m.app.proc.out;
    EXPECT_EQ(lines[0], "warmtrace: tracking mock-cpu (mock data)");
    EXPECT_EQ(lines[1], "t=  0s   48.0 C  \u2585");
    for (size_t i = 1; i <= 11; ++i) EXPECT_EQ(lines[i].substr(0, 2), "t=") << lines[i];
    EXPECT_EQ(lines[11], "t= 10s   55.0 C  \u2581\u2587\u2586\u2585\u2583\u2588\u2587\u2585\u2584\u2582\u2587");
    EXPECT_EQ(lines[12], "samples: 11  min 48.0  max 56.0  avg 52.6 C");
    ProcessResult r = m.app.close();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
}

namespace {

constexpr uint32_t text_rgb = 0x141414;  // the default style's text colour, also the legend's

// The tracked sensor's name as the three places show it: the tracking line on standard
// output, the status line and the graph's legend.
void expect_tracking(Monitor& m, size_t from, const std::string& name, const std::string& first_sample) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(m.printed_after(from, "t=  0s")) << m.app.proc.out;
    const size_t at = m.app.proc.out.find("warmtrace: tracking ", from);
    ASSERT_NE(at, std::string::npos) << m.app.proc.out;
    const std::vector<std::string> lines = m.lines_from(at);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "warmtrace: tracking " + name);
    EXPECT_EQ(lines[1].substr(0, 15), first_sample);
    EXPECT_TRUE(poll_until([&] { return shows_text(m.app, window_row("status_line_label"),
                                                   "zone " + name + " | samples ", text_rgb); },
                           seconds(10)))
        << "status line";
    EXPECT_TRUE(poll_until([&] { return shows_text(m.app, window_row("graph"), name + " ", text_rgb); },
                           seconds(10)))
        << "legend";
}

}  // namespace

// Each machine's sensors are shown by chip and label, and a Zone filter of a chip's name
// or a label tracks that sensor.
TEST(LiveRun, SensorsAreShownAndChosenByChipAndLabel) {
    struct Run {
        std::string filter, tracked, first_sample;
    };
    struct Machine {
        const char* label;
        void (*build)(SysfsFixture&);
        Run at_start;  // no filter: the hottest
        std::vector<Run> runs;
    };
    const Machine machines[] = {
        // The drive is hotter, but the CPU is tracked unless a filter names another.
        {"AMD desktop", build_amd_desktop, {"", "hwmon k10temp Tctl", "t=  0s   61.0 C"},
         {{"nvme", "hwmon nvme Composite", "t=  0s   67.8 C"},
          {"Tctl", "hwmon k10temp Tctl", "t=  0s   61.0 C"},
          {"edge", "hwmon amdgpu edge", "t=  0s   49.0 C"}}},
        {"two-socket server", build_two_socket_server, {"", "hwmon coretemp Package id 1", "t=  0s   58.0 C"},
         {{"Core 0 hwmon2", "hwmon coretemp Core 0 hwmon2", "t=  0s   46.0 C"},
          {"pch", "hwmon pch_cannonlake", "t=  0s   66.0 C"}}},
        {"board with unconnected probes", build_unconnected_probe_board,
         {"", "hwmon it8728 temp3", "t=  0s   44.0 C"}, {{"temp1", "hwmon it8728 temp1", "t=  0s  127.0 C"}}},
        {"coretemp laptop", build_coretemp_laptop, {"", "x86_pkg_temp", "t=  0s   52.0 C"},
         {{"Core 2", "hwmon coretemp Core 2", "t=  0s   49.0 C"},
          {"Package", "hwmon coretemp Package id 0", "t=  0s   52.0 C"}}},
        {"board with missing and empty labels", build_unlabelled_board, {"", "hwmon CPU", "t=  0s   55.0 C"},
         {{"nct", "hwmon nct6775 SYSTIN", "t=  0s   34.0 C"}, {"hwmon", "hwmon nct6775 SYSTIN", "t=  0s   34.0 C"}}},
    };
    for (const Machine& machine : machines) {
        SCOPED_TRACE(machine.label);
        Monitor m;
        machine.build(m.sysfs);
        ASSERT_TRUE(m.start()) << m.app.error;
        expect_tracking(m, 0, machine.at_start.tracked, machine.at_start.first_sample);
        size_t typed = 0;
        std::string before = machine.at_start.tracked;
        for (const Run& run : machine.runs) {
            SCOPED_TRACE(run.filter);
            const size_t from = m.app.proc.out.size();
            m.retype(zone_end_x, static_cast<int>(typed), run.filter);
            typed = run.filter.size();
            m.click(sample_x, button_y);
            expect_tracking(m, from, run.tracked, run.first_sample);
            // The name before is gone from the status line (so the comparison finds no text that is not there).
            if (before != run.tracked) {
                EXPECT_FALSE(shows_text(m.app, window_row("status_line_label"), "zone " + before + " |", text_rgb));
            }
            before = run.tracked;
        }
        ProcessResult r = m.app.close();
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
}

// A label of terminal escapes is shown escaped, on standard output and in the window,
// and found so by the filter; a label that is a FIFO without a writer stalls nothing.
TEST(LiveRun, LabelsOfControlBytesAreShownEscapedAndFifosSkipped) {
    Monitor m;
    m.sysfs.add_hwmon_chip_name(0, "k10temp\n");
    m.sysfs.add_hwmon_input(0, 1, "61000\n");
    m.sysfs.add_hwmon_label(0, 1, "");
    m.sysfs.make_fifo("class/hwmon/hwmon0/temp1_label");
    m.sysfs.add_hwmon_chip_name(1, "evil\n");
    m.sysfs.add_hwmon_input(1, 1, "70000\n");
    m.sysfs.add_hwmon_label(1, 1, "\x1b]0;owned\x07Tdie\x1b[2J\n");
    ASSERT_TRUE(m.start()) << m.app.error;
    expect_tracking(m, 0, "hwmon evil \\x1b]0;owned\\x07Tdie\\x1b[2J", "t=  0s   70.0 C");
    size_t from = m.app.proc.out.size();
    m.retype(zone_end_x, 0, "k10");
    m.click(sample_x, button_y);
    expect_tracking(m, from, "hwmon k10temp", "t=  0s   61.0 C");
    from = m.app.proc.out.size();
    m.retype(zone_end_x, 3, "\\x07T");
    m.click(sample_x, button_y);
    ASSERT_TRUE(m.printed_after(from, "warmtrace: tracking hwmon evil ")) << m.app.proc.out;
    ProcessResult r = m.app.close();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char raw : {'\x1b', '\x07'}) EXPECT_EQ(r.out.find(raw), std::string::npos) << r.out;
}

// The sampling run, its presentation and the self-test, in process: the real main
// window's widgets on the test display, sensors from a fixture tree.
#include "support/expected_output.h"
#include "support/main_window_bed.h"
#include "support/process.h"
#include "support/run_views.h"
#include "support/sysfs_fixture.h"
#include "support/x_session.h"

#include "monitor/app.h"
#include "monitor/presentation.h"
#include "monitor/run_texts.h"
#include "monitor/run_view.h"
#include "monitor/selftest.h"
#include "monitor/sparkline.h"
#include "monitor/window_content.h"
#include "toolkit/window_state.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

#include <functional>
#include <optional>

namespace {

// One window and one set of widgets for the whole program, as in warmtrace.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment);

// Gives each test a sensor tree of its own and a default MonitorState with known entry texts. The
// widgets are shared by the whole program and SetUp does not redraw them, so a label or list keeps
// what the previous test left until the test itself starts, stops or refreshes something.
class MonitorState_ : public ::testing::Test {
protected:
    SysfsFixture sysfs;
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so without a display
        // nothing below touches a widget.
        ASSERT_NE(app_display, nullptr);
        sampling_sysfs_root = sysfs.root();
        // The state is global. Without this reset a run left active by one test would still be
        // going in the next.
        monitor_state = MonitorState{};
        // The texts 11, 1 and empty amount to the same run as three empty entries: 11 samples, one
        // second apart, no filter.
        count_entry->set_text("11");
        interval_entry->set_text("1");
        zone_entry->set_text("");
    }
    // Runs before the sysfs member is destroyed, so the global root does not go on naming a tree
    // that is gone.
    void TearDown() override { sampling_sysfs_root = system_sysfs_root; }
    // Runs f and returns what it printed on standard output.
    template <class F> std::string output_of(F f) {
        // GoogleTest allows only one capture of standard output at a time, so f must not open a
        // second one unless it closes this one first and leaves another open in its place.
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
};

// The loop's step for a due sample, the clock aside: taken and shown.
void take() { show_run_change(take_sample(monitor_state)); }
// Uses the real clock, so tests call it only where the answer is the 1000 ms cap: with the next
// sample well over a second away, or with no run active.
int wait_now() { return sampling_wait_ms(monitor_state, monotonic_now()); }
// The loop's turn over an empty queue at now.
int turn(const timespec& now) {
    // A new loop for each turn, so nothing queued or remembered by one turn reaches the next; only
    // monitor_state carries over.
    EventLoop loop;
    return sampling_turn(loop, now).sleep_ms;
}

// at() throws on a row that is not there, so a list that is too short fails the test instead of
// reading past its end.
std::vector<std::string> cells(int row) { return list_view->rows.at(static_cast<size_t>(row)); }

// t plus ms milliseconds (ms may be negative).
timespec plus_ms(timespec t, long long ms) {
    // Goes through a single count of nanoseconds so that carries need no special case: 1000.8 s
    // plus 1700 ms is 1002500000000 ns, which splits into 1002 s and 500000000 ns. The sum must
    // not be negative, since % would then give a negative tv_nsec.
    long long ns = static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec + ms * 1000000LL;
    return {static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
}
// Needed beside plus_ms for the moment one nanosecond before a sample is due, which milliseconds
// cannot express.
timespec plus_ns(timespec t, long long ns) {
    long long all = static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec + ns;
    return {static_cast<time_t>(all / 1000000000LL), static_cast<long>(all % 1000000000LL)};
}

// What the window shows of a run: the status line, the graph's series and the rows.
struct Shown {
    std::string status;
    std::vector<double> series;
    std::vector<std::vector<std::string>> rows;
    // Compares the doubles exactly. That suits its use here, where two snapshots must be equal
    // because nothing was redrawn with other values.
    friend bool operator==(const Shown&, const Shown&) = default;
};
// Takes copies, so a snapshot stays as it was when later samples change the widgets. A graph
// without series gives an empty vector, because series[0] may only be read when there is one.
Shown shown() {
    return {status_line_label->text, graph->series.empty() ? std::vector<double>{} : graph->series[0].values,
            list_view->rows};
}

}  // namespace

TEST_F(MonitorState_, ExampleRunWithTheDefaultEntries) {
    // One call does the whole example run: no turn of the loop follows, yet all 11 samples and the
    // summary are printed and the run is already inactive.
    std::string out = output_of([] { start_sampling(true); });
    std::vector<std::string> lines = split_lines(out);
    // 13 lines are the heading, 11 samples and the summary. The check is fatal because the lines
    // are indexed up to 12 below.
    ASSERT_EQ(lines.size(), 13u) << out;
    EXPECT_EQ(lines[0], "warmtrace: tracking mock-cpu (mock data)");
    // A single reading has no spread to scale by, so it gets the fifth of the eight block heights
    // instead of the lowest or highest.
    EXPECT_EQ(lines[1], "t=  0s   48.0 C  \u2585");
    EXPECT_EQ(lines[11], "t= 10s   55.0 C  \u2581\u2587\u2586\u2585\u2583\u2588\u2587\u2585\u2584\u2582\u2587");
    EXPECT_EQ(lines[12], "samples: 11  min 48.0  max 56.0  avg 52.6 C");
    EXPECT_FALSE(monitor_state.active);
    EXPECT_EQ(state_label->text, "mock data (synthetic readings)");
    EXPECT_EQ(status_line_label->text, "zone mock-cpu | samples 11/11 | last 55.0 C | interval 1 s");
    EXPECT_EQ(message_label->text, "samples: 11  min 48.0  max 56.0  avg 52.6 C");
    // The presentation of the run.
    ASSERT_EQ(graph->series.size(), 1u);
    EXPECT_EQ(graph->series[0].name, "mock-cpu");
    EXPECT_EQ(graph->series[0].values.size(), 11u);
    // The axis leaves room on both sides of the readings: 48.0 to 56.0 is widened by 2.1 each way,
    // to 45.9 and 58.1. The range is set explicitly, which is why auto_range is off.
    EXPECT_NEAR(graph->y_min, 45.9, 1e-9);
    EXPECT_NEAR(graph->y_max, 58.1, 1e-9);
    EXPECT_FALSE(graph->auto_range);
    EXPECT_EQ(graph->x_labels.size(), 11u);
    ASSERT_EQ(list_view->rows.size(), 11u);
    EXPECT_EQ(cells(0), (std::vector<std::string>{"0", "48.0", "+"}));
    // The same sparkline as in the last printed sample line, with one ASCII character per block
    // height. From lowest to highest they are . - : = + * # @, as setting the two strings side by
    // side shows.
    EXPECT_EQ(cells(10), (std::vector<std::string>{"10", "55.0", ".#*+:@#+=-#"}));
}

// The synthetic readings follow the sample's position, not its time: the second one is 55.4 at 10
// s here, while the run at interval 1 reads 55.0 at 10 s. The average is (48.0 + 55.4 + 53.8) / 3
// = 52.4.
TEST_F(MonitorState_, ExampleRunHonoursCountAndInterval) {
    count_entry->set_text("3");
    interval_entry->set_text("10");
    std::vector<std::string> lines = split_lines(output_of([] { start_sampling(true); }));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].substr(0, 15), "t=  0s   48.0 C");
    EXPECT_EQ(lines[2].substr(0, 15), "t= 10s   55.4 C");
    EXPECT_EQ(lines[3].substr(0, 15), "t= 20s   53.8 C");
    EXPECT_EQ(lines[4], "samples: 3  min 48.0  max 55.4  avg 52.4 C");
    // The first cell is the scheduled time, position times interval: 2 * 10 = 20.
    EXPECT_EQ(cells(2)[0], "20");
}

TEST_F(MonitorState_, CountIsCappedAtThe3600SamplesOfARun) {
    // This is 2 to the power 32, which would become 0 if it were cut to 32 bits. It has to be read
    // as a large number and then limited to 3600.
    count_entry->set_text("4294967296");
    output_of([] { start_sampling(true); });
    EXPECT_EQ(monitor_state.target_samples, 3600);
    EXPECT_EQ(monitor_state.samples.size(), 3600u);
    // A stray extra sample after the end changes nothing.
    take();
    EXPECT_EQ(monitor_state.samples.size(), 3600u);
    // The graph keeps a label for each of the 3600 samples, while the list shows only the latest
    // 120.
    EXPECT_EQ(graph->x_labels.size(), 3600u);
    ASSERT_EQ(list_view->rows.size(), 120u);
    // The first row shown is sample 3600 - 120 = 3480, and at one second per sample that is also
    // its time.
    EXPECT_EQ(cells(0)[0], "3480");
    // A row's sparkline reaches back over at most 60 samples, its own included.
    EXPECT_EQ(cells(119)[2].size(), 60u);
}

TEST_F(MonitorState_, LiveRunFollowsTheReadingsAndTheSchedule) {
    sysfs.add_thermal_zone(0, "acpitz\n", "45000\n");
    count_entry->set_text("3");
    interval_entry->set_text("2");
    // Starting a live run takes sample 0 at once, so the heading and the first line are printed
    // before any turn of the loop.
    std::string out = output_of([] { start_sampling(false); });
    EXPECT_EQ(out, "warmtrace: tracking acpitz\nt=  0s   45.0 C  \u2585\n");
    EXPECT_TRUE(monitor_state.active);
    EXPECT_EQ(state_label->text, "live sampling");
    EXPECT_EQ(status_line_label->text, "zone acpitz | samples 1/3 | last 45.0 C | interval 2 s");
    EXPECT_EQ(message_label->text, "");  // a run with samples and no result yet
    // The next sample is two seconds away: the loop may sleep up to its 1 s cap.
    EXPECT_EQ(wait_now(), 1000);
    // The new temperature must be in the tree before take(), which reads the sensor at that
    // moment.
    sysfs.set_zone_temp(0, "46500\n");
    out = output_of([] { take(); });
    // The printed time comes from the schedule, 1 * 2 s, and not from the clock: take() runs here
    // without two seconds having passed.
    EXPECT_EQ(out, "t=  2s   46.5 C  \u2581\u2588\n");
    sysfs.set_zone_temp(0, "46000\n");
    out = output_of([] { take(); });
    // Each line is scaled to the readings so far. With 45.0 to 46.5 as the range, 46.0 lies two
    // thirds of the way up, 0.67 * 7 = 4.67, which rounds to step 5 counted from 0: the sixth
    // block. The last sample also prints the summary, in the same call.
    EXPECT_EQ(out, "t=  4s   46.0 C  \u2581\u2588\u2586\nsamples: 3  min 45.0  max 46.5  avg 45.8 C\n");
    EXPECT_FALSE(monitor_state.active);
    EXPECT_EQ(state_label->text, "live run complete");
    // Showing the finished run again in full must give the same status line, graph and rows that
    // the samples left behind.
    update_status_line();
    refresh_views();
    EXPECT_EQ(status_line_label->text, "zone acpitz | samples 3/3 | last 46.0 C | interval 2 s");
    // A spread of 1.5 is widened by 0.8 on each side: 45.0 - 0.8 = 44.2 and 46.5 + 0.8 = 47.3.
    EXPECT_NEAR(graph->y_min, 44.2, 1e-9);
    EXPECT_NEAR(graph->y_max, 47.3, 1e-9);
    EXPECT_EQ(graph->x_labels, (std::vector<std::string>{"0", "2", "4"}));
    ASSERT_EQ(list_view->rows.size(), 3u);
    EXPECT_EQ(cells(1), (std::vector<std::string>{"2", "46.5", ".@"}));
    EXPECT_EQ(cells(2), (std::vector<std::string>{"4", "46.0", ".@*"}));
    // With no run active there is nothing due, and the loop sleeps for the full cap.
    EXPECT_EQ(wait_now(), 1000);
}

TEST_F(MonitorState_, IntervalZeroTakesTheWholeLiveRunAtOnce) {
    sysfs.add_thermal_zone(0, "acpitz\n", "50000\n");
    count_entry->set_text("4");
    // A negative interval counts as 0. Every sample is then due at the start, so the whole run is
    // taken inside start_sampling and each line carries t=  0s.
    interval_entry->set_text("-1");
    std::vector<std::string> lines = split_lines(output_of([] { start_sampling(false); }));
    ASSERT_EQ(lines.size(), 6u);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)].substr(0, 6), "t=  0s");
    EXPECT_FALSE(monitor_state.active);
}

TEST_F(MonitorState_, StopAfterFourOfElevenAndThenNothingToStop) {
    sysfs.add_thermal_zone(0, "x86_pkg_temp\n", "50000\n");
    output_of([] {
        // Start takes the first sample and the three calls after it bring the count to 4, out of
        // the 11 that SetUp asked for.
        start_sampling(false);
        take();
        take();
        take();
        stop_sampling();
    });
    EXPECT_FALSE(monitor_state.active);
    EXPECT_EQ(state_label->text, "stopped after 4 of 11 samples");
    EXPECT_EQ(message_label->text, "samples: 4 of 11 (stopped)");
    EXPECT_EQ(list_view->rows.size(), 4u);
    ASSERT_EQ(graph->series.size(), 1u);
    EXPECT_EQ(graph->series[0].values.size(), 4u);
    EXPECT_EQ(wait_now(), 1000);
    // A second Stop changes only the state text. The bottom line still tells the result of the run
    // that was stopped.
    stop_sampling();
    EXPECT_EQ(state_label->text, "nothing to stop");
    EXPECT_EQ(message_label->text, "samples: 4 of 11 (stopped)");
}

TEST_F(MonitorState_, ASensorThatVanishesEndsTheRunKeepingItsSamples) {
    sysfs.add_thermal_zone(0, "acpitz\n", "50000\n");
    output_of([] {
        start_sampling(false);
        take();
        take();
    });
    // Three samples are taken by now, so the next read is the first to fail. It ends the run
    // without adding a sample.
    sysfs.remove_zone_temp(0);
    std::string out = output_of([] {
        take();
        update_status_line();
        refresh_views();
    });
    EXPECT_EQ(out, "warmtrace: sensor " + sysfs.root() + "/class/thermal/thermal_zone0/temp stopped responding\n");
    EXPECT_FALSE(monitor_state.active);
    EXPECT_EQ(state_label->text, "sensor stopped responding");
    EXPECT_EQ(message_label->text, "sensor stopped responding");
    EXPECT_EQ(monitor_state.samples.size(), 3u);
    EXPECT_EQ(list_view->rows.size(), 3u);
}

TEST_F(MonitorState_, NoSensorSaysSoAndKeepsWorking) {
    // The fixture tree has no sensors at all. The message still names the system's directories and
    // not the root that was searched.
    std::string out = output_of([] { start_sampling(false); });
    EXPECT_EQ(out,
              "warmtrace: no temperature sensor found under /sys/class/thermal or /sys/class/hwmon\n"
              "This box (e.g. a VPS) has no readable thermal sensor; nothing is wrong.\n");
    EXPECT_FALSE(monitor_state.active);
    EXPECT_EQ(state_label->text, "no temperature sensor found (live)");
    EXPECT_EQ(status_line_label->text, "zone - | samples 0 | interval 1 s");
    // Of the two lines printed, the bottom line shows only the first.
    EXPECT_EQ(message_label->text,
              "warmtrace: no temperature sensor found under /sys/class/thermal or /sys/class/hwmon");
    EXPECT_TRUE(graph->series.empty());
    // Without samples the axis falls back to 0 to 1, so that it still has a height.
    EXPECT_EQ(graph->y_min, 0.0);
    EXPECT_EQ(graph->y_max, 1.0);
    EXPECT_TRUE(graph->x_labels.empty());
    EXPECT_TRUE(list_view->rows.empty());
    ASSERT_EQ(list_view->columns.size(), 3u);
    EXPECT_EQ(list_view->columns[2].title, "SPARK");
    EXPECT_EQ(list_view->columns[2].width, 680);
    // Example data still runs.
    EXPECT_EQ(split_lines(output_of([] { start_sampling(true); })).size(), 13u);
}

TEST_F(MonitorState_, SelftestPrintsItsNineLinesAndStopsALiveRunSilently) {
    const std::string expected = selftest_expected_output;
    sysfs.add_thermal_zone(0, "acpitz\n", "41000\n");
    output_of([] {
        start_sampling(false);
        take();
        refresh_views();
    });
    // The self-test has to begin with a live run active, or the checks after it would not show
    // that it ends one.
    ASSERT_TRUE(monitor_state.active);
    // The whole output must equal the expected text, so a stop message from the interrupted run
    // would fail here. The first call ends that run and the second starts with none active; both
    // must print the same.
    EXPECT_EQ(output_of([] { run_selftest(); }), expected);
    EXPECT_EQ(output_of([] { run_selftest(); }), expected);
    EXPECT_FALSE(monitor_state.active);
    EXPECT_EQ(state_label->text, "selftest: PASS");
    // The self-test ends the run but keeps its two samples, and the list and the graph still show
    // them.
    EXPECT_EQ(monitor_state.samples.size(), 2u);
    EXPECT_EQ(list_view->rows.size(), 2u);
    EXPECT_EQ(graph->series.at(0).values.size(), 2u);
    stop_sampling();
    EXPECT_EQ(state_label->text, "nothing to stop");
}

// The event loop's path with the clock moved by hand: a sample that is due is taken
// and shown at once; one that is not yet due changes nothing.
TEST_F(MonitorState_, ADueSampleIsShownAndNothingChangesBefore) {
    sysfs.add_thermal_zone(0, "acpitz\n", "45000\n");
    count_entry->set_text("3");
    interval_entry->set_text("2");
    output_of([] { start_sampling(false); });
    // Every moment below is an offset from this start time, which makes the test independent of
    // how fast it runs.
    const timespec t0 = monitor_state.started_at;
    const Shown first = shown();
    EXPECT_EQ(first.status, "zone acpitz | samples 1/3 | last 45.0 C | interval 2 s");
    EXPECT_EQ(first.series, (std::vector<double>{45.0}));
    ASSERT_EQ(first.rows.size(), 1u);
    sysfs.set_zone_temp(0, "46500\n");

    // Sample 1 is due 2 s after the start: a nanosecond before, the loop only waits.
    int wait = -1;
    EXPECT_EQ(output_of([&] { wait = turn(t0); }), "");
    EXPECT_EQ(wait, 1000);
    EXPECT_EQ(output_of([&] { wait = turn(plus_ms(t0, 1500)); }), "");
    // 2000 - 1500 = 500 ms are left, below the cap, so the loop sleeps exactly to the sample.
    EXPECT_EQ(wait, 500);
    EXPECT_EQ(output_of([&] { wait = turn(plus_ns(t0, 1999999999)); }), "");
    // One nanosecond is left, which is less than a millisecond. The wait must come out as 1, since
    // 0 would say that the sample is due.
    EXPECT_EQ(wait, 1);
    EXPECT_EQ(shown(), first);
    EXPECT_EQ(monitor_state.sample_count, 1);

    EXPECT_EQ(output_of([&] { wait = turn(plus_ms(t0, 2000)); }), "t=  2s   46.5 C  \u2581\u2588\n");
    // A turn that took a sample asks for no sleep, although the next sample is two seconds away.
    // The turn after it works out the real wait, so samples that are already overdue follow at
    // once.
    EXPECT_EQ(wait, 0);
    const Shown second = shown();
    EXPECT_EQ(second.status, "zone acpitz | samples 2/3 | last 46.5 C | interval 2 s");
    EXPECT_EQ(second.series, (std::vector<double>{45.0, 46.5}));
    EXPECT_EQ(second.rows, (std::vector<std::vector<std::string>>{{"0", "45.0", "+"}, {"2", "46.5", ".@"}}));
    EXPECT_EQ(graph->x_labels, (std::vector<std::string>{"0", "2"}));

    // At the same moment sample 2 is 2 s away; a moment before its time nothing moves.
    sysfs.set_zone_temp(0, "46000\n");
    // The clock has not moved since the last sample, and sample 2 is due at 2 * 2 = 4 s. The turn
    // takes nothing and the 2000 ms left are cut to the cap.
    EXPECT_EQ(output_of([&] { wait = turn(plus_ms(t0, 2000)); }), "");
    EXPECT_EQ(wait, 1000);
    EXPECT_EQ(output_of([&] { wait = turn(plus_ms(t0, 3999)); }), "");
    EXPECT_EQ(wait, 1);
    EXPECT_EQ(shown(), second);

    // The last sample completes the run.
    EXPECT_EQ(output_of([&] { wait = turn(plus_ms(t0, 4000)); }),
              "t=  4s   46.0 C  \u2581\u2588\u2586\nsamples: 3  min 45.0  max 46.5  avg 45.8 C\n");
    EXPECT_EQ(wait, 0);
    EXPECT_FALSE(monitor_state.active);
    EXPECT_EQ(status_line_label->text, "zone acpitz | samples 3/3 | last 46.0 C | interval 2 s");
    EXPECT_EQ(graph->series.at(0).values, (std::vector<double>{45.0, 46.5, 46.0}));
    ASSERT_EQ(list_view->rows.size(), 3u);
    EXPECT_EQ(cells(2), (std::vector<std::string>{"4", "46.0", ".@*"}));
    EXPECT_EQ(state_label->text, "live run complete");
    EXPECT_EQ(message_label->text, "samples: 3  min 45.0  max 46.5  avg 45.8 C");
    // Long after the end the schedule must not bring up another sample.
    EXPECT_EQ(output_of([&] { wait = turn(plus_ms(t0, 60000)); }), "");
    EXPECT_EQ(wait, 1000);
}

// A loop that wakes late takes the missed samples one per call, none skipped, with the
// times of their schedule.
TEST_F(MonitorState_, ALateLoopTakesEveryMissedSampleInTurn) {
    sysfs.add_thermal_zone(0, "acpitz\n", "50000\n");
    count_entry->set_text("5");
    interval_entry->set_text("1");
    output_of([] { start_sampling(false); });
    // At 3.5 s the samples for 1, 2 and 3 s are overdue and the one for 4 s is not, hence three
    // turns that take a sample and a fourth that waits 500 ms.
    const timespec late = plus_ms(monitor_state.started_at, 3500);
    std::string out;
    for (int k = 1; k <= 3; ++k) {
        int wait = -1;
        out += output_of([&] { wait = turn(late); });
        EXPECT_EQ(wait, 0) << k;
        EXPECT_EQ(monitor_state.sample_count, k + 1);
        // The list grows in every turn, so each late sample is shown by itself and not only after
        // the loop has caught up.
        EXPECT_EQ(list_view->rows.size(), static_cast<size_t>(k + 1));
    }
    int wait = -1;
    EXPECT_EQ(output_of([&] { wait = turn(late); }), "");
    EXPECT_EQ(wait, 500);
    std::vector<std::string> lines = split_lines(out);
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_EQ(lines[0].substr(0, 6), "t=  1s");
    EXPECT_EQ(lines[2].substr(0, 6), "t=  3s");
    EXPECT_EQ(status_line_label->text, "zone acpitz | samples 4/5 | last 50.0 C | interval 1 s");
}

// Each step of a run, on a state of its own and without a window: what it returns is
// all the window learns of it (the state text; whether a new run began, how many samples
// were appended, whether the run ended).
TEST(Sampling, EachStepReturnsWhatItChanged) {
    // Two trees allow a start with and without a sensor on the same state, since the root is an
    // argument here and not the global one.
    SysfsFixture with_sensor, without_sensor;
    with_sensor.add_thermal_zone(0, "acpitz\n", "45000\n");
    MonitorState s;
    const timespec now{100, 0};
    using Lines = std::vector<std::string>;
    // One step and what must hold after it. The steps share s and run in order, so each begins
    // where the one before it ended and they cannot be reordered freely.
    struct Step {
        const char* what;
        std::function<RunChange()> run;
        // An empty optional means that the step leaves the state label alone, as a sample in the
        // middle of a run does.
        std::optional<std::string> state_text;
        // True for each start, even one that finds no sensor, because the old samples are gone and
        // the window has to begin anew.
        bool restarted;
        // Samples added by this step alone, while the samples field below is the total afterwards.
        // At interval 0 one start reports all of them, together with the end of the run.
        int appended;
        // Not the same as active turning false: the self-test stops a live run and still reports
        // false here.
        bool ended;
        bool active;
        int samples;
        Lines result;
    } steps[] = {
        {"Stop with nothing running", [&] { return stop_sampling(s); }, "nothing to stop", false, 0, false, false, 0,
         {}},
        {"example data", [&] { return start_sampling(s, true, {"3", "10", ""}, without_sensor.root(), now); },
         "mock data (synthetic readings)", true, 3, true, false, 3, {"samples: 3  min 48.0  max 55.4  avg 52.4 C"}},
        {"live without a sensor", [&] { return start_sampling(s, false, {"5", "2", ""}, without_sensor.root(), now); },
         "no temperature sensor found (live)", true, 0, false, false, 0,
         {"warmtrace: no temperature sensor found under /sys/class/thermal or /sys/class/hwmon"}},
        {"live at interval 0", [&] { return start_sampling(s, false, {"2", "0", ""}, with_sensor.root(), now); },
         "live run complete", true, 2, true, false, 2, {"samples: 2  min 45.0  max 45.0  avg 45.0 C"}},
        {"live at interval 1", [&] { return start_sampling(s, false, {"", "", ""}, with_sensor.root(), now); },
         "live sampling", true, 1, false, true, 1, {}},
        {"a sample", [&] { return take_sample(s); }, std::nullopt, false, 1, false, true, 2, {}},
        {"the self-test", [&] { return run_selftest(s); }, "selftest: PASS", false, 0, false, false, 2, {}},
        {"a filter matching nothing",
         [&] { return start_sampling(s, false, {"", "", "nvme"}, with_sensor.root(), now); },
         "live sampling; no sensor matches \"nvme\"", true, 1, false, true, 1, {}},
        {"a filter matching nothing, at interval 0",
         [&] { return start_sampling(s, false, {"2", "0", "nvme"}, with_sensor.root(), now); },
         "live run complete; no sensor matches \"nvme\"", true, 2, true, false, 2,
         {"samples: 2  min 45.0  max 45.0  avg 45.0 C"}},
        {"live again", [&] { return start_sampling(s, false, {"", "", ""}, with_sensor.root(), now); },
         "live sampling", true, 1, false, true, 1, {}},
        {"Stop", [&] { return stop_sampling(s); }, "stopped after 1 of 11 samples", false, 0, true, false, 1,
         {"samples: 1 of 11 (stopped)"}},
        {"a sample after the end", [&] { return take_sample(s); }, std::nullopt, false, 0, false, false, 1,
         {"samples: 1 of 11 (stopped)"}},
        {"live, then the sensor vanishes", [&] {
             // The change returned by this start is dropped and only that of take_sample is
             // checked, so restarted is false and appended is 0 although s holds one sample. The
             // sensor stays removed, so this step has to be the last one to use the tree.
             start_sampling(s, false, {"", "", ""}, with_sensor.root(), now);
             with_sensor.remove_zone_temp(0);
             return take_sample(s);
         }, "sensor stopped responding", false, 0, true, false, 1, {"sensor stopped responding"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        testing::internal::CaptureStdout();
        const RunChange change = step.run();
        // Closes the capture before the expectations, so that a failure message reaches the real
        // output. The text printed by the step is not checked here.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(change.state_text, step.state_text);
        EXPECT_EQ(change.restarted, step.restarted);
        EXPECT_EQ(change.appended, step.appended);
        EXPECT_EQ(change.ended, step.ended);
        EXPECT_EQ(s.active, step.active);
        EXPECT_EQ(s.sample_count, step.samples);
        EXPECT_EQ(s.samples.size(), static_cast<size_t>(step.samples));
        EXPECT_EQ(s.result_lines, step.result);
    }
    // The entries of the last start: Count 11 and Interval 1 (their defaults for empty texts).
    EXPECT_EQ(s.target_samples, 11);
    EXPECT_EQ(s.interval_seconds, 1);
    EXPECT_EQ(status_line_text(s), "zone acpitz | samples 1/11 | last 45.0 C | interval 1 s");
}

TEST(SamplingSchedule, SampleKIsDueKIntervalsAfterTheStart) {
    // The start lies 0.8 s into a second, so that most differences cross a second boundary and
    // exercise the borrow in the nanoseconds.
    const timespec start{1000, 800000000};
    struct Case {
        // The number of samples taken so far is also the position of the next one, which is due at
        // taken * interval: with 3 taken every 2 s that is 6 s, so 5500 ms after the start leaves
        // 500 ms. At interval 0 everything is due at once.
        int taken, interval;
        long long after_ms;
        int wait;
    } cases[] = {
        {0, 1, 0, 0},      {0, 5, 0, 0},       {1, 1, 0, 1000},    {1, 1, 999, 1},   {1, 1, 1000, 0},
        {1, 1, 1700, 0},   {2, 1, 1700, 300},  {3, 2, 5000, 1000}, {3, 2, 5500, 500}, {3, 2, 6000, 0},
        {4, 0, 0, 0},      {10, 3, 29999, 1},  {10, 3, 30000, 0},  {1, 3600, 0, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sample_wait_ms(start, c.taken, c.interval, plus_ms(start, c.after_ms)), c.wait)
            << "sample " << c.taken << " every " << c.interval << " s, " << c.after_ms << " ms after the start";
    // The nanoseconds borrow across a second: 0.8 s + 1.3 s.
    EXPECT_DOUBLE_EQ(seconds_between(start, timespec{1002, 100000000}), 1.3);
}

TEST(SamplingSchedule, WaitIsTheTimeToTheNextSampleClamped) {
    struct Case {
        double due, elapsed;
        // Overdue gives 0 and more than a second gives 1000. Between them the time is cut to whole
        // milliseconds but stays at least 1: 0.9996 s left gives 999, and 0.0005 s left gives 1
        // and not 0.
        int wait;
    } cases[] = {
        {0, 0, 0}, {1, 1.5, 0}, {1, 0.9995, 1}, {1, 0.5, 500}, {2, 0.5, 1000}, {1, 0.0004, 999},
    };
    for (const Case& c : cases) EXPECT_EQ(wait_ms_for(c.due, c.elapsed), c.wait) << c.due << " " << c.elapsed;
}

TEST(Presentation, BottomLineTellsOnlyWhatIsTrue) {
    // Measures a text as one unit per byte, so the expected strings do not depend on a font. All
    // of them come back whole.
    const auto bytes = [](const std::string& t) { return static_cast<int>(t.size()); };
    struct Case {
        // A result takes precedence over the sample count: the sensor message is shown even with 0
        // samples. Without a result the placeholder appears only at 0 samples, and from the first
        // sample on the line is blank. Several result lines are joined with a bar.
        std::vector<std::string> result;
        int samples;
        const char* shown;
    } cases[] = {
        {{}, 0, "(no samples yet)"},
        {{}, 1, ""},
        {{}, 3600, ""},
        {{"samples: 3  min 45.0  max 46.5  avg 45.8 C"}, 3, "samples: 3  min 45.0  max 46.5  avg 45.8 C"},
        {{"sensor stopped responding"}, 0, "sensor stopped responding"},
        {{"samples: 4 of 11 (stopped)"}, 4, "samples: 4 of 11 (stopped)"},
        {{"a", "b", "c"}, 3, "a | b | c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bottom_line_text(c.result, c.samples, 916, bytes), c.shown) << c.samples;
}

// A run of one sensor whose readings are `samples`, as a live run leaves it.
MonitorState one_sensor_run(const std::vector<double>& samples, int interval) {
    MonitorState s;
    s.tracked_name = "acpitz";
    s.interval_seconds = interval;
    s.target_samples = static_cast<int>(samples.size());
    // The sensor must be there before the loop, which records each reading into sensors[0].
    s.sensors.emplace_back();
    s.sensors[0].name = s.tracked_name;
    for (double v : samples) {
        // The reading goes into the sensor first, because record_sample is not given the value and
        // has to find it in the state.
        record_reading(s.sensors[0], v);
        record_sample(s, 0);
    }
    return s;
}

TEST(Presentation, RowsAndRangesFromTheSamples) {
    PresentationModel empty = build_presentation(MonitorState{});
    EXPECT_EQ(empty.y_min, 0.0);
    EXPECT_EQ(empty.y_max, 1.0);
    EXPECT_TRUE(empty.rows.empty());
    PresentationModel one = build_presentation(one_sensor_run({45.0}, 1));
    // A flat run is widened by 1 on each side, so the axis keeps a height when all readings are
    // equal.
    EXPECT_EQ(one.y_min, 44.0);
    EXPECT_EQ(one.y_max, 46.0);
    EXPECT_EQ(one.rows, (std::vector<std::vector<std::string>>{{"0", "45.0", "+"}}));
    PresentationModel three = build_presentation(one_sensor_run({45.0, 46.5, 46.0}, 2));
    EXPECT_NEAR(three.y_min, 44.2, 1e-9);
    EXPECT_NEAR(three.y_max, 47.3, 1e-9);
    EXPECT_EQ(three.x_labels, (std::vector<std::string>{"0", "2", "4"}));
    EXPECT_EQ(three.rows, (std::vector<std::vector<std::string>>{
                              {"0", "45.0", "+"}, {"2", "46.5", ".@"}, {"4", "46.0", ".@*"}}));
    std::vector<double> many(150);
    // The readings cycle through 40 to 46, jump by 9 after sample 100 to reach 55, and dip once at
    // sample 120, to 40 + 1 + 9 - 20 = 30. Both the highest and the lowest value therefore change
    // while rows are being built.
    for (int i = 0; i < 150; ++i) many[static_cast<size_t>(i)] = 40 + i % 7 + (i > 100 ? 9 : 0) - (i == 120 ? 20 : 0);
    PresentationModel big = build_presentation(one_sensor_run(many, 3));
    EXPECT_EQ(big.x_labels.size(), 150u);
    ASSERT_EQ(big.rows.size(), 120u);
    // 150 samples leave 30 out of the list, so the first row is sample 30, at 30 * 3 = 90 s.
    EXPECT_EQ(big.rows[0][0], "90");
    EXPECT_EQ(big.rows[119][2].size(), 60u);
    // The range carried from row to row gives what each row's own history gives.
    for (int r = 0; r < 120; ++r)
        EXPECT_EQ(big.rows[static_cast<size_t>(r)][2], row_sparkline(many, 30 + r)) << r;
}

// After every step of live runs of one sensor and of every sensor (with sensors dropping
// out), stops, restarts with another filter, example data and the self-test, the views
// kept up sample by sample equal their rebuild; the bottom line says only what is true
// (a run after one of every sensor shows none of its sensors' statistics).
TEST_F(MonitorState_, ViewsEqualARebuildOverRunsAndRestarts) {
    // A named action on the current case's tree. The comparison with a rebuild is made after each
    // step, whether or not a bottom line is given.
    struct Step {
        std::string what;
        std::function<void(SysfsFixture&)> act;
        std::optional<std::string> bottom = std::nullopt;  // the bottom line then, where it matters
    };
    // Makes a step that sets the filter and starts a live run. The entry text stays, but each
    // later live start goes through here or sets the entry itself.
    const auto live = [](const char* zone) {
        return [zone](SysfsFixture&) {
            zone_entry->set_text(zone);
            start_sampling(false);
        };
    };
    // Makes a step of n samples. before(fx, k) runs ahead of each one, with k from 1, and may
    // change the tree; k is also the position of that sample, since the start took number 0.
    const auto samples = [](int n, std::function<void(SysfsFixture&, int)> before) {
        return [n, before](SysfsFixture& fx) {
            for (int k = 1; k <= n; ++k) {
                before(fx, k);
                // A click between samples; the sample leaves the first row selected.
                list_view->selected = 3;
                // The scroll positions are moved away from where a sample leaves them, so the
                // comparison would show a view that was not put back.
                list_view->first_visible = 2;
                graph->view_start = 4;
                take();
                // Failures go to the standard output the step's output is taken from.
                testing::internal::GetCapturedStdout();
                expect_views_equal_a_rebuild();
                // Opens a new capture, because the output_of around this step will close one when
                // the step returns.
                testing::internal::CaptureStdout();
            }
        };
    };
    struct Case {
        const char* what;
        std::function<void(SysfsFixture&)> build;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"one zone",
         [](SysfsFixture& fx) { fx.add_thermal_zone(0, "acpitz\n", "45000\n"); },
         {{"first sample", live(""), ""},
          {"live samples", samples(124, [](SysfsFixture& fx, int k) {
               // Moves the reading in steps of 1.3 degrees, wrapping within 45.0 to 51.9: k = 6
               // gives 7800 % 7000 = 800, so 45800. With the first sample the run reaches 125,
               // past the 120 rows of the list but short of 130, so it is still active when it is
               // stopped.
               fx.set_zone_temp(0, std::to_string(45000 + (k * 1300) % 7000) + "\n");
           })},
          {"stopped", [](SysfsFixture&) { stop_sampling(); }, "samples: 125 of 130 (stopped)"},
          {"restarted", live(""), ""},
          {"restarted, second sample", [](SysfsFixture&) { take(); }, ""},
          {"example data", [](SysfsFixture&) { start_sampling(true); }},
          {"self-test", [](SysfsFixture&) { run_selftest(); }},
          {"live again", live("")}}},
        {"nine sensors with a drop-out",
         build_coretemp_laptop,
         {{"first sample", live("*"), ""},
          {"live samples", samples(124, [](SysfsFixture& fx, int k) {
               fx.replace_file("class/hwmon/hwmon2/temp4_input", std::to_string(50000 + (k * 1700) % 30000) + "\n");
               // Opening a FIFO that has no writer can block, so this sensor drops out in a
               // different way from the file removed ten samples later. The run goes on with the
               // other sensors and still reaches 125 samples.
               if (k == 30) fx.make_fifo("class/thermal/thermal_zone1/temp");
               if (k == 40) fx.remove_zone_temp(0);
           })},
          {"stopped", [](SysfsFixture&) { stop_sampling(); }, "samples: 125 of 130 (stopped)"},
          {"every sensor to the end", [](SysfsFixture&) {
               // This count stays for the remaining steps of the case. The run of one sensor after
               // it is therefore still active at its second sample, 2 of 3, and its bottom line is
               // blank.
               count_entry->set_text("3");
               zone_entry->set_text("*");
               start_sampling(false);
               take();
               take();
               // rfind with position 0 tests only the beginning of the text, so the statistics
               // themselves are left open.
               EXPECT_EQ(message_label->text.rfind("samples: 3  min ", 0), 0u) << message_label->text;
           }},
          {"one sensor", live("Core 2"), ""},
          {"one sensor, second sample", [](SysfsFixture&) { take(); }, ""},
          {"every sensor again", live("*"), ""},
          {"example data", [](SysfsFixture&) { start_sampling(true); }}}},
        {"example data",
         [](SysfsFixture&) {},
         {{"example data", [](SysfsFixture&) { start_sampling(true); }},
          {"Stop after it", [](SysfsFixture&) { stop_sampling(); }},
          {"self-test after it", [](SysfsFixture&) { run_selftest(); }},
          {"example data again", [](SysfsFixture&) { start_sampling(true); }},
          {"live without a sensor", live(""),
           "warmtrace: no temperature sensor found under /sys/class/thermal or /sys/class/hwmon"}}},
        {"self-test",
         [](SysfsFixture& fx) { fx.add_thermal_zone(0, "acpitz\n", "45000\n"); },
         {{"self-test first", [](SysfsFixture&) { run_selftest(); }, "(no samples yet)"},
          {"live", live(""), ""},
          {"a sample", [](SysfsFixture&) { take(); }, ""},
          {"self-test during the run", [](SysfsFixture&) { run_selftest(); }, ""},
          {"Stop after it", [](SysfsFixture&) { stop_sampling(); }, ""},
          {"a sample after it", [](SysfsFixture&) { take(); }, ""},
          {"Stop, then Sample now at once", [](SysfsFixture&) {
               // The bottom line must be blank afterwards: the second start has to clear the
               // result that Stop has just left.
               start_sampling(false);
               stop_sampling();
               start_sampling(false);
           }, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh tree, since its steps remove and replace files. It has to be
        // built before a step starts a run and looks for sensors.
        SysfsFixture fx;
        c.build(fx);
        sampling_sysfs_root = fx.root();
        monitor_state = MonitorState{};
        // Assigning the state does not touch the widgets. They are redrawn here so that the
        // sample-by-sample updates start from views that match the empty state.
        refresh_views();
        // Set again for each case, because a case may have changed the count or the filter in its
        // steps.
        count_entry->set_text("130");
        interval_entry->set_text("2");
        zone_entry->set_text("");
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.what);
            output_of([&] { step.act(fx); });
            // Compared outside output_of, so a failure message is printed and not captured with
            // the step's output.
            expect_views_equal_a_rebuild();
            if (step.bottom) {
                EXPECT_EQ(message_label->text, *step.bottom);
            }
        }
    }
}

// Runs that follow (--follow), in process: the kept window and its range, the 64-bit
// counts of a run of days, the console line, the end of the run, and the views kept up
// sample by sample past Count against their rebuild and against the whole run's history.
#include "support/expected_output.h"
#include "support/main_window_bed.h"
#include "support/process.h"
#include "support/run_views.h"
#include "support/sysfs_fixture.h"
#include "support/x_session.h"

#include "monitor/app.h"
#include "monitor/kept_window.h"
#include "monitor/presentation.h"
#include "monitor/run_texts.h"
#include "monitor/run_view.h"
#include "monitor/sparkline.h"
#include "monitor/window_content.h"
#include "monitor/window_range.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

#include <algorithm>
#include <deque>
#include <random>

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment);

std::mt19937 seeded(const char* what) {
    const unsigned seed = std::random_device{}();
    std::printf("%s: seed %u\n", what, seed);
    return std::mt19937(seed);
}

}  // namespace

// The window reads as the values pushed and not dropped, through every compaction.
TEST(KeptWindow, HoldsWhatAQueueHolds) {
    std::mt19937 random = seeded("KeptWindow");
    for (const int limit : {1, 3, 63, 64, 65, 200}) {
        SCOPED_TRACE(limit);
        KeptWindow<int> window;
        window.reserve(static_cast<std::size_t>(limit));
        std::deque<int> queue;
        for (int i = 0; i < 5000; ++i) {
            // Mostly a full window sliding, sometimes shrinking as a stopped sensor's does.
            const bool push = random() % 8 != 0;
            if (push) {
                window.push_back(i);
                queue.push_back(i);
            }
            if (!push || static_cast<int>(queue.size()) > limit) {
                window.drop_front();
                if (!queue.empty()) queue.pop_front();
            }
            ASSERT_EQ(window.size(), queue.size());
            ASSERT_TRUE(std::equal(window.begin(), window.end(), queue.begin())) << i;
            if (!queue.empty()) {
                ASSERT_EQ(window.front(), queue.front());
                ASSERT_EQ(window.back(), queue.back());
                ASSERT_EQ(window[queue.size() / 2], queue[queue.size() / 2]);
            }
        }
        EXPECT_TRUE(window == std::vector<int>(queue.begin(), queue.end()));
        window.clear();
        EXPECT_TRUE(window.empty());
        window.drop_front();  // nothing to drop
        EXPECT_TRUE(window.empty());
    }
}

// The range of the last n values equals their scan, for windows of every length that
// matters (one value, fewer than a sparkline, a full one), readings with repeats and jumps.
TEST(WindowRange, EqualsTheScanOfTheKeptValues) {
    std::mt19937 random = seeded("WindowRange");
    for (const int n : {1, 2, 11, 60, 500}) {
        SCOPED_TRACE(n);
        WindowRange range;
        std::vector<double> values;
        for (std::int64_t i = 0; i < 3000; ++i) {
            // Whole degrees repeat often; now and then a jump of 200 C.
            double v = static_cast<double>(random() % 12) + (random() % 100 == 0 ? 200.0 : 40.0);
            values.push_back(v);
            range.add(i, v);
            range.expire_before(i + 1 - n);
            const auto first = values.end() - std::min<std::ptrdiff_t>(n, std::ssize(values));
            ASSERT_EQ(range.min(), *std::min_element(first, values.end())) << i;
            ASSERT_EQ(range.max(), *std::max_element(first, values.end())) << i;
        }
    }
    WindowRange empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.min(), 0.0);
    EXPECT_EQ(empty.max(), 0.0);
}

// A run of days at Interval 0 passes 2^31 samples and 2^31 seconds: the counts stay right.
TEST(FollowTexts, SixtyFourBitCounts) {
    const std::int64_t past = (std::int64_t{1} << 31) + 7;
    const double v[] = {45.0, 46.5, 46.0};
    struct Case {
        std::string got, want;
    };
    const Case cases[] = {
        {format_sample_line(past, 46.0, v, 3), "t=2147483655s   46.0 C  \u2581\u2588\u2586"},
        {format_sample_line(std::int64_t{1} << 40, 45.0, v, 1), "t=1099511627776s   45.0 C  \u2585"},
        {format_statistics(past, {44.0, 99.5, 51.25}), "samples: 2147483655  min 44.0  max 99.5  avg 51.2 C"},
        {x_label(past, 3600), "7730941158000"},
        {x_label(past, 0), "0"},
        {format_status_line("acpitz", past, 11, 46.0, 1, {}, 11),
         "zone acpitz | samples 2147483655 (11 shown) | last 46.0 C | interval 1 s"},
        {format_status_line("* (16 sensors)", 12, 3, 46.0, 0, "Core 1", 3),
         "zone * (16 sensors) | samples 12 (3 shown) | last 46.0 C Core 1 | interval 0 s"},
        // Without follow, as ever.
        {format_status_line("acpitz", 3, 11, 46.0, 1), "zone acpitz | samples 3/11 | last 46.0 C | interval 1 s"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    RunningStatistics s;
    s.count = past - 1;
    s.min = s.max = 45.0;
    s.sum = 45.0 * static_cast<double>(s.count);
    s.add(47.0);
    EXPECT_EQ(s.count, past);
    EXPECT_NEAR(s.result().mean, 45.0, 1e-6);
    EXPECT_EQ(s.result().max, 47.0);
}

namespace {

class Follow : public ::testing::Test {
protected:
    SysfsFixture sysfs;
    // Every reading of the run in order, as the test wrote them: the history the rows and
    // the statistics are checked against.
    std::vector<double> history;
    std::string out;

    void SetUp() override {
        ASSERT_NE(app_display, nullptr);
        sampling_sysfs_root = sysfs.root();
        monitor_state = MonitorState{};
        refresh_views();
        follow_runs = true;
        interval_entry->set_text("1");
        zone_entry->set_text("");
    }
    void TearDown() override {
        follow_runs = false;
        sampling_sysfs_root = system_sysfs_root;
    }
    template <class F> void capture(F f) {
        testing::internal::CaptureStdout();
        f();
        out = testing::internal::GetCapturedStdout();
    }
    // The reading of sample k: a saw with a jump of 200 C now and then.
    static double reading(int k) { return 40.0 + (k * 7 % 23) * 0.5 + (k % 97 == 50 ? 200.0 : 0.0); }
    void set_reading(int k) {
        sysfs.set_zone_temp(0, std::to_string(static_cast<long>(reading(k) * 1000)) + "\n");
        history.push_back(reading(k));
    }
    // The views and the console line of the latest sample against the whole history.
    void expect_views_of_the_history(int count) {
        const MonitorState& s = monitor_state;
        const int n = static_cast<int>(history.size());
        const int kept = std::min(n, count);
        ASSERT_EQ(s.sample_count, kept);
        ASSERT_EQ(samples_taken(s), n);
        ASSERT_EQ(graph->series.at(0).values.size(), static_cast<std::size_t>(kept));
        EXPECT_EQ(graph->series[0].values, std::vector<double>(history.end() - kept, history.end()));
        ASSERT_EQ(graph->x_labels.size(), static_cast<std::size_t>(kept));
        EXPECT_EQ(graph->x_labels.front(), std::to_string(n - kept));
        EXPECT_EQ(graph->x_labels.back(), std::to_string(n - 1));
        const int rows = kept;  // every kept sample has its row
        ASSERT_EQ(list_view->rows.size(), static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            const int i = n - rows + r;
            const std::vector<std::string>& row = list_view->rows[static_cast<std::size_t>(r)];
            EXPECT_EQ(row[0], std::to_string(i));
            // A row reads as when it was added, however much of the run is no longer kept.
            EXPECT_EQ(row[2], row_sparkline(history, i)) << i;
        }
        // The graph's range is the kept samples'; the statistics are the whole run's.
        const auto first = history.end() - kept;
        const double lo = *std::min_element(first, history.end()), hi = *std::max_element(first, history.end());
        const YRange range = presentation_range(s);
        const double margin = hi > lo ? (hi - lo) * 0.2 + 0.5 : 1.0;
        EXPECT_EQ(range.min, lo - margin);
        EXPECT_EQ(range.max, hi + margin);
        EXPECT_EQ(s.sensors[0].statistics.count, n);
        EXPECT_EQ(s.sensors[0].statistics.min, *std::min_element(history.begin(), history.end()));
        EXPECT_EQ(s.sensors[0].statistics.max, *std::max_element(history.begin(), history.end()));
        // The console's sparkline covers the kept samples, scaled by their range.
        const std::vector<double> kept_values(first, history.end());
        EXPECT_EQ(out, format_sample_line(n - 1, history.back(), kept_values.data(), kept) + "\n");
    }
};

}  // namespace

// Past Count the run goes on: the views keep the last Count samples, counting the run's
// seconds, and equal their rebuild after every sample; Count below a row's sparkline
// (5), between the list's rows and a sparkline's reach (150), and the list's 120 rows.
TEST_F(Follow, KeepsTheLastCountSamplesPastCount) {
    sysfs.add_thermal_zone(0, "acpitz\n", "40000\n");
    for (const int count : {5, 150, 130}) {
        SCOPED_TRACE(count);
        history.clear();
        count_entry->set_text(std::to_string(count));
        set_reading(0);
        capture([] { start_sampling(false); });
        ASSERT_TRUE(monitor_state.active);
        EXPECT_TRUE(monitor_state.follow);
        for (int k = 1; k < 2 * count + 200; ++k) {
            set_reading(k);
            // A click between samples; the sample leaves the first row selected.
            list_view->selected = 2;
            graph->view_start = 3;
            capture([] { show_run_change(take_sample(monitor_state)); });
            ASSERT_TRUE(monitor_state.active) << k;
            expect_views_of_the_history(count);
            expect_views_equal_a_rebuild();
            if (HasFatalFailure()) return;
        }
        std::string last;
        append_fixed1(last, history.back());
        EXPECT_EQ(status_line_label->text, "zone acpitz | samples " + std::to_string(history.size()) + " (" +
                                               std::to_string(count) + " shown) | last " + last +
                                               " C | interval 1 s");
    }
}

// A frame shows several samples at once, more than are kept among them: the views drop
// what the state dropped, and the rows come from the whole run's history.
TEST_F(Follow, ABatchLongerThanTheKeptSamples) {
    sysfs.add_thermal_zone(0, "acpitz\n", "40000\n");
    count_entry->set_text("4");
    set_reading(0);
    capture([] { start_sampling(false); });
    for (const int batch : {2, 3, 9, 1, 70, 4, 5}) {
        SCOPED_TRACE(batch);
        RunChange change;
        for (int b = 0; b < batch; ++b) {
            set_reading(static_cast<int>(history.size()));
            capture([&] { add_step(change, take_sample(monitor_state)); });
        }
        EXPECT_EQ(change.appended, batch);
        show_run_change(change);
        expect_views_of_the_history(4);
        expect_views_equal_a_rebuild();
    }
}

// Stop ends the run with the whole run's statistics, printed and on the bottom line; a
// second Stop has nothing to stop. Example data and Interval 0 at the start.
TEST_F(Follow, StopPrintsTheWholeRunsStatistics) {
    sysfs.add_thermal_zone(0, "acpitz\n", "40000\n");
    count_entry->set_text("3");
    set_reading(0);
    capture([] { start_sampling(false); });
    for (int k = 1; k < 10; ++k) {
        set_reading(k);
        capture([] { show_run_change(take_sample(monitor_state)); });
    }
    capture([] { stop_sampling(); });
    const RunStatistics whole = run_statistics(history.data(), static_cast<int>(history.size()));
    EXPECT_EQ(out, format_statistics(10, whole) + "\n");
    EXPECT_EQ(state_label->text, "stopped after 10 samples");
    EXPECT_EQ(message_label->text, format_statistics(10, whole));
    EXPECT_FALSE(monitor_state.active);
    expect_views_equal_a_rebuild();
    capture([] { stop_sampling(); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(state_label->text, "nothing to stop");
    // The window's close and a signal end the run by end_followed_run: once.
    EXPECT_FALSE(end_followed_run(monitor_state).run_changed());

    // Example data is taken whole at once, as without --follow.
    capture([] { start_sampling(true); });
    EXPECT_FALSE(monitor_state.active);
    EXPECT_FALSE(monitor_state.follow);
    EXPECT_EQ(split_lines(out).back(), "samples: 3  min 48.0  max 55.4  avg 52.4 C");

    // Interval 0: the start takes one sample, the event loop the rest.
    interval_entry->set_text("0");
    capture([] { start_sampling(false); });
    EXPECT_TRUE(monitor_state.active);
    EXPECT_EQ(monitor_state.sample_count, 1);
    EXPECT_EQ(sampling_wait_ms(monitor_state, monotonic_now()), 0);
    EventLoop loop;
    capture([&] { sampling_turn(loop, monotonic_now()); });
    EXPECT_TRUE(monitor_state.active);
    EXPECT_GE(samples_taken(monitor_state), 2);
    EXPECT_TRUE(loop.frame_due);
    expect_views_equal_a_rebuild();
    for (int turn = 0; turn < 10000 && samples_taken(monitor_state) < 8; ++turn)
        capture([&] { sampling_turn(loop, monotonic_now()); });
    ASSERT_GE(samples_taken(monitor_state), 8);
    EXPECT_TRUE(monitor_state.active);
    EXPECT_EQ(monitor_state.sample_count, 3);
    expect_views_equal_a_rebuild();
}

// A run of every sensor that follows: a sensor that stops keeps its readings until they
// slide out, the statistics lines are per sensor over the whole run.
TEST_F(Follow, EverySensorWithADropOut) {
    build_coretemp_laptop(sysfs);
    count_entry->set_text("6");
    zone_entry->set_text("*");
    capture([] { start_sampling(false); });
    const std::size_t sensors = monitor_state.sensors.size();
    ASSERT_GT(sensors, 3u);
    for (int k = 1; k < 40; ++k) {
        sysfs.replace_file("class/hwmon/hwmon2/temp4_input", std::to_string(50000 + (k * 1700) % 30000) + "\n");
        if (k == 8) sysfs.remove_zone_temp(0);
        capture([] { show_run_change(take_sample(monitor_state)); });
        expect_views_equal_a_rebuild();
        const std::size_t stopped_values = graph->series.at(0).values.size();
        // Read at samples 0..7 and kept while those are.
        EXPECT_EQ(stopped_values, static_cast<std::size_t>(std::max(0, std::min(8, k + 1) - std::max(0, k + 1 - 6))));
        EXPECT_EQ(graph->series.at(1).values.size(), std::min<std::size_t>(6, static_cast<std::size_t>(k + 1)));
    }
    capture([] { stop_sampling(); });
    const std::vector<std::string> lines = split_lines(out);
    ASSERT_EQ(lines.size(), sensors);
    EXPECT_EQ(lines[0].rfind("samples: 8  min ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("samples: 40  min ", 0), 0u) << lines[1];
    EXPECT_EQ(state_label->text, "stopped after 40 samples");
}

// A run of days, simulated: its counters set past 2^31 samples, then sampled on. The
// labels, the rows, the console lines and the statistics count on from there.
TEST_F(Follow, ARunPast2To31Samples) {
    sysfs.add_thermal_zone(0, "acpitz\n", "45000\n");
    count_entry->set_text("3");
    capture([] { start_sampling(false); });
    for (int k = 0; k < 4; ++k) capture([] { show_run_change(take_sample(monitor_state)); });
    // Shift every count of the run by d: what 2^31 more samples of 45.0 would leave.
    MonitorState& s = monitor_state;
    const std::int64_t d = std::int64_t{1} << 31;
    const auto shifted = [d](std::deque<std::pair<std::int64_t, double>>& q) {
        for (auto& [index, value] : q) index += d;
    };
    s.first_sample += d;
    s.dropped_range.count += d;
    s.dropped_range.sum += 45.0 * static_cast<double>(d);
    shifted(s.sample_range.lows);
    shifted(s.sample_range.highs);
    RunSensor& sensor = s.sensors[0];
    sensor.statistics.count += d;
    sensor.statistics.sum += 45.0 * static_cast<double>(d);
    shifted(sensor.kept_range.lows);
    shifted(sensor.kept_range.highs);
    refresh_views();
    for (const int milli : {47000, 46000, 45500}) {
        sysfs.set_zone_temp(0, std::to_string(milli) + "\n");
        capture([] { show_run_change(take_sample(monitor_state)); });
        expect_views_equal_a_rebuild();
    }
    const std::int64_t n = d + 8;
    EXPECT_EQ(samples_taken(s), n);
    EXPECT_EQ(out.rfind("t=" + std::to_string(n - 1) + "s   45.5 C  ", 0), 0u) << out;
    EXPECT_EQ(graph->x_labels, (std::vector<std::string>{std::to_string(n - 3), std::to_string(n - 2),
                                                         std::to_string(n - 1)}));
    EXPECT_EQ(list_view->rows.back()[0], std::to_string(n - 1));
    EXPECT_EQ(graph->series[0].values, (std::vector<double>{47.0, 46.0, 45.5}));
    capture([] { stop_sampling(); });
    EXPECT_EQ(out, "samples: " + std::to_string(n) + "  min 45.0  max 47.0  avg 45.0 C\n");
    EXPECT_EQ(state_label->text, "stopped after " + std::to_string(n) + " samples");
}

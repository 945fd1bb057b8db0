// Cost of the main window's redraw (whole, or recomposing what changed) and of the views' rebuild, in process against
// the X server named by DISPLAY. WARMTRACE_BENCH_THEME=<id> selects a theme (rounded look).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "frame/theme.h"
#include "frame/x_errors.h"
#include "monitor/app.h"
#include "monitor/presentation.h"
#include "monitor/run_view.h"
#include "monitor/window_content.h"
#include "support/recompose_whole.h"
#include "support/round_trips.h"
#include "support/synthetic_events.h"
#include "support/widget_draw.h"
#include "toolkit/back_buffer.h"
#include "toolkit/box_cache.h"
#include "toolkit/box_image.h"
#include "toolkit/cache_switch.h"
#include "toolkit/composite.h"
#include "toolkit/render_mode.h"
#include "toolkit/rounded_look.h"
#include "toolkit/window_state.h"
#include "widgets/button.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

namespace {

constexpr int window_width = default_window_width;
constexpr int window_height = default_window_height;

// The program's window as start-up leaves it: mapped, exposed once, widgets built.
bool open_bench_window(const char** error) {
    app_display = XOpenDisplay(nullptr);
    if (!app_display) {
        *error = "cannot open DISPLAY (start an Xvfb and set DISPLAY)";
        return false;
    }
    install_x_error_handler();
    const int screen = DefaultScreen(app_display);
    // Exposures alone: the benchmarks route and draw themselves, and wait for the first.
    open_main_window({20, 20, window_width, window_height, 1, ExposureMask, "warmtrace - kestrelkit (bench)"});
    XMapWindow(app_display, main_window);
    if (!wait_for_expose(app_display, main_window, std::chrono::seconds(10))) {
        *error = "the window was not exposed within 10 s of mapping it";
        return false;
    }
    know_window(main_window, window_width, window_height, DefaultDepth(app_display, screen), true);
    // As the event loop does with the first Expose: later frames then pay for the
    // viewability check that makes the back buffer valid.
    handle_expose(app_display, main_window, 0, 0, window_width, window_height);
    build_window_content();
    return true;
}

// The sample lines of a filled run would drown the benchmark's report.
template <typename F>
void with_stdout_silenced(F action) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null_fd >= 0) dup2(null_fd, STDOUT_FILENO);
    action();
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    if (null_fd >= 0) close(null_fd);
}

int loaded_samples = -1;

// An empty run (no samples, as after start-up without a sensor) or a finished
// example run of `samples` at interval 1, with the views refreshed.
void load_run(int samples) {
    if (loaded_samples == samples) return;
    if (samples == 0) {
        monitor_state = MonitorState{};
        refresh_views();
    } else {
        char count[16];
        std::snprintf(count, sizeof count, "%d", samples);
        count_entry->set_text(count);
        interval_entry->set_text("1");
        with_stdout_silenced([] { start_sampling(true); });
    }
    redraw_all();  // the frame the event loop draws after the run
    loaded_samples = samples;
}

// What changes between a benchmark's frames.
enum class Change {
    everything,   // nothing kept: every frame whole, as before a frame recomposed only changes
    nothing,      // the same state again (a motion that moves nothing)
    status_line,  // the status line's text, as after every sample
    hover,        // the graph's crosshair, as a motion over it
};

void change_state(Change change, int frame) {
    switch (change) {
    case Change::everything: recompose_whole_next(); break;
    case Change::nothing: break;
    case Change::status_line:
        status_line_label->set_text(frame % 2 ? "Tracking acpitz: 11 samples, last 45.0 C, interval 1 s"
                                              : "Tracking acpitz: 12 samples, last 47.5 C, interval 1 s");
        break;
    case Change::hover: route_motion(frame % 2 ? 300 : 600, 180); break;
    }
}

// The requests one frame sends.
unsigned long frame_requests() {
    const unsigned long first = NextRequest(app_display);
    redraw_all();
    const unsigned long sent = NextRequest(app_display) - first;
    XSync(app_display, True);
    return sent;
}

// Budgets of today's window (ten widgets), checked here rather than in the tests as
// they follow the widget count: a whole frame sends more than this many requests...
constexpr unsigned long whole_frame_floor = 40;

// ...and a frame after a changed status line, shorter or much longer, less than half of
// one. A broken budget is reported as the benchmark's error; the counters give the figures.
void check_status_line_budget(benchmark::State& state, unsigned long whole) {
    const std::string kept = status_line_label->text;
    status_line_label->set_text("a shorter status");
    const unsigned long shorter = frame_requests();
    status_line_label->set_text("Tracking example: a much longer status line than before, 11 samples");
    const unsigned long longer = frame_requests();
    status_line_label->set_text(kept);
    frame_requests();
    state.counters["shorter_status_requests"] = static_cast<double>(shorter);
    state.counters["longer_status_requests"] = static_cast<double>(longer);
    // Immediate mode and ORVEL_NO_CACHE draw every frame whole.
    const bool recomposes = render_mode() != RenderMode::immediate && caching_enabled();
    if (recomposes && (shorter * 2 >= whole || longer * 2 >= whole))
        state.SkipWithError("a changed status line sends half a whole frame or more");
}

void redraw(benchmark::State& state, RenderMode mode, int samples, Change change = Change::everything) {
    load_run(samples);
    render_mode() = mode;
    redraw_all();
    XSync(app_display, True);
    recompose_whole_next();
    const unsigned long whole = frame_requests();
    if (change == Change::status_line) check_status_line_budget(state, whole);
    unsigned long requests = 0;
    long trips = 0;
    int frame = 0;
    for (auto _ : state) {
        change_state(change, ++frame);
        const unsigned long first = NextRequest(app_display);
        const long trips_before = round_trips();
        redraw_all();
        trips += round_trips() - trips_before;
        requests += NextRequest(app_display) - first;
        // The server's share of the frame counts too; the back-buffer copy leaves a
        // NoExpose event per frame, dropped here so the queue does not grow.
        XSync(app_display, True);
    }
    state.counters["samples"] = monitor_state.sample_count;
    // X requests a frame sends: a count the machine's load does not blur.
    state.counters["requests"] = static_cast<double>(requests) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    // Requests waiting for the server's answer: each wakes both processes.
    state.counters["round_trips"] = static_cast<double>(trips) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["whole_requests"] = static_cast<double>(whole);
    if (whole <= whole_frame_floor) state.SkipWithError("a whole frame sends 40 requests or fewer");
}

void BM_RedrawAll_Retained_Empty(benchmark::State& s) { redraw(s, RenderMode::retained, 0); }
void BM_RedrawAll_Retained_3600(benchmark::State& s) { redraw(s, RenderMode::retained, 3600); }
void BM_RedrawAll_Immediate_Empty(benchmark::State& s) { redraw(s, RenderMode::immediate, 0); }
void BM_RedrawAll_Immediate_3600(benchmark::State& s) { redraw(s, RenderMode::immediate, 3600); }
void BM_RedrawAll_Retained_3600_Unchanged(benchmark::State& s) {
    redraw(s, RenderMode::retained, 3600, Change::nothing);
}
void BM_RedrawAll_Retained_3600_StatusLine(benchmark::State& s) {
    redraw(s, RenderMode::retained, 3600, Change::status_line);
}
void BM_RedrawAll_Retained_3600_Hover(benchmark::State& s) { redraw(s, RenderMode::retained, 3600, Change::hover); }

void BM_RefreshViews_3600(benchmark::State& state) {
    load_run(3600);
    for (auto _ : state) refresh_views();
    state.counters["samples"] = monitor_state.sample_count;
}

// A sample as a live run takes it, the reading given (each sensor of a run of several
// reads it plus a tenth of a degree per sensor): recorded, then the status line and the
// views follow (the first of a run is shown as its start is).
void take_reading(double celsius) {
    MonitorState& s = monitor_state;
    for (std::size_t k = 0; k < s.sensors.size(); ++k) record_reading(s.sensors[k], celsius + 0.1 * static_cast<double>(k));
    record_sample(s, static_cast<int>(s.sensors.size()) - 1);
    show_run_change({std::nullopt, s.sample_count == 1, 1, false});
}

// The run back to its first n samples, its views rebuilt.
void keep_first_samples(std::size_t n) {
    MonitorState& s = monitor_state;
    const std::vector<double> readings(s.sensors.at(0).values.begin(),
                                       s.sensors[0].values.begin() + static_cast<std::ptrdiff_t>(n));
    s.samples.clear();
    s.hottest.clear();
    s.sample_range = {};
    for (RunSensor& sensor : s.sensors) {
        sensor.values.clear();
        sensor.statistics = {};
        sensor.kept_range.clear();
    }
    for (double v : readings) {
        for (std::size_t k = 0; k < s.sensors.size(); ++k) record_reading(s.sensors[k], v + 0.1 * static_cast<double>(k));
        record_sample(s, static_cast<int>(s.sensors.size()) - 1);
    }
    update_status_line();
    refresh_views();
}

// The finished example run of 3600 samples as a run of every sensor on `sensors` of
// them, each reading the example plus a tenth of a degree per sensor.
void load_sensors(int sensors) {
    load_run(3600);
    loaded_samples = -1;
    if (sensors == 1) return;
    MonitorState& s = monitor_state;
    s.every_sensor = true;
    // Assigned from a string_view: GCC 12 at -O3 takes a literal's assignment here for an
    // overlapping copy (-Wrestrict).
    s.tracked_name = std::string(every_sensor_filter);
    s.sensors.resize(static_cast<std::size_t>(sensors));
    for (int k = 1; k < sensors; ++k) s.sensors[static_cast<std::size_t>(k)].name = "zone" + std::to_string(k);
    keep_first_samples(3600);
}

// The client's work after each sample of a 60-sample run, as a live run does it between
// its reading and its sleep: the reading appended, the status line and the views brought
// up to date, and the frame. Cold: 64 MiB written between samples first, as
// other programs do in the second a live run sleeps, so the frame finds its code and data
// out of the caches; warm: frame after frame.
void sample_frames(benchmark::State& state, bool cold) {
    load_run(60);
    const std::vector<double> readings = monitor_state.samples.to_vector();
    loaded_samples = -1;  // the run below leaves another
    render_mode() = RenderMode::retained;
    keep_first_samples(0);
    std::vector<unsigned char> other(cold ? std::size_t{64} << 20 : 0);
    std::size_t taken = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (taken == readings.size()) {  // a new run: the views start again
            keep_first_samples(0);
            taken = 0;
        }
        for (std::size_t i = 0; i < other.size(); i += 64) other[i] = static_cast<unsigned char>(other[i] + 1);
        benchmark::DoNotOptimize(other.data());
        state.ResumeTiming();
        take_reading(readings[taken++]);
        redraw_all();
        state.PauseTiming();
        XSync(app_display, True);  // the server's share is not the client's
        state.ResumeTiming();
    }
}
void BM_SampleFrame_Warm(benchmark::State& s) { sample_frames(s, false); }
void BM_SampleFrame_Cold(benchmark::State& s) { sample_frames(s, true); }

// The same client work for the sample that makes a run state.range(0) long, out of a
// 3600-sample example run, on state.range(1) sensors: how a sample's cost grows with the
// run. Between frames the run goes back one sample (untimed), so every timed frame is
// that sample's.
void BM_SampleFrame_AtLength(benchmark::State& state) {
    load_sensors(static_cast<int>(state.range(1)));
    const std::vector<double> readings = monitor_state.sensors[0].values.to_vector();
    render_mode() = RenderMode::retained;
    const auto length = static_cast<std::size_t>(state.range(0));
    keep_first_samples(length - 1);
    redraw_all();
    XSync(app_display, True);
    unsigned long requests = 0;
    for (auto _ : state) {
        const unsigned long first = NextRequest(app_display);
        take_reading(readings[length - 1]);
        redraw_all();
        state.PauseTiming();
        requests += NextRequest(app_display) - first;
        XSync(app_display, True);
        keep_first_samples(length - 1);
        redraw_all();
        XSync(app_display, True);
        state.ResumeTiming();
    }
    state.counters["requests"] = static_cast<double>(requests) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

// One widget's draw into the back buffer, as redraw_all does it in retained mode.
void draw_one(benchmark::State& state, void (*draw)(Drawable)) {
    load_run(3600);
    render_mode() = RenderMode::retained;
    redraw_all();
    XSync(app_display, True);
    unsigned long requests = 0;
    for (auto _ : state) {
        const unsigned long first = NextRequest(app_display);
        draw(back_buffer.pixmap);
        requests += NextRequest(app_display) - first;
        XSync(app_display, False);
    }
    state.counters["requests"] = static_cast<double>(requests) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

// The plot box as composite_box rasterises it in the rounded look (theme colours
// approximated; size, radius, border and shadow as drawn).
BoxSpec plot_box_spec() {
    const int w = graph->x1 - graph->x0, h = graph->y1 - graph->y0;
    return composited_box_spec(w, h, box_radius(w, h, 0), 1.0, {70, 80, 100}, {60, 70, 90}, {200, 200, 200});
}

// Its composited area on the back buffer: the box and its shadow margin, clipped to
// the window as composite_box clips it.
struct PlotArea {
    int x, y;
    unsigned width, height;
};
PlotArea plot_box_area() {
    const BoxSpec spec = plot_box_spec();
    const int m = box_margin(spec);
    const int x0 = std::max(graph->x0 - m, 0), y0 = std::max(graph->y0 - m, 0);
    const int x1 = std::min(graph->x1 + m, window_width), y1 = std::min(graph->y1 + m, window_height);
    return {x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0)};
}

// The three steps of compositing the plot box, each alone: read-back, blend, put.
void BM_PlotReadBack(benchmark::State& state) {
    load_run(3600);
    render_mode() = RenderMode::retained;
    redraw_all();
    const PlotArea a = plot_box_area();
    for (auto _ : state) {
        XImage* image = XGetImage(app_display, back_buffer.pixmap, a.x, a.y, a.width, a.height, AllPlanes, ZPixmap);
        if (!image) {
            state.SkipWithError("XGetImage failed");
            break;
        }
        XDestroyImage(image);
    }
    state.counters["pixels"] = static_cast<double>(a.width * a.height);
}

void BM_PlotBlend(benchmark::State& state) {
    load_run(3600);
    const PlotArea a = plot_box_area();
    const BoxSpec spec = plot_box_spec();
    const BoxImage& box = cached_box_image(spec);
    std::vector<uint32_t> under(box.pixels.size(), 0x2E3440u), out(box.pixels.size());
    long opaque = 0;
    for (uint32_t px : box.pixels) opaque += (px >> 24) == 255;
    for (auto _ : state) {
        for (std::size_t i = 0; i < box.pixels.size(); ++i) out[i] = blend_pixel(box.pixels[i], under[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = static_cast<double>(a.width * a.height);
    state.counters["opaque_share"] = static_cast<double>(opaque) / static_cast<double>(box.pixels.size());
}

void BM_PlotPut(benchmark::State& state) {
    load_run(3600);
    render_mode() = RenderMode::retained;
    redraw_all();
    const PlotArea a = plot_box_area();
    const int scr = DefaultScreen(app_display);
    std::vector<uint32_t> words(static_cast<std::size_t>(a.width) * a.height, 0x2E3440u);
    XImage* image = XCreateImage(app_display, DefaultVisual(app_display, scr),
                                 static_cast<unsigned>(DefaultDepth(app_display, scr)), ZPixmap, 0,
                                 reinterpret_cast<char*>(words.data()), a.width, a.height, 32, 0);
    for (auto _ : state) {
        XPutImage(app_display, back_buffer.pixmap, app_gc, image, 0, 0, a.x, a.y, a.width, a.height);
        XSync(app_display, False);
    }
    image->data = nullptr;
    XDestroyImage(image);
}

}  // namespace

BENCHMARK(BM_RedrawAll_Retained_Empty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawAll_Retained_3600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawAll_Immediate_Empty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawAll_Immediate_3600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawAll_Retained_3600_Unchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawAll_Retained_3600_StatusLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawAll_Retained_3600_Hover)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshViews_3600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleFrame_Warm)->Unit(benchmark::kMicrosecond);
// Each cold sample costs a pass over 64 MiB besides: a fixed count keeps the run short.
BENCHMARK(BM_SampleFrame_Cold)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_SampleFrame_AtLength)
    ->Args({200, 1})
    ->Args({1000, 1})
    ->Args({3400, 1})
    ->Args({200, 16})
    ->Args({3400, 16})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlotReadBack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlotBlend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlotPut)->Unit(benchmark::kMicrosecond);

namespace {

PaintList widget_list;  // the list each widget is painted into, its storage reused

struct WidgetDraw {
    const char* name;
    void (*draw)(Drawable);
};
// Each widget of the window, in drawing order, with 3600 samples in the views.
const WidgetDraw widget_draws[] = {
    {"title_label", [](Drawable d) { draw_widget(*title_label, d, widget_list); }},
    {"status_line_label", [](Drawable d) { draw_widget(*status_line_label, d, widget_list); }},
    {"graph", [](Drawable d) { draw_widget(*graph, d, widget_list); }},
    {"list_view", [](Drawable d) { draw_widget(*list_view, d, widget_list); }},
    {"count_caption", [](Drawable d) { draw_widget(*count_caption, d, widget_list); }},
    {"count_entry", [](Drawable d) { draw_widget(*count_entry, d, widget_list); }},
    {"zone_entry", [](Drawable d) { draw_widget(*zone_entry, d, widget_list); }},
    {"sample_button", [](Drawable d) { draw_widget(*sample_button, d, widget_list); }},
    {"example_button", [](Drawable d) { draw_widget(*example_button, d, widget_list); }},
    {"message_label", [](Drawable d) { draw_widget(*message_label, d, widget_list); }},
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const char* theme_id = std::getenv("WARMTRACE_BENCH_THEME");
    if (theme_id && *theme_id) {
        current_theme = find_theme(theme_id);
        if (!current_theme) {
            std::fprintf(stderr, "bench_redraw: unknown theme %s\n", theme_id);
            return 1;
        }
        apply_theme_look(current_theme);
    }
    const char* error = nullptr;
    if (!open_bench_window(&error)) {
        std::fprintf(stderr, "bench_redraw: %s\n", error);
        return 1;
    }
    benchmark::AddCustomContext("theme", current_theme ? current_theme->id : "none (plain look)");
    benchmark::AddCustomContext("rounded_look", rounding_active() ? "on" : "off");
    for (const WidgetDraw& w : widget_draws)
        benchmark::RegisterBenchmark((std::string("BM_Draw/") + w.name).c_str(), draw_one, w.draw)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

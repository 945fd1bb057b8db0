// Benchmarks of the toolkit core against the X server named by DISPLAY: cached and
// uncached text widths, Expose repair from the back buffer, off-screen frames.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/back_buffer.h"
#include "toolkit/cache_switch.h"
#include "toolkit/font_cache.h"
#include "toolkit/render_mode.h"
#include "toolkit/text_measure.h"
#include "toolkit/window_state.h"

namespace {

// Times three kinds of work on one shared window: measuring text, repairing an Expose, and filling
// and presenting a whole frame. Each benchmark first calls open_bench_display, which connects on
// the first call and leaves the display, window and font in bench_display for the later ones. The
// two text benchmarks run the same strings, so their item rates compare directly. The two frame
// benchmarks set the global render mode before begin_frame, because a mode set by one benchmark
// stays in force for the next.
constexpr int window_width = 960;
constexpr int window_height = 680;

struct BenchDisplay {
    Display* display = nullptr;
    Window window = 0;
    XFontStruct* font = nullptr;
};

// Filled once and never closed, so the connection and font last until the process ends.
BenchDisplay bench_display;

bool open_bench_display() {
    if (bench_display.display) return true;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const int s = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, window_width, window_height, 0, BlackPixel(d, s),
                                   BlackPixel(d, s));
    // Must precede the map request, or the MapNotify that the loop below blocks on would not be
    // reported.
    XSelectInput(d, w, StructureNotifyMask);
    XMapWindow(d, w);
    XEvent e;
    do XNextEvent(d, &e);
    while (e.type != MapNotify);
    // The loop above drops the events it reads, so the toolkit is told the size and depth here,
    // with the same constants the window was created with.
    know_window(w, window_width, window_height, DefaultDepth(d, s), true);
    bench_display = BenchDisplay{d, w, load_font(d, "-misc-fixed-medium-r-normal--13-*")};
    return bench_display.font != nullptr;
}

// What widgets measure at every redraw: labels, status lines and table cells.
std::vector<std::string> redraw_texts() {
    std::vector<std::string> texts = {"Start", "Stop", "Example", "Self-test", "Samples", "Interval (s)",
                                      "Tracking x86_pkg_temp at /sys/class/thermal/thermal_zone3",
                                      "Samples: 60  Last: 47.5 C  Interval: 1.0 s"};
    char row[64];
    // Forty rows join the eight fixed strings, making 48 texts a pass. The index keeps every row
    // distinct: i = 39 gives 40.0 + 14.43, printed as 54.4.
    for (int i = 0; i < 40; ++i) {
        std::snprintf(row, sizeof row, "%3d  %6.1f C  %s", i, 40.0 + i * 0.37, "..::||");
        texts.emplace_back(row);
    }
    return texts;
}

void BM_TextWidthCached(benchmark::State& state) {
    if (!open_bench_display()) {
        state.SkipWithError("no display or font");
        return;
    }
    const std::vector<std::string> texts = redraw_texts();
    for (auto _ : state)
        for (const std::string& t : texts) benchmark::DoNotOptimize(text_width(bench_display.font, t));
    // Counts single texts, not passes: 1000 iterations report 48000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<long>(texts.size()));
    state.SetLabel(caching_enabled() ? "cache on" : "cache off (ORVEL_NO_CACHE)");
}
BENCHMARK(BM_TextWidthCached);

// Baseline for BM_TextWidthCached. XTextWidth adds up character metrics already held in the
// client's XFontStruct, so no server round trip is timed.
void BM_TextWidthUncached(benchmark::State& state) {
    if (!open_bench_display()) {
        state.SkipWithError("no display or font");
        return;
    }
    const std::vector<std::string> texts = redraw_texts();
    for (auto _ : state)
        for (const std::string& t : texts)
            benchmark::DoNotOptimize(XTextWidth(bench_display.font, t.data(), static_cast<int>(t.size())));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(texts.size()));
}
BENCHMARK(BM_TextWidthUncached);

// Arg: the render mode. Each repair waits for the server (XSync) so the copy is counted.
void BM_HandleExposeFullWindow(benchmark::State& state) {
    if (!open_bench_display()) {
        state.SkipWithError("no display or font");
        return;
    }
    Display* d = bench_display.display;
    render_mode() = static_cast<RenderMode>(state.range(0));
    // One frame is begun and refreshed before timing starts, because the loop needs a valid back
    // buffer to repair from.
    back_buffer.exposed = true;
    begin_frame(d, bench_display.window);
    refresh_back_buffer(d, bench_display.window);
    if (!back_buffer.valid) {
        state.SkipWithError("back buffer not valid");
        return;
    }
    for (auto _ : state) {
        // A refused repair ends the run, since the iteration would otherwise time no copy.
        if (!handle_expose(d, bench_display.window, 0, 0, window_width, window_height)) {
            state.SkipWithError("expose not repaired");
            break;
        }
        XSync(d, False);
    }
    state.SetLabel(state.range(0) == static_cast<int>(RenderMode::dirty) ? "dirty" : "retained");
}
BENCHMARK(BM_HandleExposeFullWindow)
    ->Arg(static_cast<int>(RenderMode::dirty))
    ->Arg(static_cast<int>(RenderMode::retained));

// The fixed price of every whole frame: fill the pixmap, copy it to the window.
void BM_FrameFillAndCopy(benchmark::State& state) {
    if (!open_bench_display()) {
        state.SkipWithError("no display or font");
        return;
    }
    Display* d = bench_display.display;
    render_mode() = RenderMode::retained;
    GC gc = DefaultGC(d, DefaultScreen(d));
    for (auto _ : state) {
        const Drawable frame = begin_frame(d, bench_display.window);
        XSetForeground(d, gc, BlackPixel(d, DefaultScreen(d)));
        XFillRectangle(d, frame, gc, 0, 0, window_width, window_height);
        // Sits inside the loop and ahead of the refresh, so each frame asks for the whole copy
        // anew.
        show_whole_next();
        refresh_back_buffer(d, bench_display.window);
        // Xlib only buffers requests; waiting here puts the server's fill and copy inside the
        // timed iteration.
        XSync(d, False);
    }
}
BENCHMARK(BM_FrameFillAndCopy);

}  // namespace

BENCHMARK_MAIN();

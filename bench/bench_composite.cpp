// Cost of composite_box per call, and the page faults it takes: a button and a plot
// box, from the cache and when rasterised first, onto a window and onto a pixmap.
// Needs DISPLAY (an Xvfb will do).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <sys/resource.h>

#include "frame/x_errors.h"
#include "support/composite_box.h"
#include "toolkit/composite.h"
#include "toolkit/rounded_look.h"

namespace {

// One connection, window, pixmap and GC shared by all the benchmarks, kept open until the process
// ends.
struct Target {
    Display* display = nullptr;
    Window window = 0;
    Pixmap pixmap = 0;
    GC gc = nullptr;
};

Target target;

// Opens the target on the first call; a non-null display marks it as done. After a failed open,
// display stays null, so the next benchmark tries again.
bool open_target() {
    if (target.display) return true;
    target.display = XOpenDisplay(nullptr);
    if (!target.display) return false;
    install_x_error_handler();
    Display* d = target.display;
    const int scr = DefaultScreen(d);
    target.window = XCreateSimpleWindow(d, RootWindow(d, scr), 0, 0, 1000, 300, 0, 0, 0x404040);
    XMapWindow(d, target.window);
    // The root's default depth, which the window inherits too: a GC may only draw on drawables of
    // the depth it was created for, and this one serves both.
    target.pixmap = XCreatePixmap(d, RootWindow(d, scr), 1000, 300, static_cast<unsigned>(DefaultDepth(d, scr)));
    target.gc = XCreateGC(d, target.window, 0, nullptr);
    XSetForeground(d, target.gc, 0x404040);
    // A new pixmap's contents are undefined; this gives it the window's background colour.
    XFillRectangle(d, target.pixmap, target.gc, 0, 0, 1000, 300);
    XSync(d, False);
    return true;
}

// A total for the whole process since its start, so only differences between two readings mean
// anything.
long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

enum Where { on_window, on_pixmap };

void composite(benchmark::State& state, int w, int h, Where where, bool fresh) {
    if (!open_target()) {
        state.SkipWithError("cannot open DISPLAY");
        return;
    }
    rounded_look = RoundedLook{};
    const Drawable d = where == on_window ? target.window : target.pixmap;
    Rgb top{70, 110, 180};
    int k = 0;
    // Read after open_target, so that the faults of connecting and setting up stay out.
    const long faults_before = minor_faults();
    for (auto _ : state) {
        // A new top colour is a new appearance: rasterised on this call.
        if (fresh) {
            // The low byte of k goes to green and the next to red: k = 300 gives {1, 44, 99}.
            // Colours repeat after 65,536 calls.
            top = Rgb{(k >> 8) & 0xFF, k & 0xFF, 99};
            ++k;
        }
        // Corners, not sizes: a 920 x 175 box spans (40, 40) to (960, 215), inside the 1000 x 300
        // target with 40 pixels left beside it.
        const bool ok = composite_box(target.display, d, target.gc, 40, 40, 40 + w, 40 + h, 8, top, {30, 60, 120},
                                      {200, 200, 200}, 1.0);
        // Xlib only queues requests; waiting for the server puts its drawing into the measured
        // time.
        XSync(target.display, False);
        benchmark::DoNotOptimize(ok);
    }
    // The mean over the whole loop, so a costly first call is spread over the iterations.
    state.counters["faults_per_call"] =
        static_cast<double>(minor_faults() - faults_before) / static_cast<double>(state.iterations());
}

void BM_ButtonCached_Window(benchmark::State& s) { composite(s, 180, 34, on_window, false); }
void BM_ButtonCached_Pixmap(benchmark::State& s) { composite(s, 180, 34, on_pixmap, false); }
void BM_ButtonFirst_Pixmap(benchmark::State& s) { composite(s, 180, 34, on_pixmap, true); }
void BM_PlotCached_Window(benchmark::State& s) { composite(s, 920, 175, on_window, false); }
void BM_PlotCached_Pixmap(benchmark::State& s) { composite(s, 920, 175, on_pixmap, false); }
void BM_PlotFirst_Window(benchmark::State& s) { composite(s, 920, 175, on_window, true); }
void BM_PlotFirst_Pixmap(benchmark::State& s) { composite(s, 920, 175, on_pixmap, true); }

}  // namespace

BENCHMARK(BM_ButtonCached_Window)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ButtonCached_Pixmap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ButtonFirst_Pixmap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlotCached_Window)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlotCached_Pixmap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlotFirst_Window)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlotFirst_Pixmap)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

// Per-key cost of a text entry against the X server named by DISPLAY: one key press
// and the entry's redraw, as the window handles typing, for texts of growing length,
// unbounded and full at a limit.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <string>
#include <sys/resource.h>

#include "support/widget_draw.h"
#include "toolkit/style.h"
#include "widgets/text_entry.h"

namespace {

struct BenchEntryDisplay {
    Display* display = nullptr;
    Window window = 0;
    ToolkitContext context;
    PaintList painted;  // the entry's list, its storage reused from key to key
};

BenchEntryDisplay bench;

bool open_bench_display() {
    if (bench.display) return !bench.context.styles.empty();
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const int s = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, 600, 80, 0, BlackPixel(d, s), WhitePixel(d, s));
    XSelectInput(d, w, StructureNotifyMask);
    XMapWindow(d, w);
    XEvent e;
    do XNextEvent(d, &e);
    while (e.type != MapNotify);
    bench.display = d;
    bench.window = w;
    bench.context.display = d;
    bench.context.window = w;
    bench.context.screen = s;
    bench.context.gc = DefaultGC(d, s);
    bench.context.add_style("default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20}, 6, 1,
                            "-misc-fixed-medium-r-normal--13-*");
    return !bench.context.styles.empty();
}

long peak_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The Zone entry's box, focused, caret at the end of `length` bytes.
TextEntry make_entry(int length, int max_length) {
    TextEntry e(bench.display, bench.context.screen, bench.window, bench.context.gc, &bench.context, 10, 20, 150,
                34);
    e.max_length = max_length;
    e.set_text(std::string(static_cast<size_t>(length), 'm'));
    e.focused = true;
    return e;
}

void key_and_draw(TextEntry& e, KeySym keysym, const char* chars) {
    e.key(keysym, chars);
    draw_widget(e, e.window, bench.painted);
    XSync(bench.display, False);
}

// Arg: the text length, no limit. Iterations alternate typing a byte at the end and
// BackSpace, so the length stays at Arg or Arg + 1.
void BM_EntryKeyUnbounded(benchmark::State& state) {
    if (!open_bench_display()) {
        state.SkipWithError("no display or font");
        return;
    }
    TextEntry e = make_entry(static_cast<int>(state.range(0)), 0);
    bool typed = false;
    for (auto _ : state) {
        if (typed) key_and_draw(e, XK_BackSpace, "\b");
        else key_and_draw(e, XK_m, "m");
        typed = !typed;
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_kib()) / 1024.0;
}
BENCHMARK(BM_EntryKeyUnbounded)->Arg(8)->Arg(95)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// Arg: the limit; the text is full, so every typed byte is refused.
void BM_EntryKeyAtLimit(benchmark::State& state) {
    if (!open_bench_display()) {
        state.SkipWithError("no display or font");
        return;
    }
    const int limit = static_cast<int>(state.range(0));
    TextEntry e = make_entry(limit, limit);
    for (auto _ : state) key_and_draw(e, XK_m, "m");
    state.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_kib()) / 1024.0;
}
BENCHMARK(BM_EntryKeyAtLimit)->Arg(8)->Arg(95)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

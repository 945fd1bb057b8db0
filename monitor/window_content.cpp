// Builds the main window's widgets, routes input to them and redraws the window.
#include "monitor/window_content.h"

#include <X11/Xutil.h>
#include <string>

#include "frame/theme.h"
#include "monitor/app.h"
#include "monitor/sampling.h"
#include "monitor/selftest.h"
#include "monitor/sensors.h"
#include "toolkit/back_buffer.h"
#include "toolkit/box_drawing.h"
#include "toolkit/rounded_look.h"
#include "widgets/button.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

GC app_gc = nullptr;
ToolkitContext toolkit_context;

Label* title_label = nullptr;
Label* state_label = nullptr;
Label* status_line_label = nullptr;
Graph* graph = nullptr;
ListView* list_view = nullptr;
Label* count_caption = nullptr;
TextEntry* count_entry = nullptr;
Label* interval_caption = nullptr;
TextEntry* interval_entry = nullptr;
Label* zone_caption = nullptr;
TextEntry* zone_entry = nullptr;
Label* zone_hint_label = nullptr;
Button* sample_button = nullptr;
Button* stop_button = nullptr;
Button* example_button = nullptr;
Button* selftest_button = nullptr;
Label* message_label = nullptr;
TextEntry* key_target_entry = nullptr;
long redraw_count = 0;

namespace {

// The last frame as the screenshot may grab it: written at the end of every full redraw
// and read by the background worker, both with the display lock held.
GrabSource last_frame;

constexpr const char* style_font = "-misc-fixed-medium-r-normal--13-*";

// The areas of the labels and entries whose contents change, as x, y, width, height.
struct Area {
    int x, y, width, height;
};
constexpr Area changing_areas[] = {
    {20, 40, 920, 26}, {20, 68, 920, 26}, {20, 600, 920, 28},
    {90, 495, 70, 34}, {270, 495, 70, 34}, {410, 495, 150, 34},
};

Label* make_label(int x, int y, int width, int height, const std::string& text) {
    Label* label = new Label(app_display, DefaultScreen(app_display), main_window, app_gc, &toolkit_context, x, y,
                             width, height);
    label->set_text(text);
    if (current_theme) label->selection_color = theme_rgb(*current_theme, 2);
    return label;
}

// Longest texts the entries take. Count and Interval accept at most 3600, four digits;
// eight leave room for a sign, leading blanks or zeros, or a larger value (it is clamped).
// A Zone filter longer than any sensor name could match no sensor.
constexpr int count_entry_max_length = 8;
constexpr int interval_entry_max_length = 8;
constexpr int zone_entry_max_length = sizeof(SensorCandidate::name) - 1;

TextEntry* make_entry(int x, int y, int width, int height, const std::string& text, int max_length) {
    TextEntry* entry = new TextEntry(app_display, DefaultScreen(app_display), main_window, app_gc,
                                     &toolkit_context, x, y, width, height);
    if (current_theme) entry->background = theme_rgb(*current_theme, 2);
    entry->max_length = max_length;
    entry->set_text(text);
    entry->placeholder.clear();
    return entry;
}

Button* make_button(int x, int y, int width, int height, const char* caption, void (*action)()) {
    Button* button = new Button(app_display, DefaultScreen(app_display), main_window, app_gc, &toolkit_context, x,
                                y, width, height);
    button->text = caption;
    button->on_click = action;
    return button;
}

TextEntry* selecting_entry() {
    for (TextEntry* e : {count_entry, interval_entry, zone_entry})
        if (e && e->selecting) return e;
    return nullptr;
}

// In immediate mode the frame is drawn over the last one, so every composited box
// (it blends over what is there) needs its area cleared first, shadow margin included.
void clear_composited_areas() {
    const int m = (rounded_look.shadow_offset < 0 ? -rounded_look.shadow_offset : rounded_look.shadow_offset) +
                  rounded_look.shadow_blur + 2;
    auto clear_box = [m](int x0, int y0, int x1, int y1) {
        XClearArea(app_display, main_window, x0 - m, y0 - m, static_cast<unsigned>(x1 - x0 + 2 * m),
                   static_cast<unsigned>(y1 - y0 + 2 * m), False);
    };
    for (Button* b : {sample_button, stop_button, example_button, selftest_button})
        if (b) clear_box(b->x0, b->y0, b->x1, b->y1);
    for (TextEntry* e : {count_entry, interval_entry, zone_entry})
        if (e) clear_box(e->x0, e->y0, e->x1, e->y1);
    if (graph) clear_box(graph->x0, graph->y0, graph->x1, graph->y1);
    if (list_view) clear_box(list_view->x0, list_view->y0, list_view->x1, list_view->y1);
}

}  // namespace

void build_window_content() {
    const int screen = DefaultScreen(app_display);
    app_gc = DefaultGC(app_display, screen);
    toolkit_context.display = app_display;
    toolkit_context.window = main_window;
    toolkit_context.screen = screen;
    toolkit_context.gc = app_gc;
    toolkit_context.active_style = 0;
    toolkit_context.add_style("default", theme_color_or(2, {225, 225, 225}), theme_color_or(5, {120, 120, 120}),
                              theme_color_or(1, {60, 60, 60}), theme_color_or(1, {20, 20, 20}), 6, 1, style_font);
    toolkit_context.add_style("dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200}, {240, 240, 240}, 6, 1,
                              style_font);
    for (int i = 0; i < static_cast<int>(toolkit_context.styles.size()); ++i) {
        if (toolkit_context.styles[static_cast<size_t>(i)].name == "default") {
            toolkit_context.active_style = i;
            break;
        }
    }

    title_label = make_label(20, 12, 920, 26, "warmtrace -- live CPU temperature sparkline over time");
    state_label = make_label(20, 40, 920, 26, "live sampling");
    status_line_label = make_label(20, 68, 920, 26, "");

    graph = new Graph(app_display, screen, main_window, app_gc, &toolkit_context, 20, 100, 920, 175);
    graph->clear_series();
    graph->view_start = 0;
    graph->view_span = 0;
    graph->auto_range = false;
    graph->y_min = 0;
    graph->y_max = 1.0;
    if (current_theme) {
        graph->background = theme_rgb(*current_theme, 0);
        graph->grid = theme_rgb(*current_theme, 5);
        graph->axis = theme_rgb(*current_theme, 6);
    }
    list_view = new ListView(app_display, screen, main_window, app_gc, &toolkit_context, 20, 285, 920, 195);
    list_view->clear_columns();
    list_view->add_column("T S", 110);
    list_view->add_column("TEMP C", 130);
    list_view->add_column("SPARK", 680);
    if (current_theme) {
        list_view->background = theme_rgb(*current_theme, 2);
        list_view->selection = theme_rgb(*current_theme, 4);
        list_view->grid = theme_rgb(*current_theme, 5);
        list_view->disabled_text = theme_rgb(*current_theme, 1);
    }

    count_caption = make_label(20, 495, 70, 34, "Count:");
    count_entry = make_entry(90, 495, 70, 34, "11", count_entry_max_length);
    interval_caption = make_label(175, 495, 95, 34, "Interval(s):");
    interval_entry = make_entry(270, 495, 70, 34, "1", interval_entry_max_length);
    zone_caption = make_label(355, 495, 55, 34, "Zone:");
    zone_entry = make_entry(410, 495, 150, 34, "", zone_entry_max_length);
    zone_hint_label = make_label(575, 495, 365, 34, "empty zone = hottest; mock is synthetic");
    key_target_entry = count_entry;

    sample_button = make_button(20, 545, 180, 34, "Sample now", [] { start_sampling(false); });
    stop_button = make_button(210, 545, 140, 34, "Stop", [] { stop_sampling(); });
    example_button = make_button(360, 545, 220, 34, "Show example data", [] { start_sampling(true); });
    selftest_button = make_button(590, 545, 220, 34, "Run selftest", [] { run_selftest(); });
    message_label = make_label(20, 600, 920, 28, "");
}

bool route_key(XKeyEvent& event) {
    // XLookupString writes no NUL of its own: 31 bytes of 32, terminated at the count.
    char chars[32] = {};
    KeySym keysym = 0;
    int n = XLookupString(&event, chars, 31, &keysym, nullptr);
    chars[n > 0 ? n : 0] = '\0';

    bool entry_took = key_target_entry && key_target_entry->key(keysym, chars);
    if (entry_took) redraw_all();
    for (Button* b : {sample_button, stop_button, example_button, selftest_button})
        if (b && b->key(keysym)) return true;
    if (entry_took) return true;
    if (graph && graph->key(keysym)) return true;
    if (list_view && list_view->key(keysym)) return true;
    return false;
}

bool route_press(int x, int y, unsigned int button) {
    for (Button* b : {sample_button, stop_button, example_button, selftest_button})
        if (b && b->press(x, y, button)) return true;
    for (TextEntry* e : {count_entry, interval_entry, zone_entry}) {
        if (e && e->press(x, y, button)) {
            key_target_entry = e;
            return true;
        }
    }
    if (graph && graph->press(x, y, button)) return true;
    if (list_view && list_view->press(x, y, button)) return true;
    return false;
}

bool route_release(int x, int y, unsigned int button) {
    for (Button* b : {sample_button, stop_button, example_button, selftest_button})
        if (b && b->release(x, y, button)) return true;
    if (button != 1) return false;
    if (TextEntry* e = selecting_entry()) return e->release();
    return graph && graph->release();
}

bool route_motion(int x, int y) {
    if (TextEntry* e = selecting_entry()) e->drag_to(x);
    else if (graph) graph->motion(x, y);
    return true;  // the hover crosshair follows the pointer, so every motion redraws
}

void redraw_all() {
    ++redraw_count;
    // The whole frame under the display lock, so the worker's screenshot never reads the
    // back buffer half composed.
    XLockDisplay(app_display);
    Drawable target = begin_frame(app_display, main_window, app_background_pixel);
    if (target == main_window) {
        for (const Area& a : changing_areas)
            XClearArea(app_display, main_window, a.x, a.y, static_cast<unsigned>(a.width),
                       static_cast<unsigned>(a.height), False);
        if (rounding_active()) clear_composited_areas();
    }
    Widget* order[] = {title_label,    state_label,    status_line_label, graph,          list_view,
                       count_caption,  count_entry,    interval_caption,  interval_entry, zone_caption,
                       zone_entry,     zone_hint_label, sample_button,    stop_button,    example_button,
                       selftest_button, message_label};
    for (Widget* w : order)
        if (w) w->window = target;
    if (title_label) title_label->draw();
    if (state_label) state_label->draw();
    if (status_line_label) status_line_label->draw();
    if (graph) graph->draw();
    if (list_view) list_view->draw();
    if (count_caption) count_caption->draw();
    if (count_entry) count_entry->draw();
    if (interval_caption) interval_caption->draw();
    if (interval_entry) interval_entry->draw();
    if (zone_caption) zone_caption->draw();
    if (zone_entry) zone_entry->draw();
    if (zone_hint_label) zone_hint_label->draw();
    if (sample_button) sample_button->draw();
    if (stop_button) stop_button->draw();
    if (example_button) example_button->draw();
    if (selftest_button) selftest_button->draw();
    if (message_label) message_label->draw();
    XFlush(app_display);
    refresh_back_buffer(app_display, main_window);
    last_frame = back_buffer.valid ? GrabSource{back_buffer.pixmap, back_buffer.width, back_buffer.height} : GrabSource{};
    XUnlockDisplay(app_display);
}

GrabSource frame_grab_source(Display*, Window window) {
    return window == main_window ? last_frame : GrabSource{};
}

void release_window_content() { toolkit_context.styles.clear(); }

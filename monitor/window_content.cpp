// Builds the main window's widgets, routes input to them and redraws the window.
#include "monitor/window_content.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "frame/options.h"
#include "frame/theme.h"
#include "monitor/main_window.h"
#include "monitor/presentation.h"
#include "monitor/run_view.h"
#include "toolkit/back_buffer.h"
#include "toolkit/box_drawing.h"
#include "toolkit/box_image.h"
#include "toolkit/cache_switch.h"
#include "toolkit/compose.h"
#include "toolkit/paint_measures.h"
#include "toolkit/rounded_look.h"
#include "toolkit/window_state.h"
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
WindowFocus window_focus;
WindowAction requested_action = WindowAction::none;

namespace {

// The last frame as the screenshot may grab it: written at the end of every full redraw
// and read by the background worker, both with the display lock held.
GrabSource last_frame;

// A frame drawn on the window cannot be read back where other windows lie over it:
// while a screenshot is pending, each such frame is also composed whole in this pixmap
// of the window's size, and the screenshot grabs that.
struct GrabPixmap {
    Pixmap pixmap = 0;
    int width = 0, height = 0, depth = 0;
};
GrabPixmap grab_pixmap;

constexpr const char* style_font = "-misc-fixed-medium-r-normal--13-*";

constexpr bool role_fits_kind(const WindowRow& row) {
    switch (row.slot.kind) {
    case WidgetKind::label: return row.role == WidgetRole::caption || row.role == WidgetRole::readout;
    case WidgetKind::entry: return row.role == WidgetRole::input;
    case WidgetKind::button: return row.role == WidgetRole::action;
    case WidgetKind::graph:
    case WidgetKind::list_view: return row.role == WidgetRole::view;
    }
    return false;
}
constexpr bool rows_fit_kinds() {
    for (const WindowRow& row : window_rows)
        if (!role_fits_kind(row) || (row.text == nullptr) != (row.role == WidgetRole::view)) return false;
    return true;
}
static_assert(rows_fit_kinds(), "every row's role and text must suit its kind");
constexpr bool names_unique() {
    for (const WindowRow& a : window_rows)
        for (const WindowRow& b : window_rows)
            if (&a != &b && std::string_view(a.name) == b.name) return false;
    return true;
}
static_assert(names_unique(), "window_row finds a row by its name");

Label* make_label(const WindowRow& row) {
    Label* label = new Label(app_display, DefaultScreen(app_display), main_window, app_gc, &toolkit_context, row.x,
                             row.y, row.width, row.height);
    label->set_text(row.text);
    return label;
}

TextEntry* make_entry(const WindowRow& row) {
    TextEntry* entry = new TextEntry(app_display, DefaultScreen(app_display), main_window, app_gc,
                                     &toolkit_context, row.x, row.y, row.width, row.height);
    entry->max_length = row.max_length;
    entry->set_text(row.text);
    entry->placeholder.clear();
    return entry;
}

Button* make_button(const WindowRow& row) {
    Button* button = new Button(app_display, DefaultScreen(app_display), main_window, app_gc, &toolkit_context,
                                row.x, row.y, row.width, row.height);
    button->text = row.text;
    button->on_click = row.on_click;
    return button;
}

Graph* make_graph(const WindowRow& row) {
    Graph* g = new Graph(app_display, DefaultScreen(app_display), main_window, app_gc, &toolkit_context, row.x,
                         row.y, row.width, row.height);
    g->clear_series();
    g->view_start = 0;
    g->view_span = 0;
    g->auto_range = false;
    g->y_min = 0;
    g->y_max = 1.0;
    return g;
}

ListView* make_list_view(const WindowRow& row) {
    ListView* v = new ListView(app_display, DefaultScreen(app_display), main_window, app_gc, &toolkit_context,
                               row.x, row.y, row.width, row.height);
    v->clear_columns();
    add_sample_columns(*v);
    v->on_select = show_pick;  // a row of a run of every sensor picks its sensor
    return v;
}

// The first row of a role for which offer(row) is true; a row whose widget does not
// exist yet is skipped.
template <class F>
const WindowRow* first_taker(WidgetRole role, F offer) {
    for (const WindowRow& row : window_rows)
        if (row.role == role && row_widget(row) && offer(row)) return &row;
    return nullptr;
}

TextEntry* selecting_entry() {
    const WindowRow* row =
        first_taker(WidgetRole::input, [](const WindowRow& r) { return (*r.slot.entry)->selecting; });
    return row ? *row->slot.entry : nullptr;
}

// A widget Tab may give the focus to.
bool takes_focus(const WindowRow& row) {
    const Widget* w = row_widget(row);
    return w && w->visible && w->enabled &&
           std::find(std::begin(focus_roles), std::end(focus_roles), row.role) != std::end(focus_roles);
}

// Gives the focus to row (null: to none), clearing every other widget's flag; true when
// the focus or the way it came changed.
bool set_focus(const WindowRow* row, bool by_keyboard) {
    const bool changed = row != window_focus.row || (row && by_keyboard != window_focus.by_keyboard);
    window_focus = WindowFocus{row, row && by_keyboard};
    for (const WindowRow& r : window_rows) {
        Widget* w = row_widget(r);
        if (!w) continue;
        w->focused = &r == row;
        if (r.slot.kind == WidgetKind::graph) (*r.slot.graph)->show_focus_ring = w->focused && by_keyboard;
        if (r.slot.kind == WidgetKind::list_view) (*r.slot.list_view)->show_focus_ring = w->focused && by_keyboard;
    }
    return changed;
}

// The key offered to the widget of a row: an entry takes the typed characters too.
bool widget_key(const WindowRow& row, KeySym keysym, const char* chars) {
    switch (row.slot.kind) {
    case WidgetKind::entry: return (*row.slot.entry)->key(keysym, chars);
    case WidgetKind::button: return (*row.slot.button)->key(keysym);
    case WidgetKind::graph: return (*row.slot.graph)->key(keysym);
    case WidgetKind::list_view: return (*row.slot.list_view)->key(keysym);
    case WidgetKind::label: return false;
    }
    return false;
}

bool widget_press(const WindowRow& row, int x, int y, unsigned int button) {
    switch (row.slot.kind) {
    case WidgetKind::entry: return (*row.slot.entry)->press(x, y, button);
    case WidgetKind::button: return (*row.slot.button)->press(x, y, button);
    case WidgetKind::graph: return (*row.slot.graph)->press(x, y, button);
    case WidgetKind::list_view: return (*row.slot.list_view)->press(x, y, button);
    case WidgetKind::label: return false;
    }
    return false;
}

// Presses are offered to the buttons, then the entries, then the views.
constexpr WidgetRole press_roles[] = {WidgetRole::action, WidgetRole::input, WidgetRole::view};

// Release and motion of a view; the list takes neither.
bool view_release(const WindowRow& row) { return row.slot.kind == WidgetKind::graph && (*row.slot.graph)->release(); }
bool view_motion(const WindowRow& row, int x, int y) {
    if (row.slot.kind != WidgetKind::graph) return false;
    (*row.slot.graph)->motion(x, y);
    return true;
}

// Drawn straight onto the window, a frame lies over the last one: what the readouts and
// the entries show changes, so their areas are cleared first (an entry's with its focus
// ring, which, two pixels wide on its outline, reaches a pixel beyond the box). A view's
// ring is in its list's reach, which draw_immediate clears when the list changed.
std::vector<PixelRect> changing_areas() {
    std::vector<PixelRect> areas;
    for (const WindowRow& row : window_rows) {
        if (!row_widget(row)) continue;
        if (row.role == WidgetRole::readout) areas.push_back({row.x, row.y, row.right(), row.bottom()});
        if (row.role == WidgetRole::input) areas.push_back({row.x - 2, row.y - 2, row.right() + 2, row.bottom() + 2});
    }
    return areas;
}

constexpr std::size_t row_count = std::size(window_rows);

// Each row's list in its current state, painted afresh every frame (storage kept).
std::array<PaintList, row_count> row_lists;
// What the last frame composed in the back buffer left, and the last drawn on the window.
LastFrame last_composed;
LastImmediate last_immediate;

DrawTarget window_target(Drawable d) {
    return DrawTarget{app_display, DefaultScreen(app_display), d, app_gc, 0, 0, 0, nullptr};
}

// The frame just drawn on the window, composed again in the grab pixmap over the
// background: what the screenshot grabs.
GrabSource compose_grab_frame();

}  // namespace

Widget* row_widget(const WindowRow& row) {
    switch (row.slot.kind) {
    case WidgetKind::label: return *row.slot.label;
    case WidgetKind::entry: return *row.slot.entry;
    case WidgetKind::button: return *row.slot.button;
    case WidgetKind::graph: return *row.slot.graph;
    case WidgetKind::list_view: return *row.slot.list_view;
    }
    return nullptr;
}

void paint_row(const WindowRow& row, PaintList& out) {
    switch (row.slot.kind) {
    case WidgetKind::label: (*row.slot.label)->paint(out); break;
    case WidgetKind::entry: (*row.slot.entry)->paint(out); break;
    case WidgetKind::button: (*row.slot.button)->paint(out); break;
    case WidgetKind::graph: (*row.slot.graph)->paint(out); break;
    case WidgetKind::list_view: (*row.slot.list_view)->paint(out); break;
    }
    // A caption never changes: all of it is the back, under the boxes drawn after it.
    if (row.role == WidgetRole::caption) out.begin_front();
}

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

    for (const WindowRow& row : window_rows) {
        switch (row.slot.kind) {
        case WidgetKind::label: *row.slot.label = make_label(row); break;
        case WidgetKind::entry: *row.slot.entry = make_entry(row); break;
        case WidgetKind::button: *row.slot.button = make_button(row); break;
        case WidgetKind::graph: *row.slot.graph = make_graph(row); break;
        case WidgetKind::list_view: *row.slot.list_view = make_list_view(row); break;
        }
    }
    window_focus = WindowFocus{};
}

void add_sample_columns(ListView& list) {
    for (const SampleColumn& c : sample_columns) list.add_column(c.title, c.width);
}

WindowKeyAction window_key_action(KeySym keysym, unsigned int state) {
    for (const WindowKey& k : window_keys)
        if (k.keysym == keysym && (state & k.modifiers) == k.modifiers) return k.action;
    return WindowKeyAction::none;
}

const WindowRow* next_focus(const WindowRow* from, bool backward) {
    // The rows in Tab order; from's place in it, or one before the first (after the last).
    std::array<const WindowRow*, row_count> order{};
    std::size_t n = 0, at = 0;
    for (WidgetRole role : focus_roles)
        for (const WindowRow& row : window_rows)
            if (row.role == role) {
                if (&row == from) at = n;
                order[n++] = &row;
            }
    if (!from || order[at] != from) at = backward ? 0 : n - 1;
    for (std::size_t step = 1; step <= n; ++step) {
        const WindowRow* row = order[(backward ? at + n - step : at + step) % n];
        if (takes_focus(*row)) return row;
    }
    return nullptr;
}

KeyOutcome route_key(XKeyEvent& event) {
    // XLookupString writes no NUL of its own: 31 bytes of 32, terminated at the count.
    char chars[32] = {};
    KeySym keysym = 0;
    int n = XLookupString(&event, chars, 31, &keysym, nullptr);
    chars[n > 0 ? n : 0] = '\0';

    const WindowKeyAction action = window_key_action(keysym, event.state);
    if (action == WindowKeyAction::close) return KeyOutcome::close;
    if (action != WindowKeyAction::none) {
        const WindowRow* to = next_focus(window_focus.row, action == WindowKeyAction::focus_previous);
        return to && set_focus(to, true) ? KeyOutcome::consumed : KeyOutcome::ignored;
    }
    const WindowRow* focus = window_focus.row;
    return focus && widget_key(*focus, keysym, chars) ? KeyOutcome::consumed : KeyOutcome::ignored;
}

bool route_press(int x, int y, unsigned int button) {
    // The wheel (buttons 4 to 7) scrolls what is under the pointer without taking the
    // keyboard from the widget that has it.
    const bool wheel = button >= 4 && button <= 7;
    const WindowRow* focused_by = nullptr;
    // Whether the press focuses a widget shows in its flag, cleared for the offer and
    // set again by a hit (on the graph with any button, consumed or not).
    const auto offer = [&](const WindowRow& row) {
        Widget* w = row_widget(row);
        const bool was = w->focused;
        w->focused = false;
        const bool took = widget_press(row, x, y, button);
        if (w->focused && !wheel) focused_by = &row;
        else w->focused = was;
        return took;
    };
    bool consumed = false;
    for (WidgetRole role : press_roles)
        if (!consumed) consumed = first_taker(role, offer) != nullptr;
    // The focus moving redraws even when no widget consumed the press: the rings change.
    const bool moved = focused_by && set_focus(focused_by, false);
    return consumed || moved;
}

bool route_release(int x, int y, unsigned int button) {
    if (first_taker(WidgetRole::action, [&](const WindowRow& r) { return (*r.slot.button)->release(x, y, button); }))
        return true;
    if (button != 1) return false;
    if (TextEntry* e = selecting_entry()) return e->release();
    return first_taker(WidgetRole::view, view_release) != nullptr;
}

bool route_motion(int x, int y) {
    if (TextEntry* e = selecting_entry()) e->drag_to(x);
    else first_taker(WidgetRole::view, [&](const WindowRow& r) { return view_motion(r, x, y); });
    return true;  // the hover crosshair follows the pointer, so every motion redraws
}

void draw_window_content(Drawable target) {
    std::array<PaintList, row_count> lists;
    for (std::size_t i = 0; i < row_count; ++i)
        if (row_widget(window_rows[i])) paint_row(window_rows[i], lists[i]);
    draw_in_order(window_target(target), lists);
}

void redraw_all() {
    // The whole frame under the display lock, so the worker's screenshot never reads the
    // back buffer half composed.
    XLockDisplay(app_display);
    for (std::size_t i = 0; i < row_count; ++i) {
        row_lists[i].clear();
        if (row_widget(window_rows[i])) paint_row(window_rows[i], row_lists[i]);
    }
    const Drawable target = begin_frame(app_display, main_window);
    std::vector<PixelRect> changed;
    if (target == main_window) {
        draw_immediate(last_immediate, window_target(main_window), row_lists, changing_areas());
        XFlush(app_display);
        last_composed.drawn = false;  // the back buffer no longer holds the last frame
    } else {
        const DrawTarget buffer{app_display, DefaultScreen(app_display), target, app_gc, back_buffer.width,
                                back_buffer.height, known_window.depth, nullptr};
        changed = compose_frame(last_composed, buffer, app_background_pixel, row_lists, back_buffer.fresh);
    }
    refresh_back_buffer(app_display, main_window, changed);
    // The back buffer holds every frame composed in it whole, exposed or not: a window
    // covered since it was mapped is grabbed right too.
    if (target != main_window) last_frame = GrabSource{target, back_buffer.width, back_buffer.height};
    else if (!common_options.screenshot_path.empty()) last_frame = compose_grab_frame();
    else last_frame = GrabSource{};
    XUnlockDisplay(app_display);
}

namespace {

GrabSource compose_grab_frame() {
    const WindowState& state = known_window;
    if (state.window != main_window || state.width <= 0 || state.height <= 0) return GrabSource{};
    GrabPixmap& g = grab_pixmap;
    if (g.pixmap == 0 || g.width != state.width || g.height != state.height || g.depth != state.depth) {
        if (g.pixmap != 0) XFreePixmap(app_display, g.pixmap);
        g = GrabPixmap{XCreatePixmap(app_display, main_window, static_cast<unsigned>(state.width),
                                     static_cast<unsigned>(state.height), static_cast<unsigned>(state.depth)),
                       state.width, state.height, state.depth};
    }
    GC gc = DefaultGC(app_display, DefaultScreen(app_display));
    XSetForeground(app_display, gc, app_background_pixel);
    XFillRectangle(app_display, g.pixmap, gc, 0, 0, static_cast<unsigned>(g.width), static_cast<unsigned>(g.height));
    draw_in_order(window_target(g.pixmap), row_lists);
    return GrabSource{g.pixmap, g.width, g.height};
}

}  // namespace

GrabSource frame_grab_source(Display*, Window window) {
    return window == main_window ? last_frame : GrabSource{};
}

void release_window_content() { toolkit_context.styles.clear(); }

// The main window's widgets at their fixed places, described once in window_rows;
// the routing of input events to them, the draw order and the areas cleared before
// a frame are all read from that table.
#pragma once
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstddef>
#include <string_view>

#include "frame/screenshot.h"
#include "monitor/sensors.h"
#include "toolkit/style.h"

struct PaintList;
struct Widget;
struct Label;
struct TextEntry;
struct Button;
struct Graph;
struct ListView;

extern GC app_gc;
extern ToolkitContext toolkit_context;

extern Label* title_label;
extern Label* state_label;
extern Label* status_line_label;
extern Graph* graph;
extern ListView* list_view;
extern Label* count_caption;
extern TextEntry* count_entry;
extern Label* interval_caption;
extern TextEntry* interval_entry;
extern Label* zone_caption;
extern TextEntry* zone_entry;
extern Label* zone_hint_label;
extern Button* sample_button;
extern Button* stop_button;
extern Button* example_button;
extern Button* selftest_button;
extern Label* message_label;

// What a button asks of the run. A click records it in requested_action; the event loop
// carries it out (perform_window_action) before it draws again.
enum class WindowAction { none, sample_live, show_example, stop, selftest };
extern WindowAction requested_action;

// The window's size when no geometry is asked for.
inline constexpr int default_window_width = 960;
inline constexpr int default_window_height = 680;

enum class WidgetKind { label, entry, button, graph, list_view };

// What a widget does in this window; the routing and the frame go by it.
enum class WidgetRole {
    caption,  // a label painted over the background, never changed
    readout,  // a label whose text changes: its area is cleared before a frame on the window
    input,    // an entry: after the buttons for presses
    action,   // a button: offered presses and releases before anything else
    view,     // the graph and the list: what buttons and entries leave
};

// The process-wide pointer a row's widget is kept in; its type gives the kind.
struct WidgetSlot {
    WidgetKind kind;
    Label** label = nullptr;
    TextEntry** entry = nullptr;
    Button** button = nullptr;
    Graph** graph = nullptr;
    ListView** list_view = nullptr;

    constexpr WidgetSlot(Label** p) : kind(WidgetKind::label), label(p) {}
    constexpr WidgetSlot(TextEntry** p) : kind(WidgetKind::entry), entry(p) {}
    constexpr WidgetSlot(Button** p) : kind(WidgetKind::button), button(p) {}
    constexpr WidgetSlot(Graph** p) : kind(WidgetKind::graph), graph(p) {}
    constexpr WidgetSlot(ListView** p) : kind(WidgetKind::list_view), list_view(p) {}
};

// One widget of the window: x, y, width, height in pixels (the Widget header stores
// x1 = x + width, y1 = y + height).
struct WindowRow {
    const char* name;  // the slot's name, for looking a row up and for messages
    WidgetSlot slot;
    WidgetRole role;
    int x, y, width, height;
    const char* text;              // label text, entry text or button caption; null for the views
    void (*on_click)() = nullptr;  // buttons only: records the button's request
    int max_length = 0;            // entries only: the longest text it takes, in bytes

    constexpr int right() const { return x + width; }
    constexpr int bottom() const { return y + height; }
    constexpr int mid_x() const { return x + width / 2; }
    constexpr int mid_y() const { return y + height / 2; }
};

// Longest texts the entries take. Count and Interval accept at most 3600, four digits;
// eight leave room for a sign, leading blanks or zeros, or a larger value (it is clamped).
// A Zone filter longer than any sensor name could match no sensor.
inline constexpr int count_entry_max_length = 8;
inline constexpr int interval_entry_max_length = 8;
inline constexpr int zone_entry_max_length = sizeof(SensorCandidate::name) - 1;

// Construction order, which is also the draw order; within a role, the table order is
// the order in which events are offered.
inline constexpr WindowRow window_rows[] = {
    // name, slot, role, x, y, width, height, text[, click action[, longest text]]
    {"title_label", &title_label, WidgetRole::caption, 20, 12, 920, 26,
     "warmtrace -- live CPU temperature sparkline over time"},
    {"state_label", &state_label, WidgetRole::readout, 20, 40, 920, 26, "live sampling"},
    {"status_line_label", &status_line_label, WidgetRole::readout, 20, 68, 920, 26, ""},
    {"graph", &graph, WidgetRole::view, 20, 100, 920, 175, nullptr},
    {"list_view", &list_view, WidgetRole::view, 20, 285, 920, 195, nullptr},
    {"count_caption", &count_caption, WidgetRole::caption, 20, 495, 70, 34, "Count:"},
    {"count_entry", &count_entry, WidgetRole::input, 90, 495, 70, 34, "11", nullptr, count_entry_max_length},
    {"interval_caption", &interval_caption, WidgetRole::caption, 175, 495, 95, 34, "Interval(s):"},
    {"interval_entry", &interval_entry, WidgetRole::input, 270, 495, 70, 34, "1", nullptr,
     interval_entry_max_length},
    {"zone_caption", &zone_caption, WidgetRole::caption, 355, 495, 55, 34, "Zone:"},
    {"zone_entry", &zone_entry, WidgetRole::input, 410, 495, 150, 34, "", nullptr, zone_entry_max_length},
    {"zone_hint_label", &zone_hint_label, WidgetRole::caption, 575, 495, 365, 34,
     "empty zone = hottest; mock is synthetic"},
    {"sample_button", &sample_button, WidgetRole::action, 20, 545, 180, 34, "Sample now",
     [] { requested_action = WindowAction::sample_live; }},
    {"stop_button", &stop_button, WidgetRole::action, 210, 545, 140, 34, "Stop", [] { requested_action = WindowAction::stop; }},
    {"example_button", &example_button, WidgetRole::action, 360, 545, 220, 34, "Show example data",
     [] { requested_action = WindowAction::show_example; }},
    {"selftest_button", &selftest_button, WidgetRole::action, 590, 545, 220, 34, "Run selftest",
     [] { requested_action = WindowAction::selftest; }},
    {"message_label", &message_label, WidgetRole::readout, 20, 600, 920, 28, ""},
};

// The row named so, found while compiling: window_row("stop_button"). A name without
// a row runs past the table, which does not compile.
consteval const WindowRow& window_row(std::string_view name) {
    std::size_t i = 0;
    while (window_rows[i].name != name) ++i;
    return window_rows[i];
}

// The roles Tab passes the focus through, in this order, each in table order: the
// entries, the buttons, then the graph and the list.
inline constexpr WidgetRole focus_roles[] = {WidgetRole::input, WidgetRole::action, WidgetRole::view};

// The one widget that holds the keyboard focus: every key press goes to it alone, and
// it alone has its focused flag set. None at start; a press that focuses a widget
// moves it there, Tab and Shift+Tab along focus_roles.
struct WindowFocus {
    const WindowRow* row = nullptr;  // null: no widget holds it
    bool by_keyboard = false;        // reached by Tab or Shift+Tab: only then do the graph and the list ring it
};
extern WindowFocus window_focus;

// What a key press does before the focused widget sees it.
enum class WindowKeyAction { none, focus_next, focus_previous, close };
struct WindowKey {
    KeySym keysym;
    unsigned int modifiers;  // each of these held; others may be too
    WindowKeyAction action;
};
// The window's own keys; the first row that matches applies.
inline constexpr WindowKey window_keys[] = {
    {XK_Tab, ShiftMask, WindowKeyAction::focus_previous},
    {XK_ISO_Left_Tab, 0, WindowKeyAction::focus_previous},  // what Shift+Tab gives in most keymaps
    {XK_Tab, 0, WindowKeyAction::focus_next},
    {XK_q, ControlMask, WindowKeyAction::close},
    {XK_Q, ControlMask, WindowKeyAction::close},  // with Shift or Caps Lock
    {XK_w, ControlMask, WindowKeyAction::close},
    {XK_W, ControlMask, WindowKeyAction::close},
};
// The action of the first row of window_keys for keysym with the modifiers of state.
WindowKeyAction window_key_action(KeySym keysym, unsigned int state);

// The widget a row's slot holds (null before build_window_content).
Widget* row_widget(const WindowRow& row);

// Appends what the row's widget paints in its current state, in its back and front
// parts as this window draws them (a caption is all back).
void paint_row(const WindowRow& row, PaintList& out);

// Styles and every widget, in table order, with the theme's overrides.
void build_window_content();

// Adds the sample table's columns (sample_columns) to the list, in order.
void add_sample_columns(ListView& list);

// The row Tab (forward) or Shift+Tab (backward) gives the focus to from `from` (null:
// none holds it; then the first or the last), in focus_roles' order, wrapping around.
// Rows whose widget cannot take it (not built, hidden or disabled) are passed over;
// null when none can.
const WindowRow* next_focus(const WindowRow* from, bool backward);

// What a key press came to: no widget took it; the focused widget or a focus move took
// it (the loop redraws); or it asks to close the window (Ctrl+Q, Ctrl+W), which the
// loop does as for the window manager's close.
enum class KeyOutcome { ignored, consumed, close };

// Routing; nothing here draws. A key press comes to its outcome; the others are true
// when a widget consumed the event or the focus moved (the loop then redraws).
KeyOutcome route_key(XKeyEvent& event);
// A press that focuses a widget (by the widget's own rule: a hit with button 1 on a
// button, an entry or the list, with any button on the graph) gives it the focus,
// whether or not the widget consumed the press; the wheel (buttons 4 to 7) gives none.
bool route_press(int x, int y, unsigned int button);
bool route_release(int x, int y, unsigned int button);
bool route_motion(int x, int y);

// The frame: every widget painted; composed off-screen in the dirty and retained modes
// (again only where a widget's paint changed, toolkit/compose.h) and put on the window
// where it changed; drawn whole straight onto the window in immediate mode. It ends
// with a flush, which also reads into the queue whatever the server has sent: the
// event loop then looks at the queue without reading again.
void redraw_all();

// The window's last complete frame off screen: the back buffer it was composed in
// (dirty and retained modes) or, while a screenshot is pending, the pixmap a frame drawn
// on the window is composed in again (immediate mode); else nothing. What the screenshot
// grabs, so windows on top do not show in it. Called by the background worker with the
// display lock held.
GrabSource frame_grab_source(Display* display, Window window);

// Draws every widget in the draw order onto target, over what it holds: the whole
// of a frame after the target's preparation (a pixmap filled with the background gets
// the full redraw of the current state).
void draw_window_content(Drawable target);

// Releases the context's style list when the window closes.
void release_window_content();

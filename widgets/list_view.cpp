// The list view: pure layout of its four modes, input handling and its paint list.
#include "widgets/list_view.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "toolkit/box_drawing.h"
#include "toolkit/rounded_look.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"
#include "widgets/focus_ring.h"
#include "widgets/theme_colors.h"

namespace {

// Turns a view's fields into pixel geometry, applies presses, wheel steps and keys to them, and
// emits paint commands. The free functions work on plain numbers, and painting and hit testing
// share the same row heights and tile pitch, so a click lands on what was drawn. Input handling
// changes selected, first_visible and focused; painting reads them and picks one of three body
// painters by mode. In the row modes first_visible ties it together: keys and wheel move it,
// presses add it to the row under the pointer, and the painters start from it.
constexpr KeySym key_left = 0xff51;
constexpr KeySym key_up = 0xff52;
constexpr KeySym key_right = 0xff53;
constexpr KeySym key_down = 0xff54;
constexpr KeySym key_page_up = 0xff55;
constexpr KeySym key_page_down = 0xff56;
// X delivers wheel notches as presses of buttons 4 and 5, so they arrive through press like
// clicks.
constexpr unsigned int wheel_up = 4;
constexpr unsigned int wheel_down = 5;

// The inner size is 4 pixels less than the 78 by 66 tile pitch each way, which leaves a gap
// between the highlights of neighbouring tiles.
constexpr int tile_inner_width = 74;
constexpr int tile_inner_height = 62;
// A label of this full width, centred in the 74 inner pixels, keeps 3 pixels free on either side.
constexpr int tile_label_width = 68;

// Icon size of a list row: 14 small, 22 large.
int list_icon_size(ListViewMode mode) { return mode == ListViewMode::large_list ? 22 : 14; }

// The modes are named one by one, so a value outside the enumeration is no list mode here, and
// list_scrolled_first leaves its scroll position alone.
bool is_list_mode(ListViewMode mode) {
    return mode == ListViewMode::small_list || mode == ListViewMode::large_list || mode == ListViewMode::details;
}

// Indices are computed wide so a far-scrolled view cannot overflow; anything outside
// int is no row.
int narrow_index(long long index) { return index < 0 || index > INT_MAX ? -1 : static_cast<int>(index); }

// Saturates at the int limits instead of wrapping, so an extreme wide result keeps its sign and
// order.
int clamp_to_int(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// Sums the widths before column i, so resizing one column shifts all those after it. With x0 = 10
// and widths 130 and 70, column 2 starts at 10 + 2 + 130 + 70 = 212.
int column_left(const std::vector<ListColumn>& columns, int x0, std::size_t i) {
    int x = x0 + 2;
    for (std::size_t c = 0; c < i; ++c) x += columns[c].width;
    return x;
}

// What one body build paints with.
struct BodyPaint {
    // The style, metrics and paint list are held by reference, so a BodyPaint must not outlive the
    // call that builds it.
    const Style& style;
    const ListFontMetrics& m;
    PaintColor text;
    PaintColor selection;
    PaintColor grid;
    PaintList& out;

    void add_text(int x, int y, const std::string& s) const { out.text(x, y, m.font, text, s); }
    void add_text(int x, int y, PaintColor color, const std::string& s) const { out.text(x, y, m.font, color, s); }
    void selection_fill(int x0, int y0, int x1, int y1) const { out.fill(x0, y0, x1, y1, selection); }
    void grid_line(int x0, int y0, int x1, int y1) const { out.line(x0, y0, x1, y1, grid); }
    void panel(int x0, int y0, int x1, int y1) const { paint_panel(out, style, x0, y0, x1, y1); }
    // The rows are the front, drawn in the lines the back leaves.
    void begin_rows() const {
        out.begin_front();
        out.line_width(style.border_width);
    }
};

// Row n's text colour: its own where row_colors gives one readable where it lies, while enabled.
PaintColor row_text(const ListView& v, long long n, PaintColor text) {
    if (!v.enabled || n < 0 || n >= static_cast<long long>(v.row_colors.size())) return text;
    const Rgb c = v.row_colors[static_cast<std::size_t>(n)];
    // The test is against what lies under the text, so a row's own colour can hold on the
    // background and give way to the default while the row is selected.
    return list_row_color_readable(c, n == v.selected ? v.selection : v.background) ? rgb_color(c) : text;
}

// WCAG 2 relative luminance of an sRGB colour.
double relative_luminance(Rgb c) {
    // Undoes the sRGB encoding of one channel: a straight line near black, a power curve above it.
    // The clamp keeps a channel outside 0 to 255 from leaving the 0 to 1 range.
    const auto linear = [](int v) {
        const double s = std::clamp(v, 0, 255) / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// The argument order does not matter, since the lighter colour is always divided by the darker.
// The 0.05 keeps the divisor above zero: black on white gives 1.05 / 0.05 = 21, equal colours give
// 1.
double contrast_ratio(Rgb a, Rgb b) {
    const double la = relative_luminance(a), lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Paints the header before begin_rows and the rows after it. The row count is checked only after
// the header, so a view too short for a row still shows its titles.
void details_paints(const ListView& v, const BodyPaint& out) {
    const ListFontMetrics& m = out.m;
    int width = v.x1 - v.x0;
    for (std::size_t i = 0; i < v.columns.size(); ++i) {
        int x = column_left(v.columns, v.x0, i);
        const int right = list_column_right(v, x, v.columns[i].width);
        if (right <= x) continue;  // the column lies beyond the view's inner edge
        out.panel(x, v.y0 + 1, right, v.y0 + v.header_height);
        // Centres the text by its ascent and descent. With a header of 20, ascent 11 and descent
        // 3, the baseline is 1 + 27 / 2 = 14 pixels below y0.
        out.add_text(x + 5, v.y0 + 1 + (v.header_height + m.ascent - m.descent - 1) / 2, v.columns[i].title);
    }
    out.begin_rows();
    int count = list_visible_rows(v.mode, v.y1 - v.y0, v.header_height, v.row_height);
    if (count <= 0 || v.first_visible < 0) return;
    for (int k = 0; k < count; ++k) {
        long long n = static_cast<long long>(v.first_visible) + k;
        if (n >= static_cast<long long>(v.rows.size())) break;
        // The first row starts at header_height + 2, the same offset list_press_index subtracts.
        // Change both together or clicks will pick the wrong row.
        int y = v.y0 + v.header_height + 2 + k * v.row_height;
        if (n == v.selected)
            out.selection_fill(v.x0 + 2, y, v.x0 + 2 + (width - 4), y + v.row_height);
        out.grid_line(v.x0 + 2, y + v.row_height, v.x1 - 2, y + v.row_height);
        const std::vector<std::string>& cells = v.rows[static_cast<std::size_t>(n)];
        const PaintColor color = row_text(v, n, out.text);
        // A short row leaves its last columns blank, and cells beyond the last column are not
        // drawn.
        std::size_t shown = std::min(cells.size(), v.columns.size());
        for (std::size_t c = 0; c < shown; ++c) {
            int x = column_left(v.columns, v.x0, c);
            const int baseline = y + (v.row_height + m.ascent - m.descent) / 2;
            // What elide_text gives, without copying a cell that fits.
            const int available = list_column_right(v, x, v.columns[c].width) - x - 8;
            // The slot counts rows on screen, not rows of data, so the kept widths stay bounded by
            // what is visible. With 3 columns, column 1 of the third drawn row is slot 2 * 3 + 1 =
            // 7.
            const std::size_t slot = static_cast<std::size_t>(k) * v.columns.size() + c;
            // A column with 7 pixels or less is not measured at all; the 0 is never taken as a
            // fit, because the next test checks available again and goes on to elide_text.
            const int width = available <= 7 ? 0 : m.kept ? m.kept->width(slot, m.font, cells[c]) : m.width_of(cells[c]);
            if (available > 7 && width <= available)
                out.add_text(x + 5, baseline, color, cells[c]);
            else
                out.add_text(x + 5, baseline, color, elide_text(cells[c], available, cell_elision, m.width_of));
        }
    }
}

// Paints both list sizes, and also modes outside the enumeration, which get the small layout.
// There is no header, so rows start 2 pixels below the top.
void list_row_paints(const ListView& v, const BodyPaint& out) {
    out.begin_rows();
    const ListFontMetrics& m = out.m;
    int width = v.x1 - v.x0;
    int h = list_body_row_height(v.mode, v.row_height);
    int s = list_icon_size(v.mode);
    int count = list_visible_rows(v.mode, v.y1 - v.y0, v.header_height, v.row_height);
    if (count <= 0 || v.first_visible < 0) return;
    for (int k = 0; k < count; ++k) {
        long long n = static_cast<long long>(v.first_visible) + k;
        if (n >= static_cast<long long>(v.rows.size())) break;
        int y = v.y0 + 2 + k * h;
        if (n == v.selected) out.selection_fill(v.x0 + 2, y, v.x0 + 2 + (width - 4), y + h);
        // Centres the icon in the row: a 14 pixel icon in a 20 pixel row has 3 pixels above it, a
        // 22 pixel icon in a 30 pixel row has 4.
        int top = y + (h - s) / 2;
        out.panel(v.x0 + 6, top, v.x0 + 6 + s, top + s);
        const std::vector<std::string>& cells = v.rows[static_cast<std::size_t>(n)];
        // Only the first cell is shown, 6 pixels right of the icon. A row without cells still gets
        // its highlight and icon.
        if (!cells.empty())
            out.add_text(v.x0 + s + 12, y + (h + m.ascent - m.descent) / 2, row_text(v, n, out.text), cells[0]);
    }
}

void icon_paints(const ListView& v, const BodyPaint& out) {
    out.begin_rows();
    const ListFontMetrics& m = out.m;
    int width = v.x1 - v.x0;
    // The INT_MAX bound keeps the index within what list_tile_origin takes.
    for (std::size_t i = 0; i < v.rows.size() && i <= static_cast<std::size_t>(INT_MAX); ++i) {
        TileOrigin o = list_tile_origin(static_cast<int>(i), width);
        int x = v.x0 + o.x;
        int y = v.y0 + o.y;
        // Tiles are laid out line by line downwards, so once one does not fit whole, no later one
        // can. first_visible plays no part here.
        if (y + list_tile_height > v.y1) break;
        if (static_cast<long long>(i) == v.selected)
            out.selection_fill(x, y, x + tile_inner_width, y + tile_inner_height);
        out.panel(x + 20, y + 3, x + 54, y + 37);
        std::string label = v.rows[i].empty() ? std::string() : elide_text(v.rows[i][0], tile_label_width, cell_elision, m.width_of);
        if (label.empty()) continue;
        int label_width = m.width_of(label);
        // The label is centred in the 22 pixels from y + 40 to the tile's inner bottom at y + 62.
        out.add_text(x + (tile_inner_width - label_width) / 2, y + 40 + (22 + m.ascent - m.descent) / 2,
                     row_text(v, static_cast<long long>(i), out.text), std::move(label));
    }
}

}  // namespace

// The sum is made wide so a huge column width cannot overflow. With x1 = 300, a 110 pixel column
// at 212 ends at 298, not 322. For a column beyond the edge the result can be at or left of x,
// which callers must check.
int list_column_right(const ListView& view, int x, int column_width) {
    return static_cast<int>(std::min<long long>(static_cast<long long>(x) + column_width, view.x1 - 2));
}

// The minimum of 1 matters beyond layout: list_tile_origin divides by this value.
int list_icon_columns(int width) { return std::max(1, width / list_tile_width); }

int list_body_row_height(ListViewMode mode, int row_height) {
    switch (mode) {
    case ListViewMode::details: return row_height;
    case ListViewMode::large_list: return 30;
    default: return 20;
    }
}

int list_visible_rows(ListViewMode mode, int height, int header_height, int row_height) {
    if (mode == ListViewMode::icons) return 0;
    int h = list_body_row_height(mode, row_height);
    if (h <= 0) return 0;
    // The 4 is 2 pixels above and 2 below the rows. Height 200 with a header of 20 and rows of 18
    // leaves 176, which is 9 whole rows; a partial row is not counted.
    long long body = static_cast<long long>(height) - 4 - (mode == ListViewMode::details ? header_height : 0);
    return std::max(0, clamp_to_int(body / h));
}

int list_press_index(ListViewMode mode, int dx, int dy, int width, int header_height, int row_height,
                     int first_visible) {
    if (mode == ListViewMode::icons) {
        int column = (dx - 4) / list_tile_width;
        int line = (dy - 4) / list_tile_height;
        int per_line = list_icon_columns(width);
        // Without the column bound, a press right of the last tile would count as a tile on the
        // next line. At width 200 there are 2 per line, and dx = 170 gives column 2, which would
        // become index 2.
        if (column < 0 || line < 0 || column >= per_line) return -1;
        return narrow_index(static_cast<long long>(line) * per_line + column);
    }
    if (mode == ListViewMode::details && dy < header_height) return -1;
    int h = list_body_row_height(mode, row_height);
    if (h <= 0) return -1;
    long long offset = static_cast<long long>(dy) - 2 - (mode == ListViewMode::details ? header_height : 0);
    // With a header of 20, rows of 18 and first_visible 5, dy = 60 gives (60 - 2 - 20) / 18 = 2,
    // so row 7.
    return narrow_index(offset / h + first_visible);
}

// Scrolls no further than needed: a row above the view becomes the first one, a row below it the
// last. With 9 rows drawn from row 0, selecting row 12 gives 12 - 9 + 1 = 4, which draws rows 4 to
// 12.
int list_scrolled_first(ListViewMode mode, int selected, int first_visible, int height, int header_height,
                        int row_height) {
    if (!is_list_mode(mode) || list_body_row_height(mode, row_height) <= 0) return first_visible;
    int count = list_visible_rows(mode, height, header_height, row_height);
    if (selected < first_visible) return selected;
    if (static_cast<long long>(selected) >= static_cast<long long>(first_visible) + count)
        return clamp_to_int(static_cast<long long>(selected) - count + 1);
    return first_visible;
}

int list_scrolled_by(int first_visible, long long delta, int row_count, int visible) {
    // The last allowed start shows the final row at the bottom: 20 rows with 9 visible stop at 11.
    // The clamp also brings back a start that was already beyond it.
    const long long last_first = std::max(0, row_count - std::max(0, visible));
    return clamp_to_int(std::clamp(static_cast<long long>(first_visible) + delta, 0LL, last_first));
}

// In icons mode a page is columns times whole tile lines: 200 by 200 pixels gives 2 * 2 = 4. The
// minimum of 1 lets a page key move even in a tiny view.
int list_page_step(ListViewMode mode, int width, int height, int header_height, int row_height) {
    if (mode == ListViewMode::icons)
        return std::max(1, list_icon_columns(width) * std::max(1, (height - 4) / list_tile_height));
    return std::max(1, list_visible_rows(mode, height, header_height, row_height));
}

bool list_at_end(ListPlace place, int row_count, int visible) {
    if (row_count <= 0) return true;
    const long long newest = row_count - 1;
    // Both halves are needed: a user who selected the newest row but scrolled it out of view is
    // not at the end.
    return place.selected == newest && place.first_visible <= newest &&
           newest < static_cast<long long>(place.first_visible) + visible;
}

ListPlace list_followed_place(ListPlace before, int before_count, int row_count, int dropped, int visible) {
    // The end is judged with the old row count, as the appended rows would already make the old
    // place look out of date. With 9 visible, place {9, 1} of 10 rows is at the end, and 12 rows
    // then give {11, 3}.
    if (list_at_end(before, before_count, visible)) {
        const int newest = std::max(0, row_count - 1);
        return {row_count > 0 ? newest : 0, std::max(0, newest - std::max(1, visible) + 1)};
    }
    // Dropping rows from the front lowers every remaining index by that number: selection 5 with 2
    // dropped becomes 3, still the same row.
    const long long selected = static_cast<long long>(before.selected) - dropped;
    const long long first = static_cast<long long>(before.first_visible) - dropped;
    return {selected < 0 ? -1 : clamp_to_int(selected), std::max(0, clamp_to_int(first))};
}

bool list_row_color_readable(Rgb color, Rgb under) { return contrast_ratio(color, under) >= list_row_contrast; }

TileOrigin list_tile_origin(int index, int width) {
    int per_line = list_icon_columns(width);
    return {(index % per_line) * list_tile_width + 4, (index / per_line) * list_tile_height + 4};
}

void list_view_paints(const ListView& view, const Style& style, const ListFontMetrics& metrics, PaintColor text,
                      PaintList& out) {
    // The values must follow BodyPaint's member order. Three neighbours share the type PaintColor,
    // so swapping them would still compile.
    const BodyPaint body{style, metrics, text, rgb_color(view.selection), rgb_color(view.grid), out};
    if (view.mode == ListViewMode::details)
        details_paints(view, body);
    else if (view.mode == ListViewMode::icons)
        icon_paints(view, body);
    else
        list_row_paints(view, body);
}

ListView::ListView(Display* display_, int screen_, Window window_, GC gc_, ToolkitContext* context_, int x, int y,
                   int width, int height)
    : Widget(display_, screen_, window_, gc_, context_, x, y, width, height, "TListView", "TListView") {
    apply_theme_colors(*this);
    // Adding only appends, so an owner with its own data calls clear_columns and clear_rows first.
    add_column("Name", 130);
    add_column("Size", 70);
    add_column("Type", 110);
    add_row({"alpha.txt", "12 KB", "Text file"});
    add_row({"beta.png", "340 KB", "PNG image"});
    add_row({"gamma.cpp", "8 KB", "C++ source"});
    add_row({"delta.zip", "1.2 MB", "Archive"});
    add_row({"epsilon", "-", "Folder"});
    add_row({"zeta.dat", "96 KB", "Data file"});
}

void ListView::add_column(const std::string& title, int width) { columns.push_back({title, width}); }

void ListView::clear_columns() { columns.clear(); }

void ListView::add_row(const std::vector<std::string>& cells) { rows.push_back(cells); }

// The columns and row_colors are left as they are.
void ListView::clear_rows() {
    rows.clear();
    selected = 0;
    first_visible = 0;
}

bool ListView::press(int x, int y, unsigned int button) {
    if (!visible) return false;
    int radius = box_radius(x1 - x0, y1 - y0, 0);
    if (!hit_rounded_rect(x, y, x0, y0, x1, y1, radius)) return false;
    if (!enabled) return false;
    // The wheel is handled before the view takes focus, so scrolling changes neither focus nor
    // selection.
    if (scrolls && (button == wheel_up || button == wheel_down)) {
        const int visible = list_visible_rows(mode, y1 - y0, header_height, row_height);
        const int count = static_cast<int>(std::min<std::size_t>(rows.size(), INT_MAX));
        first_visible = list_scrolled_by(first_visible, button == wheel_up ? -list_wheel_rows : list_wheel_rows,
                                         count, visible);
        return true;
    }
    if (button != 1) return false;
    focused = true;
    int index = list_press_index(mode, x - x0, y - y0, x1 - x0, header_height, row_height, first_visible);
    // list_press_index does not know the row count, so the bound is checked here. A press on empty
    // space is still consumed and has already focused the view.
    if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return true;
    selected = index;
    if (on_select) on_select();
    return true;
}

bool ListView::key(KeySym keysym) {
    if (!focused || !enabled || rows.empty()) return false;
    bool vertical = keysym == key_up || keysym == key_down;
    bool page = scrolls && (keysym == key_page_up || keysym == key_page_down);
    // Up and Down jump a whole tile line in icons mode; Left and Right always go one row.
    long long step = page ? list_page_step(mode, x1 - x0, y1 - y0, header_height, row_height)
                     : vertical && mode == ListViewMode::icons ? list_icon_columns(x1 - x0)
                                                               : 1;
    long long last = static_cast<long long>(rows.size()) - 1;
    if (keysym == key_left || keysym == key_up || (page && keysym == key_page_up))
        selected = clamp_to_int(std::max<long long>(0, selected - step));
    else if (keysym == key_right || keysym == key_down || page)
        selected = clamp_to_int(std::min<long long>(selected + step, last));
    else
        return false;
    // Scrolling comes before the callback, so on_select sees both the new selection and the new
    // scroll position. It is called even when the selection was already at the end and did not
    // move.
    ensure_selection_visible();
    if (on_select) on_select();
    return true;
}

void ListView::ensure_selection_visible() {
    first_visible = list_scrolled_first(mode, selected, first_visible, y1 - y0, header_height, row_height);
}

void ListView::paint(PaintList& out) const {
    if (!visible) return;
    const Style style = find_style(context, style_name);
    const int width = x1 - x0;
    const int height = y1 - y0;
    out.fill(x0, y0, x0 + width, y0 + height, rgb_color(background));
    out.line_width(style.border_width);
    // The outline's far corner is one pixel short of the fill's, and the max keeps it from turning
    // inside out when the view has no size.
    out.rect(x0, y0, x0 + std::max(0, width - 1), y0 + std::max(0, height - 1), pixel_color(style.border_pixel));

    Style text_style = style;
    const PaintColor text = enabled ? pixel_color(style.text_pixel) : disabled_text_color(text_style, disabled_text);
    XFontStruct* font = style.font;
    ListFontMetrics metrics;
    // Without a font the metrics fall back to 0 and layout goes on.
    metrics.ascent = font ? font->ascent : 0;
    metrics.descent = font ? font->descent : 0;
    metrics.width_of = [font](const std::string& s) { return text_width(font, s); };
    metrics.font = font;
    metrics.kept = &cell_widths;
    list_view_paints(*this, style, metrics, text, out);
    // Added after the body, so the ring is not covered by the rows.
    if (focused && show_focus_ring) paint_focus_ring(out, *this, focus_border);
}

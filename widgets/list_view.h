// The list view: rows of text cells as icon tiles, small or large list rows, or a
// details table, with one selected row. Geometry and paint layout are pure functions.
#pragma once
#include <X11/Xlib.h>
#include <functional>
#include <string>
#include <vector>

#include "frame/rgb.h"
#include "widgets/kept_widths.h"
#include "widgets/widget.h"

struct Style;

enum class ListViewMode : int { icons = 0, small_list = 1, large_list = 2, details = 3 };

struct ListColumn {
    std::string title;
    int width = 0;  // pixels
};

struct ListView : Widget {
    ListViewMode mode = ListViewMode::details;
    std::vector<ListColumn> columns;
    std::vector<std::vector<std::string>> rows;  // cell i belongs to column i; counts may differ
    int selected = 0;       // there is no empty selection; out of range draws no highlight
    int first_visible = 0;  // first row drawn in the list and details modes
    int header_height = 20;  // details header, pixels
    int row_height = 18;     // details row, pixels; 0 or less shows no rows
    // Built-in colours; with a theme, those of list_theme_colors.
    Rgb background{255, 255, 255};
    Rgb selection{180, 205, 240};
    Rgb grid{215, 215, 215};
    Rgb disabled_text{140, 140, 140};
    // Text colour of row i's cells, for the rows it covers (none when empty): used while
    // enabled and readable where the row lies (list_row_color_readable), else the
    // style's text colour.
    std::vector<Rgb> row_colors;
    // Opt-in scrolling: the wheel (buttons 4 and 5) moves first_visible by
    // list_wheel_rows, clamped to the rows, and Page Up / Page Down move the selection by
    // a page. Off, presses of other buttons than 1 and those keys are not taken.
    bool scrolls = false;
    Rgb focus_border{60, 120, 200};  // the focus ring (focus_ring.h), an entry's focus colour
    // While focused, the focus ring shows: the window sets it when the focus came by the
    // keyboard.
    bool show_focus_ring = false;
    std::function<void()> on_select;  // after every selection by click or key

    // Fills the header ("TListView" as class name and text), takes the theme's colours
    // when one is active, and adds the demo columns and rows.
    ListView(Display* display, int screen, Window window, GC gc, ToolkitContext* context, int x, int y, int width,
             int height);

    void add_column(const std::string& title, int width);
    void clear_columns();
    void add_row(const std::vector<std::string>& cells);
    // Also resets selected and first_visible to 0.
    void clear_rows();

    // Button press in window coordinates. A button-1 press inside an enabled, visible
    // view is consumed and focuses it; it selects the row under the point, if any, and
    // then calls on_select; it never scrolls. With scrolls, a wheel press inside it is
    // consumed too and scrolls the rows (no focus, no selection, no on_select).
    bool press(int x, int y, unsigned int button);
    // Left/Up and Right/Down move the selection (Up/Down by a tile line in icons mode),
    // and with scrolls Page Up/Page Down by a page (list_page_step); each scrolls it into
    // view and calls on_select. Only while focused, enabled and not empty. From no
    // selection (-1), a step down lands a step less far down: Down picks the first row.
    bool key(KeySym keysym);
    // Scrolls first_visible so that selected is among the drawn rows; nothing in icons
    // mode, or while the rows have no height.
    void ensure_selection_visible();
    // Appends the background, the outline and the body. Nothing when hidden.
    void paint(PaintList& out) const;

private:
    mutable KeptWidths cell_widths;  // of the visible cells, by row on screen and column
};

// Tile grid of the icons mode.
inline constexpr int list_tile_width = 78;
inline constexpr int list_tile_height = 66;

// Right edge of a details column starting at window x: x + column_width, but no
// further than 2 px inside the view's right edge, as the first column starts 2 px
// inside its left edge (header panels and cell texts stop there).
int list_column_right(const ListView& view, int x, int column_width);

// Tiles per line for a view of this width: width / 78, at least 1.
int list_icon_columns(int width);

// Height of one body row: 20 small, 30 large, row_height in details. Values outside
// the enumeration lay out as small rows.
int list_body_row_height(ListViewMode mode, int row_height);

// Rows drawn in the list and details modes for a view of this height; 0 when the
// row height is 0 or less or nothing fits. 0 in icons mode (tiles do not scroll).
int list_visible_rows(ListViewMode mode, int height, int header_height, int row_height);

// Row index under a press at (dx, dy) from the view's top-left corner, or -1 when the
// press picks no row position (the header, a miss beside the tile grid, rows without
// height). The index is not checked against the row count.
int list_press_index(ListViewMode mode, int dx, int dy, int width, int header_height, int row_height,
                     int first_visible);

// first_visible after scrolling selected into view in a list or details mode.
int list_scrolled_first(ListViewMode mode, int selected, int first_visible, int height, int header_height,
                        int row_height);

// Rows one wheel step scrolls.
inline constexpr int list_wheel_rows = 3;

// first_visible after scrolling by delta rows: within 0 .. row_count - visible (0 when
// all rows fit).
int list_scrolled_by(int first_visible, long long delta, int row_count, int visible);

// How far Page Up / Page Down move the selection: the rows drawn in a list or details
// mode, the tiles that fit in icons mode; at least 1.
int list_page_step(ListViewMode mode, int width, int height, int header_height, int row_height);

// Where a list stands: its selection and its first drawn row.
struct ListPlace {
    int selected = 0;
    int first_visible = 0;
    friend bool operator==(const ListPlace&, const ListPlace&) = default;
};

// Whether place stands at the newest of row_count rows: that row selected and drawn
// (visible rows from first_visible on); true without rows.
bool list_at_end(ListPlace place, int row_count, int visible);

// A list that follows its newest row, after rows were appended and `dropped` left its
// front, leaving row_count: at the newest row (selected, the view scrolled to show it)
// when `before` stood at the end of the rows before (list_at_end of
// before_count); otherwise on the same rows as far as they are kept (a selection that
// left is none, -1).
ListPlace list_followed_place(ListPlace before, int before_count, int row_count, int dropped, int visible);

// Whether a row colour is kept on what the row lies on (the background, or the selection
// highlight for the selected row): its contrast ratio (WCAG 2, of relative luminance)
// there is at least list_row_contrast, the bound the graph's series colours keep against
// its backgrounds.
inline constexpr double list_row_contrast = 2.4;
bool list_row_color_readable(Rgb color, Rgb under);

// Top-left corner of tile index in icons mode, relative to the view's corner.
struct TileOrigin {
    int x = 0;
    int y = 0;
};
TileOrigin list_tile_origin(int index, int width);

struct ListFontMetrics {
    int ascent = 0;
    int descent = 0;
    std::function<int(const std::string&)> width_of;  // pixels of a string
    XFontStruct* font = nullptr;  // what the text commands draw with; null: texts that draw nothing
    // When width_of is text_width of font: the cells' widths kept from the last paint.
    KeptWidths* kept = nullptr;
};

// Appends the body: header panels (in style) and titles, selection highlights, grid
// lines, item panels and cell texts (in text) of the view in its mode. The background
// and the outline are not included.
void list_view_paints(const ListView& view, const Style& style, const ListFontMetrics& metrics, PaintColor text,
                      PaintList& out);

// List view: geometry of the four modes, selection by press and keys, the row-height
// guard, the paint layout with real font widths, and pixels drawn on Xvfb.
#include "support/widget_display.h"  // first: it orders gtest before Xlib
#include "support/widget_draw.h"

#include <X11/keysym.h>
#include <functional>
#include <string>
#include <vector>

#include "frame/theme.h"
#include "toolkit/rounded_look.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"
#include "widgets/list_view.h"

namespace {

::testing::Environment* const display_env = ::testing::AddGlobalTestEnvironment(new SharedDisplayEnvironment);

// The cases below show where an unknown mode goes. Visible rows, press index, input and layout
// treat it as small_list with 20 px rows, while list_scrolled_first returns the old first row
// unchanged, as it does for icons.
constexpr ListViewMode out_of_range_mode = static_cast<ListViewMode>(7);

// Monospaced stand-in for a font: 8 pixels per byte, as without a font.
int eight_per_byte(const std::string& s) { return static_cast<int>(s.size()) * 8; }

// Ascent 10 less descent 3 is the 7 in the baseline sums further down, such as (18 + 7) / 2 for an
// 18 px row. Changing either number moves those expected positions.
ListFontMetrics fake_metrics() { return {10, 3, eight_per_byte}; }

// A view in the application's geometry without a server: input and layout only.
ListView make_view(int rows, ListViewMode mode = ListViewMode::details) {
    // The null pointers stand for the display and drawing objects, so views built here must not be
    // drawn. With width 920 and height 195 the edges are x 20..940 and y 285..480.
    ListView v(nullptr, 0, 0, nullptr, nullptr, 20, 285, 920, 195);
    v.mode = mode;
    // The constructor fills in six demo rows, which would add to the requested count. Clearing
    // them also sets selected and first_visible to 0. The three demo columns stay, so the header
    // is still laid out for these views.
    v.clear_rows();
    for (int i = 0; i < rows; ++i) v.add_row({"row" + std::to_string(i), "b", "c"});
    return v;
}

// The body commands of a view's paint list, in the form the layout cases read.
enum class ListPaintKind { selection_fill, grid_line, panel, text };
// One flattened command. Colour is dropped, so these cases check geometry and text, while colours
// are checked on pixels in the drawing tests.
struct ListPaint {
    ListPaintKind kind = ListPaintKind::text;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // text: x0, y0 is the start of the baseline
    std::string text;
};

std::vector<ListPaint> body_paints(const ListView& v, const ListFontMetrics& metrics) {
    PaintList list;
    list_view_paints(v, Style{}, metrics, pixel_color(0), list);
    std::vector<ListPaint> out;
    for (const PaintCmd& c : list.cmds) {
        ListPaint p{ListPaintKind::text, c.x0, c.y0, c.x1, c.y1, {}};
        if (c.op == PaintOp::box) p.kind = ListPaintKind::panel;
        else if (c.op == PaintOp::fill) p.kind = ListPaintKind::selection_fill;
        else if (c.op == PaintOp::line) p.kind = ListPaintKind::grid_line;
        else if (c.op == PaintOp::text) p.text = list.text_of(c);
        else ADD_FAILURE() << "unexpected command in a list body";
        out.push_back(p);
    }
    return out;
}

// Keeps the paint order within the kind, so entry n is the nth panel, fill, line or text. Where an
// item has no text, the text indices after it shift down by one against the panel indices.
std::vector<ListPaint> of_kind(const std::vector<ListPaint>& paints, ListPaintKind kind) {
    std::vector<ListPaint> out;
    for (const ListPaint& p : paints)
        if (p.kind == kind) out.push_back(p);
    return out;
}

}  // namespace

TEST(ListViewGeometry, VisibleRowsPerMode) {
    // A 195 px view less the 20 px header leaves room for nine whole 18 px rows, since ten would
    // need 180. The list modes have no header and fixed row heights: 195 / 20 gives 9 and 195 / 30
    // gives 6. Icons report 0, as they do not scroll by rows.
    struct Case {
        ListViewMode mode;
        int height, header, row, expected;
    } cases[] = {
        {ListViewMode::details, 195, 20, 18, 9},    // the application's list
        {ListViewMode::details, 24, 20, 18, 0},
        {ListViewMode::details, 10, 20, 18, 0},     // negative body
        {ListViewMode::details, 195, 20, 0, 0},     // rows without height
        {ListViewMode::details, 195, 20, -5, 0},
        {ListViewMode::small_list, 195, 20, 18, 9},
        {ListViewMode::small_list, 195, 20, 0, 9},  // row_height is the details row only
        {ListViewMode::large_list, 195, 20, 18, 6},
        {ListViewMode::icons, 195, 20, 18, 0},
        {out_of_range_mode, 195, 20, 18, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list_visible_rows(c.mode, c.height, c.header, c.row), c.expected)
            << "mode " << static_cast<int>(c.mode) << " height " << c.height << " row " << c.row;
}

TEST(ListViewGeometry, PressIndexPerMode) {
    // The offsets are relative to the view's corner. In details the rows start 2 px below the
    // header, so dy 40 gives (40 - 22) / 18 = 1, plus first_visible. A negative sum, as with first
    // -5, becomes -1. In the list modes dy 22 and 32 are the first pixels of the second row. The
    // function is not told the number of rows, so its result can lie past the last one.
    struct Case {
        ListViewMode mode;
        int dx, dy, width, row, first, expected;
    } cases[] = {
        {ListViewMode::details, 50, 0, 920, 18, 0, -1},    // header
        {ListViewMode::details, 50, 19, 920, 18, 0, -1},   // last header line
        {ListViewMode::details, 50, 20, 920, 18, 0, 0},    // -2 / 18 truncates to 0
        {ListViewMode::details, 50, 39, 920, 18, 0, 0},
        {ListViewMode::details, 50, 40, 920, 18, 0, 1},
        {ListViewMode::details, 50, 40, 920, 18, 3, 4},
        {ListViewMode::details, 50, 40, 920, 18, -5, -1},
        {ListViewMode::details, 50, 40, 920, 0, 0, -1},    // no row height: no row hit
        {ListViewMode::details, 50, 40, 920, -18, 0, -1},
        {ListViewMode::small_list, 50, 0, 920, 18, 0, 0},
        {ListViewMode::small_list, 50, 21, 920, 18, 0, 0},
        {ListViewMode::small_list, 50, 22, 920, 18, 2, 3},
        {ListViewMode::small_list, 50, 22, 920, 0, 0, 1},
        {ListViewMode::large_list, 50, 31, 920, 18, 0, 0},
        {ListViewMode::large_list, 50, 32, 920, 18, 0, 1},
        {out_of_range_mode, 50, 22, 920, 18, 0, 1},        // laid out as small rows
        {ListViewMode::icons, 4, 4, 920, 18, 9, 0},        // first_visible is not used
        {ListViewMode::icons, 82, 4, 920, 18, 0, 1},
        {ListViewMode::icons, 4, 70, 920, 18, 0, 11},
        {ListViewMode::icons, 4 + 78 * 10, 70, 920, 18, 0, 21},
        {ListViewMode::icons, 4 + 78 * 11, 4, 920, 18, 0, -1},  // right of the 11th tile
        {ListViewMode::icons, 0, 0, 920, 18, 0, 0},        // -4 / 78 truncates to 0
        {ListViewMode::icons, 10, 10, 40, 18, 0, 0},       // narrow: still one tile per line
        {ListViewMode::icons, 10, 70, 40, 18, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list_press_index(c.mode, c.dx, c.dy, c.width, 20, c.row, c.first), c.expected)
            << "mode " << static_cast<int>(c.mode) << " at " << c.dx << "," << c.dy;
}

TEST(ListViewGeometry, ScrollIntoView) {
    // With nine rows visible, row 8 still fits under first 0. Row 9 needs first 9 - 9 + 1 = 1, and
    // row 30 needs 22. A selection above the window becomes the first row itself, as with 2 under
    // first 5. Large rows show six, so row 20 gives 20 - 6 + 1 = 15.
    struct Case {
        ListViewMode mode;
        int selected, first, row, expected;
    } cases[] = {
        {ListViewMode::details, 8, 0, 18, 0},
        {ListViewMode::details, 9, 0, 18, 1},
        {ListViewMode::details, 2, 5, 18, 2},
        {ListViewMode::details, 30, 0, 18, 22},
        {ListViewMode::details, 30, 0, 0, 0},      // rows without height: nothing to scroll
        {ListViewMode::details, 30, 4, -1, 4},
        {ListViewMode::small_list, 20, 0, 18, 12},
        {ListViewMode::large_list, 20, 0, 18, 15},
        {ListViewMode::icons, 40, 3, 18, 3},
        {out_of_range_mode, 40, 3, 18, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list_scrolled_first(c.mode, c.selected, c.first, 195, 20, c.row), c.expected)
            << "mode " << static_cast<int>(c.mode) << " selected " << c.selected;
}

// The opt-in scrolling's arithmetic: a wheel step within the rows, a page per mode.
TEST(ListViewGeometry, ScrolledByAndPageStep) {
    struct Scroll {
        int first;
        long long delta;
        int rows, visible, expected;
    } scrolls[] = {
        {0, 3, 32, 9, 3},     {21, 3, 32, 9, 23},  // clamped: the last row at the bottom
        {3, -3, 32, 9, 0},    {1, -3, 32, 9, 0},   {0, 3, 5, 9, 0},  // all fit: never scrolls
        {0, 3, 0, 9, 0},      {-4, 0, 32, 9, 0},   {40, 0, 32, 9, 23},  // out of range, drawn nothing
        {0, 1LL << 40, 32, 9, 23},
    };
    for (const Scroll& c : scrolls)
        EXPECT_EQ(list_scrolled_by(c.first, c.delta, c.rows, c.visible), c.expected)
            << c.first << " + " << c.delta << " of " << c.rows;
    struct Page {
        ListViewMode mode;
        int width, height, row, expected;
    } pages[] = {
        {ListViewMode::details, 920, 195, 18, 9}, {ListViewMode::details, 920, 24, 18, 1},
        {ListViewMode::details, 920, 195, 0, 1},  {ListViewMode::small_list, 920, 195, 18, 9},
        {ListViewMode::large_list, 920, 195, 18, 6}, {ListViewMode::icons, 920, 195, 18, 22},
        {ListViewMode::icons, 40, 50, 18, 1},
    };
    for (const Page& c : pages)
        EXPECT_EQ(list_page_step(c.mode, c.width, c.height, 20, c.row), c.expected)
            << "mode " << static_cast<int>(c.mode) << " height " << c.height;
}

// A list that follows its newest row: after rows arrive it stays at the newest while it
// stood there, else on the rows it showed, as they move up when the oldest leave.
TEST(ListViewGeometry, FollowingTheNewestRow) {
    struct Case {
        const char* what;
        ListPlace before;
        int before_count, count, dropped;
        ListPlace expected;
    } cases[] = {
        {"at the newest, one more", {4, 0}, 5, 6, 0, {5, 0}},
        {"at the newest, the view scrolls", {8, 0}, 9, 10, 0, {9, 1}},
        {"at the newest of a full list", {119, 111}, 120, 120, 1, {119, 111}},
        {"no rows before", {0, 0}, 0, 1, 0, {0, 0}},
        {"nothing selected in an empty list", {-1, 0}, 0, 3, 0, {2, 0}},
        {"moved away from the newest", {3, 0}, 9, 10, 0, {3, 0}},
        {"moved away, the oldest leave", {50, 45}, 120, 120, 2, {48, 43}},
        {"its selection leaves", {1, 0}, 120, 120, 2, {-1, 0}},
        {"newest selected, scrolled off it", {119, 0}, 120, 120, 1, {118, 0}},
        {"nothing selected", {-1, 4}, 20, 21, 0, {-1, 4}},
        {"several at once", {9, 1}, 10, 14, 0, {13, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list_followed_place(c.before, c.before_count, c.count, c.dropped, 9), c.expected) << c.what;
    }
    EXPECT_TRUE(list_at_end({-1, 0}, 0, 9));
    EXPECT_TRUE(list_at_end({8, 0}, 9, 9));
    EXPECT_FALSE(list_at_end({8, 0}, 10, 9));
    EXPECT_FALSE(list_at_end({9, 0}, 10, 9));  // selected, but below the drawn rows
    EXPECT_TRUE(list_at_end({9, 1}, 10, 9));
    EXPECT_FALSE(list_at_end({9, 10}, 10, 9));  // scrolled past it
    EXPECT_FALSE(list_at_end({9, 1}, 10, 0));   // nothing drawn
}

// The row colour rule: kept at a contrast of 2.4 or more with what the row lies on.
TEST(ListViewGeometry, RowColourReadable) {
    struct Case {
        Rgb color, under;
        bool readable;
    } cases[] = {
        {{200, 60, 60}, {255, 255, 255}, true},   // 5.0
        {{240, 120, 0}, {255, 255, 255}, true},   // 2.84
        {{240, 120, 0}, {180, 205, 240}, false},  // 1.75 on the plain selection
        {{255, 255, 255}, {255, 255, 255}, false},
        {{0, 0, 0}, {255, 255, 255}, true},       // 21
        {{0, 0, 0}, {0, 0, 0}, false},
        {{128, 128, 128}, {255, 255, 255}, true},  // 3.95
        {{150, 150, 150}, {255, 255, 255}, true},  // 2.96
        {{175, 175, 175}, {255, 255, 255}, false}, // 2.19
        {{40, 110, 230}, {13, 17, 23}, true},      // a dark theme's background
        {{40, 110, 230}, {31, 111, 235}, false},   // on a selection of about its own colour
    };
    for (const Case& c : cases)
        EXPECT_EQ(list_row_color_readable(c.color, c.under), c.readable)
            << c.color.r << "," << c.color.g << "," << c.color.b << " on " << c.under.r << "," << c.under.g << ","
            << c.under.b;
}

TEST(ListViewGeometry, TilesAndColumns) {
    // Tiles repeat every 78 px, and 11 of them take 858 of the 920 px. A width below one tile
    // still gives one column, which keeps the column count usable as a divisor.
    EXPECT_EQ(list_icon_columns(920), 11);
    EXPECT_EQ(list_icon_columns(77), 1);
    EXPECT_EQ(list_icon_columns(0), 1);
    struct Case {
        int index, x, y;
    } cases[] = {{0, 4, 4}, {1, 82, 4}, {10, 784, 4}, {11, 4, 70}, {23, 82, 136}};
    for (const Case& c : cases) {
        TileOrigin o = list_tile_origin(c.index, 920);
        EXPECT_EQ(o.x, c.x) << c.index;
        EXPECT_EQ(o.y, c.y) << c.index;
    }
}

TEST(ListViewState, ConstructorDemoContentAndEditing) {
    // The null pointers show that the constructor can set its defaults and demo content without a
    // server connection.
    ListView v(nullptr, 0, 0, nullptr, nullptr, 20, 285, 920, 195);
    EXPECT_EQ(v.class_name, "TListView");
    EXPECT_EQ(v.text, "TListView");
    // The far edges are origin plus size, 20 + 920 and 285 + 195. They count as part of the view
    // for presses, as the right edge case further down shows.
    EXPECT_EQ(v.x1, 940);
    EXPECT_EQ(v.y1, 480);
    EXPECT_TRUE(v.visible);
    EXPECT_TRUE(v.enabled);
    EXPECT_FALSE(v.focused);
    EXPECT_TRUE(v.style_name.empty());
    EXPECT_EQ(v.mode, ListViewMode::details);
    EXPECT_EQ(v.header_height, 20);
    EXPECT_EQ(v.row_height, 18);
    EXPECT_EQ(v.background, (Rgb{255, 255, 255}));
    EXPECT_EQ(v.selection, (Rgb{180, 205, 240}));
    EXPECT_EQ(v.grid, (Rgb{215, 215, 215}));
    EXPECT_EQ(v.disabled_text, (Rgb{140, 140, 140}));
    ASSERT_EQ(v.columns.size(), 3u);
    EXPECT_EQ(v.columns[0].title, "Name");
    EXPECT_EQ(v.columns[0].width, 130);
    EXPECT_EQ(v.columns[1].title, "Size");
    EXPECT_EQ(v.columns[1].width, 70);
    EXPECT_EQ(v.columns[2].title, "Type");
    EXPECT_EQ(v.columns[2].width, 110);
    ASSERT_EQ(v.rows.size(), 6u);
    EXPECT_EQ(v.rows[0], (std::vector<std::string>{"alpha.txt", "12 KB", "Text file"}));
    EXPECT_EQ(v.rows[3], (std::vector<std::string>{"delta.zip", "1.2 MB", "Archive"}));
    EXPECT_EQ(v.rows[4], (std::vector<std::string>{"epsilon", "-", "Folder"}));
    EXPECT_EQ(v.rows[5], (std::vector<std::string>{"zeta.dat", "96 KB", "Data file"}));

    // Both start away from 0 so that the reset is visible. Without it, an emptied list would keep
    // a selection and a scroll position that point at rows which are gone.
    v.selected = 4;
    v.first_visible = 2;
    v.clear_rows();
    EXPECT_TRUE(v.rows.empty());
    EXPECT_EQ(v.selected, 0);
    EXPECT_EQ(v.first_visible, 0);
    v.clear_columns();
    EXPECT_TRUE(v.columns.empty());
    // Columns and rows are kept independently: the row added next is stored with the cells it was
    // given and is not padded.
    v.add_column("T S", 110);
    v.add_row({"x"});
    ASSERT_EQ(v.columns.size(), 1u);
    EXPECT_EQ(v.columns[0].title, "T S");
    EXPECT_EQ(v.rows, (std::vector<std::vector<std::string>>{{"x"}}));
}

TEST(ListViewInput, PressSelectsAndFocuses) {
    ListView v = make_view(6);
    int calls = 0;
    v.on_select = [&] { ++calls; };
    // The sum is the view top, the header, the 2 px margin, two rows and 5 px into the third. The
    // press therefore resolves to 41 / 18 = 2.
    EXPECT_TRUE(v.press(100, 285 + 20 + 2 + 2 * 18 + 5, 1));
    EXPECT_TRUE(v.focused);
    EXPECT_EQ(v.selected, 2);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(v.press(100, 285 + 20 + 2 + 2 * 18 + 5, 1));  // same row still reports
    EXPECT_EQ(calls, 2);
    // Below the last row: consumed, nothing selected.
    EXPECT_TRUE(v.press(100, 285 + 20 + 2 + 7 * 18, 1));
    EXPECT_EQ(v.selected, 2);
    EXPECT_EQ(calls, 2);
    // A press never scrolls.
    v.first_visible = 0;
    EXPECT_TRUE(v.press(100, 479, 1));
    EXPECT_EQ(v.first_visible, 0);
}

TEST(ListViewInput, PressCasesNotTaken) {
    // The result says whether the view consumed the press, and focus follows it. The header and
    // the right edge are consumed without choosing a row, while the other cases leave the view as
    // it was.
    struct Case {
        const char* what;
        int x, y;
        unsigned button;
        bool visible, enabled;
        bool result, focused;
    } cases[] = {
        {"header", 100, 290, 1, true, true, true, true},
        {"right button on a row", 100, 330, 3, true, true, false, false},
        {"middle button", 100, 330, 2, true, true, false, false},
        {"left of the view", 19, 330, 1, true, true, false, false},
        {"right edge counts", 940, 290, 1, true, true, true, true},
        {"below the view", 100, 481, 1, true, true, false, false},
        {"disabled", 100, 330, 1, true, false, false, false},
        {"hidden", 100, 330, 1, false, true, false, false},
    };
    for (const Case& c : cases) {
        ListView v = make_view(6);
        // The presses at y 330 fall on row 1, since (330 - 285 - 22) / 18 = 1, and that row is
        // already selected here. For them it is the zero call count that shows the press did not
        // reach selection.
        v.selected = 1;
        v.visible = c.visible;
        v.enabled = c.enabled;
        int calls = 0;
        v.on_select = [&] { ++calls; };
        EXPECT_EQ(v.press(c.x, c.y, c.button), c.result) << c.what;
        EXPECT_EQ(v.focused, c.focused) << c.what;
        EXPECT_EQ(v.selected, 1) << c.what;
        EXPECT_EQ(calls, 0) << c.what;
    }
}

TEST(ListViewInput, PressMissesRoundedCornerWhileRoundingIsOn) {
    ListView v = make_view(6);
    // rounded_look is shared by the whole process, so the flag is put back before the results are
    // checked and later tests see square corners again. The first press is on the exact corner
    // pixel. The second is on the same top edge but 18 px along, past the curve, and is consumed
    // as a header press.
    rounded_look.look_on = true;
    bool corner = v.press(20, 285, 1);
    bool inside = v.press(20 + 18, 285, 1);
    rounded_look.look_on = false;
    EXPECT_FALSE(corner);
    EXPECT_TRUE(inside);
}

TEST(ListViewInput, PressInListAndIconModes) {
    struct Case {
        ListViewMode mode;
        int x, y, expected;
    } cases[] = {
        {ListViewMode::small_list, 100, 285 + 2 + 20 * 3 + 1, 3},
        {ListViewMode::large_list, 100, 285 + 2 + 30 * 3 + 1, 3},
        {ListViewMode::large_list, 100, 285 + 2 + 30 * 3 - 1, 2},
        {ListViewMode::icons, 20 + 4 + 78 * 2 + 10, 285 + 4 + 66 + 10, 13},
        {out_of_range_mode, 100, 285 + 2 + 20 * 3 + 1, 3},
    };
    for (const Case& c : cases) {
        ListView v = make_view(30, c.mode);
        EXPECT_TRUE(v.press(c.x, c.y, 1));
        EXPECT_EQ(v.selected, c.expected) << static_cast<int>(c.mode);
    }
}

TEST(ListViewInput, EmptyListTakesPressButNoKeys) {
    ListView v = make_view(0);
    int calls = 0;
    v.on_select = [&] { ++calls; };
    EXPECT_TRUE(v.press(100, 330, 1));
    EXPECT_TRUE(v.focused);
    EXPECT_EQ(v.selected, 0);
    // The view has focus from the press, so it is the lack of rows that makes it refuse the key.
    // Without that check, clamping to the last row would aim at index -1.
    EXPECT_FALSE(v.key(XK_Down));
    EXPECT_FALSE(v.key(XK_Up));
    EXPECT_EQ(calls, 0);
}

TEST(ListViewInput, KeysMoveScrollAndReport) {
    ListView v = make_view(20);
    int calls = 0;
    v.on_select = [&] { ++calls; };
    EXPECT_FALSE(v.key(XK_Down));  // not focused
    v.focused = true;

    // Row 0 is selected but scrolled out above the window. Up cannot move the selection, yet it
    // still brings the row into view and calls on_select, so the callback reports a handled key
    // and not a changed selection.
    v.first_visible = 3;
    EXPECT_TRUE(v.key(XK_Up));  // at row 0: stays, scrolls back, reports
    EXPECT_EQ(v.selected, 0);
    EXPECT_EQ(v.first_visible, 0);
    EXPECT_EQ(calls, 1);

    // Nine rows are visible, so moving from 8 to 9 scrolls by one. Going back to 8 leaves
    // first_visible at 1, because rows 1..9 still contain it. Outside icons mode, Left and Right
    // step by one row like Up and Down.
    v.selected = 8;
    EXPECT_TRUE(v.key(XK_Down));
    EXPECT_EQ(v.selected, 9);
    EXPECT_EQ(v.first_visible, 1);
    EXPECT_TRUE(v.key(XK_Left));
    EXPECT_EQ(v.selected, 8);
    EXPECT_EQ(v.first_visible, 1);
    EXPECT_TRUE(v.key(XK_Right));
    EXPECT_EQ(v.selected, 9);

    // The window jumps so that the last row is at its bottom: 19 - 9 + 1 = 11.
    v.selected = 19;
    EXPECT_TRUE(v.key(XK_Down));  // clamped at the last row
    EXPECT_EQ(v.selected, 19);
    EXPECT_EQ(v.first_visible, 11);

    v.selected = 50;  // beyond the rows: Right clamps to the last one
    EXPECT_TRUE(v.key(XK_Right));
    EXPECT_EQ(v.selected, 19);

    // The selection is valid and the view focused at this point, so a false result comes from the
    // key itself. Such keys return before the callback is called.
    int before = calls;
    EXPECT_FALSE(v.key(XK_Return));
    EXPECT_FALSE(v.key(XK_a));
    EXPECT_EQ(calls, before);

    // Focus is still set, so being disabled is enough on its own to refuse keys.
    v.enabled = false;
    EXPECT_FALSE(v.key(XK_Up));
}

// Without scrolls the wheel and the Page keys are not taken (nor do they focus); with it
// the wheel scrolls within the rows without selecting, focusing or reporting, and the
// Page keys move the selection a page, scroll it into view and report.
TEST(ListViewInput, WheelAndPageKeysOnlyWhenScrolling) {
    ListView v = make_view(32);
    int calls = 0;
    v.on_select = [&] { ++calls; };
    const int inside_y = 285 + 100;
    EXPECT_FALSE(v.press(100, inside_y, 5));
    EXPECT_FALSE(v.press(100, inside_y, 4));
    EXPECT_FALSE(v.focused);
    v.focused = true;
    EXPECT_FALSE(v.key(XK_Page_Down));
    EXPECT_FALSE(v.key(XK_Page_Up));
    EXPECT_EQ(v.first_visible, 0);
    EXPECT_EQ(v.selected, 0);
    EXPECT_EQ(calls, 0);

    v.scrolls = true;
    v.focused = false;
    v.selected = -1;
    struct Step {
        const char* what;
        std::function<bool(ListView&)> act;
        bool taken;
        int selected, first_visible, calls;
    } steps[] = {
        {"wheel down", [](ListView& l) { return l.press(100, inside_y, 5); }, true, -1, 3, 0},
        {"wheel down to the end", [](ListView& l) {
             for (int i = 0; i < 9; ++i) l.press(100, inside_y, 5);
             return l.press(100, inside_y, 5);
         }, true, -1, 23, 0},
        {"wheel up", [](ListView& l) { return l.press(100, inside_y, 4); }, true, -1, 20, 0},
        {"wheel beside the list", [](ListView& l) { return l.press(100, 280, 4); }, false, -1, 20, 0},
        {"Page Down unfocused", [](ListView& l) { return l.key(XK_Page_Down); }, false, -1, 20, 0},
        {"a click on a row", [](ListView& l) { return l.press(100, 285 + 20 + 2 + 18 * 2 + 5, 1); }, true, 22, 20, 1},
        {"Page Up", [](ListView& l) { return l.key(XK_Page_Up); }, true, 13, 13, 2},
        {"Page Up to the first row", [](ListView& l) { l.key(XK_Page_Up); return l.key(XK_Page_Up); }, true, 0, 0, 4},
        {"Page Down", [](ListView& l) { return l.key(XK_Page_Down); }, true, 9, 1, 5},
        {"Page Down to the last row", [](ListView& l) {
             for (int i = 0; i < 3; ++i) l.key(XK_Page_Down);
             return l.key(XK_Page_Down);
         }, true, 31, 23, 9},
        {"Up as before", [](ListView& l) { return l.key(XK_Up); }, true, 30, 23, 10},
        {"the wheel leaves the selection", [](ListView& l) { return l.press(100, inside_y, 4); }, true, 30, 20, 10},
        {"disabled", [](ListView& l) {
             l.enabled = false;
             const bool taken = l.press(100, inside_y, 5) || l.key(XK_Page_Down);
             l.enabled = true;
             return taken;
         }, false, 30, 20, 10},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.act(v), step.taken) << step.what;
        EXPECT_EQ(v.selected, step.selected) << step.what;
        EXPECT_EQ(v.first_visible, step.first_visible) << step.what;
        EXPECT_EQ(calls, step.calls) << step.what;
    }
    // From no selection a step down lands on the first row, a page down on the page's last.
    for (const auto& [key, expected] : {std::pair{XK_Down, 0}, {XK_Up, 0}, {XK_Page_Down, 8}, {XK_Page_Up, 0}}) {
        v.selected = -1;
        v.first_visible = 0;
        EXPECT_TRUE(v.key(key));
        EXPECT_EQ(v.selected, expected) << key;
    }
    // Fewer rows than fit: the wheel has nowhere to go.
    ListView few = make_view(4);
    few.scrolls = true;
    EXPECT_TRUE(few.press(100, inside_y, 5));
    EXPECT_EQ(few.first_visible, 0);
}

TEST(ListViewInput, IconKeysStepByTileLine) {
    ListView v = make_view(30, ListViewMode::icons);
    v.focused = true;
    // The view is 920 px wide and has 11 tiles to a line, so Down and Up move by 11. From 27, Down
    // would give 38 and is clamped to 29. From 7, Up would give -4 and is clamped to 0. Left and
    // Right move by one tile.
    v.selected = 5;
    v.first_visible = 2;
    struct Step {
        KeySym key;
        int expected;
    } steps[] = {{XK_Down, 16}, {XK_Down, 27}, {XK_Down, 29}, {XK_Up, 18}, {XK_Right, 19},
                 {XK_Left, 18}, {XK_Up, 7},    {XK_Up, 0}};
    for (const Step& s : steps) {
        EXPECT_TRUE(v.key(s.key));
        EXPECT_EQ(v.selected, s.expected);
    }
    EXPECT_EQ(v.first_visible, 2);  // no scrolling in icons mode
}

TEST(ListViewInput, RowHeightZeroGuard) {
    // Zero would divide by zero in the row arithmetic, and a negative height would give row
    // numbers that mean nothing. Both must behave as a list with no visible rows that still takes
    // focus and keys.
    for (int row_height : {0, -18}) {
        ListView v = make_view(20);
        v.row_height = row_height;
        int calls = 0;
        v.on_select = [&] { ++calls; };
        EXPECT_TRUE(v.press(100, 400, 1));  // consumed, but no row is hit
        EXPECT_TRUE(v.focused);
        EXPECT_EQ(v.selected, 0);
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(v.key(XK_Down));
        EXPECT_EQ(v.selected, 1);
        EXPECT_EQ(v.first_visible, 0);
        EXPECT_EQ(calls, 1);
        // With 18 px rows this selection would scroll the list to 15 - 9 + 1 = 7. Without a usable
        // height, first_visible has to stay where it is.
        v.selected = 15;
        v.ensure_selection_visible();
        EXPECT_EQ(v.first_visible, 0);
        std::vector<ListPaint> paints = body_paints(v, fake_metrics());
        EXPECT_EQ(paints.size(), 3u * 2u);  // three header panels with titles, no rows
    }
}

TEST(ListViewLayout, DetailsHeaderRowsAndCells) {
    ListView v = make_view(0);
    v.clear_columns();
    // The columns lie edge to edge from x 22: 22..122, 122..137 and 137..153. After the 8 px of
    // padding, their cells have 92, 7 and 8 px, which covers whole text, nothing, and one byte or
    // dots.
    v.add_column("A", 100);
    v.add_column("", 15);  // no title, too narrow for text
    v.add_column("C", 16);
    v.add_row({"alpha", "xx", "wide"});
    v.add_row({"b"});  // fewer cells than columns
    v.add_row({"c", "d", "e", "beyond the columns"});
    v.selected = 1;
    std::vector<ListPaint> paints = body_paints(v, fake_metrics());

    // The column with the empty title still gets its header panel, so there are three panels but
    // two titles. Index 1 is that narrow column.
    std::vector<ListPaint> panels = of_kind(paints, ListPaintKind::panel);
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(panels[1].x0, 20 + 2 + 100);
    EXPECT_EQ(panels[1].y0, 286);
    EXPECT_EQ(panels[1].x1, 20 + 2 + 115);
    EXPECT_EQ(panels[1].y1, 305);

    // The highlight runs from 2 px inside the left edge to 2 px inside the right edge and is not
    // limited to the columns. Row 1 starts one row height below the body top at 307, so it covers
    // 325 to 343.
    std::vector<ListPaint> fills = of_kind(paints, ListPaintKind::selection_fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].x0, 22);
    EXPECT_EQ(fills[0].y0, 285 + 20 + 2 + 18);
    EXPECT_EQ(fills[0].x1, 938);
    EXPECT_EQ(fills[0].y1, 285 + 20 + 2 + 36);

    // There is one grid line per drawn row, at the row's bottom. The line of row 0 therefore has
    // the same y as the top of the highlight in row 1.
    std::vector<ListPaint> lines = of_kind(paints, ListPaintKind::grid_line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].x0, 22);
    EXPECT_EQ(lines[0].x1, 938);
    EXPECT_EQ(lines[0].y0, 285 + 20 + 2 + 18);
    EXPECT_EQ(lines[0].y1, lines[0].y0);

    std::vector<ListPaint> texts = of_kind(paints, ListPaintKind::text);
    std::vector<std::string> shown;
    for (const ListPaint& t : texts) shown.push_back(t.text);
    // Header titles (the empty one is skipped), then cells; 15 px shows nothing, 16 px dots.
    EXPECT_EQ(shown, (std::vector<std::string>{"A", "C", "alpha", "..", "b", "c", "e"}));
    // Title baseline: y0 + 1 + (20 + 10 - 3 - 1) / 2; cell baseline: row top + (18 + 7) / 2.
    EXPECT_EQ(texts[0].x0, 27);
    // The first two texts are the titles "A" and "C", so index 2 is the first cell and index 3 is
    // the dotted cell in the third column. Text starts 5 px inside its column.
    EXPECT_EQ(texts[0].y0, 285 + 1 + 13);
    EXPECT_EQ(texts[2].x0, 27);
    EXPECT_EQ(texts[2].y0, 285 + 22 + 12);
    EXPECT_EQ(texts[3].x0, 20 + 2 + 115 + 5);
}

// Columns reaching past the view end 2 px inside its right edge, as the first starts
// 2 px inside its left: the program's 110 + 130 + 680 from x0 + 2 would end at x1 + 2.
// A column starting beyond that edge gets no panel, no title and no cells.
TEST(ListViewLayout, DetailsColumnsEndInsideTheView) {
    ListView v = make_view(0);  // 20 .. 940
    v.clear_columns();
    v.add_column("T S", 110);
    v.add_column("TEMP C", 130);
    v.add_column("SPARK", 680);
    v.add_column("beyond", 50);
    const std::string long_cell(100, '#');  // 800 px at 8 a byte
    v.add_row({"0", "45.0", long_cell, "x"});
    const std::vector<ListPaint> paints = body_paints(v, fake_metrics());
    const std::vector<ListPaint> panels = of_kind(paints, ListPaintKind::panel);
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(panels[0].x1, 20 + 2 + 110);
    EXPECT_EQ(panels[1].x1, 20 + 2 + 240);
    EXPECT_EQ(panels[2].x0, 20 + 2 + 240);
    EXPECT_EQ(panels[2].x1, 940 - 2) << "not 942";
    std::vector<std::string> shown;
    for (const ListPaint& t : of_kind(paints, ListPaintKind::text)) shown.push_back(t.text);
    // The long cell is shortened to the 676 px left of its column, less 8: 81 bytes and "..".
    EXPECT_EQ(shown, (std::vector<std::string>{"T S", "TEMP C", "SPARK", "0", "45.0", std::string(81, '#') + ".."}));
    // 930 + 50 = 980 is cut back to 938, while 100 + 50 is well inside and is returned unchanged.
    // The header panels and the cells depend on this same limit.
    EXPECT_EQ(list_column_right(v, 930, 50), 938);
    EXPECT_EQ(list_column_right(v, 100, 50), 150);
}

TEST(ListViewLayout, DetailsScrolledAndClipped) {
    ListView v = make_view(30);
    v.first_visible = 25;
    // Counting grid lines counts the drawn rows, since a row in details mode has exactly one,
    // whatever its text.
    std::vector<ListPaint> lines = of_kind(body_paints(v, fake_metrics()), ListPaintKind::grid_line);
    EXPECT_EQ(lines.size(), 5u);  // rows 25..29 only
    v.first_visible = 0;
    EXPECT_EQ(of_kind(body_paints(v, fake_metrics()), ListPaintKind::grid_line).size(), 9u);
    v.first_visible = -1;  // header only
    EXPECT_EQ(of_kind(body_paints(v, fake_metrics()), ListPaintKind::grid_line).size(), 0u);
    EXPECT_EQ(of_kind(body_paints(v, fake_metrics()), ListPaintKind::panel).size(), 3u);
    // This is 7 below the largest 32-bit int, so adding 8 for the ninth visible row would
    // overflow. The layout has to stop before it forms such an index.
    v.first_visible = 2'147'483'640;  // far past the rows
    EXPECT_EQ(of_kind(body_paints(v, fake_metrics()), ListPaintKind::grid_line).size(), 0u);
    v.first_visible = 0;
    v.selected = 40;  // out of range: no highlight
    EXPECT_EQ(of_kind(body_paints(v, fake_metrics()), ListPaintKind::selection_fill).size(), 0u);
}

TEST(ListViewLayout, ListRowPositions) {
    // Offsets are from the view's left edge. The icon starts at 6 and the text 6 px after the
    // icon, which gives 6 + 14 + 6 = 26 and 6 + 22 + 6 = 34.
    struct Case {
        ListViewMode mode;
        int h, icon, text_x, rows_drawn;
    } cases[] = {
        {ListViewMode::small_list, 20, 14, 26, 9},
        {ListViewMode::large_list, 30, 22, 34, 6},
        {out_of_range_mode, 20, 14, 26, 9},
    };
    for (const Case& c : cases) {
        ListView v = make_view(12, c.mode);
        // Row 3 is on screen, because first_visible 1 shows rows 1..9 or 1..6. Its icon is still
        // drawn, so the texts are one fewer than the panels. It comes after row 2, so index 1
        // means row 2 in both lists.
        v.rows[3].clear();  // an empty row shows no text
        v.selected = 2;
        v.first_visible = 1;
        std::vector<ListPaint> paints = body_paints(v, fake_metrics());
        std::vector<ListPaint> panels = of_kind(paints, ListPaintKind::panel);
        std::vector<ListPaint> fills = of_kind(paints, ListPaintKind::selection_fill);
        std::vector<ListPaint> texts = of_kind(paints, ListPaintKind::text);
        ASSERT_EQ(panels.size(), static_cast<size_t>(c.rows_drawn));
        EXPECT_EQ(texts.size(), static_cast<size_t>(c.rows_drawn - 1));
        EXPECT_TRUE(of_kind(paints, ListPaintKind::grid_line).empty());
        // Row k = 1 on screen is row 2, the selected one.
        int top = 285 + 2 + c.h;
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].y0, top);
        EXPECT_EQ(fills[0].y1, top + c.h);
        EXPECT_EQ(fills[0].x0, 22);
        EXPECT_EQ(fills[0].x1, 938);
        EXPECT_EQ(panels[1].x0, 26);
        // The icon is centred in the row height, with (20 - 14) / 2 = 3 px above it in small rows
        // and (30 - 22) / 2 = 4 px in large ones.
        EXPECT_EQ(panels[1].y0, top + (c.h - c.icon) / 2);
        EXPECT_EQ(panels[1].x1, 26 + c.icon);
        EXPECT_EQ(panels[1].y1, top + (c.h - c.icon) / 2 + c.icon);
        EXPECT_EQ(texts[1].text, "row2");
        EXPECT_EQ(texts[1].x0, 20 + c.text_x);
        EXPECT_EQ(texts[1].y0, top + (c.h + 7) / 2);
    }
}

TEST(ListViewLayout, IconTiles) {
    ListView v = make_view(40, ListViewMode::icons);
    v.first_visible = 30;  // ignored in icons mode
    v.selected = 12;
    v.rows[0] = {"a-rather-long-file-name.txt"};
    v.rows[1].clear();
    std::vector<ListPaint> paints = body_paints(v, fake_metrics());
    std::vector<ListPaint> panels = of_kind(paints, ListPaintKind::panel);
    // Height 195 holds two lines of tiles (4 + 2 * 66 + 66 > 195 for the third).
    ASSERT_EQ(panels.size(), 22u);
    EXPECT_EQ(panels[12].x0, 20 + 82 + 20);
    EXPECT_EQ(panels[12].y0, 285 + 70 + 3);
    EXPECT_EQ(panels[12].x1, 20 + 82 + 54);
    EXPECT_EQ(panels[12].y1, 285 + 70 + 37);
    std::vector<ListPaint> fills = of_kind(paints, ListPaintKind::selection_fill);
    ASSERT_EQ(fills.size(), 1u);
    // The highlight covers the tile itself, 74 by 62 px. Tiles repeat every 78 by 66 px, so a 4 px
    // gap stays unpainted between neighbours.
    EXPECT_EQ(fills[0].x0, 20 + 82);
    EXPECT_EQ(fills[0].y0, 285 + 70);
    EXPECT_EQ(fills[0].x1, 20 + 82 + 74);
    EXPECT_EQ(fills[0].y1, 285 + 70 + 62);
    std::vector<ListPaint> texts = of_kind(paints, ListPaintKind::text);
    ASSERT_EQ(texts.size(), 21u);  // tile 1 has no label
    EXPECT_EQ(texts[0].text, "a-rath..");  // 64 of at most 68 px at 8 px per byte
    EXPECT_EQ(texts[0].x0, 24 + (74 - 64) / 2);
    EXPECT_EQ(texts[0].y0, 285 + 4 + 40 + (22 + 7) / 2);
    // Tile 1 puts out no text, so the second text belongs to tile 2, whose origin is 4 + 2 * 78 =
    // 160. The four-letter label is 32 px wide and is centred in the 74 px.
    EXPECT_EQ(texts[1].text, "row2");
    EXPECT_EQ(texts[1].x0, 20 + 160 + (74 - 32) / 2);
}

// Drawing against the test server, into a pixmap as the application's back buffer,
// painted grey so untouched pixels are recognisable.
class ListViewDrawTest : public SharedPixmapTest {
protected:
    // Face, border and ink differ from one another, from the grey of the untouched pixmap and from
    // the list's own colours, so a pixel value tells which part was painted.
    static constexpr Rgb face{200, 230, 200};
    static constexpr Rgb border{10, 60, 110};
    static constexpr Rgb ink{0, 0, 0};
    Style style;

    ListViewDrawTest() : SharedPixmapTest(960, 520, 0x808080) {}

    void SetUp() override {
        // The base class has to succeed first, because the style and the views use the connection
        // it opens. A fatal failure inside a called function does not end the caller, so this
        // macro is needed to stop here.
        ASSERT_NO_FATAL_FAILURE(SharedPixmapTest::SetUp());
        add_default_style(ctx, face, {120, 120, 120}, border, ink);
        ASSERT_EQ(ctx.styles.size(), 1u);
        style = ctx.styles[0];
        // real_metrics and the width checks read this font directly, so the tests cannot run
        // without it.
        ASSERT_NE(style.font, nullptr);
    }

    // Call this from a test body, after SetUp has filled the handles. The view starts with the
    // constructor's three columns and six demo rows, which the pixel tests rely on.
    ListView make(int x, int y, int width, int height) {
        return ListView(dpy, screen, pixmap, gc, &ctx, x, y, width, height);
    }
    // Packs the channels as 0xRRGGBB to match the pixel values read back. The face colour 200,
    // 230, 200 becomes 0xC8E6C8.
    static uint32_t hex(Rgb c) { return static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b); }
    // Pixels of colour in the rectangle (x, y, width, height).
    int count(int x, int y, int width, int height, uint32_t colour) {
        return read_pixels(dpy, pixmap, x, y, width, height).count(colour);
    }
    ListFontMetrics real_metrics() {
        // The lambda captures this pointer and not the fixture. The returned metrics are usable as
        // long as the font stays loaded.
        XFontStruct* font = style.font;
        return {font->ascent, font->descent, [font](const std::string& s) { return text_width(font, s); }};
    }
};

TEST_F(ListViewDrawTest, NarrowColumnsWithTheRealFont) {
    ListView v = make(20, 285, 920, 195);
    v.clear_columns();
    v.add_column("N", 15);
    v.add_column("S", 16);
    v.add_column("W", 200);
    v.clear_rows();
    v.add_row({"a", "abcdef", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnop"});
    // Makes sure that the 16 px column, with 8 px for text, really is too narrow in whatever font
    // was loaded. Otherwise the expected dots would not follow.
    ASSERT_GT(text_width(style.font, "abcdef"), 8);
    std::vector<ListPaint> texts = of_kind(body_paints(v, real_metrics()), ListPaintKind::text);
    // The title of the 15 px column is listed although its cell is not, so the width rule that
    // hides cells does not hide titles.
    ASSERT_EQ(texts.size(), 5u);  // three titles, then the 16 px and the wide cell
    EXPECT_EQ(texts[3].text, "..");
    const std::string& wide = texts[4].text;
    ASSERT_GE(wide.size(), 2u);
    EXPECT_EQ(wide.substr(wide.size() - 2), "..");
    // The wide column has 200 - 8 = 192 px for text. This check and the next bound the result from
    // both sides: it fits, and with one more letter before the dots it would not, so no more was
    // cut than needed.
    EXPECT_LE(text_width(style.font, wide), 192);
    EXPECT_GT(text_width(style.font, wide.substr(0, wide.size() - 2) + "q.."), 192);
}

TEST_F(ListViewDrawTest, DetailsPixels) {
    ListView v = make(20, 285, 920, 195);
    v.selected = 1;
    draw_widget(v);
    // The demo columns end at x 22 + 130 + 70 + 110 = 332. Samples at x 600 are clear of cells and
    // titles and show just background, highlight or grid.
    const uint32_t white = 0xFFFFFF;
    EXPECT_EQ(px(10, 300), 0x808080u);              // outside: untouched
    EXPECT_EQ(px(20, 400), hex(border));            // outline, left
    EXPECT_EQ(px(939, 400), hex(border));           // outline, right (width - 1)
    EXPECT_EQ(px(20 + 2 + 120, 285 + 10), hex(face));    // inside the first header panel
    EXPECT_EQ(px(20 + 2 + 60, 285 + 1), hex(border));    // its top edge
    EXPECT_EQ(px(600, 285 + 10), white);            // header right of the columns
    // Row 1 (selected) spans y 325..342, its grid line at 343.
    EXPECT_EQ(px(600, 285 + 22 + 18), hex(v.selection));
    EXPECT_EQ(px(600, 285 + 22 + 35), hex(v.selection));
    EXPECT_EQ(px(600, 285 + 22 + 36), hex(v.grid));
    EXPECT_EQ(px(600, 285 + 22 + 10), white);       // row 0
    EXPECT_EQ(px(600, 285 + 22 + 45), white);       // row 2
    EXPECT_EQ(px(600, 285 + 22 + 54), hex(v.grid)); // its grid line
    EXPECT_EQ(px(21, 285 + 22 + 20), white);        // highlight starts at x0 + 2
    EXPECT_EQ(px(600, 285 + 22 + 6 * 18 + 5), white);  // below the six demo rows
    // Text: the first cell of row 0 in black, in the selected row too.
    EXPECT_GT(count(27, 285 + 22, 100, 18, hex(ink)), 10);
    // The thresholds are low because the number of ink pixels depends on the font. Core X fonts
    // are drawn in one flat colour, so exact matches can be counted.
    EXPECT_GT(count(27, 285 + 22 + 18, 100, 18, hex(ink)), 10);
    EXPECT_GT(count(27, 286, 100, 19, hex(ink)), 5);  // title "Name"
}

// Each row's text in its own colour where that is readable on what the row lies on, the
// style's text colour elsewhere: on the highlight of the selected row, in rows past
// row_colors, and while disabled.
TEST_F(ListViewDrawTest, RowColoursWhereReadable) {
    ListView v = make(20, 285, 920, 195);
    const Rgb red{200, 60, 60}, orange{240, 120, 0}, pale{250, 250, 200};
    v.row_colors = {red, orange, pale, orange};
    v.selected = 3;  // orange on the plain selection: too faint
    const struct {
        int row;
        Rgb shown;
    } rows[] = {{0, red}, {1, orange}, {2, ink}, {3, ink}, {4, ink}, {5, ink}};
    draw_widget(v);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        const int y = 285 + 22 + 18 * r.row;
        EXPECT_GT(count(27, y, 100, 18, hex(r.shown)), 10);
        for (const Rgb other : {red, orange, pale, ink})
            if (!(other == r.shown)) {
                EXPECT_EQ(count(27, y, 900, 18, hex(other)), 0);
            }
    }
    v.enabled = false;
    draw_widget(v);
    EXPECT_EQ(count(27, 285 + 22, 900, 18 * 2, hex(red)) + count(27, 285 + 22, 900, 18 * 2, hex(orange)), 0);
    EXPECT_GT(count(27, 285 + 22, 100, 18, hex(v.disabled_text)), 10);
}

TEST_F(ListViewDrawTest, DisabledTextColour) {
    ListView v = make(20, 285, 920, 195);
    v.enabled = false;
    draw_widget(v);
    // The counted area begins below the header, so it covers the first cell of row 0 without the
    // title.
    EXPECT_EQ(count(27, 285 + 22, 100, 18, hex(ink)), 0);
    EXPECT_GT(count(27, 285 + 22, 100, 18, hex(v.disabled_text)), 10);
}

TEST_F(ListViewDrawTest, RowHeightZeroDrawsHeaderOnly) {
    ListView v = make(20, 285, 920, 195);
    v.row_height = 0;
    draw_widget(v);
    EXPECT_EQ(px(20 + 2 + 120, 285 + 10), hex(face));
    // The area starts just under the header panels, which end at y 305, and stays inside the
    // outline. If every pixel is white, no grid line, highlight or text was drawn, although the
    // six demo rows are still in the list.
    EXPECT_EQ(count(22, 306, 900, 170, 0xFFFFFF), 900 * 170);
}

TEST_F(ListViewDrawTest, EmptyDetailsShowsHeaderOnly) {
    ListView v = make(20, 285, 920, 195);
    v.clear_rows();
    draw_widget(v);
    // The header depends on the columns and not on the rows, so its panel must still be there with
    // an empty list.
    EXPECT_EQ(px(20 + 2 + 120, 285 + 10), hex(face));
    EXPECT_EQ(count(22, 306, 900, 170, 0xFFFFFF), 900 * 170);
}

TEST_F(ListViewDrawTest, ListAndIconPixels) {
    {
        // The three views in this test share one pixmap but take separate bands, y 20..140,
        // 150..350 and 360..510, so none of them disturbs the samples of another.
        ListView v = make(20, 20, 300, 120);
        v.mode = ListViewMode::small_list;
        v.selected = 1;
        draw_widget(v);
        EXPECT_EQ(px(200, 20 + 2 + 20 + 1), hex(v.selection));   // row 1
        EXPECT_EQ(px(200, 20 + 2 + 10), 0xFFFFFFu);               // row 0
        EXPECT_EQ(px(20 + 6 + 7, 20 + 2 + 3 + 7), hex(face));     // icon of row 0
        EXPECT_EQ(px(20 + 6 + 7, 20 + 2 + 3), hex(border));       // its top edge
        EXPECT_GT(count(20 + 26, 22, 80, 20, hex(ink)), 10);      // "alpha.txt"
    }
    {
        ListView v = make(20, 150, 300, 200);
        v.mode = ListViewMode::large_list;
        v.selected = 0;
        draw_widget(v);
        // Row 0 covers y 152..181. This sample is on its last line and the next one is on the
        // first line of row 1, which pins the 30 px height exactly.
        EXPECT_EQ(px(200, 150 + 2 + 29), hex(v.selection));
        EXPECT_EQ(px(200, 150 + 2 + 30), 0xFFFFFFu);
        EXPECT_EQ(px(20 + 6 + 11, 150 + 2 + 4 + 11), hex(face));
        EXPECT_EQ(px(20 + 6 + 11, 150 + 2 + 4), hex(border));
        EXPECT_GT(count(20 + 34, 152, 80, 30, hex(ink)), 10);
    }
    {
        ListView v = make(20, 360, 920, 150);
        v.mode = ListViewMode::icons;
        v.selected = 4;
        draw_widget(v);
        int x = 20 + 4 + 4 * 78, y = 360 + 4;
        // 70 px into the tile is right of the panel, which ends at 54, and still inside the 74 px
        // tile. The highlight shows there without the icon over it.
        EXPECT_EQ(px(x + 70, y + 10), hex(v.selection));
        EXPECT_EQ(px(x - 78 + 70, y + 10), 0xFFFFFFu);          // tile 3
        EXPECT_EQ(px(x + 37, y + 20), hex(face));                // its panel
        EXPECT_GT(count(x, y + 40, 74, 22, hex(ink)), 10);       // label "epsilon"
        // The demo rows fill tiles 0 to 5. The place of a seventh tile must therefore hold no
        // panel colour, even though the line has room for 11.
        EXPECT_EQ(count(20 + 4 + 6 * 78, y, 74, 62, hex(face)), 0);  // only six tiles
    }
}

// The cell widths a view keeps between paints follow every change: after each, the view
// paints what a view made afresh in the same state paints.
TEST_F(ListViewDrawTest, KeptCellWidthsFollowEveryChange) {
    // A second font gives the same cell text a different width, so widths kept for one font are
    // wrong for the other. The view picks its style by name, and the steps switch it there and
    // back.
    ctx.add_style("big", face, {120, 120, 120}, border, ink, 0, 1, "-misc-fixed-medium-r-normal--20-*");
    ASSERT_EQ(ctx.styles.size(), 2u);
    // Twelve rows with nine visible leave something to scroll: first_visible 3 shows exactly rows
    // 3..11. The third cell has no column and must not affect the paint.
    auto set_up = [](ListView& v) {
        v.clear_columns();
        v.add_column("A", 60);
        v.add_column("B", 120);
        v.clear_rows();
        for (const char* first : {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11"})
            v.add_row({first, "fits", "no column"});
    };
    // The steps build on one another, so their order matters. Column B leaves 120 - 8 = 112 px,
    // which fits fourteen characters up to 8 px wide; a wider font has to shorten that cell.
    // Removing row 3 moves the later rows down by one index, so a width remembered by index alone
    // would belong to the wrong row.
    struct Step {
        const char* what;
        // The changes write straight to the view's public fields with no call that could announce
        // them. The view has to find out for itself, during the next paint, that a kept width is
        // stale.
        void (*change)(ListView&);
    } steps[] = {
        {"first paint", [](ListView&) {}},
        {"the same again", [](ListView&) {}},
        {"a cell grows past its column", [](ListView& v) { v.rows[1][1] = "a cell far wider than its column"; }},
        {"and shrinks", [](ListView& v) { v.rows[1][1] = "ok"; }},
        {"scrolled", [](ListView& v) { v.first_visible = 3; }},
        {"a cell that fits in the small font only", [](ListView& v) { v.rows[5][1] = "fourteen chars"; }},
        {"another font", [](ListView& v) { v.style_name = "big"; }},
        {"the first font", [](ListView& v) { v.style_name.clear(); }},
        {"a narrower column", [](ListView& v) { v.columns[1].width = 30; }},
        {"a column too narrow for anything", [](ListView& v) { v.columns[0].width = 15; }},
        {"a row removed", [](ListView& v) { v.rows.erase(v.rows.begin() + 3); }},
    };
    // This one view lives through the whole loop and is painted in each step, so it enters a step
    // with the widths left from the step before.
    ListView kept = make(20, 285, 920, 195);
    set_up(kept);
    for (const Step& step : steps) {
        step.change(kept);
        // The new view has no kept widths and so gives the reference result. The four copied
        // fields are the ones the steps change; a step that changes another field needs it copied
        // here too, or the two lists would differ for that reason alone.
        ListView fresh = make(20, 285, 920, 195);
        fresh.columns = kept.columns;
        fresh.rows = kept.rows;
        fresh.first_visible = kept.first_visible;
        fresh.style_name = kept.style_name;
        PaintList a, b;
        kept.paint(a);
        fresh.paint(b);
        EXPECT_TRUE(a == b) << step.what;
    }
}

// The layout of every widget kind read from the paint list it builds, without an X
// server: where texts, ticks, legend rows, candles, the caret, selections and rows go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/layout_font.h"
#include "toolkit/paint_list.h"
#include "toolkit/rounded_look.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"
#include "widgets/graph_drawing.h"
#include "widgets/button.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

namespace {

// Copies the commands of one kind in list order, which the tests rely on when they index the
// result. A copied text command still refers to the characters held by its list, so text_of must
// be called on that same list before it is cleared.
std::vector<PaintCmd> of_op(const PaintList& list, PaintOp op) {
    std::vector<PaintCmd> out;
    for (const PaintCmd& c : list.cmds)
        if (c.op == op) out.push_back(c);
    return out;
}

// A toolkit context without a display holding the layout style.
class LayoutTest : public ::testing::Test {
protected:
    // Declared before ctx because the style in ctx points at this font: members are destroyed in
    // reverse order, so the font goes last.
    LayoutFont font;
    ToolkitContext ctx;
    void SetUp() override {
        // The look is a global that changes insets and button faces. It is reset before and after
        // each test, so one that turns it on does not move the numbers of the next.
        rounded_look = RoundedLook{};
        ctx.styles.push_back(layout_style(&font.font));
    }
    void TearDown() override { rounded_look = RoundedLook{}; }

    Button button(int x, int y, int w, int h, const std::string& caption) {
        // There is no display, drawable or GC here. That is enough as long as a test only calls
        // paint, which records commands into a list instead of drawing them.
        Button b(nullptr, 0, 0, nullptr, &ctx, x, y, w, h);
        b.text = caption;
        return b;
    }
    TextEntry entry(int x, int y, int w, int h, const std::string& text) {
        TextEntry e(nullptr, 0, 0, nullptr, &ctx, x, y, w, h);
        e.set_text(text);
        // Removes the placeholder so that an entry without text paints a hint only where the test
        // sets one.
        e.placeholder.clear();
        return e;
    }
    Label label(int x, int y, int w, int h, const std::string& text) {
        Label l(nullptr, 0, 0, nullptr, &ctx, x, y, w, h);
        l.set_text(text);
        return l;
    }
};

// Covers what the layout tests build on: how commands are recorded, that equality looks at
// commands, characters and points alike, and that clear empties a list but keeps its memory.
TEST(PaintListRecord, BuildsCommandsComparesAndReusesItsStorage) {
    LayoutFont f;
    PaintList a;
    a.fill(1, 2, 11, 12, pixel_color(5));
    a.text(3, 4, &f.font, rgb_color({1, 2, 3}), "hi");
    a.text(3, 4, &f.font, rgb_color({1, 2, 3}), "");   // nothing for an empty text
    a.text(3, 4, nullptr, rgb_color({1, 2, 3}), "x");  // kept without a font, drawn as nothing
    const XPoint pts[] = {{0, 0}, {5, 5}, {9, 1}};
    a.polyline(pts, 3, pixel_color(7));
    // Five calls leave four commands: the fill, "hi", "x" and the polyline. The empty text is
    // dropped, so "x" sits at index 2.
    ASSERT_EQ(a.cmds.size(), 4u);
    EXPECT_EQ(a.text_of(a.cmds[1]), "hi");
    EXPECT_EQ(a.text_of(a.cmds[2]), "x");
    EXPECT_EQ(a.cmds[3].count, 3u);

    // From here b is made equal to a again before each change, so each inequality comes from one
    // altered value only: a coordinate, a character or a point.
    PaintList b = a;
    EXPECT_EQ(a, b);
    b.cmds[0].x1 = 12;
    EXPECT_FALSE(a == b);
    b = a;
    b.chars[0] = 'H';
    EXPECT_FALSE(a == b) << "texts are compared by their bytes";
    b = a;
    b.points[1].x = 6;
    EXPECT_FALSE(a == b);

    // Read before clear, since the point is that a list reused for the next frame keeps the
    // storage it has already grown.
    const auto capacity = a.cmds.capacity();
    const auto chars = a.chars.capacity();
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(a.chars.empty() && a.points.empty() && a.boxes.empty());
    EXPECT_EQ(a.cmds.capacity(), capacity);
    EXPECT_EQ(a.chars.capacity(), chars);
}

TEST_F(LayoutTest, LabelTextXFollowsTheAlignment) {
    struct Case {
        double xalign;
        std::string text;
        int x;
    };
    // 300 wide at x 20, pad 2: the free width is 296; "abc" is 21 pixels.
    const Case cases[] = {
        {0.0, "abc", 22},
        {0.5, "abc", 22 + 137},
        {1.0, "abc", 22 + 275},
        {1.0, std::string(50, 'w'), 22},  // wider than the label: from the left pad
    };
    for (const Case& c : cases) {
        Label l = label(20, 40, 300, 26, c.text);
        l.xalign = c.xalign;
        PaintList out;
        l.paint(out);
        const std::vector<PaintCmd> texts = of_op(out, PaintOp::text);
        ASSERT_EQ(texts.size(), 1u) << c.xalign;
        EXPECT_EQ(texts[0].x0, c.x) << c.xalign << " " << c.text;
        // In a height of 26 the line starts (26 - 15) / 2 = 5 pixels down, and the ascent of 11
        // puts the baseline at 56.
        EXPECT_EQ(texts[0].y0, 40 + 5 + 11) << "the 15-pixel line centred, then the ascent";
        EXPECT_EQ(out.text_of(texts[0]), c.text);
        EXPECT_EQ(texts[0].color, pixel_color(0x141414));
    }
}

TEST_F(LayoutTest, LabelInsetWidensInTheRoundedLook) {
    rounded_look.look_on = true;  // text_inset: lround(16 x 0.9) = 14
    Label l = label(20, 40, 300, 26, "abc");
    PaintList out;
    l.paint(out);
    ASSERT_EQ(of_op(out, PaintOp::text).size(), 1u);
    // The label's x of 20 plus the inset of 14, in place of the 2 pixels of the plain look.
    EXPECT_EQ(of_op(out, PaintOp::text)[0].x0, 34);
}

TEST_F(LayoutTest, LabelSelectionBandAndWrappedLines) {
    Label l = label(20, 40, 300, 26, "&Mnemonic text");
    // Keeps the ampersand as an ordinary character, so the text has 14 bytes and the selection's
    // byte positions match the drawn columns.
    l.mnemonic = false;
    l.selectable = true;
    l.selection_start = 2;
    l.selection_end = 99;  // cut to the text's end
    PaintList out;
    l.paint(out);
    ASSERT_EQ(out.cmds.size(), 2u);
    const PaintCmd band = out.cmds[0];  // under the text
    EXPECT_EQ(band.op, PaintOp::fill);
    // Seven pixels a byte: the band runs from 22 + 14 = 36 to 22 + 98 = 120, although
    // selection_end asks for byte 99.
    EXPECT_EQ(band.x0, 22 + 2 * 7);
    EXPECT_EQ(band.x1, 22 + 14 * 7);
    // The line occupies y 45 to 60, and the band stays one pixel inside it at the top and at the
    // bottom.
    EXPECT_EQ(band.y0, 46);
    EXPECT_EQ(band.y1, 46 + 13);
    EXPECT_EQ(band.color, rgb_color({160, 190, 230}));
    EXPECT_EQ(out.cmds[1].op, PaintOp::text);

    // "two words" is 63 pixels wide and the label offers 56 between its pads, so it breaks after
    // "two".
    Label w = label(20, 40, 60, 26, "two words");
    w.wrap = true;
    w.selectable = true;
    w.selection_start = 0;
    w.selection_end = 3;
    out.clear();
    w.paint(out);
    ASSERT_EQ(out.cmds.size(), 1u) << "only the first of two lines fits, and no band";
    EXPECT_EQ(out.text_of(out.cmds[0]), "two");
    // Two lines of 15 pixels are 4 more than the height of 26, so centring starts the first one 2
    // pixels above the label.
    EXPECT_EQ(out.cmds[0].y0, 40 - 2 + 11);
}

TEST_F(LayoutTest, LabelDisabledHiddenAndEmpty) {
    Label l = label(20, 40, 300, 26, "off");
    l.enabled = false;
    PaintList out;
    l.paint(out);
    ASSERT_EQ(out.cmds.size(), 1u);
    EXPECT_EQ(out.cmds[0].color, rgb_color({140, 140, 140}));
    // The label is still disabled here; hidden wins, and nothing at all is recorded, not even in
    // the disabled colour.
    l.visible = false;
    out.clear();
    l.paint(out);
    EXPECT_TRUE(out.empty());
    Label e = label(20, 40, 300, 26, "");
    // The list is still empty from the check above, so it needs no clear before this label adds
    // nothing to it.
    e.paint(out);
    EXPECT_TRUE(out.empty());
}

TEST_F(LayoutTest, ButtonFaceCaptionAndOutlines) {
    Button b = button(20, 545, 180, 34, "Sample now");  // 70 pixels of caption
    PaintList out;
    b.paint(out);
    ASSERT_EQ(out.cmds.size(), 2u);
    EXPECT_EQ(out.cmds[0].op, PaintOp::box);
    EXPECT_EQ(out.boxes[0].kind, BoxKind::panel);
    EXPECT_FALSE(out.boxes[0].composite) << "the plain look";
    EXPECT_EQ(out.boxes[0].fill, pixel_color(0xE1E1E1));
    const PaintCmd caption = out.cmds[1];
    // The caption is centred in the button: (180 - 70) / 2 = 55 puts it at x 75. The baseline
    // below is 545 + 43 / 2, cut to 566.
    EXPECT_EQ(caption.x0, 20 + (180 - 70) / 2);
    EXPECT_EQ(caption.y0, 545 + (34 + 11 - 2) / 2);
    EXPECT_EQ(out.text_of(caption), "Sample now");

    // All the states at once, to pin down how they combine: pressed decides the face even though
    // the button is disabled, while disabled decides the caption's colour.
    b.pressed = b.focused = b.is_default = true;
    b.enabled = false;
    out.clear();
    b.paint(out);
    ASSERT_EQ(out.cmds.size(), 4u);
    EXPECT_EQ(out.boxes[0].fill, pixel_color(0x787878)) << "pressed: the pressed colour";
    EXPECT_EQ(out.cmds[1].op, PaintOp::rect);  // default outline, under the caption
    // The button spans x 20 to 200 and y 545 to 579. The default outline lies one pixel inside it
    // and the focus outline three, so the two never share a line.
    EXPECT_EQ(out.cmds[1].x0, 21);
    EXPECT_EQ(out.cmds[1].x1, 199);
    EXPECT_EQ(out.cmds[1].y1, 578);
    EXPECT_EQ(out.cmds[2].color, rgb_color({140, 140, 140}));
    EXPECT_EQ(out.cmds[3].op, PaintOp::rect);  // focus outline, over it
    EXPECT_EQ(out.cmds[3].x0, 23);
    EXPECT_EQ(out.cmds[3].y0, 548);
    EXPECT_EQ(out.cmds[3].x1, 197);
    EXPECT_EQ(out.cmds[3].y1, 576);

    // With 2 pixels of inset on each side 36 remain: "Sh..." takes 35, while one more letter would
    // need 42. The rest of (40 - 35) / 2 is cut to the x of 2 checked below.
    Button narrow = button(0, 0, 40, 20, "Show example data");
    out.clear();
    narrow.paint(out);
    ASSERT_EQ(out.cmds.size(), 2u);
    EXPECT_EQ(out.text_of(out.cmds[1]), "Sh...") << "36 pixels between the insets";
    EXPECT_EQ(out.cmds[1].x0, 2);
}

// In the rounded look the face is recorded as a composite box with a key of size, radius and
// shadow. Buttons in the same state must give equal lists, and a change of state must show in the
// comparison.
TEST_F(LayoutTest, RoundedLookKeysTheButtonFaceByItsImage) {
    rounded_look.look_on = true;
    Button b = button(20, 545, 140, 34, "Stop");
    PaintList out;
    b.paint(out);
    ASSERT_EQ(out.boxes.size(), 1u);
    const PaintBox& face = out.boxes[0];
    EXPECT_TRUE(face.composite);
    EXPECT_EQ(face.key.width, 140);
    EXPECT_EQ(face.key.height, 34);
    EXPECT_EQ(face.key.radius, 8) << "button corners do not grow with the box";
    EXPECT_DOUBLE_EQ(face.key.shadow_alpha, 0.45);
    Button same = button(20, 545, 140, 34, "Stop");
    PaintList again;
    same.paint(again);
    EXPECT_EQ(out, again);
    same.pressed = true;
    again.clear();
    same.paint(again);
    EXPECT_FALSE(out == again) << "a pressed face is another image";
}

TEST_F(LayoutTest, ListViewBackgroundOutlineThenRows) {
    // Left with its own demo content; selected and disabled are set together to show that the
    // selection band stays while the text turns grey.
    ListView v(nullptr, 0, 0, nullptr, &ctx, 20, 285, 920, 195);
    v.selected = 1;
    v.enabled = false;
    PaintList out;
    v.paint(out);
    ASSERT_GE(out.cmds.size(), 4u);
    EXPECT_EQ(out.cmds[0].op, PaintOp::fill);
    EXPECT_EQ(out.cmds[0].color, rgb_color({255, 255, 255}));
    EXPECT_EQ(out.cmds[0].x1, 940);
    EXPECT_EQ(out.cmds[0].y1, 480);
    EXPECT_EQ(out.cmds[1].op, PaintOp::rect);
    EXPECT_EQ(out.cmds[1].line_width, 1);
    EXPECT_EQ(out.cmds[1].x1, 939) << "the outline is one pixel inside the right and bottom edges";
    EXPECT_EQ(out.cmds[1].y1, 479);

    // The demo content: the title of the first column, then its six cells 18 pixels apart.
    std::vector<PaintCmd> rows;
    // Texts are picked by x alone: 27 is the list's x, 2 pixels and a cell inset of 5, which only
    // the first column has.
    for (const PaintCmd& c : of_op(out, PaintOp::text))
        if (c.x0 == 20 + 2 + 5) rows.push_back(c);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(out.text_of(rows[0]), "Name");
    // The title is centred in the 20-pixel header: 285 + 1 + 28 / 2 gives a baseline of 300.
    EXPECT_EQ(rows[0].y0, 285 + 1 + (20 + 11 - 2 - 1) / 2);
    // Drops the title, so that rows[k] below is the cell of row k.
    rows.erase(rows.begin());
    EXPECT_EQ(out.text_of(rows[5]), "zeta.dat");
    for (size_t k = 0; k < rows.size(); ++k) {
        // Rows begin at 285 + 20 + 2 = 307. The first baseline is 13 pixels lower at 320, and the
        // sixth at 320 + 5 * 18 = 410.
        EXPECT_EQ(rows[k].y0, 285 + 20 + 2 + 18 * static_cast<int>(k) + (18 + 11 - 2) / 2);
        EXPECT_EQ(rows[k].font, &font.font);
        EXPECT_EQ(rows[k].color, rgb_color({140, 140, 140})) << "disabled";
    }
    const std::vector<PaintCmd> band = of_op(out, PaintOp::fill);
    ASSERT_EQ(band.size(), 2u);
    // The first fill is the background and the second the band, which starts at the top of row 1:
    // 307 + 18 = 325.
    EXPECT_EQ(band[1].y0, 285 + 20 + 2 + 18);
    EXPECT_EQ(band[1].color, rgb_color({180, 205, 240}));
}

// The graph in the application's geometry with a fixed range of 40..70: ticks every 5,
// a 56-pixel margin, so the plot spans x 76..932 and y 106..249.
class GraphLayoutTest : public LayoutTest {
protected:
    // The plot inside the widget's box of x 20 to 940 and y 100 to 275: 56 pixels off the left, 8
    // off the right, 6 off the top and 26 off the bottom. That leaves 856 by 143 pixels, the
    // numbers used in ppp and ypos.
    static constexpr int left = 76, right = 932, top = 106, bottom = 249;
    static constexpr Rgb axis{150, 150, 150};

    // Builds the graph shared by the tests below. They index its series, so the order counts: 0 is
    // the line, 1 the ohlc bars, 2 the candles.
    Graph make() {
        Graph g(nullptr, 0, 0, nullptr, &ctx, 20, 100, 920, 175);
        g.clear_series();
        // Keeps the range at 40 to 70. The last candle's high is 71, so a range taken from the
        // data could move the ticks and all expected heights.
        g.auto_range = false;
        g.y_min = 40;
        g.y_max = 70;
        std::vector<double> values;
        std::vector<Candle> candles;
        std::vector<std::string> labels;
        for (int i = 0; i < 12; ++i) {
            values.push_back(50 + (i % 4) * 3);
            // Open, high, low, close. Every third candle, from the first on, closes one below its
            // open and the others two above, so both colours occur. The last close is 52 + 11 =
            // 63, the number in the legend.
            candles.push_back({50.0 + i, 60.0 + i, 45.0 + i, i % 3 ? 52.0 + i : 49.0 + i});
            labels.push_back(std::to_string(i) + "s");
        }
        g.add_line_series("cpu", {230, 126, 34}, values);
        Series bars;
        bars.name = "bars";
        bars.color = {10, 20, 30};
        bars.kind = SeriesKind::ohlc;
        bars.candles = candles;
        g.add_series(bars);
        // The same candles under another kind, so one list of expected prices serves both ways of
        // drawing them.
        Series sticks = bars;
        sticks.name = "sticks";
        sticks.kind = SeriesKind::candle;
        g.add_series(sticks);
        g.set_x_labels(labels);
        return g;
    }
    static double ppp() { return 856.0 / 12; }
    // A point sits in the middle of its share of the width, 71.33 pixels: point 0 at 76 + 35 =
    // 111, point 3 at 76 + 249 = 325. The cast cuts the fraction off before the edge is added.
    static int xpos(int i) { return left + static_cast<int>((i + 0.5) * ppp()); }
    // Maps 70 to the top and 40 to the bottom: 55 gives 106 + 71 = 177. The cast cuts towards
    // zero, so the high of 71 lands 4 pixels above the plot, at 102.
    static int ypos(double v) { return top + static_cast<int>(143 * (70 - v) / 30); }
    // Lines in colour c, in list order.
    static std::vector<PaintCmd> lines_in(const PaintList& out, Rgb c) {
        std::vector<PaintCmd> r;
        for (const PaintCmd& cmd : of_op(out, PaintOp::line))
            if (cmd.color == rgb_color(c)) r.push_back(cmd);
        return r;
    }
};

TEST_F(GraphLayoutTest, PlotBoxYTicksAndTheirLabels) {
    Graph g = make();
    PaintList out;
    g.paint(out);
    // The fixture's constants rest on this margin: 20 + 56 = 76. If it differs, the x positions
    // expected below are wrong as well.
    EXPECT_EQ(g.left_margin, 56);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.cmds[0].op, PaintOp::box);
    EXPECT_EQ(out.boxes[0].kind, BoxKind::plot);
    const std::vector<PaintCmd> grid = lines_in(out, {225, 225, 225});
    ASSERT_EQ(grid.size(), 7u);  // 40, 45, ... 70
    std::vector<PaintCmd> labels;
    // Only the tick labels start left of the plot; legend and x labels are left out by this test
    // on x.
    for (const PaintCmd& t : of_op(out, PaintOp::text))
        if (t.x0 < left) labels.push_back(t);
    ASSERT_EQ(labels.size(), 7u);
    for (int k = 0; k < 7; ++k) {
        // Ticks are recorded from the lowest value up, so y falls as k grows: 249 for 40, 225 for
        // 45, 106 for 70.
        const int y = ypos(40 + 5 * k);
        EXPECT_EQ(grid[k].x0, left);
        EXPECT_EQ(grid[k].x1, right);
        EXPECT_EQ(grid[k].y0, y);
        EXPECT_EQ(grid[k].y1, y);
        EXPECT_EQ(out.text_of(labels[k]), std::to_string(40 + 5 * k));
        // Two digits are 14 pixels wide and end 6 pixels before the plot, so each label is
        // right-aligned against it.
        EXPECT_EQ(labels[k].x0, left - 14 - 6);
        EXPECT_EQ(labels[k].y0, y + 4);
    }
    // The plot box carries the border (the back); all else is the front.
    EXPECT_TRUE(out.boxes[0].outlined);
    EXPECT_EQ(out.cmds[0].x1, 940);
    EXPECT_EQ(out.cmds[0].y1, 275);
    // back_end counts the leading commands that belong to the back, here the box alone.
    EXPECT_EQ(out.back_end(), 1u);
}

TEST_F(GraphLayoutTest, LegendRowsSixteenPixelsApart) {
    Graph g = make();
    PaintList out;
    g.paint(out);
    // Each entry shows the name and the series' last value: 50 + 3 * 3 = 59 for the line, and the
    // last close, 63, for the others.
    const char* names[] = {"cpu 59", "bars 63", "sticks 63"};
    const Rgb colours[] = {{230, 126, 34}, {10, 20, 30}, {10, 20, 30}};
    for (int k = 0; k < 3; ++k) {
        const int y = 100 + 22 + 16 * k;
        // Rows are searched for instead of indexed because two series share a colour; the y of the
        // line sample, 4 pixels above the baseline, tells them apart.
        bool line_found = false;
        for (const PaintCmd& l : lines_in(out, colours[k]))
            line_found |= l.x0 == left + 8 && l.x1 == left + 26 && l.y0 == y - 4 && l.y1 == y - 4;
        EXPECT_TRUE(line_found) << "legend line of row " << k;
        bool text_found = false;
        for (const PaintCmd& t : of_op(out, PaintOp::text))
            text_found |= out.text_of(t) == names[k] && t.x0 == left + 32 && t.y0 == y;
        EXPECT_TRUE(text_found) << names[k] << " at y " << y;
    }
}

// Eight rows fit above the plot's bottom (baselines 122 to 234); the ninth series starts
// a column to the right of the widest entry of the first, and so on.
TEST_F(GraphLayoutTest, LegendRowsPastThePlotsBottomGoOnInColumns) {
    Graph g = make();
    g.clear_series();
    for (int k = 0; k < 20; ++k) g.add_line_series("s" + std::to_string(100 + k), {230, 126, 34}, {50.0 + k});
    PaintList out;
    g.paint(out);
    std::vector<PaintCmd> entries;
    for (const PaintCmd& t : of_op(out, PaintOp::text))
        if (out.text_of(t).rfind("s1", 0) == 0) entries.push_back(t);
    ASSERT_EQ(entries.size(), 20u);
    // The entries are all seven characters long, so any of the first column would give the same
    // width: 32 + 49 = 81.
    const int widest = 32 + text_width(&font.font, "s107 57");
    for (int k = 0; k < 20; ++k) {
        const PaintCmd& t = entries[static_cast<std::size_t>(k)];
        // A ninth row would have its baseline at 250, one past the plot's bottom of 249, so k = 8
        // goes back to 122. The last entry, k = 19, is row 3 of the third column, at y 170.
        EXPECT_EQ(t.y0, 122 + 16 * (k % 8)) << out.text_of(t);
        EXPECT_LE(t.y0, bottom);
        EXPECT_EQ(t.x0, left + 32 + (k / 8) * (widest + legend_column_gap)) << out.text_of(t);
    }
}

TEST_F(GraphLayoutTest, XLabelTicksUnderTheirPoints) {
    Graph g = make();
    PaintList out;
    g.paint(out);
    const std::vector<PaintCmd> axis_lines = lines_in(out, axis);
    ASSERT_FALSE(axis_lines.empty());
    EXPECT_EQ(axis_lines[0].x0, left);  // the x axis first
    EXPECT_EQ(axis_lines[0].y0, bottom);
    EXPECT_EQ(axis_lines[0].x1, right);
    // 856 / 90 = 9 labels for 12 points: every 2nd point.
    std::vector<PaintCmd> ticks(axis_lines.begin() + 1, axis_lines.end());
    // Points 0, 2, 4, 6, 8 and 10 get a tick; the axis line itself was skipped by starting at
    // begin() + 1.
    ASSERT_EQ(ticks.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        const int x = xpos(2 * k);
        EXPECT_EQ(ticks[k].x0, x) << k;
        EXPECT_EQ(ticks[k].x1, x);
        EXPECT_EQ(ticks[k].y0, bottom);
        EXPECT_EQ(ticks[k].y1, bottom + 4);
        const std::string label = std::to_string(2 * k) + "s";
        bool found = false;
        // Labels are centred under their tick with the half pixel cut off: "0s" starts 7 pixels
        // left of it, "10s" with its 21 pixels 10.
        for (const PaintCmd& t : of_op(out, PaintOp::text))
            found |= out.text_of(t) == label && t.x0 == x - 7 * static_cast<int>(label.size()) / 2 && t.y0 == bottom + 16;
        EXPECT_TRUE(found) << label;
    }
}

TEST_F(GraphLayoutTest, OhlcTicksAndCandleBodies) {
    Graph g = make();
    PaintList out;
    g.paint(out);
    // The same cut as in the drawing matters here: 24.97 becomes a tick of 24 pixels and 42.8 a
    // body of 42.
    const int tick = static_cast<int>(ppp() * 0.35);
    const int w = static_cast<int>(ppp() * 0.6);
    std::vector<PaintCmd> bars;  // the ohlc series' lines: high-low, open, close per candle
    for (const PaintCmd& l : of_op(out, PaintOp::line))
        if (l.color == rgb_color({0, 150, 0}) || l.color == rgb_color({200, 30, 30})) bars.push_back(l);
    // Three lines for each ohlc bar and then one wick for each candle, 48 in all. With this order
    // fixed, 3 * i below finds the bar of candle i.
    ASSERT_EQ(bars.size(), 12u * 3u + 12u);  // and the candle series' wicks after them
    const std::vector<PaintCmd> bodies = of_op(out, PaintOp::fill);
    ASSERT_EQ(bodies.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        const Candle c = g.series[1].candles[static_cast<size_t>(i)];
        const int x = xpos(i);
        const PaintCmd& wick = bars[static_cast<size_t>(3 * i)];
        const PaintCmd& open = bars[static_cast<size_t>(3 * i + 1)];
        const PaintCmd& close = bars[static_cast<size_t>(3 * i + 2)];
        EXPECT_EQ(wick.color, rgb_color(c.close >= c.open ? Rgb{0, 150, 0} : Rgb{200, 30, 30})) << i;
        EXPECT_EQ(wick.x0, x);
        EXPECT_EQ(wick.y0, ypos(c.high));
        EXPECT_EQ(wick.y1, ypos(c.low));
        EXPECT_EQ(open.x0, x - tick) << "open tick of candle " << i;
        EXPECT_EQ(open.x1, x);
        EXPECT_EQ(open.y0, ypos(c.open));
        EXPECT_EQ(open.y1, ypos(c.open));
        EXPECT_EQ(close.x0, x);
        EXPECT_EQ(close.x1, x + tick);
        EXPECT_EQ(close.y0, ypos(c.close));

        const PaintCmd& body = bodies[static_cast<size_t>(i)];
        // Both edges are cut to whole pixels from the plot's top before the height is taken.
        // Candle 1 opens at 51 and closes at 53: a = 81, b = 90, so its body runs from y 187 to
        // 196.
        const int a = static_cast<int>(143 * (70 - std::max(c.open, c.close)) / 30);
        const int b = static_cast<int>(143 * (70 - std::min(c.open, c.close)) / 30);
        EXPECT_EQ(body.x0, x - w / 2) << "body of candle " << i;
        EXPECT_EQ(body.x1, x - w / 2 + w);
        EXPECT_EQ(body.y0, top + a);
        // At least one pixel high, so a candle whose open and close fall on the same row still has
        // a body.
        EXPECT_EQ(body.y1, top + a + std::max(1, b - a));
    }
}

TEST_F(GraphLayoutTest, LineSeriesPointsAndTheCrosshairReadout) {
    Graph g = make();
    // The pointer is set directly in the fields, with no event behind it. At x 300 it is (300 -
    // 76) / 71.33 = 3.1 shares into the plot, hence point 3.
    g.hover = true;
    g.hover_x = 300;
    g.hover_y = 150;
    PaintList out;
    g.paint(out);
    const std::vector<PaintCmd> polylines = of_op(out, PaintOp::polyline);
    ASSERT_EQ(polylines.size(), 1u);
    ASSERT_EQ(polylines[0].count, 12u);
    for (uint32_t i = 0; i < 12; ++i) {
        // The command holds only a start and a count; the points themselves lie in the list's
        // shared array.
        const XPoint pt = out.points[polylines[0].first + i];
        EXPECT_EQ(pt.x, xpos(static_cast<int>(i)));
        EXPECT_EQ(pt.y, ypos(g.series[0].values[i]));
    }
    // Dashed crosshair through the pointer, then the readout box 12 pixels right of it.
    size_t dash = 0;
    while (dash < out.cmds.size() && !(out.cmds[dash].op == PaintOp::line && out.cmds[dash].line_style == LineOnOffDash))
        ++dash;
    // Also fails when no dashed line was found, since dash then equals the size, and keeps the
    // four reads after it within the list.
    ASSERT_LT(dash + 4, out.cmds.size());
    EXPECT_EQ(out.cmds[dash].x0, 300);
    EXPECT_EQ(out.cmds[dash].y0, top);
    EXPECT_EQ(out.cmds[dash].y1, bottom);
    EXPECT_EQ(out.cmds[dash + 1].op, PaintOp::line);
    EXPECT_EQ(out.cmds[dash + 1].line_style, LineOnOffDash);
    EXPECT_EQ(out.cmds[dash + 1].y0, 150);
    EXPECT_EQ(out.cmds[dash + 1].x0, left);
    const PaintCmd box = out.cmds[dash + 2];
    const PaintCmd frame = out.cmds[dash + 3];
    const PaintCmd readout = out.cmds[dash + 4];
    const std::string text = out.text_of(readout);
    EXPECT_EQ(text.rfind("3s  v=", 0), 0u) << text;  // point 3 under x 300
    EXPECT_EQ(box.op, PaintOp::fill);
    EXPECT_EQ(box.x0, 312);
    EXPECT_EQ(box.y0, 112);
    // The box fits its text with 4 pixels on each side, so its right edge follows the readout's
    // length.
    EXPECT_EQ(box.x1, 312 + 7 * static_cast<int>(text.size()) + 8);
    EXPECT_EQ(box.y1, 128);
    EXPECT_EQ(frame.op, PaintOp::rect);
    // The frame must be solid again after the dashed lines of the crosshair.
    EXPECT_EQ(frame.line_style, LineSolid);
    EXPECT_EQ(readout.x0, 316);
    EXPECT_EQ(readout.y0, 124);
}

TEST_F(LayoutTest, EntryGlyphsCaretAndSelection) {
    // The Count entry: pad 8, baseline y0 + (34 + 11 - 2) / 2.
    TextEntry e = entry(90, 495, 70, 34, "1234");
    e.focused = true;
    // The caret is one end of the selection and the anchor the other: bytes 1 to 3, so the band
    // covers "23", x 105 to 119.
    e.caret = 3;
    e.anchor = 1;
    PaintList out;
    e.paint(out);
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_EQ(out.boxes[0].kind, BoxKind::fill);
    EXPECT_EQ(out.boxes[0].fill, rgb_color({255, 255, 255}));
    EXPECT_TRUE(out.boxes[0].outlined);
    EXPECT_EQ(out.boxes[0].border, rgb_color({60, 120, 200}));
    EXPECT_EQ(out.boxes[0].border_width, 2);
    EXPECT_EQ(out.back_end(), 1u) << "the box is the back, the text and caret the front";

    const std::vector<PaintCmd> band = of_op(out, PaintOp::fill);
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(band[0].x0, 98 + 7);
    EXPECT_EQ(band[0].x1, 98 + 21);
    EXPECT_EQ(band[0].y0, 499);
    EXPECT_EQ(band[0].y1, 525);

    const std::vector<PaintCmd> glyphs = of_op(out, PaintOp::text);
    // Each byte is a text command of its own, at its own column, also inside the selection.
    ASSERT_EQ(glyphs.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(glyphs[i].x0, 98 + 7 * i);
        EXPECT_EQ(glyphs[i].y0, 516);
        EXPECT_EQ(out.text_of(glyphs[i]), std::string(1, static_cast<char>('1' + i)));
    }
    const std::vector<PaintCmd> caret = of_op(out, PaintOp::line);
    ASSERT_EQ(caret.size(), 1u);
    EXPECT_EQ(caret[0].x0, 98 + 21) << "the caret after the third byte";
    EXPECT_EQ(caret[0].x1, 98 + 21);
    EXPECT_EQ(caret[0].y0, 500);
    EXPECT_EQ(caret[0].y1, 524);
    EXPECT_EQ(caret[0].color, rgb_color({20, 20, 20}));
    EXPECT_EQ(out.cmds.back().op, PaintOp::line) << "the caret is drawn last";
}

TEST_F(LayoutTest, EntryScrollsAlignsMasksAndShowsThePlaceholder) {
    // 16 bytes in a 54-pixel inner width: scrolled so the caret sits at the right edge.
    TextEntry e = entry(90, 495, 70, 34, "0123456789abcdef");
    e.focused = true;
    // The text is 112 pixels wide and 54 are visible, so it moves left by 58. The caret then lands
    // at 98 + 112 - 58 = 152, the inner right edge.
    EXPECT_EQ(e.scroll_x, 16 * 7 - 54);
    PaintList out;
    e.paint(out);
    const std::vector<PaintCmd> caret = of_op(out, PaintOp::line);
    ASSERT_EQ(caret.size(), 1u);
    EXPECT_EQ(caret[0].x0, 98 + 54);
    const std::vector<PaintCmd> glyphs = of_op(out, PaintOp::text);
    ASSERT_FALSE(glyphs.empty());
    for (const PaintCmd& g : glyphs) {
        // The byte "6" would end at 89 and is left out; "7" runs from 89 to 96 and is the first
        // one drawn.
        EXPECT_GT(g.x0 + 7, 93) << "glyphs cut off left of x0 + 3 are not drawn";
        EXPECT_LT(g.x0, 157);
    }
    EXPECT_EQ(out.text_of(glyphs.back()), "f");

    TextEntry r = entry(410, 495, 150, 34, "abc");
    r.align = 2;
    r.password = true;
    out.clear();
    r.paint(out);
    const std::vector<PaintCmd> stars = of_op(out, PaintOp::text);
    ASSERT_EQ(stars.size(), 3u);
    // Aligned right in an inner width of 134, three stars of 7 pixels start at 418 + 113 = 531.
    EXPECT_EQ(stars[0].x0, 418 + (134 - 21));
    EXPECT_EQ(out.text_of(stars[2]), "*");
    EXPECT_TRUE(of_op(out, PaintOp::line).empty()) << "no caret while not focused";

    TextEntry p = entry(410, 495, 150, 34, "");
    p.placeholder = "Type here...";
    p.align = 2;
    p.enabled = false;
    out.clear();
    p.paint(out);
    const std::vector<PaintCmd> hint = of_op(out, PaintOp::text);
    ASSERT_EQ(hint.size(), 1u);
    EXPECT_EQ(hint[0].x0, 418) << "the placeholder ignores the alignment";
    // The hint keeps its own grey of 150 although the entry is disabled, not the 140 used for
    // disabled text; only the box changes, to 235.
    EXPECT_EQ(hint[0].color, rgb_color({150, 150, 150}));
    EXPECT_EQ(out.boxes[0].fill, rgb_color({235, 235, 235}));
}

}  // namespace

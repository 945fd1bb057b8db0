// The layout of every widget kind read from the paint list it builds, without an X
// server: where texts, ticks, legend rows, candles, the caret, selections and rows go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/layout_font.h"
#include "toolkit/paint_list.h"
#include "toolkit/rounded_look.h"
#include "toolkit/style.h"
#include "widgets/button.h"
#include "widgets/label.h"
#include "widgets/list_view.h"

namespace {

std::vector<PaintCmd> of_op(const PaintList& list, PaintOp op) {
    std::vector<PaintCmd> out;
    for (const PaintCmd& c : list.cmds)
        if (c.op == op) out.push_back(c);
    return out;
}

// A toolkit context without a display holding the layout style.
class LayoutTest : public ::testing::Test {
protected:
    LayoutFont font;
    ToolkitContext ctx;
    void SetUp() override {
        rounded_look = RoundedLook{};
        ctx.styles.push_back(layout_style(&font.font));
    }
    void TearDown() override { rounded_look = RoundedLook{}; }

    Button button(int x, int y, int w, int h, const std::string& caption) {
        Button b(nullptr, 0, 0, nullptr, &ctx, x, y, w, h);
        b.text = caption;
        return b;
    }
    Label label(int x, int y, int w, int h, const std::string& text) {
        Label l(nullptr, 0, 0, nullptr, &ctx, x, y, w, h);
        l.set_text(text);
        return l;
    }
};

TEST(PaintListRecord, BuildsCommandsComparesAndReusesItsStorage) {
    LayoutFont f;
    PaintList a;
    a.fill(1, 2, 11, 12, pixel_color(5));
    a.text(3, 4, &f.font, rgb_color({1, 2, 3}), "hi");
    a.text(3, 4, &f.font, rgb_color({1, 2, 3}), "");   // nothing for an empty text
    a.text(3, 4, nullptr, rgb_color({1, 2, 3}), "x");  // kept without a font, drawn as nothing
    const XPoint pts[] = {{0, 0}, {5, 5}, {9, 1}};
    a.polyline(pts, 3, pixel_color(7));
    ASSERT_EQ(a.cmds.size(), 4u);
    EXPECT_EQ(a.text_of(a.cmds[1]), "hi");
    EXPECT_EQ(a.text_of(a.cmds[2]), "x");
    EXPECT_EQ(a.cmds[3].count, 3u);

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
    EXPECT_EQ(of_op(out, PaintOp::text)[0].x0, 34);
}

TEST_F(LayoutTest, LabelSelectionBandAndWrappedLines) {
    Label l = label(20, 40, 300, 26, "&Mnemonic text");
    l.mnemonic = false;
    l.selectable = true;
    l.selection_start = 2;
    l.selection_end = 99;  // cut to the text's end
    PaintList out;
    l.paint(out);
    ASSERT_EQ(out.cmds.size(), 2u);
    const PaintCmd band = out.cmds[0];  // under the text
    EXPECT_EQ(band.op, PaintOp::fill);
    EXPECT_EQ(band.x0, 22 + 2 * 7);
    EXPECT_EQ(band.x1, 22 + 14 * 7);
    EXPECT_EQ(band.y0, 46);
    EXPECT_EQ(band.y1, 46 + 13);
    EXPECT_EQ(band.color, rgb_color({160, 190, 230}));
    EXPECT_EQ(out.cmds[1].op, PaintOp::text);

    Label w = label(20, 40, 60, 26, "two words");
    w.wrap = true;
    w.selectable = true;
    w.selection_start = 0;
    w.selection_end = 3;
    out.clear();
    w.paint(out);
    ASSERT_EQ(out.cmds.size(), 1u) << "only the first of two lines fits, and no band";
    EXPECT_EQ(out.text_of(out.cmds[0]), "two");
    EXPECT_EQ(out.cmds[0].y0, 40 - 2 + 11);
}

TEST_F(LayoutTest, LabelDisabledHiddenAndEmpty) {
    Label l = label(20, 40, 300, 26, "off");
    l.enabled = false;
    PaintList out;
    l.paint(out);
    ASSERT_EQ(out.cmds.size(), 1u);
    EXPECT_EQ(out.cmds[0].color, rgb_color({140, 140, 140}));
    l.visible = false;
    out.clear();
    l.paint(out);
    EXPECT_TRUE(out.empty());
    Label e = label(20, 40, 300, 26, "");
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
    EXPECT_EQ(caption.x0, 20 + (180 - 70) / 2);
    EXPECT_EQ(caption.y0, 545 + (34 + 11 - 2) / 2);
    EXPECT_EQ(out.text_of(caption), "Sample now");

    b.pressed = b.focused = b.is_default = true;
    b.enabled = false;
    out.clear();
    b.paint(out);
    ASSERT_EQ(out.cmds.size(), 4u);
    EXPECT_EQ(out.boxes[0].fill, pixel_color(0x787878)) << "pressed: the pressed colour";
    EXPECT_EQ(out.cmds[1].op, PaintOp::rect);  // default outline, under the caption
    EXPECT_EQ(out.cmds[1].x0, 21);
    EXPECT_EQ(out.cmds[1].x1, 199);
    EXPECT_EQ(out.cmds[1].y1, 578);
    EXPECT_EQ(out.cmds[2].color, rgb_color({140, 140, 140}));
    EXPECT_EQ(out.cmds[3].op, PaintOp::rect);  // focus outline, over it
    EXPECT_EQ(out.cmds[3].x0, 23);
    EXPECT_EQ(out.cmds[3].y0, 548);
    EXPECT_EQ(out.cmds[3].x1, 197);
    EXPECT_EQ(out.cmds[3].y1, 576);

    Button narrow = button(0, 0, 40, 20, "Show example data");
    out.clear();
    narrow.paint(out);
    ASSERT_EQ(out.cmds.size(), 2u);
    EXPECT_EQ(out.text_of(out.cmds[1]), "Sh...") << "36 pixels between the insets";
    EXPECT_EQ(out.cmds[1].x0, 2);
}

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
    EXPECT_EQ(out.cmds[1].op, PaintOp::line_width);
    EXPECT_EQ(out.cmds[1].a, 1);
    EXPECT_EQ(out.cmds[2].op, PaintOp::rect);
    EXPECT_EQ(out.cmds[2].x1, 939) << "the outline is one pixel inside the right and bottom edges";
    EXPECT_EQ(out.cmds[2].y1, 479);

    // The demo content: the title of the first column, then its six cells 18 pixels apart.
    std::vector<PaintCmd> rows;
    for (const PaintCmd& c : of_op(out, PaintOp::text))
        if (c.x0 == 20 + 2 + 5) rows.push_back(c);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(out.text_of(rows[0]), "Name");
    EXPECT_EQ(rows[0].y0, 285 + 1 + (20 + 11 - 2 - 1) / 2);
    rows.erase(rows.begin());
    EXPECT_EQ(out.text_of(rows[5]), "zeta.dat");
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].y0, 285 + 20 + 2 + 18 * static_cast<int>(k) + (18 + 11 - 2) / 2);
        EXPECT_EQ(rows[k].font, &font.font);
        EXPECT_EQ(rows[k].color, rgb_color({140, 140, 140})) << "disabled";
    }
    const std::vector<PaintCmd> band = of_op(out, PaintOp::fill);
    ASSERT_EQ(band.size(), 2u);
    EXPECT_EQ(band[1].y0, 285 + 20 + 2 + 18);
    EXPECT_EQ(band[1].color, rgb_color({180, 205, 240}));
}

}  // namespace

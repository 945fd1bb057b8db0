// Label: accelerator stripping, word wrapping, line placement and the selection
// highlight, drawn on the test server and read back.
#include "support/widget_display.h"  // first: it orders gtest before Xlib
#include "support/widget_draw.h"

#include <string>
#include <vector>

#include "frame/theme.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"
#include "widgets/label.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kSelection = 0xA0BEE6;  // 160,190,230

::testing::Environment* const display_env = ::testing::AddGlobalTestEnvironment(new SharedDisplayEnvironment);

class LabelTest : public SharedPixmapTest {
protected:
    LabelTest() : SharedPixmapTest(300, 120, kWhite) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SharedPixmapTest::SetUp());
        add_default_style(ctx, {255, 255, 255}, {200, 200, 200}, {0, 0, 0}, {0, 0, 0});
        ASSERT_EQ(ctx.styles.size(), 1u);
    }
    Label make(int x, int y, int w, int h, const std::string& text) {
        Label l(dpy, screen, pixmap, gc, &ctx, x, y, w, h);
        l.set_text(text);
        return l;
    }
    // Pixels of the rectangle that are neither white nor the selection colour.
    int ink(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (uint32_t p : grab(x0, y0, x1, y1)) n += p != kWhite && p != kSelection;
        return n;
    }
};

TEST_F(LabelTest, FontIsSixPixelsWideThirteenHigh) {
    const Style s = find_style(&ctx, "");
    ASSERT_NE(s.font, nullptr);
    EXPECT_EQ(text_width(s.font, "abcdef"), 42);  // 7 pixels a character
    EXPECT_EQ(s.font->ascent, 11);
    EXPECT_EQ(s.font->descent, 2);
    EXPECT_EQ(label_line_height(s), 15);
    EXPECT_EQ(label_line_height(Style{}), 14);
}

TEST_F(LabelTest, ConstructorAndSetText) {
    Label l(dpy, screen, pixmap, gc, &ctx, 10, 20, 100, 26);
    EXPECT_EQ(l.class_name, "GtkLabel");
    EXPECT_EQ(l.text, "Label");
    EXPECT_EQ(l.x1, 110);
    EXPECT_EQ(l.y1, 46);
    l.selection_start = 1;
    l.selection_end = 3;
    l.set_text("other");
    EXPECT_EQ(l.text, "other");
    EXPECT_EQ(l.selection_start, -1);
    EXPECT_EQ(l.selection_end, -1);

    // Its colours, with and without a theme: tests/test_theme_colors.cpp, on screen.
}

TEST_F(LabelTest, MnemonicMarkers) {
    struct Case {
        const char* text;
        bool mnemonic;
        const char* shown;
    };
    const Case cases[] = {
        {"Fish && Chips", true, "Fish & Chips"},
        {"&File", true, "File"},
        {"Save&", true, "Save"},
        {"a&&&b", true, "a&b"},
        {"&&&&", true, "&&"},
        {"Fish && Chips", false, "Fish && Chips"},
        {"&File&", false, "&File&"},
        {"", true, ""},
    };
    const Style s = find_style(&ctx, "");
    for (const Case& c : cases) {
        Label l = make(0, 0, 300, 20, c.text);
        l.mnemonic = c.mnemonic;
        EXPECT_EQ(l.layout_lines(s), std::vector<std::string>{c.shown}) << c.text;
    }
}

TEST_F(LabelTest, WrapLines) {
    // Plain look: inset 2, so a 46-pixel label has 42 pixels (six characters) free.
    struct Case {
        int width;
        bool wrap;
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {46, false, "a line far wider than the label", {"a line far wider than the label"}},
        {100, true, "ab  cd", {"ab  cd"}},
        {46, true, "abc de", {"abc de"}},                 // exactly 42 pixels fits
        {45, true, "abc de", {"abc", "de"}},
        {46, true, "abc def", {"abc", "def"}},
        {46, true, "hi extraordinary yo", {"hi", "extraordinary", "yo"}},
        {46, true, "", {""}},
        {46, true, "abcdef ", {"abcdef", ""}},
        {46, true, "&File menu", {"File", "menu"}},
    };
    const Style s = find_style(&ctx, "");
    for (const Case& c : cases) {
        Label l = make(0, 0, c.width, 40, c.text);
        l.wrap = c.wrap;
        EXPECT_EQ(l.layout_lines(s), c.lines) << c.text;
    }
}

// The kept layout follows every change it depends on: one label changed step by step
// paints what a label made afresh in the same state paints.
TEST_F(LabelTest, KeptLayoutFollowsEveryChange) {
    ctx.add_style("big", {255, 255, 255}, {200, 200, 200}, {0, 0, 0}, {0, 0, 0}, 0, 1,
                  "-misc-fixed-medium-r-normal--20-*");
    ASSERT_EQ(ctx.styles.size(), 2u);
    ASSERT_NE(find_style(&ctx, "big").font, find_style(&ctx, "").font);
    struct Step {
        const char* what;
        void (*change)(Label&);
    } steps[] = {
        {"first paint", [](Label&) {}},
        {"the same again", [](Label&) {}},
        {"new text", [](Label& l) { l.set_text("abc def ghi"); }},
        {"text written directly", [](Label& l) { l.text = "abc &def"; }},
        {"without mnemonics", [](Label& l) { l.mnemonic = false; }},
        {"wrapped", [](Label& l) { l.wrap = true; }},
        {"narrower", [](Label& l) { l.x1 = l.x0 + 46; }},
        {"wider", [](Label& l) { l.x1 = l.x0 + 200; }},
        {"another font", [](Label& l) { l.style_name = "big"; }},
        {"narrower in that font", [](Label& l) { l.x1 = l.x0 + 60; }},
        {"the first font", [](Label& l) { l.style_name.clear(); }},
    };
    Label kept = make(4, 4, 200, 80, "a b");
    for (const Step& step : steps) {
        step.change(kept);
        Label fresh = make(kept.x0, kept.y0, kept.x1 - kept.x0, kept.y1 - kept.y0, kept.text);
        fresh.mnemonic = kept.mnemonic;
        fresh.wrap = kept.wrap;
        fresh.style_name = kept.style_name;
        PaintList a, b;
        kept.paint(a);
        fresh.paint(b);
        EXPECT_TRUE(a == b) << step.what;
        EXPECT_EQ(kept.layout(find_style(&ctx, kept.style_name)).lines,
                  kept.layout_lines(find_style(&ctx, kept.style_name)))
            << step.what;
    }
}

TEST(LabelPlacement, LineXAndBlockTop) {
    struct XCase {
        int line_w;
        double xalign;
        int x;
    };
    const XCase xs[] = {{36, 0.0, 2}, {36, 1.0, 62}, {36, 0.5, 32}, {37, 0.5, 31}, {120, 1.0, 2}, {120, 0.5, 2}};
    for (const XCase& c : xs) EXPECT_EQ(label_line_x(0, 100, 2, c.line_w, c.xalign), c.x) << c.line_w;
    // The inset yields to a line that would run past the label's right edge, down to 2.
    struct PadCase {
        int width, pad, line_w, inset;
    };
    const PadCase pads[] = {{95, 14, 60, 14}, {95, 14, 67, 14}, {95, 14, 68, 13}, {95, 14, 84, 5},
                            {95, 14, 91, 2},  {95, 14, 120, 2}, {95, 2, 94, 2},   {95, 1, 120, 1}};
    for (const PadCase& c : pads) EXPECT_EQ(label_line_pad(c.width, c.pad, c.line_w), c.inset) << c.line_w;
    EXPECT_EQ(label_line_x(175, 270, label_line_pad(95, 14, 84), 84, 0.0) + 84, 264) << "Interval(s): in its box";
    EXPECT_EQ(label_block_top(10, 36, 15, 1, 0.5), 15);
    EXPECT_EQ(label_block_top(10, 36, 15, 2, 0.5), 8);  // truncated toward zero: -2
    EXPECT_EQ(label_block_top(10, 36, 15, 1, 1.0), 21);
    EXPECT_EQ(label_block_top(10, 36, 15, 1, 0.0), 10);
}

// The selection highlight of a whole line of spaces shows where the line sits.
TEST_F(LabelTest, DrawnLinePlacement) {
    struct Case {
        int spaces;
        double xalign;
        int left;  // relative to x0
    };
    const Case cases[] = {{6, 0.0, 2}, {6, 1.0, 56}, {6, 0.5, 29}, {20, 1.0, 2}, {20, 0.5, 2}};
    for (const Case& c : cases) {
        clear();
        Label l = make(10, 20, 100, 26, std::string(static_cast<size_t>(c.spaces), ' '));
        l.xalign = c.xalign;
        l.selectable = true;
        l.selection_start = 0;
        l.selection_end = c.spaces;
        draw_widget(l);
        const int right = c.left + 7 * c.spaces;
        // 26-pixel label, 15-pixel line: line top 5 below y0, highlight rows 6..18.
        EXPECT_EQ(px(10 + c.left, 20 + 6), kSelection) << c.spaces << " " << c.xalign;
        EXPECT_EQ(px(10 + c.left - 1, 20 + 6), kWhite);
        EXPECT_EQ(px(10 + right - 1, 20 + 18), kSelection);
        EXPECT_EQ(px(10 + right, 20 + 18), kWhite);
        EXPECT_EQ(px(10 + c.left, 20 + 5), kWhite);
        EXPECT_EQ(px(10 + c.left, 20 + 19), kWhite);
    }
}

TEST_F(LabelTest, LineThatDoesNotFitIsNotDrawn) {
    Label l = make(10, 20, 40, 26, "MMM MMM");
    l.wrap = true;
    ASSERT_EQ(l.layout_lines(find_style(&ctx, "")).size(), 2u);
    draw_widget(l);
    // Block top is y0 - 2: the first line occupies rows y0-2..y0+12, the second is dropped.
    EXPECT_GT(ink(10, 18, 50, 33), 0);
    EXPECT_EQ(ink(0, 33, 300, 120), 0);

    clear();
    l.wrap = false;  // one 49-pixel line, drawn whole past the right edge
    draw_widget(l);
    EXPECT_GT(ink(50, 20, 60, 46), 0);
}

TEST_F(LabelTest, SelectionHighlight) {
    struct Case {
        int start, end;
        bool selectable, wrap;
        int first, last;  // highlighted columns relative to x0 + 2, -1 = none
    };
    const Case cases[] = {
        {2, 99, true, false, 14, 41},  // cut at the end of six letters: the last four
        {0, 2, true, false, 0, 13},
        {3, 3, true, false, -1, -1},
        {4, 2, true, false, -1, -1},
        {-1, 3, true, false, -1, -1},
        {2, 99, false, false, -1, -1},
        {9, 12, true, false, -1, -1},   // beyond the text: nothing
        {2, 99, true, true, -1, -1},    // two wrapped lines: no highlight
    };
    for (const Case& c : cases) {
        clear();
        Label l = make(10, 20, 40, 26, c.wrap ? "abc def" : "abcdef");
        l.wrap = c.wrap;
        l.selectable = c.selectable;
        l.selection_start = c.start;
        l.selection_end = c.end;
        draw_widget(l);
        // The highlight's bottom row (line top + 13) lies below the glyphs of these
        // letters; two wrapped lines start at y0 - 2, a single line at y0 + 5.
        const int row = c.wrap ? 31 : 38;
        int first = -1, last = -1;
        for (int x = 0; x < 60; ++x)
            if (px(12 + x, row) == kSelection) {
                if (first < 0) first = x;
                last = x;
            }
        EXPECT_EQ(first, c.first) << c.start << ".." << c.end;
        EXPECT_EQ(last, c.last) << c.start << ".." << c.end;
    }
}

TEST_F(LabelTest, DisabledTextColourAndHidden) {
    Label l = make(10, 20, 100, 26, "MMMM");
    l.enabled = false;
    draw_widget(l);
    int grey = 0, other = 0;
    for (uint32_t p : grab(10, 20, 110, 46)) {
        if (p == 0x8C8C8C) ++grey;
        else if (p != kWhite) ++other;
    }
    EXPECT_GT(grey, 0);
    EXPECT_EQ(other, 0);

    clear();
    Label hidden = make(10, 20, 100, 26, "MMMM");
    hidden.visible = false;
    draw_widget(hidden);
    EXPECT_EQ(ink(0, 0, 300, 120), 0);
}

// Without any style: no text, but the highlight at 8 pixels per byte and H = 14.
TEST_F(LabelTest, NoFontDrawsOnlyTheSelection) {
    ToolkitContext empty;
    Label l(dpy, screen, pixmap, gc, &empty, 10, 20, 100, 26);
    l.set_text("abcdef");
    l.selectable = true;
    l.selection_start = 2;
    l.selection_end = 99;
    draw_widget(l);
    // top = 20 + (26 - 14) / 2 = 26; highlight rows 27..38, columns 12+16 .. 12+47.
    EXPECT_EQ(px(28, 27), kSelection);
    EXPECT_EQ(px(59, 38), kSelection);
    EXPECT_EQ(px(27, 30), kWhite);
    EXPECT_EQ(px(60, 30), kWhite);
    EXPECT_EQ(px(30, 26), kWhite);
    EXPECT_EQ(px(30, 39), kWhite);
    EXPECT_EQ(ink(0, 0, 300, 120), 0);
}

}  // namespace

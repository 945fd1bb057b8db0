// Text entry: editing keys and input filters, caret placement, drag selection,
// scrolling, alignment, and the box, text, placeholder and caret drawn on the
// test server.
#include "support/widget_display.h"  // first: it orders gtest before Xlib
#include "support/widget_draw.h"

#include <X11/keysym.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "frame/theme.h"
#include "toolkit/font_cache.h"
#include "toolkit/rounded_look.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"
#include "widgets/text_entry.h"

namespace {

constexpr uint32_t kGrey = 0xA0A0A0;  // pixmap background, distinct from every entry colour

::testing::Environment* const display_env = ::testing::AddGlobalTestEnvironment(new SharedDisplayEnvironment);

// Draws entries into an off-screen 300 x 120 pixmap and counts their callbacks. The look, theme
// and rounded setting are globals that change padding and colours, so SetUp puts them in a known
// state before a case measures anything.
class EntryTest : public SharedPixmapTest {
protected:
    // These belong to the fixture, not to an entry, so they add up over the entries a case makes;
    // table cases set changes back to 0 for each row.
    int changes = 0, activations = 0;

    EntryTest() : SharedPixmapTest(300, 120, kGrey) {}

    void SetUp() override {
        // A fatal failure inside the base SetUp only returns from that function; the wrapper stops
        // this one too, before it uses a missing display or context.
        ASSERT_NO_FATAL_FAILURE(SharedPixmapTest::SetUp());
        toolkit_settings().rounded_allowed = true;
        rounded_look = RoundedLook{};
        current_theme = nullptr;
        // The colours are background, pressed, border and text. The drawing cases look for them as
        // pixels: white, 0x5A5A5A for the border and black for the glyphs.
        add_default_style(ctx, {255, 255, 255}, {200, 200, 200}, {90, 90, 90}, {0, 0, 0});
        ctx.add_style("narrow", {255, 255, 255}, {200, 200, 200}, {90, 90, 90}, {0, 0, 0}, 6, 1, "6x13");
        // The measuring cases pick the two styles by index, default first and narrow second, so a
        // different count would mix up their fonts.
        ASSERT_EQ(ctx.styles.size(), 2u);
    }
    // Resets the globals for fixtures that run later in the same process and do not set them.
    void TearDown() override {
        current_theme = nullptr;
        rounded_look = RoundedLook{};
        SharedPixmapTest::TearDown();
    }
    // 70 x 34 at (10, 10), focused, with counting callbacks. Pad 8: text starts at x 18;
    // the default font is 7 pixels a character.
    TextEntry make(const std::string& text, int width = 70) {
        // set_text leaves the caret and anchor at the end of the text; a case that needs another
        // position sets both afterwards. The callbacks capture the fixture and not the local
        // entry, so returning the entry by value keeps them valid.
        TextEntry e(dpy, screen, pixmap, gc, &ctx, 10, 10, width, 34);
        e.set_text(text);
        e.focused = true;
        e.on_change = [this] { ++changes; };
        e.on_activate = [this] { ++activations; };
        return e;
    }
    // Pixels of the colour in x0..x1-1 by y0..y1-1.
    int count(uint32_t colour, int x0, int y0, int x1, int y1) {
        return read_pixels(dpy, pixmap, x0, y0, x1 - x0, y1 - y0).count(colour);
    }
};

TEST_F(EntryTest, ConstructorDefaults) {
    // Built directly, because make would replace the text and the focus that are checked here. The
    // caret and anchor, 11, are the length of "Sample text".
    TextEntry e(dpy, screen, pixmap, gc, &ctx, 90, 495, 70, 34);
    EXPECT_EQ(e.class_name, "GtkEntry");
    EXPECT_EQ(e.text, "Sample text");
    EXPECT_EQ(e.caret, 11);
    EXPECT_EQ(e.anchor, 11);
    EXPECT_EQ(e.placeholder, "Type here...");
    EXPECT_EQ(e.scroll_x, 0);
    EXPECT_TRUE(e.editable && e.caret_visible);
    EXPECT_FALSE(e.password || e.reveal || e.digits_only || e.selecting || e.focused);
    // Its colours, with and without a theme: tests/test_theme_colors.cpp, on screen.
}

// Mode 1 stores upper case, 2 lower case, and other values leave the text alone; a limit of 0 or
// less means none. Digits are picked out before the limit applies: "x9y8z7" becomes "987" and then
// "98", where cutting first would leave "9". A tab is kept here, although typing drops it.
TEST_F(EntryTest, SetTextFilters) {
    struct Case {
        bool digits;
        int case_mode, max_length;
        const char* in;
        const char* stored;
    };
    const Case cases[] = {
        {false, 0, 0, "Hello", "Hello"}, {false, 1, 0, "abc", "ABC"},   {false, 1, 0, "aB-z9", "AB-Z9"},
        {false, 2, 0, "AbC", "abc"},     {false, 3, 0, "AbC", "AbC"},   {true, 0, 0, "a1b2 3", "123"},
        {false, 0, 3, "12345", "123"},   {true, 0, 2, "x9y8z7", "98"},  {false, 0, -1, "12345", "12345"},
        {false, 0, 0, "a\tb", "a\tb"},
    };
    for (const Case& c : cases) {
        TextEntry e = make("");
        e.digits_only = c.digits;
        e.case_mode = c.case_mode;
        e.max_length = c.max_length;
        // A leftover scroll that set_text has to clear.
        e.scroll_x = 40;
        e.set_text(c.in);
        EXPECT_EQ(e.text, c.stored) << c.in;
        EXPECT_EQ(e.caret, static_cast<int>(e.text.size()));
        EXPECT_EQ(e.anchor, e.caret);
        EXPECT_EQ(e.scroll_x, 0);
    }
    // Setting the text from the program does not call on_change; editing by key does.
    EXPECT_EQ(changes, 0);
}

// One key press on an entry in a given state: what it returns and leaves behind.
TEST_F(EntryTest, EditingKeys) {
    struct Case {
        const char* name;
        const char* text;
        // Different values mean a selection between them, in either direction; equal ones mean a
        // plain caret.
        int anchor, caret;
        KeySym key;
        const char* chars;
        bool consumed;
        const char* after;
        int caret_after;
        int changes;
    };
    // Deleting at an edge is consumed but reports no change. A key with no printable character is
    // refused and leaves the selection's text in place, as in "control char". In a mixed string
    // the unprintable bytes are skipped and the rest goes in.
    const Case cases[] = {
        {"backspace at 0", "ab", 0, 0, XK_BackSpace, "\b", true, "ab", 0, 0},
        {"delete at end", "ab", 2, 2, XK_Delete, "\x7f", true, "ab", 2, 0},
        {"backspace", "abc", 2, 2, XK_BackSpace, "\b", true, "ac", 1, 1},
        {"delete", "abc", 1, 1, XK_Delete, "\x7f", true, "ac", 1, 1},
        {"backspace selection", "abcde", 4, 1, XK_BackSpace, "\b", true, "ae", 1, 1},
        {"delete selection", "abcde", 1, 4, XK_Delete, "\x7f", true, "ae", 1, 1},
        {"type", "ac", 1, 1, XK_b, "b", true, "abc", 2, 1},
        {"type several", "ad", 1, 1, XK_b, "bc", true, "abcd", 3, 1},
        {"type over selection", "abcde", 1, 4, XK_x, "x", true, "axe", 2, 1},
        {"no chars", "ab", 2, 2, XK_a, nullptr, false, "ab", 2, 0},
        {"empty chars", "ab", 2, 2, XK_a, "", false, "ab", 2, 0},
        {"control char", "ab", 0, 2, XK_a, "\x01", false, "ab", 2, 0},
        {"non-printable skipped", "", 0, 0, XK_a, "a\tb", true, "ab", 2, 1},
        {"return", "ab", 0, 2, XK_Return, "\r", true, "ab", 2, 0},
        {"kp enter", "ab", 0, 2, XK_KP_Enter, "\r", true, "ab", 2, 0},
    };
    for (const Case& c : cases) {
        changes = 0;
        TextEntry e = make(c.text);
        e.anchor = c.anchor;
        e.caret = c.caret;
        EXPECT_EQ(e.key(c.key, c.chars), c.consumed) << c.name;
        EXPECT_EQ(e.text, c.after) << c.name;
        EXPECT_EQ(e.caret, c.caret_after) << c.name;
        // An edit must leave no selection behind. The Return rows start with a selection and edit
        // nothing, so the rule is not applied to them.
        if (c.consumed && c.key != XK_Return && c.key != XK_KP_Enter) {
            EXPECT_EQ(e.anchor, e.caret) << c.name;
        }
        EXPECT_EQ(changes, c.changes) << c.name;
    }
}

TEST_F(EntryTest, ReturnCallsOnActivate) {
    TextEntry e = make("ab");
    EXPECT_TRUE(e.key(XK_Return, "\r"));
    EXPECT_TRUE(e.key(XK_KP_Enter, "\r"));
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(changes, 0);
    // Return is consumed even when no callback is set.
    e.on_activate = nullptr;
    EXPECT_TRUE(e.key(XK_Return, "\r"));
}

TEST_F(EntryTest, InputFilters) {
    {
        TextEntry e = make("12");
        e.digits_only = true;
        // Typing a refused character over a selection still removes the selection, so the text
        // ends up empty and one change is reported.
        e.anchor = 0;  // "12" selected
        EXPECT_TRUE(e.key(XK_a, "a"));
        EXPECT_EQ(e.text, "");
        EXPECT_EQ(changes, 1);
        EXPECT_TRUE(e.key(XK_5, "x5y"));
        EXPECT_EQ(e.text, "5");
    }
    {
        TextEntry e = make("12");
        e.max_length = 3;
        // One place is free, so the first of the three characters goes in and the others are
        // dropped.
        EXPECT_TRUE(e.key(XK_3, "345"));
        EXPECT_EQ(e.text, "123");
        EXPECT_TRUE(e.key(XK_6, "6"));  // full: still consumed, still reported
        EXPECT_EQ(e.text, "123");
        EXPECT_EQ(e.caret, 3);
    }
    {
        TextEntry e = make("");
        e.case_mode = 1;
        EXPECT_TRUE(e.key(XK_a, "a"));
        // The mode applies to characters as they are typed: the "A" already stored stays upper
        // case when the mode changes to lower.
        e.case_mode = 2;
        EXPECT_TRUE(e.key(XK_B, "B"));
        EXPECT_EQ(e.text, "Ab");
    }
}

// Typing stops at max_length wherever the caret is; the key is still consumed and
// reported, as a filtered one is, and a selection typed over makes room first.
TEST_F(EntryTest, MaxLengthStopsTypingAtTheEndAndInTheMiddle) {
    struct Case {
        const char* name;
        const char* text;
        int anchor, caret;
        const char* chars;
        const char* after;
        int caret_after;
    };
    // The limit is 5. In "in the middle" four characters leave one place, so only x enters at 1
    // and the caret follows it to 2. In "over a selection" removing "bc" leaves three characters
    // and two places, so "wx" goes in and the caret stops at 3.
    const Case cases[] = {
        {"at the end", "abc", 3, 3, "defg", "abcde", 5},
        {"full at the end", "abcde", 5, 5, "x", "abcde", 5},
        {"in the middle", "abcd", 1, 1, "xyz", "axbcd", 2},
        {"full in the middle", "abcde", 2, 2, "xy", "abcde", 2},
        {"full at the start", "abcde", 0, 0, "x", "abcde", 0},
        {"over a selection", "abcde", 1, 3, "wxyz", "awxde", 3},
        {"over everything", "abcde", 0, 5, "0123456789", "01234", 5},
    };
    for (const Case& c : cases) {
        changes = 0;
        TextEntry e = make("");
        e.max_length = 5;
        e.set_text(c.text);
        e.anchor = c.anchor;
        e.caret = c.caret;
        EXPECT_TRUE(e.key(XK_x, c.chars)) << c.name;
        EXPECT_EQ(e.text, c.after) << c.name;
        EXPECT_EQ(e.caret, c.caret_after) << c.name;
        EXPECT_EQ(e.anchor, e.caret) << c.name;
        // Exactly one report per press, however many characters went in, and also when none did.
        EXPECT_EQ(changes, 1) << c.name;
    }
}

// Many single keys into a full entry change nothing; after BackSpace one more fits.
TEST_F(EntryTest, MaxLengthHoldsOverManyKeys) {
    TextEntry e = make("");
    e.max_length = 95;
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(e.key(XK_z, "z"));
    EXPECT_EQ(e.text, std::string(95, 'z'));
    EXPECT_TRUE(e.key(XK_Home, nullptr));
    // Typing at the start of a full entry must neither push characters off the end nor move the
    // caret.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(e.key(XK_a, "a"));
    EXPECT_EQ(e.text, std::string(95, 'z'));
    EXPECT_EQ(e.caret, 0);
    EXPECT_TRUE(e.key(XK_End, nullptr));
    EXPECT_TRUE(e.key(XK_BackSpace, "\b"));
    // BackSpace left 94 characters, so there is room for one of the two.
    EXPECT_TRUE(e.key(XK_a, "ab"));
    EXPECT_EQ(e.text, std::string(94, 'z') + "a");
}

// Widths measured straight from the server's font metrics, one prefix at a time.
int direct_prefix_width(XFontStruct* font, const std::string& text, int n) {
    // Clamps at both ends: a negative count is 0 wide and one beyond the text measures the whole
    // text. It avoids text_width, so a wrong cached width cannot agree with itself.
    if (n <= 0) return 0;
    const int bytes = std::min(n, static_cast<int>(text.size()));
    return font ? XTextWidth(font, text.data(), bytes) : 8 * bytes;
}

// ensure_caret_visible and caret_index_at computed from direct_prefix_width.
int direct_scroll(XFontStruct* font, const TextEntry& e, int caret, int scroll) {
    // Moves the scroll by the least amount that shows the caret. With an inner width of 54, a
    // caret at 84 and scroll 0 gives 30; a caret at 28 with scroll 30 gives 28; a caret already in
    // view changes nothing.
    const int c = direct_prefix_width(font, e.text, caret);
    if (c - scroll > e.inner_width()) scroll = c - e.inner_width();
    if (c < scroll) scroll = c;
    return std::max(scroll, 0);
}
// Tries each boundary from the left and keeps the nearest. The comparison is strict, so a tie
// stays with the lower index: an offset of 3 between boundaries 0 and 6 gives 0.
int direct_index_at(XFontStruct* font, const std::string& text, int rel) {
    int best = 0, distance = std::abs(rel);
    for (int n = 1; n <= static_cast<int>(text.size()); ++n) {
        const int d = std::abs(direct_prefix_width(font, text, n) - rel);
        if (d < distance) {
            best = n;
            distance = d;
        }
    }
    return best;
}

// The fonts measured: the program's, a narrower fixed one, a proportional two-byte
// (ISO 10646) one from xfonts-base, and none (8 pixels a byte).
struct MeasuredFont {
    // The name the entry looks its font up by; the pointer beside it must be that same font, as it
    // supplies the expected widths. An empty name with a null font goes with the context that has
    // no styles.
    const char* style;
    XFontStruct* font;
};

// Compares the entry's own measuring with the direct functions above, which measure each prefix
// afresh. Running each check over several fonts shows mistakes that a fixed width of 7 would hide.
class EntryMeasureTest : public EntryTest {
protected:
    static constexpr const char* proportional_font = "-mutt-clearlyu-medium-r-normal--17-120-100-100-p-123-iso10646-1";
    ToolkitContext no_fonts;  // no styles: the default Style, without a font
    std::vector<MeasuredFont> fonts;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntryTest::SetUp());
        XFontStruct* proportional = load_font(dpy, proportional_font);
        // Checked here because add_style would quietly use "fixed" instead, and the cases would
        // pass without measuring a proportional font.
        ASSERT_NE(proportional, nullptr) << proportional_font << " (xfonts-base) is missing on the server";
        // Equal bounds would mean that the characters share one width, which is what this font is
        // here to avoid.
        ASSERT_NE(proportional->min_bounds.width, proportional->max_bounds.width);
        ctx.add_style("proportional", {255, 255, 255}, {200, 200, 200}, {90, 90, 90}, {0, 0, 0}, 6, 1,
                      proportional_font);
        ASSERT_EQ(ctx.styles.size(), 3u);
        // A copy keeps the display and drawing context and loses only the styles. It is a member
        // because entries hold its address for as long as they live.
        no_fonts = ctx;
        no_fonts.styles.clear();
        fonts = {{"default", ctx.styles[0].font}, {"narrow", ctx.styles[1].font},
                 {"proportional", ctx.styles[2].font}, {"", nullptr}};
    }
    TextEntry make_with(const MeasuredFont& f, const std::string& text, int width = 150) {
        // Created empty and filled last: set_text scrolls to the caret, so the context and style
        // must already be in place or the scroll would be worked out in the wrong font.
        TextEntry e = make("", width);
        if (!f.font) e.context = &no_fonts;
        e.style_name = f.style;
        e.set_text(text);
        return e;
    }
    // Every prefix width of e agrees with the direct measurement of its text.
    void expect_prefixes_direct(TextEntry& e, XFontStruct* font, const std::string& what) {
        const int length = static_cast<int>(e.text.size());
        // Runs from -1 to two past the end, so both clamped ranges are compared as well.
        for (int n = -1; n <= length + 2; ++n)
            ASSERT_EQ(e.prefix_width(n), direct_prefix_width(font, e.text, n)) << what << " n=" << n;
    }
};

// Prefix widths, scrolling and caret placement for a table of texts and caret
// positions agree with measuring each prefix on its own.
TEST_F(EntryMeasureTest, MeasurementsEqualMeasuringEachPrefix) {
    // Holds each byte value except 0, so control bytes and those above 0x7f are measured too.
    std::string all_bytes;
    for (int b = 1; b < 256; ++b) all_bytes += static_cast<char>(b);
    const std::string texts[] = {"", "a", "ab", "iiiWWW", "Hello, World", "x86_pkg_temp", "  +3600",
                                 "\x01\t\x7f\x80\xa0\xe9\xff", all_bytes, std::string(300, 'm') + "il"};
    for (const MeasuredFont& f : fonts) {
        for (const std::string& t : texts) {
            TextEntry e = make_with(f, t);
            ASSERT_EQ(e.text, t);
            const std::string what = std::string(f.style) + " \"" + t.substr(0, 20) + "\"";
            expect_prefixes_direct(e, f.font, what);
            const int length = static_cast<int>(t.size());
            for (int caret = 0; caret <= length; ++caret) {
                // Starting at 0 makes the caret pull the view to the right when it lies far out;
                // 1000 is beyond the end of the short texts and makes it pull back to the left.
                for (int start_scroll : {0, 25, 1000}) {
                    e.caret = e.anchor = caret;
                    e.scroll_x = start_scroll;
                    e.ensure_caret_visible();
                    ASSERT_EQ(e.scroll_x, direct_scroll(f.font, e, caret, start_scroll))
                        << what << " caret " << caret << " scroll " << start_scroll;
                }
            }
            for (int scroll : {0, 37}) {
                e.scroll_x = scroll;
                // The origin does not include the scroll, so a window x becomes an offset into the
                // text by adding the scroll and taking the origin away.
                const int origin = e.text_origin_x();
                for (int x = -5; x < 200; x += 3)
                    ASSERT_EQ(e.caret_index_at(x), direct_index_at(f.font, t, x + scroll - origin))
                        << what << " x " << x << " scroll " << scroll;
            }
        }
    }
}

// After every kind of edit (typing at either end and in the middle, deleting,
// replacing a selection, set_text, a direct write, another style's font) the widths
// are those of the new text, not of what was measured before.
TEST_F(EntryMeasureTest, MeasurementsFollowEveryEdit) {
    // A new sequence on each run. The seed is printed and repeated in failure messages, so a
    // failing sequence can be run again by putting that number here.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::printf("edit sequence seed %u\n", seed);
    for (const MeasuredFont& f : fonts) {
        TextEntry e = make_with(f, "warm");
        const std::string what = std::string(f.style) + " seed " + std::to_string(seed);
        for (int step = 0; step < 400; ++step) {
            const int length = static_cast<int>(e.text.size());
            // The modulus is length + 1, so the position after the last character can be drawn
            // too.
            const int a = static_cast<int>(random() % static_cast<unsigned>(length + 1));
            const int b = static_cast<int>(random() % static_cast<unsigned>(length + 1));
            // 94 values from '!' give the printable characters up to '~', so both are accepted by
            // the entry; the zero ends the string.
            const char typed[3] = {static_cast<char>('!' + random() % 94), static_cast<char>('!' + random() % 94), 0};
            // Values 0 to 5 pick the special edits and 6 to 9 plain typing, so that the text tends
            // to grow.
            const unsigned edit = random() % 10;
            if (edit == 0 || edit == 1) {  // BackSpace or Delete at a
                e.caret = e.anchor = a;
                e.key(edit == 0 ? XK_BackSpace : XK_Delete, edit == 0 ? "\b" : "\x7f");
            } else if (edit == 2) {  // typing over the selection a..b
                e.anchor = a;
                e.caret = b;
                e.key(XK_x, typed);
            } else if (edit == 3) {  // a direct write into the header's text
                // This goes past key and set_text, so the entry gets no notice of it and has to
                // find out by itself that its measured widths are out of date.
                e.text.replace(static_cast<size_t>(std::min(a, b)), static_cast<size_t>(std::abs(a - b)), "Wi");
            } else if (edit == 4) {
                // Replacing the whole text happens in one of eight such turns, so that long texts
                // get a chance to build up; the other turns edit nothing.
                if (random() % 8 == 0) e.set_text(std::string(typed) + "\xe9\x01");
            } else if (edit == 5) {  // typing at the start
                e.key(XK_Home, nullptr);
                e.key(XK_x, typed);
            } else {  // typing at a
                e.caret = e.anchor = a;
                e.key(XK_x, typed);
            }
            // Without the wrapper a failed comparison would only leave the helper, and the
            // remaining steps would go on.
            ASSERT_NO_FATAL_FAILURE(expect_prefixes_direct(e, f.font, what + " step " + std::to_string(step)));
        }
    }
    // One entry, its font switched under it: the narrow font's widths at once.
    TextEntry e = make_with(fonts[0], "abcdef");
    // Six characters are 42 pixels at 7 each, 36 in the narrow font and 48 with no font. The text
    // stays the same throughout, so widths remembered by text alone would be wrong.
    ASSERT_EQ(e.prefix_width(6), 42);
    e.style_name = "narrow";
    EXPECT_EQ(e.prefix_width(6), 36);
    e.context = &no_fonts;
    EXPECT_EQ(e.prefix_width(6), 48);
}

// Typing measures single bytes, not every prefix: the width table stays small.
TEST_F(EntryMeasureTest, LongTypingKeepsTheWidthCacheSmall) {
    TextEntry e = make("");
    // Cleared after the entry is made, so that only widths from typing and drawing are counted.
    clear_text_width_cache();
    for (int i = 0; i < 3000; ++i) {
        const char typed[2] = {static_cast<char>('a' + i % 26), 0};
        ASSERT_TRUE(e.key(XK_a, typed));
        if (i % 100 == 0) draw_widget(e);
    }
    draw_widget(e);
    // The typed text uses 26 different letters. Measuring whole prefixes would instead add a new
    // string for each of the 3000 keys.
    EXPECT_LE(text_width_cache_size(), 26);
}

// An entry edited key by key draws what a fresh entry given the final text draws.
TEST_F(EntryMeasureTest, EditedEntryDrawsAsAFreshOne) {
    // Typing at the end gives "temperature_zone1", and "x86_" goes in front. Right moves past the
    // t, Delete removes the e, and W takes its place, which leaves the caret at 6.
    for (const MeasuredFont& f : fonts) {
        TextEntry edited = make_with(f, "temp");
        edited.key(XK_End, nullptr);
        for (const char* typed : {"erature", "_zone", "1"}) edited.key(XK_x, typed);
        edited.key(XK_Home, nullptr);
        edited.key(XK_x, "x86_");
        edited.key(XK_Right, nullptr);
        edited.key(XK_Delete, "\x7f");
        edited.key(XK_x, "W");
        clear();
        draw_widget(edited);
        const std::vector<uint32_t> seen = grab(0, 0, 300, 60);

        TextEntry fresh = make_with(f, edited.text);
        // set_text put the caret at the end, and the edited entry's scroll depends on the keys it
        // went through. Both are copied so that only the text and its measured widths can make the
        // pictures differ.
        fresh.caret = fresh.anchor = edited.caret;
        fresh.scroll_x = edited.scroll_x;
        clear();
        draw_widget(fresh);
        EXPECT_EQ(edited.text, "x86_tWmperature_zone1") << f.style;
        EXPECT_EQ(grab(0, 0, 300, 60), seen) << f.style;
    }
}

// Losing focus or being disabled refuses each key tried, Return included. Read-only refuses just
// the edits: Home still moves the caret and Return still activates, which accounts for the single
// activation at the end.
TEST_F(EntryTest, RefusedInput) {
    TextEntry e = make("ab");
    e.focused = false;
    EXPECT_FALSE(e.key(XK_Left, nullptr));
    EXPECT_FALSE(e.key(XK_a, "a"));
    e.focused = true;
    e.enabled = false;
    EXPECT_FALSE(e.key(XK_Return, "\r"));
    EXPECT_FALSE(e.key(XK_a, "a"));
    e.enabled = true;
    e.editable = false;
    EXPECT_FALSE(e.key(XK_BackSpace, "\b"));
    EXPECT_FALSE(e.key(XK_Delete, "\x7f"));
    EXPECT_FALSE(e.key(XK_a, "a"));
    EXPECT_TRUE(e.key(XK_Home, nullptr));  // read-only still moves the caret
    EXPECT_EQ(e.caret, 0);
    EXPECT_TRUE(e.key(XK_Return, "\r"));
    EXPECT_EQ(e.text, "ab");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(activations, 1);
}

TEST_F(EntryTest, CaretKeys) {
    struct Case {
        int anchor, caret;
        KeySym key;
        int after;
    };
    // With a selection, Left and Right go to its lower or upper end instead of moving one step,
    // whichever way it was made. Without one they move by a character and stop at 0 and 5. Home
    // and End ignore the selection.
    const Case cases[] = {
        {1, 4, XK_Left, 1},  {4, 1, XK_Left, 1},  {1, 4, XK_Right, 4}, {4, 1, XK_Right, 4},
        {3, 3, XK_Left, 2},  {0, 0, XK_Left, 0},  {3, 3, XK_Right, 4}, {5, 5, XK_Right, 5},
        {1, 4, XK_Home, 0},  {2, 2, XK_End, 5},
    };
    for (const Case& c : cases) {
        TextEntry e = make("abcde");
        e.anchor = c.anchor;
        e.caret = c.caret;
        // Hidden beforehand, to show that a caret key brings the caret back into sight.
        e.caret_visible = false;
        EXPECT_TRUE(e.key(c.key, nullptr));
        EXPECT_EQ(e.caret, c.after) << c.anchor << "," << c.caret << " " << c.key;
        EXPECT_EQ(e.anchor, c.after);
        EXPECT_TRUE(e.caret_visible);
    }
    EXPECT_EQ(changes, 0);
}

// A text written straight into the header field cannot push the caret outside it.
TEST_F(EntryTest, DirectTextWriteKeepsCaretInRange) {
    TextEntry e = make("");
    e.text = "11";  // caret and anchor still 0; now the other way round:
    // The text has two characters, so 11 is treated as 2: BackSpace removes the last one and the
    // caret lands on 1.
    e.caret = e.anchor = 11;
    EXPECT_TRUE(e.key(XK_BackSpace, "\b"));
    EXPECT_EQ(e.text, "1");
    EXPECT_EQ(e.caret, 1);
    // Brought back to 1, the end of the text, where Delete has nothing to remove.
    e.caret = e.anchor = 9;
    EXPECT_TRUE(e.key(XK_Delete, "\x7f"));
    EXPECT_EQ(e.text, "1");
    // The selection 0 to 9 is cut to 0 to 1, so the typed character replaces the whole text.
    e.caret = 9;
    e.anchor = 0;
    EXPECT_TRUE(e.key(XK_x, "x"));
    EXPECT_EQ(e.text, "x");
}

TEST_F(EntryTest, GeometryPlainLook) {
    EXPECT_EQ(entry_pad(), 8);
    TextEntry e = make("ab");
    // 70 less a pad of 8 on each side.
    EXPECT_EQ(e.inner_width(), 54);
    EXPECT_EQ(e.prefix_width(-1), 0);
    EXPECT_EQ(e.prefix_width(0), 0);
    EXPECT_EQ(e.prefix_width(1), 7);
    EXPECT_EQ(e.prefix_width(99), 14);
    struct Case {
        int align;
        const char* text;
        int origin;
    };
    // The free space is 54 less the text's width. For "ab" it is 40: centred adds 20 to 18, right
    // adds all 40. Alignments below 0 act as left and above 2 as right. Texts of 70 and 63 pixels
    // do not fit, so they start at the pad whatever the alignment.
    const Case cases[] = {
        {0, "ab", 18}, {-3, "ab", 18}, {1, "ab", 38}, {2, "ab", 58}, {7, "ab", 58},
        {2, "0123456789", 18}, {1, "012345678", 18}, {2, "", 72},
    };
    for (const Case& c : cases) {
        TextEntry a = make(c.text);
        a.align = c.align;
        EXPECT_EQ(a.text_origin_x(), c.origin) << c.align << " " << c.text;
    }
}

TEST_F(EntryTest, PadInRoundedLook) {
    rounded_look.look_on = true;
    EXPECT_EQ(entry_pad(), 14);
    rounded_look.base_radius = 60;  // clamped to 40
    EXPECT_EQ(entry_pad(), 36);
    rounded_look.base_radius = -5;
    // A negative radius gives no padding rather than a negative one.
    EXPECT_EQ(entry_pad(), 0);
    // This setting outranks look_on, so the plain pad comes back although the look is still
    // switched on.
    toolkit_settings().rounded_allowed = false;  // ORVEL_ROUNDED=off
    EXPECT_EQ(entry_pad(), 8);
    // Put back by hand, as EntryTest's TearDown resets the look but not this setting.
    toolkit_settings().rounded_allowed = true;
}

TEST_F(EntryTest, CaretIndexAt) {
    TextEntry e = make("abcd");  // boundaries at 18, 25, 32, 39, 46
    struct Case {
        int x, index;
    };
    // The nearest boundary wins. x 21 is 3 from the one at 18 and 4 from the one at 25, so 0; x 22
    // is the reverse, so 1. Positions beyond either end give the first or last index.
    const Case cases[] = {{0, 0}, {18, 0}, {21, 0}, {22, 1}, {28, 1}, {29, 2}, {46, 4}, {200, 4}};
    for (const Case& c : cases) EXPECT_EQ(e.caret_index_at(c.x), c.index) << c.x;
    e.scroll_x = 14;
    // With 14 pixels scrolled away, the left inner edge shows the boundary after two characters.
    EXPECT_EQ(e.caret_index_at(18), 2);
    e.scroll_x = 0;
    e.align = 2;  // origin 18 + 54 - 28 = 44
    EXPECT_EQ(e.caret_index_at(44), 0);
    EXPECT_EQ(e.caret_index_at(58), 2);
}

// A 6-pixel font puts whole pixels halfway between boundaries: ties keep the lower index.
TEST_F(EntryTest, PressBetweenBoundariesPicksTheLowerIndex) {
    TextEntry e = make("abcd");
    e.style_name = "narrow";  // boundaries at 18, 24, 30, 36, 42
    ASSERT_EQ(e.prefix_width(1), 6);
    struct Case {
        int x, index;
    };
    // 21, 27 and 39 are each 3 pixels from both neighbours and take the lower index; one pixel
    // further right is nearer to the next boundary.
    const Case cases[] = {{21, 0}, {22, 1}, {27, 1}, {28, 2}, {39, 3}, {40, 4}};
    for (const Case& c : cases) {
        EXPECT_TRUE(e.press(c.x, 20, 1));
        EXPECT_EQ(e.caret, c.index) << c.x;
        EXPECT_EQ(e.anchor, c.index) << c.x;
        // Ends the drag, so the next row starts from an entry that is not selecting.
        e.release();
    }
}

TEST_F(EntryTest, PressAndDragSelection) {
    TextEntry e = make("abcdef");
    e.focused = false;
    e.caret_visible = false;
    struct Miss {
        int x, y;
        unsigned button;
        bool enabled, visible;
    };
    // Wrong button, disabled, hidden, then one point right of the box and one below it: the box
    // covers x 10 to 79 and y 10 to 43. None of them may take the focus or start a selection.
    const Miss misses[] = {{30, 20, 3, true, true}, {30, 20, 1, false, true}, {30, 20, 1, true, false},
                           {81, 20, 1, true, true}, {30, 45, 1, true, true}};
    for (const Miss& m : misses) {
        e.enabled = m.enabled;
        e.visible = m.visible;
        EXPECT_FALSE(e.press(m.x, m.y, m.button)) << m.x << "," << m.y;
        EXPECT_FALSE(e.focused || e.selecting);
    }
    e.enabled = e.visible = true;
    // Without an accepted press there is no drag to continue or to end.
    EXPECT_FALSE(e.drag_to(40));
    EXPECT_FALSE(e.release());

    EXPECT_TRUE(e.press(25, 20, 1));  // boundary 1
    EXPECT_TRUE(e.focused && e.selecting && e.caret_visible);
    EXPECT_EQ(e.caret, 1);
    EXPECT_EQ(e.anchor, 1);
    // The offset is 46 - 18 = 28, which is boundary 4. A drag moves the caret and leaves the
    // anchor where the press put it.
    EXPECT_TRUE(e.drag_to(46));
    EXPECT_EQ(e.caret, 4);
    EXPECT_EQ(e.anchor, 1);
    EXPECT_TRUE(e.drag_to(0));  // drag past the left end
    EXPECT_EQ(e.caret, 0);
    EXPECT_TRUE(e.drag_to(250));  // and past the right end
    EXPECT_EQ(e.caret, 6);
    EXPECT_TRUE(e.release());
    EXPECT_FALSE(e.selecting);
    EXPECT_FALSE(e.release());
    EXPECT_FALSE(e.drag_to(30));
    EXPECT_EQ(e.caret, 6);

    EXPECT_TRUE(e.press(79, 20, 1));  // right of the text: the end
    EXPECT_EQ(e.caret, 6);
    EXPECT_EQ(e.anchor, 6);
    // The offset 17 is nearer to 14 than to 21. This press follows another with no release between
    // them and still starts afresh.
    EXPECT_TRUE(e.press(35, 20, 1));
    EXPECT_EQ(e.caret, 2);
    e.release();

    // With this set, a press ignores where it landed and selects the whole text, so one BackSpace
    // then empties the entry.
    e.select_all_on_click = true;
    EXPECT_TRUE(e.press(30, 20, 1));
    EXPECT_EQ(e.anchor, 0);
    EXPECT_EQ(e.caret, 6);
    EXPECT_TRUE(e.key(XK_BackSpace, "\b"));
    EXPECT_EQ(e.text, "");
}

TEST_F(EntryTest, RoundedPressMissesCorner) {
    rounded_look.look_on = true;
    TextEntry e = make("ab");
    // The box's own corner lies outside the rounded outline, while a point 8 pixels along the top
    // edge is inside it.
    EXPECT_FALSE(e.press(10, 10, 1));
    EXPECT_TRUE(e.press(18, 10, 1));
}

// 70-px entry, inner width 54 (nine characters).
TEST_F(EntryTest, ScrollingKeepsCaretInView) {
    TextEntry e = make("0123456789ab");  // 84 px
    // The caret sits at 84 and 54 pixels are visible, so the text moves left by the 30 that do not
    // fit.
    EXPECT_EQ(e.scroll_x, 30);
    EXPECT_EQ(e.text_origin_x() + e.prefix_width(e.caret) - e.scroll_x, 72);  // right inner edge
    EXPECT_TRUE(e.key(XK_Left, nullptr));
    EXPECT_EQ(e.scroll_x, 30);  // still in view: no scrolling
    EXPECT_TRUE(e.key(XK_Home, nullptr));
    EXPECT_EQ(e.scroll_x, 0);
    EXPECT_TRUE(e.key(XK_End, nullptr));
    EXPECT_EQ(e.scroll_x, 30);
    EXPECT_TRUE(e.key(XK_BackSpace, "\b"));  // deleting does not scroll back
    EXPECT_EQ(e.scroll_x, 30);
    for (int i = 0; i < 6; ++i) e.key(XK_Left, nullptr);  // caret 5: 35 px, still right of 30
    EXPECT_EQ(e.scroll_x, 30);
    e.key(XK_Left, nullptr);  // caret 4: 28 px < 30
    EXPECT_EQ(e.scroll_x, 28);
    e.key(XK_End, nullptr);
    // The caret is at 77, which is 49 from the scrolled edge and so within the 54 visible; nothing
    // moves.
    EXPECT_EQ(e.scroll_x, 28);
    EXPECT_TRUE(e.key(XK_c, "cd"));  // 13 characters: 91 px
    // 91 - 54 = 37, which again puts the caret on the right inner edge.
    EXPECT_EQ(e.scroll_x, 37);
    e.set_text("12");
    EXPECT_EQ(e.scroll_x, 0);
}

TEST_F(EntryTest, BoxAndFocusBorderColours) {
    TextEntry e = make("");
    // Emptied so that no placeholder glyph can cover the sampled background pixel.
    e.placeholder = "";
    e.focused = false;
    draw_widget(e);
    EXPECT_EQ(px(45, 27), 0xFFFFFFu);  // background
    EXPECT_EQ(px(45, 10), 0x5A5A5Au);  // style border, 1 px
    EXPECT_EQ(px(45, 11), 0xFFFFFFu);
    EXPECT_EQ(px(45, 9), kGrey);

    e.focused = true;
    draw_widget(e);
    EXPECT_EQ(px(45, 10), 0x3C78C8u);  // focus border 60,120,200
    EXPECT_EQ(px(10, 27), 0x3C78C8u);
    EXPECT_EQ(px(18, 20), 0x141414u);  // caret at the empty text's origin

    // The entry keeps its focus here, so the missing caret is due to being disabled alone.
    e.enabled = false;
    draw_widget(e);
    EXPECT_EQ(px(45, 27), 0xEBEBEBu);  // disabled background 235
    EXPECT_EQ(px(18, 20), 0xEBEBEBu);  // no caret while disabled
}

TEST_F(EntryTest, SelectionDrawing) {
    struct Case {
        bool focused, hide;
        bool shown;
    };
    // The hide flag counts only while the entry is unfocused: the second row has it set and still
    // shows its selection because it has the focus.
    const Case cases[] = {{false, false, true}, {true, true, true}, {false, true, false}};
    for (const Case& c : cases) {
        clear();
        TextEntry e = make("abcd");
        e.anchor = 1;
        e.caret = 3;
        e.focused = c.focused;
        e.hide_selection_unfocused = c.hide;
        draw_widget(e);
        // Row y0 + 4 is the band's top, above the glyphs and the caret; it runs from x 25 to 38.
        const uint32_t sel = 0xB4CDF5;
        const uint32_t inside = c.shown ? sel : 0xFFFFFFu;
        EXPECT_EQ(px(25, 14), inside) << c.focused << c.hide;
        EXPECT_EQ(px(38, 14), inside);
        EXPECT_EQ(px(30, 39), inside);  // bottom row: y0 + 4 + 34 - 8 - 1
        // The selection covers characters 1 and 2, from 18 + 7 = 25 up to but not including 18 +
        // 21 = 39. These pixels check that the band stops on each side.
        EXPECT_EQ(px(24, 14), 0xFFFFFFu);
        EXPECT_EQ(px(39, 14), 0xFFFFFFu);
        EXPECT_EQ(px(30, 13), 0xFFFFFFu);
        EXPECT_EQ(px(30, 40), 0xFFFFFFu);
    }
}

TEST_F(EntryTest, PlaceholderAtPadEvenRightAlignedAndFocused) {
    const uint32_t ph = 0x969696;  // 150,150,150
    // If the placeholder followed the alignment, the right-aligned one would start at 18 + 134 -
    // 28 = 124 instead of at the pad.
    for (int align : {0, 2}) {
        clear();
        TextEntry e = make("", 150);
        e.placeholder = "MMMM";
        e.align = align;
        draw_widget(e);
        const std::vector<uint32_t> band = grab(0, 10, 200, 45);
        // The scan goes column by column and leaves a column at its first hit, so first is the
        // leftmost column with the placeholder's colour and last the rightmost. Both stay -1 if it
        // was not drawn, which fails the check on first.
        int first = -1, last = -1;
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < 35; ++y)
                if (band[static_cast<size_t>(y * 200 + x)] == ph) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        EXPECT_GE(first, 18) << align;
        EXPECT_LE(first, 19) << align;
        EXPECT_LE(last, 18 + 28) << align;
    }
    clear();
    TextEntry typed = make("ab", 150);
    typed.placeholder = "MMMM";
    draw_widget(typed);
    // Any text at all removes the placeholder, so its colour must not appear in the box.
    EXPECT_EQ(count(ph, 10, 10, 160, 44), 0);
}

// The masked entry shows what an entry holding asterisks shows; reveal shows the text.
TEST_F(EntryTest, PasswordDrawsAsterisks) {
    // Draws one unfocused entry on a cleared pixmap and returns the pixels of its box. Without
    // focus there is no caret or focus border, so two pictures can differ only in the characters
    // shown.
    auto snapshot = [&](const std::string& text, bool password, bool reveal) {
        clear();
        TextEntry e = make(text);
        e.focused = false;
        e.password = password;
        e.reveal = reveal;
        draw_widget(e);
        return grab(10, 10, 81, 45);
    };
    const std::vector<uint32_t> stars = snapshot("***", false, false);
    const std::vector<uint32_t> plain = snapshot("abc", false, false);
    // Guards the two comparisons below: if asterisks and letters looked alike, they would hold
    // without any masking.
    ASSERT_NE(stars, plain);
    EXPECT_EQ(snapshot("abc", true, false), stars);
    EXPECT_EQ(snapshot("abc", true, true), plain);
}

// Characters scrolled out at the left are skipped unless they reach past x0 + 3.
TEST_F(EntryTest, ScrolledTextIsCutAtTheLeft) {
    // Characters are 7 pixels wide and start at 18 - 30 + 7i. Number 2 ends at 9, short of x0 + 3
    // = 13, and is skipped; number 3 reaches 16 and is drawn, although it begins left of the box.
    TextEntry e = make("MMMMMMMMMMMM");  // scroll 30: character i starts at x 7i - 12
    e.focused = false;
    draw_widget(e);
    EXPECT_EQ(count(0x000000, 0, 11, 9, 44), 0);    // characters 0 to 2 (right edge 9) not drawn
    EXPECT_GT(count(0x000000, 11, 11, 16, 44), 0);  // character 3 (x 9..15) is
}

TEST_F(EntryTest, HiddenDrawsNothing) {
    TextEntry e = make("ab");
    e.visible = false;
    draw_widget(e);
    // The whole pixmap must still have its background colour, so a hidden entry leaves no box or
    // border either.
    EXPECT_EQ(count(kGrey, 0, 0, 300, 120), 300 * 120);
}

}  // namespace

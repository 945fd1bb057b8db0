// Tests of styles and their lookup, the font, colour and width caches, ORVEL_NO_CACHE
// and text elision, against the test X server.
#include "support/widget_display.h"  // first: it orders gtest before Xlib

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "support/process.h"
#include "toolkit/cache_switch.h"
#include "toolkit/color_cache.h"
#include "toolkit/font_cache.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "toolkit/text_measure.h"

namespace {

// The cases open connections of their own; the program's shared one, held
// throughout, keeps a server that resets when its last client leaves from refusing them.
::testing::Environment* const display_env = ::testing::AddGlobalTestEnvironment(new SharedDisplayEnvironment);

// Each case opens its own connection, which may land at the address of the last one:
// the caches must forget it before it closes.
class CacheTest : public XDisplayTest {
protected:
    // The two forget calls need a connection that is still open, so they run before the base
    // TearDown. The null check covers a case whose SetUp got no display.
    void TearDown() override {
        if (dpy) {
            forget_fonts(dpy);
            forget_colors(dpy);
        }
        // Cleared even without a display, because the width table outlives a case: entries for
        // fonts of a closed connection would otherwise remain, and the cases that check
        // text_width_cache_size() count from zero.
        clear_text_width_cache();
        XDisplayTest::TearDown();
    }
    // Fills a context by hand around the case's own connection. The root window and the default GC
    // belong to the screen, so nothing here has to be freed. The style list starts empty, which
    // the cases counting styles or looking one up rely on.
    ToolkitContext context() {
        ToolkitContext c;
        c.display = dpy;
        c.window = DefaultRootWindow(dpy);
        c.screen = screen;
        c.gc = DefaultGC(dpy, screen);
        return c;
    }
};

// Base of the cases that compare cached pointers or count cache entries, which hold only with
// caching on. The case that must also run with caching off derives from CacheTest directly.
class StyleTest : public CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so a wrong environment shows up
        // as this one message instead of many misleading mismatches.
        ASSERT_TRUE(caching_enabled()) << "run the suite without ORVEL_NO_CACHE";
    }
};

// Path of the running test binary, or an empty string on failure. readlink adds no terminating
// zero, so the length comes from its return value.
std::string self_path() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

TEST(CacheSwitch, OnlyExactOneOrOnTurnsCachingOff) {
    struct Case {
        // A null value stands for the variable being unset.
        const char* value;
        bool enabled;
    };
    const Case cases[] = {{nullptr, true}, {"1", false}, {"on", false}, {"ON", true}, {"On", true},
                          {"on ", true},   {"1 ", true},  {"true", true}, {"0", true},  {"off", true},
                          {"", true},      {"yes", true}};
    // The value goes in as an argument, so the whole table runs in one process without touching
    // the environment. Reading the real variable is left to the child process test below.
    for (const Case& c : cases)
        EXPECT_EQ(settings_from_environment(nullptr, nullptr, c.value).caching, c.enabled) << (c.value ? c.value : "(unset)");
}

// Run in a child process by NoCacheSwitchesAllCaches, with ORVEL_NO_CACHE set.
TEST_F(CacheTest, DISABLED_CachesFollowTheSwitch) {
    // The expectation comes from the environment the child was given, so the same body checks both
    // states of the switch.
    const bool expected = read_environment_settings().caching;
    ASSERT_EQ(caching_enabled(), expected);
    // Sets the variable to the opposite of what is in force: "1" when caching is on, "no" (which
    // leaves caching on) when it is off. The answer must not move, since the call above has
    // already read the switch.
    setenv("ORVEL_NO_CACHE", expected ? "1" : "no", 1);
    EXPECT_EQ(caching_enabled(), expected) << "read once";

    XFontStruct* a = load_font(dpy, test_font);
    XFontStruct* b = load_font(dpy, test_font);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // With caching, the second load returns the first one's pointer; without it, each load yields
    // an XFontStruct of its own.
    EXPECT_EQ(a == b, expected);
    EXPECT_EQ(text_width(a, "abc"), XTextWidth(a, "abc", 3));
    // The repeated call would be a hit with caching on. The width must be right either way, and
    // the table then holds one entry, or none when caching is off.
    EXPECT_EQ(text_width(a, "abc"), XTextWidth(a, "abc", 3));
    EXPECT_EQ(text_width_cache_size(), expected ? 1 : 0);
    // XAllocColor hands out shared read-only cells, so asking for the same colour again gives the
    // same pixel whether or not color_pixel caches it.
    XColor asked = color_request(10, 20, 30);
    ASSERT_TRUE(XAllocColor(dpy, DefaultColormap(dpy, screen), &asked));
    EXPECT_EQ(color_pixel(dpy, screen, 10, 20, 30), asked.pixel);
}

// Each value needs a fresh process because the switch is read once per process. "on" and "1"
// exercise the uncached side, "ON" and "true" the cached one.
TEST(CacheSwitchProcess, NoCacheSwitchesAllCaches) {
    const std::string self = self_path();
    ASSERT_FALSE(self.empty());
    for (const char* value : {"on", "1", "ON", "true"}) {
        ProcessResult r = run_process(
            {self, "--gtest_also_run_disabled_tests", "--gtest_filter=CacheTest.DISABLED_CachesFollowTheSwitch"},
            {{"ORVEL_NO_CACHE", std::string(value)}}, std::chrono::seconds(60));
        EXPECT_TRUE(r.exited && r.exit_code == 0) << value << ":\n" << r.out << r.err;
        // gtest also exits with 0 when the filter matches nothing, so the output must show that
        // the one case really ran.
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << value << ":\n" << r.out;
    }
}

TEST_F(StyleTest, ColorRequestShiftsEachComponentByEight) {
    XColor white = color_request(255, 255, 255);
    EXPECT_EQ(white.red, 65280);
    EXPECT_EQ(white.green, 65280);
    EXPECT_EQ(white.blue, 65280);
    EXPECT_EQ(white.flags, DoRed | DoGreen | DoBlue);
    // 0x1FF keeps 0xFF, and 255 * 256 = 65280; likewise 1 gives 256 and 128 gives 32768.
    XColor mixed = color_request(1, 128, 0x1FF);  // only the low 8 bits count
    EXPECT_EQ(mixed.red, 256);
    EXPECT_EQ(mixed.green, 32768);
    EXPECT_EQ(mixed.blue, 65280);

    XColor asked{};
    asked.red = asked.green = asked.blue = 65280;
    asked.flags = DoRed | DoGreen | DoBlue;
    ASSERT_TRUE(XAllocColor(dpy, DefaultColormap(dpy, screen), &asked));
    EXPECT_EQ(color_pixel(dpy, screen, 255, 255, 255), asked.pixel);
    EXPECT_EQ(color_pixel(dpy, screen, Rgb{255, 255, 255}), asked.pixel);
    // 0x1FF and -1 both have 255 in their low 8 bits, so this is white again.
    EXPECT_EQ(color_pixel(dpy, screen, 0x1FF, -1, 255), asked.pixel);
}

// Needs a server of its own at depth 8: a PseudoColor map has a limited number of cells and can be
// used up, which would also starve other clients of a shared server.
TEST(ColorCache, FailedAllocationGivesBlackAndIsRetried) {
    PrivateXvfb server;
    std::string error;
    ASSERT_TRUE(server.start("320x240x8", &error)) << error;
    Display* d = XOpenDisplay(server.display_name.c_str());
    ASSERT_NE(d, nullptr);
    const int s = DefaultScreen(d);
    ASSERT_EQ(DefaultVisual(d, s)->c_class, PseudoColor);
    const Colormap map = DefaultColormap(d, s);
    unsigned long cell = 0, last = 0;
    int taken = 0;
    // Takes private cells one at a time until the map has none left; from then on a new colour
    // cannot be allocated.
    while (XAllocColorCells(d, map, False, nullptr, 0, &cell, 1)) {
        last = cell;
        ++taken;
    }
    ASSERT_GT(taken, 0);

    EXPECT_EQ(color_pixel(d, s, 1, 2, 3), BlackPixel(d, s));
    // Frees exactly one cell, so a retried request can only land there. Had the black fallback
    // been stored for this colour, the next call would still return black.
    XFreeColors(d, map, &last, 1, 0);
    const unsigned long pixel = color_pixel(d, s, 1, 2, 3);
    EXPECT_EQ(pixel, last);
    EXPECT_NE(pixel, BlackPixel(d, s));
    EXPECT_EQ(color_pixel(d, s, 1, 2, 3), pixel);  // now from the cache: no free cell is left
    forget_colors(d);
    XCloseDisplay(d);
}

TEST_F(StyleTest, FontsAreCachedByDisplayAndName) {
    EXPECT_EQ(load_font(dpy, ""), nullptr);
    EXPECT_EQ(load_font(dpy, "-nosuch-font-at-all-*"), nullptr);
    XFontStruct* a = load_font(dpy, test_font);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(load_font(dpy, test_font), a);
    XFontStruct* fixed = load_font(dpy, "fixed");
    ASSERT_NE(fixed, nullptr);
    EXPECT_NE(fixed, a);
    forget_fonts(dpy);
    EXPECT_NE(load_font(dpy, test_font), a);
}

TEST_F(StyleTest, AddStyleFillsTheStyleAndFallsBackToFixedSilently) {
    ToolkitContext c = context();
    const Rgb bg{10, 20, 30}, pressed{40, 50, 60}, border{70, 80, 90}, text{200, 210, 220};
    // Falling back to "fixed" must print nothing, both for a name no font matches and for an empty
    // one.
    testing::internal::CaptureStdout();
    c.add_style("default", bg, pressed, border, text, 6, 2, test_font);
    c.add_style("bogus", bg, pressed, border, text, 0, 1, "-nosuch-font-at-all-*");
    c.add_style("unnamed", bg, pressed, border, text, 0, 1, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(c.styles.size(), 3u);

    const Style& s = c.styles[0];
    EXPECT_EQ(s.name, "default");
    EXPECT_EQ(s.background_pixel, color_pixel(dpy, screen, bg));
    EXPECT_EQ(s.pressed_pixel, color_pixel(dpy, screen, pressed));
    EXPECT_EQ(s.border_pixel, color_pixel(dpy, screen, border));
    EXPECT_EQ(s.text_pixel, color_pixel(dpy, screen, text));
    EXPECT_EQ(s.background_rgb, bg);
    EXPECT_EQ(s.pressed_rgb, pressed);
    EXPECT_EQ(s.border_rgb, border);
    EXPECT_EQ(s.text_rgb, text);
    EXPECT_TRUE(s.has_rgb);
    EXPECT_EQ(s.corner_radius, 6);
    EXPECT_EQ(s.border_width, 2);
    // Comparing pointers works because load_font returns the cached font for the same display and
    // name.
    EXPECT_EQ(s.font, load_font(dpy, test_font));
    EXPECT_EQ(font_height(s), 13);

    EXPECT_EQ(c.styles[1].font, load_font(dpy, "fixed"));
    EXPECT_EQ(c.styles[2].font, load_font(dpy, "fixed"));
}

TEST(FontFailure, MessageListsTheRequestedNameThenTheFallbacks) {
    EXPECT_EQ(font_failure_message("big-font"), "Failed to load any font (tried: big-font, fixed, helvetica)\n");
    EXPECT_EQ(font_failure_message(""), "Failed to load any font (tried: fixed, helvetica)\n");
}

// Makes even the fallbacks fail by pointing the server at a directory whose fonts.dir lists no
// fonts. The font path applies to the whole server, hence a private one.
TEST(FontFailure, NoLoadableFontRegistersNothing) {
    char dir_template[] = "/tmp/tkcore-fonts-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    { std::ofstream(dir + "/fonts.dir") << "0\n"; }
    PrivateXvfb server;
    std::string error;
    ASSERT_TRUE(server.start("320x240x24", &error)) << error;
    Display* d = XOpenDisplay(server.display_name.c_str());
    ASSERT_NE(d, nullptr);
    char* path[] = {const_cast<char*>(dir.c_str())};
    XSetFontPath(d, path, 1);
    // Waits until the server has handled the new path before any font is requested.
    XSync(d, False);

    ToolkitContext c;
    c.display = d;
    c.screen = DefaultScreen(d);
    testing::internal::CaptureStdout();
    c.add_style("default", Rgb{1, 2, 3}, Rgb{4, 5, 6}, Rgb{7, 8, 9}, Rgb{10, 11, 12}, 6, 1, "big-font");
    c.add_style("dark", Rgb{1, 2, 3}, Rgb{4, 5, 6}, Rgb{7, 8, 9}, Rgb{10, 11, 12}, 6, 1, "");
    // Each failed add_style prints its own line, and an empty name is left out of the list of
    // names tried.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed to load any font (tried: big-font, fixed, helvetica)\n"
              "Failed to load any font (tried: fixed, helvetica)\n");
    EXPECT_TRUE(c.styles.empty());
    EXPECT_EQ(find_style(&c, "default").name, "");

    forget_fonts(d);
    forget_colors(d);
    XCloseDisplay(d);
    unlink((dir + "/fonts.dir").c_str());
    rmdir(dir.c_str());
}

TEST_F(StyleTest, FindStyleFallsBackToTheActiveStyle) {
    ToolkitContext c = context();
    EXPECT_EQ(find_style(&c, "default").name, "");  // nothing registered: a default Style
    Style none = find_style(&c, "");
    EXPECT_EQ(none.font, nullptr);
    EXPECT_FALSE(none.has_rgb);
    EXPECT_EQ(none.border_width, 1);
    EXPECT_EQ(none.corner_radius, 0);
    EXPECT_EQ(none.background_pixel, 0u);
    EXPECT_EQ(font_height(none), 0);

    c.add_style("default", Rgb{1, 1, 1}, Rgb{2, 2, 2}, Rgb{3, 3, 3}, Rgb{4, 4, 4}, 6, 1, test_font);
    c.add_style("dark", Rgb{5, 5, 5}, Rgb{6, 6, 6}, Rgb{7, 7, 7}, Rgb{8, 8, 8}, 6, 1, test_font);
    // A second "default" is added, not merged or refused, so the list grows to three; the lookup
    // below must still find the first.
    c.add_style("default", Rgb{9, 9, 9}, Rgb{9, 9, 9}, Rgb{9, 9, 9}, Rgb{9, 9, 9}, 0, 3, test_font);
    ASSERT_EQ(c.styles.size(), 3u);

    EXPECT_EQ(find_style(&c, "default").background_rgb, (Rgb{1, 1, 1}));  // the first of a name
    EXPECT_EQ(find_style(&c, "dark").background_rgb, (Rgb{5, 5, 5}));
    c.active_style = 1;
    EXPECT_EQ(find_style(&c, "").name, "dark");
    EXPECT_EQ(find_style(&c, "Dark").name, "dark");  // names match byte for byte
    EXPECT_EQ(c.active_style, 1);

    c.styles.pop_back();
    // Two styles remain, so 0 and 1 are the valid indices; 2 is just past the end. Besides
    // returning the first style, find_style writes 0 back into the context, so a lookup can change
    // active_style.
    for (int out_of_range : {5, 2, -1}) {
        c.active_style = out_of_range;
        Style s = find_style(&c, "nosuch");
        EXPECT_EQ(s.background_rgb, (Rgb{1, 1, 1})) << out_of_range;
        EXPECT_EQ(c.active_style, 0) << out_of_range;
    }
}

TEST_F(StyleTest, TextWidthIsCachedPerFontAndText) {
    EXPECT_EQ(text_width(nullptr, "abc"), 24);
    EXPECT_EQ(text_width(nullptr, ""), 0);
    EXPECT_EQ(text_width(nullptr, "\xc3\xa9"), 16);  // bytes, not characters
    // Widths measured without a font are computed at 8 pixels per byte and never enter the table.
    EXPECT_EQ(text_width_cache_size(), 0);

    XFontStruct* small = load_font(dpy, test_font);
    XFontStruct* large = load_font(dpy, "10x20");
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(text_width(small, "abc"), XTextWidth(small, "abc", 3));
    EXPECT_EQ(text_width(small, "abc"), XTextWidth(small, "abc", 3));
    EXPECT_EQ(text_width_cache_size(), 1);
    EXPECT_EQ(text_width(large, "abc"), XTextWidth(large, "abc", 3));
    EXPECT_NE(text_width(large, "abc"), text_width(small, "abc"));
    EXPECT_EQ(text_width_cache_size(), 2);
    // The explicit length keeps the zero byte inside the string. Measuring or keying by a C string
    // would stop after "a".
    const std::string with_nul("a\0b", 3);
    EXPECT_EQ(text_width(small, with_nul), XTextWidth(small, with_nul.data(), 3));
    EXPECT_EQ(text_width_cache_size(), 3);
}

TEST_F(StyleTest, WidthTableEmptiesBeyond8192Entries) {
    XFontStruct* font = load_font(dpy, test_font);
    ASSERT_NE(font, nullptr);
    // The limit is exceeded only by the 8193rd entry, which is still kept. The next new text finds
    // the table over 8192, empties it and is stored alone, leaving one entry.
    for (int i = 0; i < 8193; ++i) text_width(font, "s" + std::to_string(i));
    EXPECT_EQ(text_width_cache_size(), 8193);
    text_width(font, "s0");  // a hit stores nothing
    EXPECT_EQ(text_width_cache_size(), 8193);
    EXPECT_EQ(text_width(font, "the 8194th"), XTextWidth(font, "the 8194th", 10));
    EXPECT_EQ(text_width_cache_size(), 1);
}

TEST(ElideText, CutsBytesAndAddsTheDotsAsEachElisionSays) {
    // No font: 8 pixels per byte, "..." is 24, ".." 16.
    const auto eight = [](const std::string& s) { return text_width(nullptr, s); };
    struct Case {
        const Elision& elision;
        const char* text;
        int max_width;
        const char* result;
    };
    // With captions, 39 px less 24 for the dots leaves 15, room for one byte: "h...". At 31 px the
    // 7 left hold none, so the dots stand alone; at 23 px the dots no longer fit and the text is
    // cut plainly to two bytes. With cells, 41 less 16 leaves 25, room for three bytes: "abc..".
    const Case cases[] = {
        {caption_elision, "hello", 0, ""},       {caption_elision, "hello", -3, ""},
        {caption_elision, "hello", 40, "hello"}, {caption_elision, "hello", 1000, "hello"},
        {caption_elision, "hello", 39, "h..."},  {caption_elision, "hello", 32, "h..."},
        {caption_elision, "hello", 31, "..."},   {caption_elision, "hello", 24, "..."},
        {caption_elision, "hello", 23, "he"},    {caption_elision, "hello", 8, "h"},
        {caption_elision, "hello", 7, ""},       {caption_elision, "", 5, ""},
        {caption_elision, "h\xc3\xa9llo", 40, "h\xc3..."},  // cut inside a character
        // A list cell's: its available width is the column's less 8.
        {cell_elision, "a", 7, ""},  // column of 15 px
        {cell_elision, "", 40, ""},
        {cell_elision, "a", 8, "a"},            // column of 16 px: one byte fits
        {cell_elision, "ab", 8, ".."},          // wider than 8 px: dots alone, even though they overflow
        {cell_elision, "abcde", 40, "abcde"},   // exactly fits
        {cell_elision, "abcdef", 40, "abc.."},
        {cell_elision, "abcdefghij", 41, "abc.."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(elide_text(c.text, c.max_width, c.elision, eight), c.result)
            << c.elision.dots << ": " << c.text << " in " << c.max_width;
}

TEST_F(StyleTest, ElidedTextFitsItsFont) {
    Style s;
    s.font = load_font(dpy, test_font);
    ASSERT_NE(s.font, nullptr);
    const std::string text = "Tracking x86_pkg_temp at /sys/class/thermal/thermal_zone3";
    const int full = text_width(s.font, text);
    const auto width_of = [&](const std::string& t) { return text_width(s.font, t); };
    // Steps through widths too small for the whole text; the full width itself is checked after
    // the loop and must return the text unchanged.
    for (int max = 1; max < full; max += 7) {
        const std::string cut = elide_text(text, max, caption_elision, width_of);
        EXPECT_LE(text_width(s.font, cut), max) << max;
        // The sample text contains no dots, so a trailing "..." can only come from the elision. It
        // must appear exactly when the dots themselves fit in max.
        const bool ellipsis = cut.size() >= 3 && cut.compare(cut.size() - 3, 3, "...") == 0;
        EXPECT_EQ(ellipsis, max >= text_width(s.font, "...")) << max << ": " << cut;
    }
    EXPECT_EQ(elide_text(text, full, caption_elision, width_of), text);
}

}  // namespace

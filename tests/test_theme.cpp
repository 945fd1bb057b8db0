// Theme catalogue: lookup by id, the listing text, and the palettes row by row.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/theme.h"
#include "support/theme_listing.h"
#include "support/process.h"

namespace {

// Splits a 0xRRGGBB value into its three channels, so the table can hold a colour as one number:
// 0x2f81f7 gives red 47, green 129, blue 247.
Rgb hex_rgb(unsigned hex) {
    // Red is shifted but not masked, so the argument must not exceed 0xffffff. Braces refuse
    // narrowing conversions, hence the casts from unsigned to int.
    return Rgb{static_cast<int>(hex >> 16), static_cast<int>((hex >> 8) & 0xff), static_cast<int>(hex & 0xff)};
}

struct ThemeRow {
    // Position in theme_catalogue, so the order of the catalogue is checked along with its
    // contents.
    int index;
    const char* id;
    const char* title;
    bool dark;
    unsigned roles[7];  // colours 0-6: background .. muted
    // Kept apart from roles because its colour number does not follow on from 6; it is compared
    // with colour 17, not 7.
    unsigned last;      // colour 17
};

const ThemeRow expected_rows[] = {
    {0, "github-dark", "GitHub Dark", true, {0x0d1117, 0xe6edf3, 0x161b22, 0x2f81f7, 0x1f6feb, 0x30363d, 0x8b949e}, 0xf778ba},
    {1, "one-dark", "One Dark", true, {0x282c34, 0xabb2bf, 0x21252b, 0x61afef, 0x3e4451, 0x4b5263, 0x828997}, 0xabb2bf},
    {2, "dracula", "Dracula", true, {0x282a36, 0xf8f8f2, 0x343746, 0xbd93f9, 0x44475a, 0x44475a, 0x6272a4}, 0xf8f8f2},
    {3, "monokai", "Monokai", true, {0x272822, 0xf8f8f2, 0x3e3d31, 0x66d9ef, 0x49483e, 0x75715e, 0xa59f85}, 0xf8f8f2},
    {4, "tokyo-night", "Tokyo Night", true, {0x1a1b26, 0xc0caf5, 0x24283b, 0x7aa2f7, 0x292e42, 0x3b4261, 0x9aa5ce}, 0x73daca},
    {5, "catppuccin-mocha", "Catppuccin Mocha", true, {0x1e1e2e, 0xcdd6f4, 0x313244, 0xcba6f7, 0x45475a, 0x585b70, 0xa6adc8}, 0xf5c2e7},
    {6, "nord", "Nord", true, {0x2e3440, 0xeceff4, 0x3b4252, 0x88c0d0, 0x434c5e, 0x4c566a, 0xd8dee9}, 0x81a1c1},
    {7, "solarized-dark", "Solarized Dark", true, {0x002b36, 0x93a1a1, 0x073642, 0x268bd2, 0x073642, 0x586e75, 0x839496}, 0xd33682},
    {8, "gruvbox-dark", "Gruvbox Dark", true, {0x282828, 0xebdbb2, 0x3c3836, 0x83a598, 0x504945, 0x665c54, 0xbdae93}, 0xebdbb2},
    {9, "github-light", "GitHub Light", false, {0xffffff, 0x1f2328, 0xf6f8fa, 0x0969da, 0xddf4ff, 0xd0d7de, 0x59636e}, 0xbf3989},
    {10, "catppuccin-latte", "Catppuccin Latte", false, {0xeff1f5, 0x4c4f69, 0xe6e9ef, 0x8839ef, 0xccd0da, 0xbcc0cc, 0x5c5f77}, 0xea76cb},
    {11, "solarized-light", "Solarized Light", false, {0xfdf6e3, 0x586e75, 0xeee8d5, 0x268bd2, 0xeee8d5, 0x93a1a1, 0x657b83}, 0xd33682},
};

// One heading, then a line per theme in the order of expected_rows, so theme i is on line i + 1.
// Each id is padded to 20 columns after two spaces, with one more space before the description.
// Entries carry no newline.
const char* const expected_listing[] = {
    "Available themes (--theme <name> or ORVEL_THEME=<name>):",
    "  github-dark          GitHub Primer dark; most-installed VS Code color theme family. (dark)",
    "  one-dark             Atom One Dark blue-grey dark theme. (dark)",
    "  dracula              Dark purple-grey with candy-bright pink, purple, green and cyan. (dark)",
    "  monokai              Sublime-era olive-black with hot pink, lime and orange. (dark)",
    "  tokyo-night          Deep blue-black city-night palette with neon blue and violet. (dark)",
    "  catppuccin-mocha     Soothing pastel dark flavour of Catppuccin. (dark)",
    "  nord                 Arctic north-bluish polar-night and frost palette. (dark)",
    "  solarized-dark       CIELAB-designed low-contrast teal-on-navy classic. (dark)",
    "  gruvbox-dark         Warm retro-groove browns, cream, mustard and orange. (dark)",
    "  github-light         GitHub Primer light; familiar white and blue-grey. (light)",
    "  catppuccin-latte     Pastel light flavour of Catppuccin. (light)",
    "  solarized-light      Ink-on-cream Solarized counterpart sharing the accent set. (light)",
};

}  // namespace

TEST(FindTheme, ExactCaseSensitiveIds) {
    struct Case {
        const char* id;
        int index;  // -1: no theme
    } cases[] = {
        {"nord", 6}, {"github-dark", 0}, {"solarized-light", 11}, {"catppuccin-mocha", 5},
        {"Nord", -1}, {"nord ", -1}, {" nord", -1}, {"", -1}, {"nor", -1}, {"nordx", -1},
    };
    for (const Case& c : cases) {
        const Theme* theme = find_theme(c.id);
        // Tested first so that -1 is never used as an index into the catalogue.
        if (c.index < 0) {
            EXPECT_EQ(theme, nullptr) << "'" << c.id << "'";
        } else {
            // Compares addresses, not contents: the lookup has to return the catalogue's own
            // element, and a pointer to an equal copy would fail.
            EXPECT_EQ(theme, &theme_catalogue[c.index]) << "'" << c.id << "'";
        }
    }
}

TEST(ListThemes, ThirteenLinesByteForByte) {
    std::string text = theme_listing_text();
    // An assertion rather than an expectation, because back() on an empty string is undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::string> lines = split_lines(text);
    // Stops the test on a wrong count, since the loop below indexes expected_listing, which has 13
    // entries, by the number of lines found.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[1], "  github-dark          GitHub Primer dark; most-installed VS Code color theme family. (dark)");
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected_listing[i]) << "line " << i;
}

TEST(ThemeCatalogue, IdsFitTheListingField) {
    // 20 is the width of the id column in the listing. A longer id would push its description out
    // of line; the longest in expected_rows, such as catppuccin-mocha, has 16 characters.
    for (const Theme& theme : theme_catalogue) EXPECT_LE(std::strlen(theme.id), 20u) << theme.id;
}

TEST(ThemeCatalogue, RowsMatchTheirPalettes) {
    for (const ThemeRow& row : expected_rows) {
        const Theme& theme = theme_catalogue[row.index];
        // Adds the id to every failure message in this iteration, as the colour checks name at
        // most a colour number.
        SCOPED_TRACE(row.id);
        EXPECT_STREQ(theme.id, row.id);
        EXPECT_STREQ(theme.title, row.title);
        EXPECT_EQ(theme.dark, row.dark);
        for (int n = 0; n < 7; ++n) EXPECT_EQ(theme_rgb(theme, n), hex_rgb(row.roles[n])) << "colour " << n;
        EXPECT_EQ(theme_rgb(theme, 17), hex_rgb(row.last));
    }
}

// Changes the global current_theme, so the order of the steps matters: each expectation depends on
// the assignment before it.
TEST(ThemeColorOr, FallbackOnlyWithoutTheme) {
    const Rgb fallback{140, 140, 140};
    current_theme = nullptr;
    EXPECT_EQ(theme_color_or(6, fallback), fallback);
    // A failed lookup would leave the pointer null, and the two expectations below would then get
    // the grey fallback and fail.
    current_theme = find_theme("nord");
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(theme_color_or(6, fallback), (Rgb{0xd8, 0xde, 0xe9}));
    EXPECT_EQ(theme_color_or(0, fallback), (Rgb{0x2e, 0x34, 0x40}));
    current_theme = find_theme("github-light");
    EXPECT_EQ(theme_color_or(0, fallback), (Rgb{255, 255, 255}));
    // Leaves no theme selected for tests that run later in the same process. The checks above are
    // expectations, which do not return early, so a failed one still reaches this line.
    current_theme = nullptr;
}

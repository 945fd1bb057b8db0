// The twelve built-in colour themes, in listing order, and the lookups over them.
#include "frame/theme.h"

#include <cstring>

namespace {

// One catalogue row with its palette written as 0xRRGGBB, the way the palettes are
// usually published; split into bytes at compile time.
constexpr Theme theme_row(const char* id, const char* title, bool dark, const char* description,
                          const unsigned (&hex)[18]) {
    // Mind the order: the struct has description before dark, the parameters the reverse. The
    // empty braces zero the palette, so that every byte has a value before the loop writes it.
    Theme t{id, title, description, dark, {}};
    // The array parameter fixes the length at 18: a row with more colours does not compile, while
    // a shorter one does, its missing entries becoming 0, which is black.
    for (int n = 0; n < 18; ++n) {
        // Red sits in the top byte, green in the middle and blue in the lowest: 0x2f81f7 is stored
        // as 47, 129, 247.
        t.colors[n][0] = static_cast<unsigned char>((hex[n] >> 16) & 0xff);
        t.colors[n][1] = static_cast<unsigned char>((hex[n] >> 8) & 0xff);
        t.colors[n][2] = static_cast<unsigned char>(hex[n] & 0xff);
    }
    return t;
}

}  // namespace

// Columns: background, foreground, surface, accent, selection, border, muted, then 7-17.
const Theme theme_catalogue[theme_count] = {
    theme_row("github-dark", "GitHub Dark", true,
              "GitHub Primer dark; most-installed VS Code color theme family.",
              {0x0d1117, 0xe6edf3, 0x161b22, 0x2f81f7, 0x1f6feb, 0x30363d, 0x8b949e, 0x3fb950, 0xd29922,
               0xf85149, 0x2f81f7, 0x3fb950, 0xd29922, 0xf85149, 0xbc8cff, 0x39c5cf, 0xdb6d28, 0xf778ba}),
    theme_row("one-dark", "One Dark", true, "Atom One Dark blue-grey dark theme.",
              {0x282c34, 0xabb2bf, 0x21252b, 0x61afef, 0x3e4451, 0x4b5263, 0x828997, 0x98c379, 0xe5c07b,
               0xe06c75, 0x61afef, 0x98c379, 0xe5c07b, 0xe06c75, 0xc678dd, 0x56b6c2, 0xd19a66, 0xabb2bf}),
    theme_row("dracula", "Dracula", true, "Dark purple-grey with candy-bright pink, purple, green and cyan.",
              {0x282a36, 0xf8f8f2, 0x343746, 0xbd93f9, 0x44475a, 0x44475a, 0x6272a4, 0x50fa7b, 0xf1fa8c,
               0xff5555, 0xbd93f9, 0x50fa7b, 0xf1fa8c, 0xff5555, 0xff79c6, 0x8be9fd, 0xffb86c, 0xf8f8f2}),
    theme_row("monokai", "Monokai", true, "Sublime-era olive-black with hot pink, lime and orange.",
              {0x272822, 0xf8f8f2, 0x3e3d31, 0x66d9ef, 0x49483e, 0x75715e, 0xa59f85, 0xa6e22e, 0xe6db74,
               0xf92672, 0x66d9ef, 0xa6e22e, 0xe6db74, 0xf92672, 0xae81ff, 0xa1efe4, 0xfd971f, 0xf8f8f2}),
    theme_row("tokyo-night", "Tokyo Night", true, "Deep blue-black city-night palette with neon blue and violet.",
              {0x1a1b26, 0xc0caf5, 0x24283b, 0x7aa2f7, 0x292e42, 0x3b4261, 0x9aa5ce, 0x9ece6a, 0xe0af68,
               0xf7768e, 0x7aa2f7, 0x9ece6a, 0xe0af68, 0xf7768e, 0xbb9af7, 0x7dcfff, 0xff9e64, 0x73daca}),
    theme_row("catppuccin-mocha", "Catppuccin Mocha", true, "Soothing pastel dark flavour of Catppuccin.",
              {0x1e1e2e, 0xcdd6f4, 0x313244, 0xcba6f7, 0x45475a, 0x585b70, 0xa6adc8, 0xa6e3a1, 0xf9e2af,
               0xf38ba8, 0x89b4fa, 0xa6e3a1, 0xf9e2af, 0xf38ba8, 0xcba6f7, 0x94e2d5, 0xfab387, 0xf5c2e7}),
    theme_row("nord", "Nord", true, "Arctic north-bluish polar-night and frost palette.",
              {0x2e3440, 0xeceff4, 0x3b4252, 0x88c0d0, 0x434c5e, 0x4c566a, 0xd8dee9, 0xa3be8c, 0xebcb8b,
               0xbf616a, 0x88c0d0, 0xa3be8c, 0xebcb8b, 0xbf616a, 0xb48ead, 0x8fbcbb, 0xd08770, 0x81a1c1}),
    theme_row("solarized-dark", "Solarized Dark", true, "CIELAB-designed low-contrast teal-on-navy classic.",
              {0x002b36, 0x93a1a1, 0x073642, 0x268bd2, 0x073642, 0x586e75, 0x839496, 0x859900, 0xb58900,
               0xdc322f, 0x268bd2, 0x859900, 0xb58900, 0xdc322f, 0x6c71c4, 0x2aa198, 0xcb4b16, 0xd33682}),
    theme_row("gruvbox-dark", "Gruvbox Dark", true, "Warm retro-groove browns, cream, mustard and orange.",
              {0x282828, 0xebdbb2, 0x3c3836, 0x83a598, 0x504945, 0x665c54, 0xbdae93, 0xb8bb26, 0xfabd2f,
               0xfb4934, 0x83a598, 0xb8bb26, 0xfabd2f, 0xfb4934, 0xd3869b, 0x8ec07c, 0xfe8019, 0xebdbb2}),
    theme_row("github-light", "GitHub Light", false, "GitHub Primer light; familiar white and blue-grey.",
              {0xffffff, 0x1f2328, 0xf6f8fa, 0x0969da, 0xddf4ff, 0xd0d7de, 0x59636e, 0x1a7f37, 0x9a6700,
               0xcf222e, 0x0969da, 0x1a7f37, 0x9a6700, 0xcf222e, 0x8250df, 0x1b7c83, 0xbc4c00, 0xbf3989}),
    theme_row("catppuccin-latte", "Catppuccin Latte", false, "Pastel light flavour of Catppuccin.",
              {0xeff1f5, 0x4c4f69, 0xe6e9ef, 0x8839ef, 0xccd0da, 0xbcc0cc, 0x5c5f77, 0x2f8a20, 0xdf8e1d,
               0xd20f39, 0x1e66f5, 0x2f8a20, 0xdf8e1d, 0xd20f39, 0x8839ef, 0x179299, 0xfe640b, 0xea76cb}),
    theme_row("solarized-light", "Solarized Light", false, "Ink-on-cream Solarized counterpart sharing the accent set.",
              {0xfdf6e3, 0x586e75, 0xeee8d5, 0x268bd2, 0xeee8d5, 0x93a1a1, 0x657b83, 0x6b7f00, 0xb58900,
               0xdc322f, 0x268bd2, 0x6b7f00, 0xb58900, 0xdc322f, 0x6c71c4, 0x2aa198, 0xcb4b16, 0xd33682}),
};

// Starts null, which means no theme: theme_color_or then returns its fallback. It is a plain
// pointer without a lock, so it has to be set before a second thread reads it. The theme it points
// to is not owned and must outlive its use, as catalogue rows do.
const Theme* current_theme = nullptr;

// A linear search, ample for twelve rows. The result points into the static catalogue, so it stays
// valid for the whole run, must not be freed, and can be stored in current_theme as it is.
const Theme* find_theme(const char* id) {
    // strcmp has undefined behaviour on a null pointer, so a missing name is answered here like an
    // unknown one.
    if (id == nullptr) return nullptr;
    // Bound by reference: the address returned below must be that of the catalogue row, not of a
    // loop copy that ends with the turn.
    for (const Theme& theme : theme_catalogue) {
        if (std::strcmp(theme.id, id) == 0) return &theme;
    }
    return nullptr;
}

// The stream stays the caller's: it is neither flushed nor closed here.
void list_themes(FILE* out) {
    std::fprintf(out, "Available themes (--theme <name> or ORVEL_THEME=<name>):\n");
    for (const Theme& theme : theme_catalogue) {
        // The id is padded to 20 characters so the descriptions line up. The longest ids, such as
        // catppuccin-mocha, have 16; one longer than 20 would not be cut but would push its own
        // description to the right.
        std::fprintf(out, "  %-20s %s (%s)\n", theme.id, theme.description, theme.dark ? "dark" : "light");
    }
}

// n must be 0 to 17, as it indexes the palette unchecked.
Rgb theme_rgb(const Theme& theme, int n) {
    // Each byte widens to int without loss, so the parts stay within 0 to 255: colour 0 of
    // github-dark, 0x0d1117, becomes 13, 17, 23.
    return Rgb{theme.colors[n][0], theme.colors[n][1], theme.colors[n][2]};
}

Rgb theme_color_or(int n, Rgb fallback) {
    // Without a theme n is not looked at; with one it must meet theme_rgb's range.
    if (current_theme == nullptr) return fallback;
    return theme_rgb(*current_theme, n);
}

// The built-in catalogue of twelve colour themes and the process-wide chosen theme.
// Holds data and lookups only; applying a theme to the look is the toolkit's job.
#pragma once
#include <cstdio>

#include "frame/rgb.h"

struct Theme {
    const char* id;           // command-line / ORVEL_THEME word; lower-case, unique
    const char* title;        // human-readable; nothing prints it
    const char* description;  // shown in the theme listing
    bool dark;                // "dark" / "light" in the listing; shadow opacity of the rounded look
    unsigned char colors[18][3];  // palette by position: 0 background, 1 foreground, 2 surface,
                                  // 3 accent, 4 selection, 5 border, 6 muted, 7 success,
                                  // 8 warning, 9 error, 10-17 unused here
};

// The palette's warning and error colours (every row keeps its amber and its red there).
inline constexpr int theme_warning_color = 8;
inline constexpr int theme_error_color = 9;

inline constexpr int theme_count = 12;
extern const Theme theme_catalogue[theme_count];

// The chosen theme, or null; set by the option parser and never changed afterwards.
extern const Theme* current_theme;

// Exact, case-sensitive lookup in catalogue order; null when no id matches.
const Theme* find_theme(const char* id);

// Writes the header line and one "  %-20s %s (%s)\n" line per theme.
void list_themes(FILE* out);

// Colour n of current_theme when a theme is active, else the fallback.
Rgb theme_color_or(int n, Rgb fallback);

// Colour n of a theme as an Rgb.
Rgb theme_rgb(const Theme& theme, int n);

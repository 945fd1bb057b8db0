// Which theme colour each themed widget colour takes: the one table of them, applied
// by each widget's constructor while a theme is active. Without a theme every widget
// keeps its built-in colours. (The "default" style, the window's background and the
// rounded look's backdrop take theme colours 2, 5, 1 and 0 where they are made.)
#pragma once
#include <cstddef>

#include "frame/theme.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

template <class W>
struct ThemeColor {
    Rgb W::*field;
    int slot;  // theme colour: 0 background, 1 foreground, 2 surface, 3 accent, 4 selection, 5 border, 6 muted
};

inline constexpr ThemeColor<Label> label_theme_colors[] = {
    {&Label::disabled_color, 6},
    {&Label::selection_color, 2},
};
inline constexpr ThemeColor<TextEntry> entry_theme_colors[] = {
    {&TextEntry::background, 2},
    {&TextEntry::disabled_background, 2},
    {&TextEntry::focus_border, 3},
    {&TextEntry::selection, 4},
    {&TextEntry::placeholder_color, 6},
    {&TextEntry::disabled_text, 6},
    {&TextEntry::caret_color, 1},
};
inline constexpr ThemeColor<ListView> list_theme_colors[] = {
    {&ListView::background, 2},
    {&ListView::selection, 4},
    {&ListView::grid, 5},
    {&ListView::disabled_text, 1},
};
inline constexpr ThemeColor<Graph> graph_theme_colors[] = {
    {&Graph::background, 0},
    {&Graph::grid, 5},
    {&Graph::axis, 6},
};

// The rows of table written into widget from current_theme; nothing without a theme.
template <class W, std::size_t N>
void apply_theme_colors(W& widget, const ThemeColor<W> (&table)[N]) {
    if (!current_theme) return;
    for (const ThemeColor<W>& row : table) widget.*(row.field) = theme_rgb(*current_theme, row.slot);
}

// The theme colour table of the widgets, row by row.
#include "widgets/theme_colors.h"

#include <cstddef>

#include "frame/theme.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

namespace {

template <class W>
struct ThemeColor {
    Rgb W::*field;
    int slot;  // theme colour: 0 background, 1 foreground, 2 surface, 3 accent, 4 selection, 5 border, 6 muted
};

constexpr ThemeColor<Label> label_theme_colors[] = {
    {&Label::disabled_color, 6},
    {&Label::selection_color, 2},
};
constexpr ThemeColor<TextEntry> entry_theme_colors[] = {
    {&TextEntry::background, 2},
    {&TextEntry::disabled_background, 2},
    {&TextEntry::focus_border, 3},
    {&TextEntry::selection, 4},
    {&TextEntry::placeholder_color, 6},
    {&TextEntry::disabled_text, 6},
    {&TextEntry::caret_color, 1},
};
constexpr ThemeColor<ListView> list_theme_colors[] = {
    {&ListView::background, 2},
    {&ListView::selection, 4},
    {&ListView::grid, 5},
    {&ListView::disabled_text, 1},
    {&ListView::focus_border, 3},
};
constexpr ThemeColor<Graph> graph_theme_colors[] = {
    {&Graph::background, 0},
    {&Graph::grid, 5},
    {&Graph::axis, 6},
    {&Graph::focus_border, 3},
};

template <class W, std::size_t N>
void apply(W& widget, const ThemeColor<W> (&table)[N]) {
    if (!current_theme) return;
    for (const ThemeColor<W>& row : table) widget.*(row.field) = theme_rgb(*current_theme, row.slot);
}

}  // namespace

void apply_theme_colors(Label& label) { apply(label, label_theme_colors); }
void apply_theme_colors(TextEntry& entry) { apply(entry, entry_theme_colors); }
void apply_theme_colors(ListView& view) { apply(view, list_theme_colors); }
void apply_theme_colors(Graph& graph) { apply(graph, graph_theme_colors); }

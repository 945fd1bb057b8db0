// Which theme colour each themed widget colour takes: the one table of them (in
// theme_colors.cpp), applied by each widget's constructor while a theme is active.
// Without a theme every widget keeps its built-in colours. (The "default" style, the
// window's background and the rounded look's backdrop take theme colours 2, 5, 1 and 0
// where they are made.) Declared on incomplete widgets: the widgets' sources include this.
#pragma once

struct Graph;
struct Label;
struct ListView;
struct TextEntry;

// The widget's rows of the table written into it from current_theme; nothing without a theme.
void apply_theme_colors(Label& label);
void apply_theme_colors(TextEntry& entry);
void apply_theme_colors(ListView& view);
void apply_theme_colors(Graph& graph);

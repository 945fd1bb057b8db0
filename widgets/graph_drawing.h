// Graph drawing: the pure layout arithmetic (ticks, margins, positions, label
// thinning, readout, legend panel, marks, 16-bit coordinate safety) and Graph::paint,
// which builds its paint list.
#pragma once
#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/pixel_rect.h"
#include "widgets/graph.h"

// Every coordinate handed to Xlib's 16-bit requests lies in this range, far beyond
// any window, so clamping or clipping to it changes nothing visible.
inline constexpr int coord_min = -16384;
inline constexpr int coord_max = 16383;
// More ticks than a 1-2-5 step over a sixth of the range can give (at most 11).
inline constexpr int max_ticks = 64;

// 1, 2 or 5 times a power of ten near (hi - lo) / 6; 0 when the range gives no
// finite step above 0 (equal, inverted or non-finite bounds).
double tick_step(double lo, double hi);
// ceil(lo / step) * step, then + step while <= hi; empty without a step, ending
// early when adding the step no longer changes t, and never more than max_ticks.
std::vector<double> tick_values(double lo, double hi);

// The left margin for the widest y label (0 without ticks): widest + 14, at least
// min_left_margin, and at most width / 3 unless min_left_margin is larger.
int graph_left_margin(int width, int min_left_margin, int widest_label);

// One x label when the plot is under 180 px wide, else one per 90 px.
int x_label_count(int plot_width);
// ceil(visible_count / x_label_count), at least 1.
int x_label_stride(int plot_width, double visible_count);
// first, first + stride, ... below last, keeping those with a label (0 <= i < label_count).
std::vector<long long> x_label_indices(IndexSpan span, int stride, long long label_count);

// The plot rectangle and scale of one drawing.
struct PlotArea {
    int left = 0, top = 0, width = 0, height = 0;
    int right = 0, bottom = 0;
    double lo = 0, hi = 1;
    double view_start = 0;
    double ppp = 0;         // pixels per point
    bool range_ok = false;  // hi - lo is finite and not 0: vertical positions exist
};
// From the graph's corners, current left_margin, bottom_margin and view.
PlotArea plot_area(const Graph& graph, double lo, double hi);

// left + trunc((i - view_start + 0.5) * ppp); may be far outside the 16-bit range.
double plot_xpos(const PlotArea& area, double i);
// trunc(height * (hi - v) / (hi - lo)): the offset of v below the plot top; NaN
// without a range.
double plot_yoffset(const PlotArea& area, double v);
// top + plot_yoffset(v).
double plot_ypos(const PlotArea& area, double v);

// An x tick at x lies on the plot's bottom edge, frame columns included: its point is
// in the view. Ticks and labels of the points beyond are not drawn.
bool x_tick_in_plot(const PlotArea& area, double x);
// Inclusive bounds: a pointer on the plot frame counts as inside.
bool hover_in_plot(const PlotArea& area, int x, int y);
// floor((x - left) / ppp + view_start); NaN when ppp is 0 or less (no readout then).
double hover_index(const PlotArea& area, int x);
// The y value under the pointer row; the plot top's value when the plot has no height.
double hover_value(const PlotArea& area, int y);
// The label of index (if any), "  v=" value, then per series in range "  name value"
// for lines or "  O o H h L l C c" for candles; with readout_nearest_line, of two or
// more lines in range only the emphasized one (Graph::emphasized) first, when it has a
// value there, and the one nearest to value (Graph::nearest_line_series) when another.
std::string readout_text(const Graph& graph, double index, double value);
// min(hover_x + 12, plot_right - text_w - 10).
int readout_box_x(int hover_x, int plot_right, int text_w);
// The pixels of the readout box with its top left at (x, y): text_w + 8 by 16 px, outline included.
PixelRect readout_box_rect(int x, int y, int text_w);
// Where the readout box goes, its top left corner, and the width its text is cut to (-1: whole).
struct ReadoutPlace {
    int x = 0, y = 0;
    int text_room = -1;
};
// The box at (readout_box_x, top) unless it meets the legend panel (empty: none); then the
// first of these clear of it: the other side of the pointer within the plot, below the panel,
// above it, and at last beside it, the text cut to the room there.
ReadoutPlace readout_place(const PlotArea& area, int hover_x, int top, int text_w, PixelRect panel);
// The name, plus " " and the last value (lines) or last close (other kinds).
std::string legend_text(const Series& series);
// Legend rows per column: baselines 16 px apart from first_baseline down to the plot's
// bottom, at least one. Further series go on in columns legend_column_gap px apart.
int legend_rows_per_column(int first_baseline, int plot_bottom);
inline constexpr int legend_column_gap = 16;

// The row of a mark's line: plot_ypos(value) when value lies within lo..hi; NaN otherwise.
double mark_ypos(const PlotArea& area, double value);
// The baseline of a mark's label: 3 px above its line, or below it when a text of this
// ascent would rise past the plot's top there.
int mark_label_baseline(const PlotArea& area, int line_y, int ascent);

// The legend panel (Graph::legend_panel). Rows 16 px apart as in the plain legend, each a
// 2 px line in the series' colour and its legend_text legend_text_offset px right of the
// line's start; the panel's outline legend_panel_inset px inside the plot's frame line.
inline constexpr int legend_row_height = 16;
inline constexpr int legend_panel_inset = 3;
inline constexpr int legend_panel_pad = 5;  // outline to the first line, last text to the outline
inline constexpr int legend_line_length = 18;
inline constexpr int legend_text_offset = 24;
inline constexpr int legend_baseline_offset = 13;  // the panel's top to its first baseline

struct LegendRow {
    int series = -1;          // the series it shows; -1: the "+N more" row
    std::string text;         // legend_text, cut when one column is wider than the room; or "+N more"
    int x = 0, baseline = 0;  // the start of its line, its text's baseline
};
struct LegendPanel {
    PixelRect box;  // outline included; empty without series
    std::vector<LegendRow> rows;
};
enum class PlotCorner { top_left, top_right, bottom_left, bottom_right };

// Rows of the panel that fit in the plot's height within the insets, at least one.
int legend_panel_rows(int plot_height);
// The widest the panel may be: two thirds of the plot, so that a third of it at least stays
// in view beside the panel (and room for the readout there).
int legend_panel_max_width(int plot_width);
// The panel in the plot's top left corner: the series in order down columns of
// legend_panel_rows, each column as wide as its widest row, as many columns as keep the
// panel within legend_panel_max_width (one at least, its texts cut to fit). When not all
// series fit, the last row is "+N more" (N the series not shown), and an emphasized series
// that would not be shown takes the row before it.
LegendPanel legend_panel_layout(const Graph& graph, const PlotArea& area,
                                const std::function<int(const std::string&)>& width_of);
// The panel's box of width by height pixels in a corner, legend_panel_inset inside the frame.
PixelRect legend_panel_box(const PlotArea& area, int width, int height, PlotCorner corner);
// The panel moved, rows and all, so that its box is `to` (of the same size).
void move_legend_panel(LegendPanel& panel, PixelRect to);
// The pixels of the polylines' parts within r, as thin lines draw them: of each segment's
// part there, the longer of its two extents.
double covered_length(const std::vector<std::vector<XPoint>>& lines, PixelRect r);
// The corner where a box of width by height covers the fewest pixels of lines
// (covered_length); the first in PlotCorner's order among equals.
PlotCorner least_covered_corner(const PlotArea& area, int width, int height,
                                const std::vector<std::vector<XPoint>>& lines);

// v clamped to coord_min..coord_max and rounded; NaN goes to coord_min (off screen).
int to_coord(double v);
// Clips the segment a-b to the square coord_min..coord_max (Liang-Barsky); false
// when nothing of it lies inside or an end is not finite.
bool clip_segment(double& ax, double& ay, double& bx, double& by);
// The polylines of a line series over the visible indices, clipped to the 16-bit
// range: one run normally, split where a point is non-finite or a segment leaves
// the range. Runs have at least two points.
std::vector<std::vector<XPoint>> line_runs(const PlotArea& area, const Series& series, IndexSpan span);
// What the legend panel's corner is chosen by, a drawing's cost however long the series: its
// line through every stride-th visible point and the last, the stride keeping them within
// legend_cover_points (all of a shorter series), broken where a point is not finite; for
// candles, their high-low lines at the same stride. Clamped to the 16-bit range.
inline constexpr int legend_cover_points = 256;
std::vector<std::vector<XPoint>> cover_lines(const PlotArea& area, const Series& series, IndexSpan span);

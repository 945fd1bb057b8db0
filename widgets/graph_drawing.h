// Graph drawing: the pure layout arithmetic (ticks, margins, positions, label
// thinning, readout, 16-bit coordinate safety) and Graph::paint, which builds its paint list.
#pragma once
#include <X11/Xlib.h>

#include <string>
#include <vector>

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
// more lines in range only the one nearest to value (Graph::nearest_line_series).
std::string readout_text(const Graph& graph, double index, double value);
// min(hover_x + 12, plot_right - text_w - 10).
int readout_box_x(int hover_x, int plot_right, int text_w);
// The name, plus " " and the last value (lines) or last close (other kinds).
std::string legend_text(const Series& series);
// Legend rows per column: baselines 16 px apart from first_baseline down to the plot's
// bottom, at least one. Further series go on in columns legend_column_gap px apart.
int legend_rows_per_column(int first_baseline, int plot_bottom);
inline constexpr int legend_column_gap = 16;

// v clamped to coord_min..coord_max and rounded; NaN goes to coord_min (off screen).
int to_coord(double v);
// Clips the segment a-b to the square coord_min..coord_max (Liang-Barsky); false
// when nothing of it lies inside or an end is not finite.
bool clip_segment(double& ax, double& ay, double& bx, double& by);
// The polylines of a line series over the visible indices, clipped to the 16-bit
// range: one run normally, split where a point is non-finite or a segment leaves
// the range. Runs have at least two points.
std::vector<std::vector<XPoint>> line_runs(const PlotArea& area, const Series& series, IndexSpan span);

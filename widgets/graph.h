// The Graph widget: series against a point index, a horizontal view zoomed and
// panned by wheel, keys and drags, and a vertical range fixed or fitted. Drawing is
// in graph_drawing.h/.cpp; everything here is arithmetic on the record.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/rgb.h"
#include "widgets/kept_widths.h"
#include "widgets/widget.h"

enum class SeriesKind : int { line = 0, ohlc = 1, candle = 2 };

struct Candle {
    double open = 0, high = 0, low = 0, close = 0;
};

struct Series {
    std::string name;
    Rgb color;  // line and legend colour
    SeriesKind kind = SeriesKind::line;
    std::vector<double> values;    // used by line series
    std::vector<Candle> candles;   // used by every other kind
    Rgb up_color{0, 150, 0};       // close at least open
    Rgb down_color{200, 30, 30};   // close below open
};

// A horizontal line at a value of the y axis (a limit, say), labelled at the plot's right end.
struct GraphMark {
    double value = 0;
    Rgb color;
    std::string label;
};

// Fixed notation with two decimals, then trailing zeros and a bare trailing "."
// removed: 45.5 -> "45.5", 45 -> "45", -0.001 -> "-0". Any double fits.
std::string format_value(double v);

// Point indices first <= i < last a view covers: floor(start) .. ceil(start + count),
// or ceil(start) without series. A non-finite view covers nothing (0, 0); the
// bounds are limited to +-2^53 so they always fit the integer.
struct IndexSpan {
    long long first = 0;
    long long last = 0;
};
IndexSpan visible_indices(double view_start, double visible_count, bool has_series);

// The demo content's generator: 32-bit LCG seeded 12345, draws in 0..1.
struct DemoRandom {
    unsigned int state = 12345;
    double next();
};

struct Graph : Widget {
    std::vector<Series> series;          // drawn and listed in the legend in order
    std::vector<std::string> x_labels;   // label of point i is element i
    double view_start = 0;               // first visible point index (fractional)
    double view_span = 0;                // points shown; 0 or less: all
    bool auto_range = true;              // true: fit y to the visible data; false: y_min..y_max
    double y_min = 0;
    double y_max = 1.0;
    int min_left_margin = 56;  // pixels
    int left_margin = 56;      // margin of the last drawing; feeds input and pixels_per_point
    int bottom_margin = 20;    // pixels under the plot for the x labels
    bool dragging = false;     // a button-1 pan is in progress
    int drag_x = 0;            // pointer x when the drag began
    double drag_start = 0;     // view_start when the drag began
    bool hover = false;        // a pointer position was recorded (never cleared)
    int hover_x = 0, hover_y = 0;  // window coordinates
    // Built-in colours; with a theme, those of graph_theme_colors.
    Rgb background{255, 255, 255};  // widget fill and readout box fill
    Rgb grid{225, 225, 225};        // horizontal grid lines
    Rgb axis{150, 150, 150};        // axis, ticks, plot frame, crosshair, readout outline
    Rgb focus_border{60, 120, 200};  // the focus ring (focus_ring.h), an entry's focus colour
    std::function<void(double start, double span)> on_view_change;  // after every view change
    // The readout names only the line series nearest the pointer (nearest_line_series),
    // not every one: for many lines.
    bool readout_nearest_line = false;
    // The legend on an opaque panel in the plot's corner that hides the least of the lines,
    // drawn over the series: for many series, whose lines would run through the names.
    bool legend_panel = false;
    // A series drawn last and wider, its legend row marked and the readout naming it; -1 (or
    // any index past the series) for none.
    int emphasized_series = -1;
    // Dashed lines across the plot at these values, over the grid and under the series; those
    // outside the y range are not drawn (the range is the owner's to set).
    std::vector<GraphMark> marks;
    // While focused, the focus ring shows: the window sets it when the focus came by the
    // keyboard.
    bool show_focus_ring = false;

    // class_name "XGraph", text "Graph"; with a theme the three colours come from the
    // theme. Filled with the demo content (48 candles and MA(5)).
    Graph(Display* display, int screen, Window window, GC gc, ToolkitContext* context, int x, int y, int width,
          int height);

    void add_series(const Series& s);
    // A line series with default up and down colours.
    void add_line_series(const std::string& name, Rgb color, const std::vector<double>& values);
    void clear_series();
    // Leaves one line series, as clear_series and add_line_series do, reusing its storage.
    void set_line_series(const std::string& name, Rgb color, const double* values, std::size_t count);
    // Leaves count series: those beyond are removed, new ones are empty line series.
    void resize_series(std::size_t count);
    // Makes series k (below the count) the line series add_line_series would append,
    // reusing its storage.
    void set_line_series_at(std::size_t k, const std::string& name, Rgb color, const double* values,
                            std::size_t count);
    void set_x_labels(const std::vector<std::string>& labels);

    // Largest count of values or candles over all series; 0 without series.
    int point_count() const;
    // point_count when view_span <= 0, else min(point_count, view_span).
    double visible_count() const;
    // Plot width width - left_margin - 8 per visible point (the plot width itself
    // without points); 0 or less when the plot has no width.
    double pixels_per_point() const;
    // The fixed range, or the visible data padded by 6% + 1e-9; (0, 1) without data.
    std::pair<double, double> y_range() const;

    // Scales the span by factor (kept within 5..point_count) so that the fraction
    // anchor (0..1) of the plot stays put; nothing at all without points.
    void zoom(double factor, double anchor);
    // The whole series: start 0, span point_count.
    void reset_view();

    // "+"/"=" zoom in, "-" out, "R"/"r"/Home reset, Left/Right pan by a tenth of
    // the view; only when focused and enabled. False for every other key.
    bool key(KeySym keysym);
    // A hit focuses the graph; wheel buttons 4/5 zoom about the pointer and button 1
    // starts a pan drag (true). Other buttons give false after focusing.
    bool press(int x, int y, unsigned int button);
    // Records the pointer for the crosshair and pans while dragging (not when the
    // plot has no width).
    void motion(int x, int y);
    // Ends a drag: true when one was running.
    bool release();

    // Appends the widget's drawing and sets left_margin for it (graph_drawing.cpp).
    // Nothing when hidden.
    void paint(PaintList& out);

    // Plot width of the current left margin.
    int plot_width() const;
    // max(point_count - visible_count, 0).
    double largest_start() const;

    // The line series, of those with a value at point index, whose value there is nearest
    // to value (the earliest among equally near ones); -1 unless two or more line series
    // have a value there.
    int nearest_line_series(double index, double value) const;
    // emphasized_series when it names a series, else -1.
    int emphasized() const;

private:
    void notify_view_change();
    KeptWidths label_widths;  // of the tick labels, then the x labels, in drawing order
    std::vector<double> tick_label_values;  // the ticks of the last paint
    std::vector<std::string> tick_labels;   // and their labels
};

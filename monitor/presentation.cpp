// The views of a run: one line series with a fixed y range and a label per point,
// the latest rows with their history sparklines, and the bottom line.
#include "monitor/presentation.h"

#include <algorithm>
#include <cstring>

#include "monitor/sample_format.h"
#include "monitor/sparkline.h"

namespace {

// The fixed y range: the samples' range with a margin.
void set_y_range(PresentationModel& model, const std::vector<double>& samples, int n) {
    auto [lo_it, hi_it] = std::minmax_element(samples.begin(), samples.begin() + n);
    double lo = *lo_it, hi = *hi_it;
    double margin = hi - lo > 0 ? (hi - lo) * 0.2 + 0.5 : 1.0;
    model.y_min = lo - margin;
    model.y_max = hi + margin;
}

std::string x_label(int i, int interval) {
    std::string label;
    append_decimal(label, i * interval);
    return label;
}

// Row i, with lo and hi the range of samples 0..i.
std::vector<std::string> sample_row(const std::vector<double>& samples, int i, int interval, double lo, double hi) {
    std::string value;
    append_fixed1(value, samples[static_cast<size_t>(i)]);
    return {x_label(i, interval), value, row_sparkline(samples, i, lo, hi)};
}

void widen(double& lo, double& hi, double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

}  // namespace

PresentationModel build_presentation(const std::vector<double>& samples, int sample_count, int interval) {
    PresentationModel model;
    const int n = std::min(sample_count, static_cast<int>(samples.size()));
    if (n < 1) return model;
    set_y_range(model, samples, n);
    model.x_labels.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) model.x_labels.push_back(x_label(i, interval));
    // The range of samples 0..i, carried along from the first sample.
    const int first_row = std::max(0, n - presentation_rows);
    double prefix_lo = samples[0], prefix_hi = samples[0];
    for (int i = 1; i < first_row; ++i) widen(prefix_lo, prefix_hi, samples[static_cast<size_t>(i)]);
    for (int i = first_row; i < n; ++i) {
        widen(prefix_lo, prefix_hi, samples[static_cast<size_t>(i)]);
        model.rows.push_back(sample_row(samples, i, interval, prefix_lo, prefix_hi));
    }
    return model;
}

PresentationChange update_presentation(RunningPresentation& p, const std::vector<double>& samples, int sample_count,
                                       int interval) {
    const int n = std::min(sample_count, static_cast<int>(samples.size()));
    const int old = static_cast<int>(p.shown.size());
    // Compared bit for bit: -0.0 and 0.0 print differently.
    const bool grew = old >= 1 && n >= old && interval == p.interval &&
                      std::memcmp(p.shown.data(), samples.data(), static_cast<size_t>(old) * sizeof(double)) == 0;
    if (!grew) {
        p.model = build_presentation(samples, sample_count, interval);
        p.shown.assign(samples.begin(), samples.begin() + std::max(n, 0));
        p.interval = interval;
        if (n >= 1) {
            p.prefix_lo = p.prefix_hi = samples[0];
            for (int i = 1; i < n; ++i) widen(p.prefix_lo, p.prefix_hi, samples[static_cast<size_t>(i)]);
        }
        return {};
    }
    PresentationChange change{false, 0, 0, n - old};
    if (n == old) return change;
    set_y_range(p.model, samples, n);
    for (int i = old; i < n; ++i) p.model.x_labels.push_back(x_label(i, interval));
    const int first_row = std::max(old, n - presentation_rows);
    for (int i = old; i < n; ++i) {
        widen(p.prefix_lo, p.prefix_hi, samples[static_cast<size_t>(i)]);
        if (i >= first_row) p.model.rows.push_back(sample_row(samples, i, interval, p.prefix_lo, p.prefix_hi));
    }
    change.rows_added = n - first_row;
    std::vector<std::vector<std::string>>& rows = p.model.rows;
    if (rows.size() > static_cast<size_t>(presentation_rows)) {
        change.rows_dropped = static_cast<int>(rows.size()) - presentation_rows;
        rows.erase(rows.begin(), rows.begin() + change.rows_dropped);
    }
    p.shown.insert(p.shown.end(), samples.begin() + old, samples.begin() + n);
    return change;
}

std::string bottom_line_text(const std::string& result_line, int sample_count) {
    if (!result_line.empty()) return result_line;
    return sample_count < 1 ? "(no samples yet)" : "";
}

// The views of a run: one line series with a fixed y range and a label per point,
// the latest rows with their history sparklines, and the bottom line.
#include "monitor/presentation.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "monitor/sample_format.h"
#include "monitor/sparkline.h"
#include "toolkit/text_measure.h"

namespace {

// The fixed y range: lo..hi with a margin.
void set_range(PresentationModel& model, double lo, double hi) {
    double margin = hi - lo > 0 ? (hi - lo) * 0.2 + 0.5 : 1.0;
    model.y_min = lo - margin;
    model.y_max = hi + margin;
}

// The fixed y range of the samples.
void set_y_range(PresentationModel& model, const std::vector<double>& samples, int n) {
    auto [lo_it, hi_it] = std::minmax_element(samples.begin(), samples.begin() + n);
    set_range(model, *lo_it, *hi_it);
}

bool is_every(const EverySensorRun& every) { return every.sensors && every.hottest && !every.sensors->empty(); }

// The fixed y range of a run of every sensor: every reading of its first n samples,
// which holds the hottest ones, so it is never empty.
void set_every_range(PresentationModel& model, const EverySensorRun& every, const std::vector<double>& samples,
                     int n) {
    auto [lo_it, hi_it] = std::minmax_element(samples.begin(), samples.begin() + n);
    double lo = *lo_it, hi = *hi_it;
    for (const RunSensor& sensor : *every.sensors) {
        const std::size_t shown = std::min(sensor.values.size(), static_cast<std::size_t>(n));
        if (shown == 0) continue;
        auto [s_lo, s_hi] = std::minmax_element(sensor.values.begin(), sensor.values.begin() + static_cast<long>(shown));
        lo = std::min(lo, *s_lo);
        hi = std::max(hi, *s_hi);
    }
    set_range(model, lo, hi);
}

std::string x_label(int i, int interval) {
    std::string label;
    append_decimal(label, i * interval);
    return label;
}

// Row i, with lo and hi the range of samples 0..i; in a run of every sensor the value
// is followed by the name of its sensor (the list cuts what its cell cannot show).
std::vector<std::string> sample_row(const std::vector<double>& samples, int i, int interval, double lo, double hi,
                                    const EverySensorRun& every) {
    std::string value;
    append_fixed1(value, samples[static_cast<size_t>(i)]);
    if (is_every(every) && static_cast<std::size_t>(i) < every.hottest->size()) {
        const std::size_t sensor = static_cast<std::size_t>((*every.hottest)[static_cast<size_t>(i)]);
        if (sensor < every.sensors->size()) value += " " + (*every.sensors)[sensor].name;
    }
    return {x_label(i, interval), value, row_sparkline(samples, i, lo, hi)};
}

// Whether the hottest sensors and the names behind the first n shown samples are still those of every.
bool same_every(const RunningPresentation& p, const EverySensorRun& every, int n) {
    if (!is_every(every)) return p.names.empty();
    if (p.names.size() != every.sensors->size() || every.hottest->size() < static_cast<std::size_t>(n) ||
        p.hottest.size() != static_cast<std::size_t>(n))
        return false;
    for (std::size_t k = 0; k < p.names.size(); ++k)
        if (p.names[k] != (*every.sensors)[k].name) return false;
    return std::equal(p.hottest.begin(), p.hottest.end(), every.hottest->begin());
}

void widen(double& lo, double& hi, double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

}  // namespace

PresentationModel build_presentation(const std::vector<double>& samples, int sample_count, int interval,
                                     const EverySensorRun& every) {
    PresentationModel model;
    const int n = std::min(sample_count, static_cast<int>(samples.size()));
    if (n < 1) return model;
    if (is_every(every))
        set_every_range(model, every, samples, n);
    else
        set_y_range(model, samples, n);
    model.x_labels.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) model.x_labels.push_back(x_label(i, interval));
    // The range of samples 0..i, carried along from the first sample.
    const int first_row = std::max(0, n - presentation_rows);
    double prefix_lo = samples[0], prefix_hi = samples[0];
    for (int i = 1; i < first_row; ++i) widen(prefix_lo, prefix_hi, samples[static_cast<size_t>(i)]);
    for (int i = first_row; i < n; ++i) {
        widen(prefix_lo, prefix_hi, samples[static_cast<size_t>(i)]);
        model.rows.push_back(sample_row(samples, i, interval, prefix_lo, prefix_hi, every));
    }
    return model;
}

PresentationChange update_presentation(RunningPresentation& p, const std::vector<double>& samples, int sample_count,
                                       int interval, const EverySensorRun& every) {
    const int n = std::min(sample_count, static_cast<int>(samples.size()));
    const int old = static_cast<int>(p.shown.size());
    // Compared bit for bit: -0.0 and 0.0 print differently.
    const bool grew = old >= 1 && n >= old && interval == p.interval &&
                      std::memcmp(p.shown.data(), samples.data(), static_cast<size_t>(old) * sizeof(double)) == 0 &&
                      same_every(p, every, old);
    const auto keep_every = [&] {
        p.hottest.clear();
        p.names.clear();
        if (!is_every(every)) return;
        p.hottest.assign(every.hottest->begin(),
                         every.hottest->begin() + std::min(static_cast<long>(n), static_cast<long>(every.hottest->size())));
        for (const RunSensor& sensor : *every.sensors) p.names.push_back(sensor.name);
    };
    if (!grew) {
        p.model = build_presentation(samples, sample_count, interval, every);
        p.shown.assign(samples.begin(), samples.begin() + std::max(n, 0));
        p.interval = interval;
        keep_every();
        if (n >= 1) {
            p.prefix_lo = p.prefix_hi = samples[0];
            for (int i = 1; i < n; ++i) widen(p.prefix_lo, p.prefix_hi, samples[static_cast<size_t>(i)]);
        }
        return {};
    }
    PresentationChange change{false, 0, 0, n - old};
    if (n == old) return change;
    if (is_every(every))
        set_every_range(p.model, every, samples, n);
    else
        set_y_range(p.model, samples, n);
    for (int i = old; i < n; ++i) p.model.x_labels.push_back(x_label(i, interval));
    const int first_row = std::max(old, n - presentation_rows);
    for (int i = old; i < n; ++i) {
        widen(p.prefix_lo, p.prefix_hi, samples[static_cast<size_t>(i)]);
        if (i >= first_row)
            p.model.rows.push_back(sample_row(samples, i, interval, p.prefix_lo, p.prefix_hi, every));
    }
    change.rows_added = n - first_row;
    std::vector<std::vector<std::string>>& rows = p.model.rows;
    if (rows.size() > static_cast<size_t>(presentation_rows)) {
        change.rows_dropped = static_cast<int>(rows.size()) - presentation_rows;
        rows.erase(rows.begin(), rows.begin() + change.rows_dropped);
    }
    p.shown.insert(p.shown.end(), samples.begin() + old, samples.begin() + n);
    if (is_every(every))
        p.hottest.insert(p.hottest.end(), every.hottest->begin() + old,
                         every.hottest->begin() + std::min(static_cast<long>(n), static_cast<long>(every.hottest->size())));
    return change;
}

std::string joined_to_fit(const std::vector<std::string>& parts, int available,
                          const std::function<int(const std::string&)>& width_of) {
    const auto joined = [&](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += (i ? " | " : "") + parts[i];
        if (n < parts.size()) text += " | +" + std::to_string(parts.size() - n) + " more";
        return text;
    };
    for (std::size_t n = parts.size(); n > 0; --n) {
        const std::string text = joined(n);
        if (width_of(text) <= available) return text;
    }
    return parts.empty() ? std::string() : elide_text(parts[0], available, cell_elision, width_of);
}

Rgb series_palette_color(std::size_t k) { return series_palette[k % std::size(series_palette)]; }

std::string bottom_line_text(const std::string& result_line, int sample_count) {
    if (!result_line.empty()) return result_line;
    return sample_count < 1 ? "(no samples yet)" : "";
}

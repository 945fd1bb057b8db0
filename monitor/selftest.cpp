// The self-test prints a fixed run of six example readings; it leaves the run's
// samples and views alone apart from stopping an active run.
#include "monitor/selftest.h"

#include <cstdio>

#include "frame/standard_streams.h"
#include "monitor/sample_format.h"

std::vector<std::string> selftest_lines(TemperatureUnit unit) {
    std::vector<std::string> lines;
    lines.emplace_back("warmtrace: tracking mock-cpu (mock data)");
    double values[6];
    for (int k = 0; k < 6; ++k) {
        values[k] = example_reading(k);
        lines.push_back(format_sample_line(0, values[k], values, k + 1, unit));
    }
    // The mean over six values, as a plain sum / 6.0.
    RunStatistics stats = run_statistics(values, 6);
    lines.push_back(format_statistics(6, stats, unit));
    char ok[64];
    std::snprintf(ok, sizeof ok, "selftest: ok (%d mock samples graphed)", 6);
    lines.emplace_back(ok);
    return lines;
}

RunChange run_selftest(MonitorState& state) {
    state.active = false;
    for (const std::string& line : selftest_lines(state.unit)) std::printf("%s\n", line.c_str());
    flush_standard_output();
    return {"selftest: PASS", false};
}

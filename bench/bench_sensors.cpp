// Cost of a sampling run's start (discovery over small fake trees, with and without the
// hwmon chips' name and label files) and of one sample (one read of a sensor file), plus
// the log extras the background worker gathers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <stdlib.h>
#include <string>

#include "monitor/sensors.h"

namespace {

// A tree like a desktop's: four thermal zones and two hwmon chips with three inputs each;
// labelled, the chips have name files and their inputs label files, as the kernel gives.
struct FakeTree {
    std::string root;
    explicit FakeTree(bool labelled = false) {
        char tmpl[] = "/tmp/warmtrace-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        root = tmpl;
        for (int i = 0; i < 4; ++i) {
            const std::string dir = root + "/class/thermal/thermal_zone" + std::to_string(i);
            write(dir, "temp", std::to_string(40000 + 1000 * i) + "\n");
            write(dir, "type", "x86_pkg_temp\n");
        }
        for (int h = 0; h < 2; ++h)
            for (int m = 1; m <= 3; ++m) {
                const std::string dir = root + "/class/hwmon/hwmon" + std::to_string(h);
                write(dir, "temp" + std::to_string(m) + "_input", "50000\n");
                if (!labelled) continue;
                write(dir, "name", h == 0 ? "coretemp\n" : "nvme\n");
                write(dir, "temp" + std::to_string(m) + "_label", "Core " + std::to_string(m - 1) + "\n");
            }
        write(root + "/class/power_supply/BAT0", "capacity", "87\n");
    }
    ~FakeTree() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
    static void write(const std::string& dir, const std::string& name, const std::string& text) {
        std::filesystem::create_directories(dir);
        if (FILE* f = std::fopen((dir + "/" + name).c_str(), "w")) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
    }
};

void BM_DiscoverSensors(benchmark::State& state) {
    FakeTree tree;
    for (auto _ : state) {
        SensorList list = discover_sensors(tree.root);
        benchmark::DoNotOptimize(list.count);
    }
}
BENCHMARK(BM_DiscoverSensors);

void BM_DiscoverLabelledSensors(benchmark::State& state) {
    FakeTree tree(true);
    for (auto _ : state) {
        SensorList list = discover_sensors(tree.root);
        benchmark::DoNotOptimize(list.count);
    }
}
BENCHMARK(BM_DiscoverLabelledSensors);

void BM_ReadSensorFile(benchmark::State& state) {
    FakeTree tree;
    const std::string path = tree.root + "/class/thermal/thermal_zone0/temp";
    for (auto _ : state) {
        long value = 0;
        benchmark::DoNotOptimize(read_sensor_file(path, value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadSensorFile);

void BM_CollectLogExtras(benchmark::State& state) {
    FakeTree tree;
    for (auto _ : state) benchmark::DoNotOptimize(collect_log_extras(tree.root));
}
BENCHMARK(BM_CollectLogExtras);

}  // namespace

BENCHMARK_MAIN();

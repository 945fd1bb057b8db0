// Time to encode and write a 960 x 680 screenshot (the default window) as a PNG file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "frame/png_writer.h"

namespace {

Bytes screenshot_pixels() {
    Bytes rgb(960 * 680 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    return rgb;
}

void BM_EncodeInMemory(benchmark::State& state) {
    const Bytes rgb = screenshot_pixels();
    for (auto _ : state) benchmark::DoNotOptimize(png_file_bytes(960, 680, rgb.data()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rgb.size()));
}

void BM_WritePngFile(benchmark::State& state) {
    const Bytes rgb = screenshot_pixels();
    char dir[] = "/tmp/bench_png_XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string path = std::string(dir) + "/shot.png";
    std::string error;
    for (auto _ : state) {
        if (!write_png_rgb(path, 960, 680, rgb, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rgb.size()));
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace

BENCHMARK(BM_EncodeInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePngFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

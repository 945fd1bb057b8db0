// Time to encode and write a 960 x 680 screenshot (the default window) as a PNG file,
// in /tmp and in /dev/shm (a memory file system: nearly the encoding alone).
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

void write_png_file(benchmark::State& state, const char* parent) {
    const Bytes rgb = screenshot_pixels();
    std::string dir = std::string(parent) + "/bench_png_XXXXXX";
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string path = dir + "/shot.png";
    std::string error;
    for (auto _ : state) {
        if (!write_png_rgb(path, 960, 680, rgb, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rgb.size()));
    unlink(path.c_str());
    rmdir(dir.c_str());
}

void BM_WritePngFile(benchmark::State& state) { write_png_file(state, "/tmp"); }
void BM_WritePngFileInMemory(benchmark::State& state) { write_png_file(state, "/dev/shm"); }

}  // namespace

BENCHMARK(BM_WritePngFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePngFileInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

#include "Compressor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// A block of music-like noise with a loud passage, so the compressor attacks and releases.
std::vector<double> testSignal(size_t length)
{
    std::vector<double> x(length);
    unsigned state = 0x9e3779b9u;
    for (size_t i = 0; i < length; ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const double u = (state >> 8) * (1.0 / 16777216.0) - 0.5;
        x[i] = u * (i % 2048 < 1024 ? 1.6 : 0.2);
    }
    return x;
}
} // namespace

// Glue compressor as the processor sets it: RMS detector and side-chain high-pass on.
static void BM_CompressorRmsSidechain(benchmark::State& state)
{
    CompressorSettings s;
    s.thresholdDb = -18.0;
    s.ratio = 3.0;
    s.rmsMs = 8.0;
    s.sidechainHz = 90.0;
    s.autoRelease = state.range(0) != 0;
    Compressor c;
    c.settings = s;
    c.prepare(48000.0);
    const std::vector<double> input = testSignal(4096);
    for (auto _ : state)
    {
        for (double x : input)
        {
            double l = x, r = -0.7 * x;
            c.process(l, r);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_CompressorRmsSidechain)->Arg(0)->Arg(1)->ArgName("autoRelease");

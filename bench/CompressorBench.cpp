#include "BenchSignal.h"
#include "Compressor.h"

#include <benchmark/benchmark.h>

#include <vector>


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
    const std::vector<double> input = benchSignal(4096);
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

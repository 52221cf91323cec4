#include "bench/BenchSignal.h"
#include "engine/dsp/Compressor.h"

#include <benchmark/benchmark.h>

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
    processBenchSignal(state, c);
}
BENCHMARK(BM_CompressorRmsSidechain)->Arg(0)->Arg(1)->ArgName("autoRelease");

#include "bench/BenchSignal.h"
#include "engine/dsp/MultibandCompressor.h"

#include <benchmark/benchmark.h>

// Three bands compressing as the processor sets them up (RMS detectors of 20, 8 and 4 ms).
static void BM_MultibandCompressor(benchmark::State& state)
{
    MultibandSettings s;
    const double rmsMs[3] = { 20.0, 8.0, 4.0 };
    for (int b = 0; b < 3; ++b)
    {
        s.band[b].thresholdDb = -24.0;
        s.band[b].ratio = 3.0;
        s.band[b].rmsMs = rmsMs[b];
        s.bandGainDb[b] = 1.0;
    }
    MultibandCompressor mb;
    mb.setSettings(s);
    mb.prepare(48000.0);
    processBenchSignal(state, mb);
}
BENCHMARK(BM_MultibandCompressor);

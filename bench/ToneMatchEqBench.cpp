#include "bench/BenchSignal.h"
#include "engine/dsp/ToneMatchEq.h"

#include <benchmark/benchmark.h>

namespace
{
const BandCurve allBands { 2.0, -1.5, 1.0, 3.0, -2.0, 0.5, -4.0, 2.5, 1.5, 5.0 };
}

// All ten bands active: ten sections per channel and sample.
static void BM_ToneMatchEqAllBands(benchmark::State& state)
{
    ToneMatchEq eq;
    eq.setGains(allBands);
    eq.prepare(48000.0);
    processBenchSignal(state, eq);
}
BENCHMARK(BM_ToneMatchEqAllBands);

// One redesign as a moving tone control causes it on the audio thread: the request alternates
// between two curves so every call designs and corrects.
static void BM_ToneMatchEqRedesign(benchmark::State& state)
{
    ToneMatchEq eq;
    eq.prepare(48000.0);
    BandCurve a = allBands, b = allBands;
    b[4] += 0.1;
    bool flip = false;
    for (auto _ : state)
    {
        eq.setGains(flip ? a : b);
        flip = !flip;
        benchmark::DoNotOptimize(eq.bandCoeffs);
    }
}
BENCHMARK(BM_ToneMatchEqRedesign);

// The per-block call when nothing moved.
static void BM_ToneMatchEqUnchangedRequest(benchmark::State& state)
{
    ToneMatchEq eq;
    eq.setGains(allBands);
    for (auto _ : state)
    {
        eq.setGains(allBands);
        benchmark::DoNotOptimize(eq.bandCoeffs);
    }
}
BENCHMARK(BM_ToneMatchEqUnchangedRequest);

#include "bench/BenchSignal.h"
#include "engine/dsp/MasteringEq.h"

#include <benchmark/benchmark.h>

// All seven stages on: 24 dB low cut, both shelves and three bells.
static void BM_MasteringEqAllStages(benchmark::State& state)
{
    MasteringEqSettings s;
    s.lowCutHz = 30.0;
    s.lowCut24 = true;
    s.lowShelfDb = 2.0;
    s.bellDb[0] = -3.0;
    s.bellDb[1] = 1.5;
    s.bellDb[2] = 4.0;
    s.highShelfDb = -2.5;
    MasteringEq eq;
    eq.setSettings(s);
    eq.prepare(48000.0);
    processBenchSignal(state, eq);
}
BENCHMARK(BM_MasteringEqAllStages);

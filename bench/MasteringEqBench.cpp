#include "BenchSignal.h"
#include "MasteringEq.h"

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
    const std::vector<double> input = benchSignal(4096);
    for (auto _ : state)
    {
        for (double x : input)
        {
            double l = x, r = -0.7 * x;
            eq.process(l, r);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_MasteringEqAllStages);

/*
 * Times a stereo pair of biquad sections sharing one bell design over 4096 fixed pseudo-random
 * samples per iteration.
 */
#include "engine/dsp/Biquad.h"

#include <benchmark/benchmark.h>

#include <vector>

// One stereo pair of bell sections: the unit cost of every equaliser stage.
static void BM_BiquadStereoBell(benchmark::State& state)
{
    Biquad left, right;
    left.c = right.c = designBiquad(BiquadType::bell, 48000.0, 1000.0, 1.0, 3.0);
    std::vector<double> input(4096);
    // Multiplying the index and reducing modulo 1000 gives repeatable input in [-0.5, 0.499]; the
    // right section gets it negated.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<double>((i * 2654435761u) % 1000) / 1000.0 - 0.5;
    for (auto _ : state)
    {
        for (double x : input)
        {
            benchmark::DoNotOptimize(left.process(x));
            benchmark::DoNotOptimize(right.process(-x));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_BiquadStereoBell);

#include "engine/measure/Fft.h"
#include "engine/measure/LoudnessMeter.h"
#include "engine/measure/SongAnalysis.h"
#include "engine/measure/SpectrumAnalyser.h"
#include "tests/common/SyntheticSong.h"
#include "tests/common/TestSignals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

// Cost of one stereo frame pushed into a loudness meter, with the true-peak detectors (the
// output meter) and without them (the input meter).
static void BM_LoudnessMeterPush(benchmark::State& state)
{
    LoudnessMeter meter;
    meter.prepare(48000.0);
    meter.measurePeaks = state.range(0) != 0;
    const std::vector<double> input = testsignals::noiseBursts(48000);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < input.size(); ++i)
            meter.push(input[i], -0.7 * input[i], true);
        benchmark::DoNotOptimize(meter.momentaryLufs);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_LoudnessMeterPush)->Arg(0)->Arg(1)->ArgName("truePeak");

static void BM_Fft8192(benchmark::State& state)
{
    std::vector<std::complex<double>> data(8192);
    const std::vector<double> input = testsignals::noiseBursts(data.size());
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = input[i];
        fftInPlace(data);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_Fft8192);

// Whole-song analysis as done for every loaded song: reported per run, and as a fraction of
// the song's own duration.
static void BM_AnalyseSong4Minutes(benchmark::State& state)
{
    const double fs = 44100.0, seconds = 240.0;
    const SyntheticSong song = makeProgrammeSong(seconds, fs, 0.8); // the song of the Master It benchmark
    double elapsed = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        SongAnalysis a =
            analyseSong(song.left.data(), song.right.data(), static_cast<std::int64_t>(song.left.size()), fs);
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(a);
    }
    const double perRun = elapsed / static_cast<double>(state.iterations());
    state.counters["seconds"] = perRun;
    state.counters["fractionOfSong"] = perRun / seconds;
}
BENCHMARK(BM_AnalyseSong4Minutes)->Unit(benchmark::kMillisecond)->Iterations(3);

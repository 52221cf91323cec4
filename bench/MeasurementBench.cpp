#include "bench/BenchSignal.h"
#include "engine/measure/Fft.h"
#include "engine/measure/LoudnessMeter.h"
#include "engine/measure/SongAnalysis.h"
#include "engine/measure/SpectrumAnalyser.h"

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
    const std::vector<double> input = benchSignal(48000);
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
    const std::vector<double> input = benchSignal(data.size());
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = input[i];
        fftInPlace(data);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_Fft8192);

namespace
{
// Four minutes of a stereo "song" at 44.1 kHz: a bass line, chords and a hi-hat-like noise,
// in verses and louder choruses with a quiet intro and a fade-out.
struct BenchSong
{
    std::vector<float> left, right;
};

BenchSong synthesisedSong(double seconds, double fs)
{
    constexpr double pi = 3.14159265358979323846;
    const auto n = static_cast<std::size_t>(seconds * fs);
    BenchSong song { std::vector<float>(n), std::vector<float>(n) };
    std::uint32_t state = 0x9e3779b9u;
    double hat = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / fs;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const double white = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
        hat = 0.6 * white - 0.4 * hat; // bright noise
        const double beat = std::fmod(t, 0.5);
        const double section = std::fmod(t, 32.0) < 16.0 ? 0.5 : 1.0; // verse, chorus
        const double envelope = std::min(1.0, t / 4.0) * std::min(1.0, (seconds - t) / 8.0) * section;
        const double bass = 0.35 * std::sin(2.0 * pi * 55.0 * t) * std::exp(-beat * 4.0);
        const double chord =
            0.12 * (std::sin(2.0 * pi * 220.0 * t) + std::sin(2.0 * pi * 277.2 * t) + std::sin(2.0 * pi * 329.6 * t));
        const double hats = 0.08 * hat * std::exp(-std::fmod(t, 0.25) * 30.0);
        song.left[i] = static_cast<float>(envelope * (bass + chord + 0.8 * hats));
        song.right[i] = static_cast<float>(envelope * (bass + 0.9 * chord - 0.6 * hats));
    }
    return song;
}
} // namespace

// Whole-song analysis as done for every loaded song: reported per run, and as a fraction of
// the song's own duration.
static void BM_AnalyseSong4Minutes(benchmark::State& state)
{
    const double fs = 44100.0, seconds = 240.0;
    const BenchSong song = synthesisedSong(seconds, fs);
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

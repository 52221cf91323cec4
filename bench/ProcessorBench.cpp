// processBlock at 48 kHz in 512-sample blocks, as a fraction of real time: the reported
// "realtime" figure is seconds of computing per second of audio (0.01 = 1 % of one core).
#include "processor/DravonAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Writes fixed values to eighteen parameter IDs; it is called before prepareToPlay, so the chain
// is prepared with them already set.
void switchEveryStageOn(DravonAudioProcessor& p)
{
    const std::pair<const char*, float> settings[] {
        { "tb_1", 2.0f },       { "tb_7", -1.5f },   { "eq_lc", 30.0f },   { "eq_lc24", 1.0f }, { "eq_ls_g", 1.0f },
        { "eq_b1_g", -2.0f },   { "eq_b2_g", 1.5f }, { "eq_b3_g", -1.0f }, { "eq_hs_g", 1.0f }, { "st_mono", 120.0f },
        { "st_width", 120.0f }, { "mb_on", 1.0f },   { "gl_on", 1.0f },    { "sat_on", 1.0f },  { "lim_clip", 50.0f },
        { "lim_push", 6.0f },   { "sp_mode", 3.0f }, { "dither", 2.0f },
    };
    for (const auto& [id, value] : settings)
        p.setParameterValue(id, value);
}

void runProcessBlock(benchmark::State& state, bool everyStage)
{
    // Sets up JUCE's runtime once for the process and keeps it alive for every benchmark here.
    static const juce::ScopedJuceInitialiser_GUI juceRuntime;
    DravonAudioProcessor processor;
    if (everyStage)
        switchEveryStageOn(processor);
    processor.prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> input(2, blockSize), buffer(2, blockSize);
    // Fixed seed, so each run processes the same 512 stereo samples of noise with deviation 0.1.
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            input.setSample(ch, i, noise(random));
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // A fresh copy each iteration keeps every block's input identical instead of feeding
        // output back; true avoids reallocating the buffer.
        buffer.makeCopyOf(input, true);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    // kIsRate divides by elapsed time and kInvert flips the result into computing seconds per
    // audio second: 1000 blocks are 10.67 s of audio, and 0.1 s of work reports 0.0094.
    const double audioSeconds = static_cast<double>(state.iterations()) * blockSize / sampleRate;
    state.counters["realtime"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ProcessBlockDefaults(benchmark::State& state) { runProcessBlock(state, false); }

// The parameters read into the chain's settings, as every audio block does once.
void BM_GetChainSettings(benchmark::State& state)
{
    // Its own static initialiser, so this benchmark also works when run alone.
    static const juce::ScopedJuceInitialiser_GUI juceRuntime;
    DravonAudioProcessor processor;
    for (auto _ : state)
    {
        auto settings = processor.getChainSettings();
        benchmark::DoNotOptimize(settings);
    }
}

void BM_ProcessBlockEveryStage(benchmark::State& state) { runProcessBlock(state, true); }
} // namespace

// Times are per 512-sample block.
BENCHMARK(BM_ProcessBlockDefaults)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessBlockEveryStage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetChainSettings);

// The song player's share of an audio block: a copy at equal rates, the resampler otherwise
// (44.1 kHz and a track far above the host rate). 512 samples at 48 kHz last 10.67 ms: 21 us a
// block is 0.2 % of real time.
#include "processor/TrackPlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
std::shared_ptr<TrackSlot> makeSong(double rate)
{
    auto slot = std::make_shared<TrackSlot>();
    slot->sampleRate = rate;
    slot->audio.setSize(2, static_cast<int>(rate * 30.0));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < slot->audio.getNumSamples(); ++i)
            slot->audio.setSample(c, i, static_cast<float>(0.25 * std::sin(0.01 * i * (c + 1))));
    return slot;
}

void BM_SongBlock(benchmark::State& state)
{
    const double trackRate = static_cast<double>(state.range(0));
    const double hostRate = 48000.0;
    constexpr int block = 512;
    const auto song = makeSong(trackRate);
    TrackPlayer player;
    player.prepare(block);
    player.prepareConversion(TrackPlayer::Role::song, trackRate, hostRate);
    std::atomic<bool> playing { true }, loop { true };
    std::atomic<double> position { 0.0 }, seek { -1.0 };
    std::vector<float> left(block), right(block);
    for (auto _ : state)
    {
        player.playSong(*song, 1, { playing, loop, position, seek }, hostRate, left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["blocks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(BM_SongBlock)->Arg(48000)->Arg(44100)->Arg(384000)->Unit(benchmark::kMicrosecond);

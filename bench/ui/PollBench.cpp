// The content's 33 ms poll on the message thread, against the real processor at 48 kHz with a
// song and a reference loaded and noise playing live: the time of one tick (paint excluded: the
// content has no window, so a repaint only marks it dirty), heap allocations per tick and takes
// of the track lock per tick.
//
// BM_PollTick/typical: about one poll interval of audio (three 512-sample blocks) between two
// ticks, as in a host. BM_PollTick/full: a full analyser ring (a window that was hidden, a
// message thread that stalled) before every tick. Every tick of the cadence is timed: the
// equaliser curve and history on every 3rd, the coach on every 15th. Counters:
// - coachTickUs: the mean time of the 15th ticks alone (the coach's rules run);
// - allocs: heap allocations per tick, the 15th ticks aside; allocsCoach: per 15th tick;
// - trackLocks: takes of the track lock per tick.
#include "processor/DravonAudioProcessor.h"
#include "tests/common/AllocationCounter.h"
#include "tests/ui/support/CountingEditorAccess.h"
#include "ui/editor/DravonContent.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

struct TempFolder
{
    TempFolder()
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("vesk-poll-bench-" + juce::String(juce::Random().nextInt64()));
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File writeNoise(const juce::String& name, double seconds) const
    {
        const auto file = folder.getChildFile(name);
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 44100.0, 2, 16, {}, 0));
        stream.release();
        juce::AudioBuffer<float> buffer(2, static_cast<int>(seconds * 44100.0));
        juce::Random random(3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(ch, i, 0.2f * (random.nextFloat() - 0.5f));
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
        return file;
    }

    juce::File folder;
};

void waitForLoads(const DravonAudioProcessor& processor)
{
    while (processor.jobs.songLoading.load() || processor.jobs.referenceLoading.load())
        juce::Thread::sleep(5);
}

void BM_PollTick(benchmark::State& state)
{
    const bool fullRing = state.range(0) == 1;
    DravonAudioProcessor processor;
    processor.prepareToPlay(rate, block);
    TempFolder folder;
    processor.loadSong(folder.writeNoise("Song.wav", 30.0));
    processor.loadReference(folder.writeNoise("Reference.wav", 5.0));
    waitForLoads(processor);
    processor.transport.songMode = false; // the live noise below is what is heard and measured

    CountingEditorAccess access(processor);
    zui::DravonLook look;
    DravonContent content(access, look);
    content.setLookAndFeel(&look);
    content.setSize(DravonContent::canvasWidth, DravonContent::canvasHeight);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    juce::Random random(7);
    const auto play = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(ch, i, 0.3f * (random.nextFloat() - 0.5f));
            processor.processBlock(buffer, midi);
        }
    };

    // Warm up: every text made, the balance measured, the history full.
    for (int t = 0; t < 300; ++t)
    {
        play(3);
        content.timerCallback();
    }

    std::int64_t ticks = 0, coachTicks = 0;
    double coachSeconds = 0.0;
    std::size_t allocations = 0, coachAllocations = 0;
    access.trackLocks = 0;
    const int blocksPerTick = fullRing ? 65536 / block : 3;
    for (auto _ : state)
    {
        play(blocksPerTick);
        const bool coachTick = (300 + ticks + 1) % 15 == 0;

        ScopedAllocationCount count;
        const auto start = std::chrono::steady_clock::now();
        content.timerCallback();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto made = count.count();

        state.SetIterationTime(seconds);
        ++ticks;
        if (coachTick)
        {
            ++coachTicks;
            coachSeconds += seconds;
            coachAllocations += made;
        }
        else
        {
            allocations += made;
        }
    }
    content.setLookAndFeel(nullptr);

    const auto otherTicks = static_cast<double>(std::max<std::int64_t>(ticks - coachTicks, 1));
    state.counters["coachTickUs"] = coachTicks > 0 ? 1e6 * coachSeconds / static_cast<double>(coachTicks) : 0.0;
    state.counters["allocs"] = static_cast<double>(allocations) / otherTicks;
    state.counters["allocsCoach"] =
        coachTicks > 0 ? static_cast<double>(coachAllocations) / static_cast<double>(coachTicks) : 0.0;
    state.counters["trackLocks"] =
        static_cast<double>(access.trackLocks) / static_cast<double>(std::max<std::int64_t>(ticks, 1));
}
} // namespace

// Argument: 0 a typical block count between ticks, 1 a full analyser ring (fewer ticks: each
// needs 1.4 s of audio through the chain first).
BENCHMARK(BM_PollTick)
    ->ArgName("fullRing")
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PollTick)
    ->ArgName("fullRing")
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(150)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

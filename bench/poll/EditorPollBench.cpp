// The processor's side of the editor's 33 ms poll, on the message thread: one tick's readings
// (meters, states, one snapshot of song and reference, the assist choices from it, the
// analyser drained into buffers made beforehand) with a typical tick's worth of output in the
// analyser at 48 kHz and with a full one; for comparison the same readings with the track
// taken by separate calls as the poll used to (song, reference and assist choices each on
// their own). "allocs" and "frees" are heap calls per tick, "locks" the track-lock waits per
// tick. And what LISTEN costs the message thread at 48 and 96 kHz until it returns.
#include "processor/DravonAudioProcessor.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/EditorPoll.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Output made during one 33 ms tick at 48 kHz.
constexpr int samplesPerTick = 1584;

std::shared_ptr<TrackSlot> makeTrack(double seconds, double baseHz)
{
    auto slot = std::make_shared<TrackSlot>();
    slot->path = "/music/track.wav";
    slot->sampleRate = sampleRate;
    slot->audio.setSize(2, static_cast<int>(seconds * sampleRate));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < slot->audio.getNumSamples(); ++i)
            slot->audio.setSample(c, i, static_cast<float>(0.25 * std::sin(baseHz * 6.283185307 * i / sampleRate)));
    slot->analysis.valid = true;
    slot->analysis.integratedLufs = -14.0;
    return slot;
}

// A processor with a song and a reference that has played for a while.
struct PolledProcessor
{
    DravonAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;

    PolledProcessor()
    {
        processor.prepareToPlay(sampleRate, blockSize);
        processor.getTrackLibrary().install(makeTrack(10.0, 220.0), TrackLibrary::Kind::song);
        processor.getTrackLibrary().install(makeTrack(10.0, 330.0), TrackLibrary::Kind::reference);
        processor.setPlaying(true);
        for (int b = 0; b < 40; ++b)
            processBlock();
        processor.discardAnalyserSamples();
    }

    void processBlock()
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
    }

    // Fills the analyser with `samples` of output, as the audio thread does between ticks.
    void produce(int samples)
    {
        for (int done = 0; done < samples; done += blockSize)
            processBlock();
    }
};

// The track as the poll took it before one snapshot did it all: the assist choices (the
// reference inside), the reference for the caption and card, the song for the song line and
// the Assist page, each call waiting for the track lock on its own.
int tickWithSeparateCalls(DravonAudioProcessor& p, EditorPoll& poll)
{
    const auto choices = p.getAssistChoices();
    const auto reference = p.getReference();
    const auto song = p.getSong();
    const auto statusSong = p.getSong();
    const auto statusChoices = p.getAssistChoices();
    const auto matchingReference = p.getReference();
    benchmark::DoNotOptimize(choices.hasReference);
    benchmark::DoNotOptimize(statusChoices.hasReference);
    benchmark::DoNotOptimize(reference.get());
    benchmark::DoNotOptimize(song.get());
    benchmark::DoNotOptimize(statusSong.get());
    benchmark::DoNotOptimize(matchingReference.get());
    return poll.tick(p, 8);
}

void runPoll(benchmark::State& state, bool separateCalls)
{
    const int ready = static_cast<int>(state.range(0));
    PolledProcessor host;
    EditorPoll poll;
    poll.tick(host.processor, 8); // the first tick makes its copies; later ones reuse them

    std::size_t allocations = 0, frees = 0;
    std::uint64_t locks = 0;
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        host.processor.discardAnalyserSamples();
        host.produce(ready);
        const auto locksBefore = host.processor.getTrackLibrary().getLockAcquisitions();
        state.ResumeTiming();

        const ScopedAllocationCount counter;
        samples += separateCalls ? tickWithSeparateCalls(host.processor, poll) : poll.tick(host.processor, 8);
        allocations += counter.count();
        frees += counter.frees();
        locks += host.processor.getTrackLibrary().getLockAcquisitions() - locksBefore;
    }
    const auto ticks = static_cast<double>(state.iterations());
    state.counters["allocs"] = static_cast<double>(allocations) / ticks;
    state.counters["frees"] = static_cast<double>(frees) / ticks;
    state.counters["locks"] = static_cast<double>(locks) / ticks;
    state.counters["samples"] = static_cast<double>(samples) / ticks;
}

void BM_EditorPollTick(benchmark::State& state) { runPoll(state, false); }
void BM_EditorPollTickSeparateTrackCalls(benchmark::State& state) { runPoll(state, true); }

// LISTEN pressed with no capture buffers yet: the time until the call returns to the window
// (the pool's threads already running, as after any load).
void BM_StartListening(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<DravonAudioProcessor>();
        processor->prepareToPlay(rate, blockSize);
        processor->runInBackground([] {});
        while (processor->getNumBackgroundJobs() > 0)
            std::this_thread::yield();
        state.ResumeTiming();

        processor->startListening();

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}
} // namespace

// Fixed iteration counts: every tick first needs the audio thread's blocks that fill the
// analyser, which cost far more than the tick itself.
BENCHMARK(BM_EditorPollTick)
    ->Arg(samplesPerTick)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EditorPollTick)
    ->Arg(65535)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EditorPollTickSeparateTrackCalls)
    ->Arg(samplesPerTick)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StartListening)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond)->Iterations(5);

// What one tick of the editor's poll asks of the processor, through the editor's interface
// only: the readings come out as the processor holds them, the track lock is waited for once,
// and nothing is allocated or freed.
#include "tests/common/EditorPoll.h"
#include "processor/DravonAudioProcessor.h"
#include "tests/common/AllocationCounter.h"
#include "tests/processor/AudioFileFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int blockSize = 512;

std::shared_ptr<TrackSlot> makeTrack(double rate, int samples, double baseHz, float lufs)
{
    auto slot = std::make_shared<TrackSlot>();
    slot->audio = fixtures::makeTones(2, samples, rate, baseHz, 0.25f);
    slot->sampleRate = rate;
    slot->analysis.valid = true;
    slot->analysis.integratedLufs = lufs;
    return slot;
}

void processBlocks(DravonAudioProcessor& p, int blocks)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        p.processBlock(buffer, midi);
    }
}
} // namespace

TEST(EditorPoll, OneTickWaitsForTheTrackLockOnceAndAllocatesNothing)
{
    DravonAudioProcessor processor;
    processor.prepareToPlay(48000.0, blockSize);
    const auto song = makeTrack(44100.0, 44100 * 4, 220.0, -12.0f);
    const auto reference = makeTrack(48000.0, 48000 * 4, 330.0, -9.5f);
    processor.getTrackLibrary().install(song, TrackLibrary::Kind::song);
    processor.getTrackLibrary().install(reference, TrackLibrary::Kind::reference);
    processor.setParameterValue("as_loud", 6.0f); // match the reference
    processor.setPlaying(true);

    EditorAccess& access = processor;
    EditorPoll poll;
    processBlocks(processor, 8);
    poll.tick(access, 8); // the first tick makes its copies

    processBlocks(processor, 3);
    const auto locksBefore = processor.getTrackLibrary().getLockAcquisitions();
    int samples = 0;
    std::size_t allocations = 0, frees = 0;
    {
        const ScopedAllocationCount counter;
        samples = poll.tick(access, 8);
        allocations = counter.count();
        frees = counter.frees();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_EQ(processor.getTrackLibrary().getLockAcquisitions(), locksBefore + 1);

    // What the tick read is what the processor holds.
    EXPECT_EQ(samples, 3 * blockSize);
    EXPECT_EQ(poll.tracks.song, song);
    EXPECT_EQ(poll.tracks.reference, reference);
    EXPECT_TRUE(poll.choices.hasReference);
    EXPECT_EQ(poll.choices.reference.integratedLufs, -9.5f);
    EXPECT_EQ(poll.choices.loudnessChoice, 6);
    EXPECT_TRUE(poll.readings.songMode);
    EXPECT_TRUE(poll.readings.songPlaying);
    EXPECT_EQ(poll.readings.songSampleRate, 44100.0);
    EXPECT_EQ(poll.readings.songPosition, processor.transport.songPosition.load());
    EXPECT_EQ(poll.readings.outShortTerm, processor.meters.outShortTerm.load());
    EXPECT_EQ(poll.readings.secondsMeasured, processor.meters.secondsMeasured.load());
    EXPECT_EQ(poll.readings.hostSampleRate, 48000.0);
    EXPECT_FALSE(poll.readings.listening);
    EXPECT_FALSE(poll.readings.captureLongEnough);
}

TEST(EditorPoll, AWindowThatOpensLaterStartsWithAnEmptyAnalyser)
{
    // Minutes of audio with no window: the ring is full of old output. The content drops it
    // when it is built, and its first tick reads only what came after.
    DravonAudioProcessor processor;
    processor.prepareToPlay(48000.0, blockSize);
    processBlocks(processor, 200);
    EditorAccess& access = processor;
    EXPECT_EQ(access.discardAnalyserSamples(), 65535);
    processBlocks(processor, 2);
    EditorPoll poll;
    EXPECT_EQ(poll.tick(access, 8), 2 * blockSize);
}

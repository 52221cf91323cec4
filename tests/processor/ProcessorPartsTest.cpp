// The processor's parts on their own, without a processor around them: the track library's
// installs, the level-matched compare, the listen capture and the live meters' reference level.
#include "engine/chain/MasteringChain.h"
#include "processor/JobPool.h"
#include "processor/JobStatus.h"
#include "processor/LevelMatchedCompare.h"
#include "processor/ListenCapture.h"
#include "processor/LiveMetering.h"
#include "processor/TrackLibrary.h"
#include "processor/TransportState.h"
#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
std::shared_ptr<TrackSlot> makeSlot(double rate, int samples)
{
    auto slot = std::make_shared<TrackSlot>();
    slot->audio.setSize(2, samples);
    slot->audio.clear();
    slot->sampleRate = rate;
    slot->analysis.valid = true;
    return slot;
}

struct Library
{
    TransportState transport;
    JobStatus jobs;
    JobPool pool { 1 };
    TrackLibrary library { transport, jobs, pool };
};
} // namespace

TEST(TrackLibrary, InstallsSetTheTransportByKind)
{
    using Kind = TrackLibrary::Kind;
    struct Case
    {
        Kind kind;
        bool songMode, songPlaying;
    };
    // A song stops playback and switches to itself; a restored song keeps the live input;
    // a reference leaves the song's transport alone.
    for (const auto& c : { Case { Kind::song, true, false }, Case { Kind::restoredSong, false, false },
                           Case { Kind::reference, false, true } })
    {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Library l;
        auto& t = l.transport;
        t.songPlaying = true;
        t.songPosition = 5000.0;
        t.referencePosition = 7000.0;
        const auto first = l.library.tracksForBlock();

        const auto slot = makeSlot(44100.0, 1000);
        l.library.install(slot, c.kind);
        const auto block = l.library.tracksForBlock();
        EXPECT_EQ(t.songMode.load(), c.songMode);
        EXPECT_EQ(t.songPlaying.load(), c.songPlaying);
        if (c.kind == Kind::reference)
        {
            EXPECT_EQ(l.library.getReference(), slot);
            EXPECT_EQ(block.reference, slot);
            EXPECT_NE(block.referenceGeneration, first.referenceGeneration);
            EXPECT_EQ(t.referencePosition.load(), 0.0);
            EXPECT_EQ(t.songPosition.load(), 5000.0);
            EXPECT_EQ(t.seekRequest.load(), -1.0);
        }
        else
        {
            EXPECT_EQ(l.library.getSong(), slot);
            EXPECT_EQ(block.song, slot);
            EXPECT_NE(block.songGeneration, first.songGeneration);
            EXPECT_EQ(t.songPosition.load(), 0.0);
            EXPECT_EQ(t.seekRequest.load(), 0.0);
            EXPECT_EQ(t.songSampleRate.load(), 44100.0);
            EXPECT_EQ(t.referencePosition.load(), 7000.0);
        }
    }
}

TEST(TrackLibrary, ReplacedTracksWaitUntilTheSweepFindsNobodyHoldingThem)
{
    Library l;
    l.library.install(makeSlot(48000.0, 100), TrackLibrary::Kind::song);
    l.library.install(makeSlot(48000.0, 100), TrackLibrary::Kind::reference);
    auto both = l.library.getSongAndReference();
    ASSERT_NE(both.song, nullptr);
    ASSERT_NE(both.reference, nullptr);
    const std::weak_ptr<TrackSlot> oldSong = both.song, oldReference = both.reference;

    l.library.install(makeSlot(48000.0, 100), TrackLibrary::Kind::song);
    l.library.clearReference();
    EXPECT_EQ(l.library.getReference(), nullptr);
    EXPECT_EQ(l.library.getNumRetiredTracks(), 2u);

    l.library.freeRetiredTracks(); // `both` still holds them
    EXPECT_EQ(l.library.getNumRetiredTracks(), 2u);
    EXPECT_FALSE(oldSong.expired());

    both = {};
    l.library.freeRetiredTracks();
    EXPECT_EQ(l.library.getNumRetiredTracks(), 0u);
    EXPECT_TRUE(oldSong.expired());
    EXPECT_TRUE(oldReference.expired());
}

TEST(TrackLibrary, TheAudioThreadKeepsItsTracksWhileTheLockIsBusyAndFreesNone)
{
    Library l;
    l.library.install(makeSlot(48000.0, 100), TrackLibrary::Kind::song);
    l.library.install(makeSlot(48000.0, 100), TrackLibrary::Kind::reference);
    auto firstBlock = l.library.tracksForBlock(); // a copy, as the test's own holder
    ASSERT_NE(firstBlock.song, nullptr);
    const std::weak_ptr<TrackSlot> oldSong = firstBlock.song;

    const auto newSong = makeSlot(48000.0, 100);
    l.library.install(newSong, TrackLibrary::Kind::song);
    l.library.clearReference();

    std::size_t frees = 0;
    {
        // The message thread holds the lock: the block goes on with the tracks it had.
        std::atomic<bool> held { false }, release { false };
        std::thread reader([&] {
            const auto lock = l.library.lockTracks();
            held = true;
            while (!release.load())
                std::this_thread::yield();
        });
        while (!held.load())
            std::this_thread::yield();
        const ScopedAllocationCount counter;
        const auto& busy = l.library.tracksForBlock();
        EXPECT_EQ(busy.song, firstBlock.song);
        EXPECT_EQ(busy.reference, firstBlock.reference);
        EXPECT_EQ(busy.songGeneration, firstBlock.songGeneration);
        frees += counter.frees();
        release = true;
        reader.join();
    }

    // The sweep keeps what the audio thread still holds.
    l.library.freeRetiredTracks();
    EXPECT_EQ(l.library.getNumRetiredTracks(), 2u);
    EXPECT_FALSE(oldSong.expired());

    // The next block with the lock takes the new tracks; letting go of the old ones frees
    // nothing on the audio thread: the retire list still holds them.
    {
        const ScopedAllocationCount counter;
        const auto& free = l.library.tracksForBlock();
        EXPECT_EQ(free.song, newSong);
        EXPECT_EQ(free.reference, nullptr);
        EXPECT_NE(free.songGeneration, firstBlock.songGeneration);
        frees += counter.frees();
    }
    EXPECT_EQ(frees, 0u);
    EXPECT_FALSE(oldSong.expired());

    const std::weak_ptr<TrackSlot> oldReference = firstBlock.reference;
    firstBlock = {};
    l.library.freeRetiredTracks();
    EXPECT_TRUE(oldSong.expired());
    EXPECT_TRUE(oldReference.expired());
    EXPECT_EQ(l.library.getNumRetiredTracks(), 0u);
}

TEST(TrackLibrary, EveryWaitForTheTrackLockIsCountedAndTheSnapshotWaitsOnce)
{
    Library l;
    l.library.install(makeSlot(48000.0, 100), TrackLibrary::Kind::song);
    const auto before = l.library.getLockAcquisitions();
    const auto both = l.library.getSongAndReference();
    EXPECT_EQ(l.library.getLockAcquisitions(), before + 1);
    l.library.getSong();
    l.library.getReference();
    EXPECT_EQ(l.library.getLockAcquisitions(), before + 3);
    // The audio thread's try is not a wait.
    l.library.tracksForBlock();
    EXPECT_EQ(l.library.getLockAcquisitions(), before + 3);
}

TEST(LevelMatchedCompare, DelaysByExactlyTheLatency)
{
    LevelMatchedCompare compare;
    const int latency = 37;
    compare.prepare(latency, 48000.0);
    EXPECT_EQ(compare.getDelayLength(), static_cast<std::size_t>(latency + 1));
    for (int i = 0; i < 200; ++i)
    {
        const auto [left, right] = compare.delayDry(static_cast<float>(i + 1), -static_cast<float>(i + 1));
        const float expected = i >= latency ? static_cast<float>(i + 1 - latency) : 0.0f;
        ASSERT_EQ(left, expected) << i;
        ASSERT_EQ(right, -expected) << i;
    }
}

TEST(LevelMatchedCompare, MatchGainGlidesTowardsTheLoudnessDifference)
{
    struct Case
    {
        double inputLufs, outputLufs, startDb, expectedDb;
    };
    // One block of 4800 samples at 48 kHz: a tenth of a second of a 1.5 s glide.
    const double keep = std::exp(-0.1 / 1.5);
    const Case cases[] {
        { -20.0, -20.0, 10.0, 10.0 * keep },             // equal loudness: towards 0 dB
        { -20.0, -14.0, 0.0, 6.0 + (0.0 - 6.0) * keep }, // the master is 6 dB louder
        { -40.0, 0.0, 0.0, 30.0 + (0.0 - 30.0) * keep }, // at most 30 dB
        { -61.0, -14.0, 4.0, 4.0 },                      // too quiet to judge: unchanged
        { -20.0, -60.0, 4.0, 4.0 },
    };
    for (const auto& c : cases)
    {
        LevelMatchedCompare compare;
        compare.prepare(10, 48000.0);
        compare.setMatchGainDb(c.startDb);
        compare.updateMatchGain(c.inputLufs, c.outputLufs, 4800);
        EXPECT_NEAR(compare.getMatchGainDb(), c.expectedDb, 1e-12) << c.inputLufs << " " << c.outputLufs;
        EXPECT_FLOAT_EQ(compare.matchGain(), static_cast<float>(std::pow(10.0, c.expectedDb / 20.0)));
    }
}

TEST(ListenCapture, StoresFromTheFirstLoudSampleAndCopiesWhatWasCounted)
{
    CaptureState state;
    JobPool pool { 1 };
    const std::atomic<bool> shuttingDown { false };
    ListenCapture capture(state, pool, shuttingDown, {});
    int hostAsked = 0;
    const auto hostPlaying = [&hostAsked] {
        ++hostAsked;
        return std::optional<bool>(true);
    };

    std::vector<float> left(100, 0.0f), right(100, 0.0f);
    left[40] = 0.001f;
    right[40] = 0.001f; // |L| + |R| at the onset: the first stored sample
    left[41] = 0.5f;

    // Not listening: nothing is stored, but the host's transport is still followed.
    capture.captureBlock(left.data(), right.data(), 100, 48000.0, hostPlaying);
    EXPECT_EQ(state.capturedSamples.load(), 0);
    EXPECT_TRUE(state.hostWasPlaying.load());

    ASSERT_TRUE(capture.prepareToListen(1000, 48000.0));
    capture.beginListening();
    EXPECT_FALSE(capture.prepareToListen(2000, 48000.0)); // not while listening
    capture.captureBlock(left.data(), right.data(), 100, 48000.0, hostPlaying);
    EXPECT_EQ(hostAsked, 2);
    EXPECT_TRUE(state.captureStarted.load());
    EXPECT_EQ(state.capturedSamples.load(), 60);

    std::shared_ptr<std::vector<float>> copyLeft, copyRight;
    capture.copyCaptured(copyLeft, copyRight);
    ASSERT_EQ(copyLeft->size(), 60u);
    ASSERT_EQ(copyRight->size(), 60u);
    EXPECT_EQ((*copyLeft)[0], 0.001f);
    EXPECT_EQ((*copyLeft)[1], 0.5f);
    EXPECT_EQ(capture.getLeft().size(), 1000u);

    capture.stopListening();
    EXPECT_FALSE(state.listening.load());
    EXPECT_FALSE(capture.isLongEnough());
}

namespace
{
// A listen capture with its own pool, whose one thread can be kept busy so that a preparation
// waits behind it, and a count of the "buffers ready" calls.
struct Listen
{
    CaptureState state;
    JobPool pool { 1 };
    std::atomic<bool> shuttingDown { false };
    std::atomic<int> readyCalls { 0 };
    ListenCapture capture { state, pool, shuttingDown, [this] { ++readyCalls; } };

    // Keeps the pool's thread waiting until the returned gate is opened.
    std::shared_ptr<std::atomic<bool>> holdPool()
    {
        auto open = std::make_shared<std::atomic<bool>>(false);
        pool.addJob([open] {
            while (!open->load())
                std::this_thread::yield();
        });
        return open;
    }

    bool waitForReadyCalls(int calls)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (readyCalls.load() < calls)
        {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Captures `samples` loud samples into the listen in place.
    void captureLoud(int samples)
    {
        std::vector<float> loud(static_cast<std::size_t>(samples), 0.25f);
        capture.captureBlock(loud.data(), loud.data(), samples, 48000.0, [] { return std::optional<bool>(); });
    }
};
} // namespace

TEST(ListenCapture, BuffersAreMadeInTheBackgroundAndPutInPlaceByTheMessageThread)
{
    Listen l;
    // A capture from before stays usable while the next one is prepared.
    ASSERT_TRUE(l.capture.prepareToListen(500, 44100.0));
    l.capture.beginListening();
    l.captureLoud(300);
    l.capture.stopListening();

    auto gate = l.holdPool();
    ASSERT_TRUE(l.capture.prepareInBackground(1000));
    EXPECT_TRUE(l.state.preparing.load());
    EXPECT_FALSE(l.state.listening.load());
    EXPECT_FALSE(l.capture.prepareInBackground(1000)); // once at a time
    EXPECT_FALSE(l.capture.prepareToListen(1000, 48000.0));
    EXPECT_FALSE(l.capture.finishPreparation(1000, 48000.0)); // not made yet
    EXPECT_EQ(l.capture.getLeft().size(), 500u);
    EXPECT_EQ(l.state.capturedSamples.load(), 300);
    EXPECT_EQ(l.state.captureSampleRate.load(), 44100.0);

    *gate = true;
    ASSERT_TRUE(l.waitForReadyCalls(1));
    EXPECT_EQ(l.capture.getLeft().size(), 500u); // nothing moves until the message thread
    ASSERT_TRUE(l.capture.finishPreparation(1000, 48000.0));
    EXPECT_EQ(l.capture.getLeft().size(), 1000u);
    EXPECT_EQ(l.capture.getRight().size(), 1000u);
    EXPECT_EQ(l.state.capturedSamples.load(), 0);
    EXPECT_EQ(l.state.captureSampleRate.load(), 48000.0);
    EXPECT_TRUE(l.state.preparing.load()); // until listening begins
    l.capture.beginListening();
    EXPECT_TRUE(l.state.listening.load());
    EXPECT_FALSE(l.state.preparing.load());
    EXPECT_FALSE(l.capture.prepareInBackground(2000)); // not while listening

    l.captureLoud(200);
    EXPECT_EQ(l.state.capturedSamples.load(), 200);
    EXPECT_FALSE(l.capture.finishPreparation(1000, 48000.0)); // nothing more to put in place
}

TEST(ListenCapture, LISTENAgainWhilePreparingDropsThePreparationAndKeepsTheLastCapture)
{
    for (const bool readyBeforeTheCancel : { false, true })
    {
        SCOPED_TRACE(readyBeforeTheCancel);
        Listen l;
        ASSERT_TRUE(l.capture.prepareToListen(500, 44100.0));
        l.capture.beginListening();
        l.captureLoud(300);
        l.capture.stopListening();

        auto gate = l.holdPool();
        ASSERT_TRUE(l.capture.prepareInBackground(1000));
        if (readyBeforeTheCancel)
        {
            *gate = true;
            ASSERT_TRUE(l.waitForReadyCalls(1));
        }
        l.capture.cancelPreparation();
        EXPECT_FALSE(l.state.preparing.load());
        *gate = true;
        ASSERT_TRUE(l.waitForReadyCalls(1));
        EXPECT_FALSE(l.capture.finishPreparation(1000, 48000.0));
        EXPECT_FALSE(l.state.listening.load());
        EXPECT_EQ(l.capture.getLeft().size(), 500u);
        EXPECT_EQ(l.state.capturedSamples.load(), 300);
        EXPECT_EQ(l.state.captureSampleRate.load(), 44100.0);

        // A new LISTEN prepares afresh and is not confused by the dropped one.
        ASSERT_TRUE(l.capture.prepareInBackground(800));
        ASSERT_TRUE(l.waitForReadyCalls(2));
        ASSERT_TRUE(l.capture.finishPreparation(800, 48000.0));
        EXPECT_EQ(l.capture.getLeft().size(), 800u);
    }
}

TEST(ListenCapture, BuffersMadeForAnotherRateAreMadeAgain)
{
    // The host changed its rate while the buffers were made: they are made again for the
    // twelve minutes of the new rate before listening begins.
    Listen l;
    ASSERT_TRUE(l.capture.prepareInBackground(1000));
    ASSERT_TRUE(l.waitForReadyCalls(1));
    EXPECT_FALSE(l.capture.finishPreparation(2000, 96000.0));
    EXPECT_TRUE(l.state.preparing.load());
    ASSERT_TRUE(l.waitForReadyCalls(2));
    ASSERT_TRUE(l.capture.finishPreparation(2000, 96000.0));
    EXPECT_EQ(l.capture.getLeft().size(), 2000u);
    EXPECT_EQ(l.state.captureSampleRate.load(), 96000.0);
}

TEST(ListenCapture, APreparationStopsAtTheShutDown)
{
    // Raised while the buffers wait to be made: the job gives up without zeroing a thing
    // (so a processor that goes meanwhile is not kept waiting), and nothing is put in place.
    Listen l;
    auto gate = l.holdPool();
    ASSERT_TRUE(l.capture.prepareInBackground(std::size_t { 1 } << 28)); // a gigabyte a channel
    l.shuttingDown = true;
    *gate = true;
    ASSERT_TRUE(l.waitForReadyCalls(1));
    EXPECT_FALSE(l.capture.finishPreparation(std::size_t { 1 } << 28, 48000.0));
    EXPECT_TRUE(l.capture.getLeft().empty());
}

TEST(ListenCapture, APreparationThatFindsNoMemoryEndsWithNothingStarted)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's allocator stops the program instead of failing the allocation";
#else
    Listen l;
    ASSERT_TRUE(l.capture.prepareInBackground(std::size_t { 1 } << 42)); // sixteen terabytes a channel
    ASSERT_TRUE(l.waitForReadyCalls(1));
    EXPECT_FALSE(l.capture.finishPreparation(std::size_t { 1 } << 42, 48000.0));
    EXPECT_FALSE(l.state.preparing.load());
    EXPECT_FALSE(l.state.listening.load());
    EXPECT_TRUE(l.capture.getLeft().empty());
    // LISTEN can be pressed again.
    ASSERT_TRUE(l.capture.prepareInBackground(100));
    ASSERT_TRUE(l.waitForReadyCalls(2));
    EXPECT_TRUE(l.capture.finishPreparation(100, 48000.0));
#endif
}

TEST(LiveMetering, AReferenceIsHeardAtTheMastersLoudnessOnceFiveSecondsWereMeasured)
{
    // A 997 Hz sine at 0.1 on both channels measures -20 LUFS.
    MeterReadings readings;
    LiveMetering metering(readings);
    const double rate = 48000.0;
    metering.prepare(rate);
    MasteringChain chain;
    chain.prepare(rate);

    const double step = 2.0 * 3.14159265358979323846 * 997.0 / rate;
    long n = 0;
    const auto run = [&](double seconds) {
        const int block = 480;
        for (int b = 0; b < static_cast<int>(seconds * rate) / block; ++b)
        {
            metering.beginBlock();
            double x[block], gains[block];
            for (int i = 0; i < block; ++i, ++n)
            {
                x[i] = 0.1 * std::sin(step * static_cast<double>(n));
                gains[i] = 1.0;
            }
            metering.meterOutput(x, x, gains, block, chain);
            metering.publish(block, rate);
        }
    };
    run(4.9);
    EXPECT_EQ(metering.referenceLevelLufs(), -14.0);
    run(1.0);
    EXPECT_NEAR(metering.referenceLevelLufs(), -20.0, 0.05);

    metering.requestReset();
    EXPECT_TRUE(metering.isResetPending());
    run(0.1);
    EXPECT_FALSE(metering.isResetPending());
    EXPECT_EQ(metering.referenceLevelLufs(), -14.0);
}

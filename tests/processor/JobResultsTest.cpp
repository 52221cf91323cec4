// The results of the background jobs as the editor's poll reads them: every load and every
// export that ends is counted once its message is in place, so two identical results in a
// row, or an export that starts and ends between two polls, are each seen; a failed Master
// It says why.
#include "processor/JobPool.h"
#include "processor/JobStatus.h"
#include "processor/MasterItRunner.h"
#include "processor/SongExporter.h"
#include "processor/TrackLibrary.h"
#include "processor/TransportState.h"
#include "tests/common/SyntheticSong.h"
#include "tests/common/WaitFor.h"
#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/HeldJobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
using State = BackgroundJobState;

std::shared_ptr<TrackSlot> makeSong(const juce::File& file, double seconds)
{
    auto slot = std::make_shared<TrackSlot>();
    slot->path = file.getFullPathName();
    slot->sampleRate = 48000.0;
    slot->audio = fixtures::makeTones(2, static_cast<int>(seconds * 48000.0), 48000.0, 220.0, 0.25f);
    slot->analysis.valid = true;
    return slot;
}

struct Library
{
    TransportState transport;
    JobStatus jobs;
    // The pool last, as in the processor: it ends its jobs before what they use goes.
    TrackLibrary library { transport, jobs, pool };
    JobPool pool { 2 };

    bool loadAndWait(const juce::File& file, TrackLibrary::Kind kind)
    {
        library.load(file, kind);
        return waitFor([this] { return !jobs.songLoading.load() && !jobs.referenceLoading.load(); });
    }
};

struct Exporter
{
    JobStatus jobs;
    // The pool last, as in the processor: it ends its jobs before what they use goes.
    SongExporter exporter { jobs, pool };
    JobPool pool { 1 };

    bool ended()
    {
        return waitFor([this] { return jobs.exportState.load() != static_cast<std::int32_t>(State::running); });
    }
};

// Keeps a thread of a pool busy until released, so a job posted behind it waits.
struct BusyPool : HeldJobs
{
    explicit BusyPool(JobPool& pool) : HeldJobs([&pool](std::function<void()> job) { pool.addJob(std::move(job)); }, 1)
    {
    }
};
} // namespace

TEST(LoadResults, EveryLoadThatEndsIsCountedWithItsMessage)
{
    fixtures::TemporaryFolder folder;
    const auto tooShort = folder.file("short.wav");
    ASSERT_TRUE(fixtures::writeWav(tooShort, fixtures::makeTones(2, 12000, 48000.0), 48000.0));
    const auto good = folder.file("good.wav");
    ASSERT_TRUE(fixtures::writeWav(good, fixtures::makeTones(2, 96000, 48000.0), 48000.0));
    Library l;
    juce::String message;
    EXPECT_EQ(l.library.copyLoadResult(message), 0u);

    // Two identical failures in a row are two results, each with its message.
    for (std::uint32_t expected : { 1u, 2u })
    {
        ASSERT_TRUE(l.loadAndWait(tooShort, TrackLibrary::Kind::song));
        EXPECT_EQ(l.jobs.loadResults.load(), expected);
        EXPECT_EQ(l.library.copyLoadResult(message), expected);
        EXPECT_EQ(message, "short.wav is too short or silent");
    }

    // A load that works is a result too, with an empty message, and its track is in place
    // by the time it is counted; a reference counts like a song.
    ASSERT_TRUE(l.loadAndWait(good, TrackLibrary::Kind::reference));
    EXPECT_EQ(l.library.copyLoadResult(message), 3u);
    EXPECT_EQ(message, "");
    EXPECT_NE(l.library.getReference(), nullptr);

    ASSERT_TRUE(l.loadAndWait(folder.file("missing.wav"), TrackLibrary::Kind::song));
    EXPECT_EQ(l.library.copyLoadResult(message), 4u);
    EXPECT_EQ(message, "Couldn't read missing.wav");
}

TEST(LoadResults, AnOvertakenLoadIsNotAResult)
{
    fixtures::TemporaryFolder folder;
    const auto good = folder.file("good.wav");
    ASSERT_TRUE(fixtures::writeWav(good, fixtures::makeTones(2, 96000, 48000.0), 48000.0));
    Library l;
    {
        // The reference load waits behind a busy job; clearing the reference overtakes it.
        const BusyPool busy(l.pool);
        const BusyPool busyToo(l.pool);
        l.library.load(good, TrackLibrary::Kind::reference);
        l.library.clearReference();
    }
    ASSERT_TRUE(waitFor([&l] { return l.pool.getNumJobs() == 0; }));
    juce::String message;
    EXPECT_EQ(l.library.copyLoadResult(message), 0u);
    EXPECT_EQ(l.library.getReference(), nullptr);
}

TEST(ExportResults, EveryExportThatEndsIsCountedWithItsMessageAndState)
{
    fixtures::TemporaryFolder folder;
    const auto song = makeSong(folder.file("song.wav"), 1.0);
    Exporter e;
    juce::String message;
    State state = State::running;
    EXPECT_EQ(e.exporter.copyResult(message, state), 0u);
    EXPECT_EQ(state, State::idle);

    // An export that ends long before anyone polls is still one result.
    e.exporter.start(song, nullptr, ChainSettings {}, folder.file("master.wav"), 24);
    ASSERT_TRUE(e.ended());
    EXPECT_EQ(e.jobs.exportResults.load(), 1u);
    EXPECT_EQ(e.exporter.copyResult(message, state), 1u);
    EXPECT_EQ(state, State::finished);
    EXPECT_TRUE(message.startsWith("Exported master.wav: ")) << message;

    // Two identical failures in a row (a folder that does not exist), then two identical
    // refusals (the song itself as the destination): four results.
    const auto nowhere = folder.file("gone").getChildFile("master.wav");
    for (std::uint32_t expected : { 2u, 3u })
    {
        e.exporter.start(song, nullptr, ChainSettings {}, nowhere, 16);
        ASSERT_TRUE(e.ended());
        EXPECT_EQ(e.exporter.copyResult(message, state), expected);
        EXPECT_EQ(state, State::failed);
        EXPECT_EQ(message, "Couldn't write " + nowhere.getFullPathName());
    }
    for (std::uint32_t expected : { 4u, 5u })
    {
        e.exporter.start(song, nullptr, ChainSettings {}, juce::File(song->path), 24);
        EXPECT_EQ(e.exporter.copyResult(message, state), expected);
        EXPECT_EQ(state, State::failed);
        EXPECT_EQ(message, "Couldn't write " + song->path);
    }

    // No song, or an export already running, is no result at all.
    e.exporter.start(nullptr, nullptr, ChainSettings {}, folder.file("none.wav"), 24);
    EXPECT_EQ(e.exporter.copyResult(message, state), 5u);
}

TEST(ExportResults, TheStateReadWithAResultIsThatResultsEvenWhenTheNextExportRuns)
{
    fixtures::TemporaryFolder folder;
    const auto song = makeSong(folder.file("song.wav"), 1.0);
    Exporter e;
    e.exporter.start(song, nullptr, ChainSettings {}, folder.file("first.wav"), 24);
    ASSERT_TRUE(e.ended());

    const BusyPool busy(e.pool);
    e.exporter.start(song, nullptr, ChainSettings {}, folder.file("second.wav"), 24);
    EXPECT_EQ(e.jobs.exportState.load(), static_cast<std::int32_t>(State::running));
    juce::String message;
    State state = State::idle;
    EXPECT_EQ(e.exporter.copyResult(message, state), 1u);
    EXPECT_EQ(state, State::finished);
    EXPECT_TRUE(message.startsWith("Exported first.wav: ")) << message;
}

TEST(MasterItFailure, TheReasonIsWhatStoppedTheRunOrItsFirstWarning)
{
    JobStatus jobs;
    JobPool pool { 1 };
    MasterItRunner runner(jobs, pool, {});
    const auto ended = [&jobs] {
        return waitFor([&jobs] { return jobs.masterItState.load() != static_cast<std::int32_t>(State::running); });
    };
    EXPECT_EQ(runner.getFailureReason(), "");

    // A run that could not be put together says why.
    runner.fail(MasterItJob::outOfMemoryText());
    EXPECT_EQ(runner.getFailureReason(), MasterItJob::outOfMemoryText());

    // A new run clears the reason as it starts; too short a capture fails with the
    // planner's warning as its reason.
    const auto capture = makeProgrammeSong(0.5, 44100.0, 0.8);
    MasterItJob job;
    job.left = std::make_shared<std::vector<float>>(capture.left);
    job.right = std::make_shared<std::vector<float>>(capture.right);
    job.sampleRate = 44100.0;
    {
        const BusyPool busy(pool);
        runner.start(job);
        EXPECT_EQ(jobs.masterItState.load(), static_cast<std::int32_t>(State::running));
        EXPECT_EQ(runner.getFailureReason(), "");
    }
    ASSERT_TRUE(ended());
    EXPECT_EQ(jobs.masterItState.load(), static_cast<std::int32_t>(State::failed));
    EXPECT_EQ(runner.getFailureReason(), "Not enough audio to analyse. Play at least 10 seconds.");
}

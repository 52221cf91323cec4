#include "engine/planner/FinalCheckAhead.h"
#include "engine/planner/MasterItMeasurements.h"
#include "tests/common/SyntheticSong.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace
{
ChainSettings plannedOutputStage(double pushDb)
{
    ChainSettings settings;
    settings.warmthOn = true;
    settings.driveDb = 2.0;
    settings.clipperAmount = 0.5;
    settings.ceilingDbtp = -1.0;
    settings.pushDb = pushDb;
    return settings;
}
} // namespace

TEST(FinalCheckAhead, GivesExactlyTheFinalCheckItStandsFor)
{
    const auto song = makeProgrammeSong(3.5, 44100.0);
    const ParallelWork sixWorkers(6); // two pipelined renders side by side, on any machine
    FinalCheckAhead ahead(song.left, song.right, song.sampleRate, nullptr, sixWorkers);
    ASSERT_TRUE(ahead.isEnabled());
    const ChainSettings settings = plannedOutputStage(6.0);
    std::vector<int> searchWorkers;
    const auto search = [&searchWorkers](const ParallelWork& workers) { searchWorkers.push_back(workers.workers()); };
    ahead.measureBeside(settings, settings.pushDb, search);
    ahead.measureBeside(settings, settings.pushDb, search); // held already: not rendered twice
    EXPECT_EQ(ahead.startedCount(), 1);
    EXPECT_EQ(searchWorkers, (std::vector<int> { 3, 6 })); // half beside the check, all alone

    OutputMeasurement otherClipper;
    ChainSettings other = settings;
    other.clipperAmount = 0.85;
    EXPECT_FALSE(ahead.take(other, otherClipper)); // no check of these settings

    OutputMeasurement got;
    ASSERT_TRUE(ahead.take(settings, got));
    const OutputMeasurement expected =
        measureOutputStage(song.left, song.right, song.sampleRate, settings, settings.pushDb, true);
    EXPECT_EQ(got.integratedLufs, expected.integratedLufs);
    EXPECT_EQ(got.truePeakDbtp, expected.truePeakDbtp);
    EXPECT_EQ(got.loudnessRange, expected.loudnessRange);
    EXPECT_EQ(got.meanLimiterGrDb, expected.meanLimiterGrDb);
    EXPECT_EQ(got.maxLimiterGrDb, expected.maxLimiterGrDb);

    ahead.keepOnly(settings.pushDb + 0.01, settings.clipperAmount);
    EXPECT_FALSE(ahead.take(settings, got)); // forgotten
}

TEST(FinalCheckAhead, ChecksRunAheadOnlyWithWorkersForTwoPipelinedRenders)
{
    const auto song = makeProgrammeSong(3.5, 44100.0);
    for (const int workers : { 1, 3, 5 })
    {
        FinalCheckAhead ahead(song.left, song.right, song.sampleRate, nullptr, ParallelWork(workers));
        EXPECT_FALSE(ahead.isEnabled()) << workers;
        const ChainSettings settings = plannedOutputStage(6.0);
        int searchWorkers = 0;
        ahead.measureBeside(settings, settings.pushDb,
                            [&searchWorkers](const ParallelWork& given) { searchWorkers = given.workers(); });
        EXPECT_EQ(searchWorkers, workers); // the search alone, with every worker
        EXPECT_EQ(ahead.startedCount(), 0) << workers;
        OutputMeasurement measurement;
        EXPECT_FALSE(ahead.take(settings, measurement)) << workers;
    }
}

TEST(FinalCheckAhead, ARaisedCancelEndsACheckAndItIsNotKept)
{
    // A check of a long song at a high rate takes longer than the processor waits for a
    // cancelled plan to end: a cancel raised while it renders must end it, not the end of the
    // render.
    const auto song = makeProgrammeSong(8.0, 96000.0);
    std::atomic<bool> cancel { false };
    FinalCheckAhead ahead(song.left, song.right, song.sampleRate, &cancel, ParallelWork(6));
    ASSERT_TRUE(ahead.isEnabled());
    const ChainSettings settings = plannedOutputStage(6.0);
    ahead.measureBeside(settings, settings.pushDb, [&cancel](const ParallelWork&) { cancel = true; });
    OutputMeasurement measurement;
    EXPECT_FALSE(ahead.take(settings, measurement));
}

#include "engine/planner/FinalCheckAhead.h"
#include "engine/planner/MasterItMeasurements.h"
#include "tests/common/SyntheticSong.h"

#include <gtest/gtest.h>

#include <atomic>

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
    FinalCheckAhead ahead(song.left, song.right, song.sampleRate, nullptr);
    if (!ahead.isEnabled())
        GTEST_SKIP() << "checks run ahead only with six hardware threads";
    const ChainSettings settings = plannedOutputStage(6.0);
    ahead.start(settings, settings.pushDb);
    ahead.start(settings, settings.pushDb); // already running: not started twice
    EXPECT_EQ(ahead.startedCount(), 1);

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
}

TEST(FinalCheckAhead, ARaisedCancelEndsTheWaitForACheck)
{
    // A check of a long song at a high rate takes longer than the processor waits for a
    // cancelled plan to end: waiting for it must stop at the cancel, not at the end of the render.
    const auto song = makeProgrammeSong(8.0, 96000.0);
    std::atomic<bool> cancel { false };
    FinalCheckAhead ahead(song.left, song.right, song.sampleRate, &cancel);
    if (!ahead.isEnabled())
        GTEST_SKIP() << "checks run ahead only with six hardware threads";
    const ChainSettings settings = plannedOutputStage(6.0);
    ahead.start(settings, settings.pushDb);
    cancel = true;
    OutputMeasurement measurement;
    EXPECT_FALSE(ahead.take(settings, measurement));
}

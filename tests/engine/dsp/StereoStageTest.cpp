#include "engine/dsp/StereoStage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

struct Levels
{
    double left, right;
};

// RMS of each output channel for a sine fed to the left channel only, after settling.
Levels leftOnlySine(StereoStage stage, double frequency, double sr)
{
    double l2 = 0.0, r2 = 0.0;
    const int settle = static_cast<int>(sr), measure = static_cast<int>(sr);
    for (int i = 0; i < settle + measure; ++i)
    {
        double l = std::sin(2.0 * pi * frequency * i / sr), r = 0.0;
        stage.process(l, r);
        if (i >= settle)
        {
            l2 += l * l;
            r2 += r * r;
        }
    }
    const double sineRms = std::sqrt(0.5);
    return { std::sqrt(l2 / measure) / sineRms, std::sqrt(r2 / measure) / sineRms };
}
} // namespace

TEST(StereoStage, NeutralSettingsAreBitExact)
{
    StereoStage stage;
    stage.prepare(44100.0);
    stage.setSettings(0.0, 1.0);
    for (int i = 0; i < 1000; ++i)
    {
        const double l0 = std::sin(i * 0.1) * 0.7, r0 = std::cos(i * 0.37) * 0.3;
        double l = l0, r = r0;
        stage.process(l, r);
        ASSERT_EQ(l, l0);
        ASSERT_EQ(r, r0);
    }
}

TEST(StereoStage, WidthScalesTheSide)
{
    for (double width : { 0.0, 0.5, 2.0 })
    {
        StereoStage stage;
        stage.prepare(48000.0);
        stage.setSettings(0.0, width);
        for (int i = 0; i < 200; ++i)
        {
            const double l0 = std::sin(i * 0.1) * 0.7, r0 = std::cos(i * 0.37) * 0.3;
            double l = l0, r = r0;
            stage.process(l, r);
            EXPECT_NEAR((l + r) / 2.0, (l0 + r0) / 2.0, 1e-15);
            EXPECT_NEAR((l - r) / 2.0, width * (l0 - r0) / 2.0, 1e-15);
            if (width == 0.0)
            {
                EXPECT_EQ(l, (l0 + r0) / 2.0);
                EXPECT_EQ(r, (l0 + r0) / 2.0);
            }
        }
    }
}

TEST(StereoStage, BassMonoFoldsTheLowsAndKeepsTheHighs)
{
    const double sr = 48000.0;
    StereoStage stage;
    stage.setSettings(120.0, 1.0);
    stage.prepare(sr);

    const Levels low = leftOnlySine(stage, 40.0, sr);
    EXPECT_NEAR(low.left, 0.5, 0.01);
    EXPECT_NEAR(low.right, 0.5, 0.01);

    const Levels high = leftOnlySine(stage, 1000.0, sr);
    EXPECT_NEAR(high.left, 1.0, 0.02);
    // The filter's phase turn leaves a little of the left tone in the right channel.
    EXPECT_LT(high.right, 0.2);
    const Levels higher = leftOnlySine(stage, 5000.0, sr);
    EXPECT_LT(higher.right, 0.05);
}

TEST(StereoStage, CornerBelowTwentyKeepsTheOldDesignAndOnlyWidthApplies)
{
    const double sr = 48000.0;
    StereoStage stage;
    stage.prepare(sr);
    stage.setSettings(150.0, 1.0);
    stage.setSettings(10.0, 1.5); // bass mono off: only the width applies, side unfiltered
    const Levels low = leftOnlySine(stage, 40.0, sr);
    // Unfiltered side at width 1.5: left = 0.5 + 0.75, right = 0.5 - 0.75.
    EXPECT_NEAR(low.left, 1.25, 0.005);
    EXPECT_NEAR(low.right, 0.25, 0.005);

    stage.setSettings(150.0, 1.0); // the same corner again: no redesign needed, still mono below
    const Levels mono = leftOnlySine(stage, 40.0, sr);
    EXPECT_NEAR(mono.left, mono.right, 0.01);
}

TEST(StereoStage, PrepareRedesignsForTheNewRate)
{
    StereoStage at48, at96;
    at48.setSettings(200.0, 1.0);
    at96.setSettings(200.0, 1.0);
    at48.prepare(48000.0);
    at96.prepare(96000.0);
    const Levels a = leftOnlySine(at48, 200.0, 48000.0);
    const Levels b = leftOnlySine(at96, 200.0, 96000.0);
    // At the corner the side is 6 dB down at either rate.
    EXPECT_NEAR(a.right, b.right, 0.01);
}

// The side filter is not run while bass mono is off, so its state belongs to an earlier
// moment; switching bass mono back on starts it from silence, as a fresh stage would.
TEST(StereoStage, BassMonoSwitchingOnStartsFromSilence)
{
    const double sr = 48000.0;
    StereoStage stage;
    stage.prepare(sr);
    stage.setSettings(120.0, 1.0);
    for (int i = 0; i < 4800; ++i)
    {
        double l = std::sin(2.0 * pi * 50.0 * i / sr), r = 0.0;
        stage.process(l, r);
    }
    for (double widthWhileOff : { 1.0, 1.4 })
    {
        stage.setSettings(0.0, widthWhileOff);
        for (int i = 0; i < 100; ++i)
        {
            double l = 0.2 * std::sin(0.3 * i), r = 0.0;
            stage.process(l, r);
        }
        stage.setSettings(120.0, 1.0);

        StereoStage fresh;
        fresh.prepare(sr);
        fresh.setSettings(120.0, 1.0);
        for (int i = 0; i < 2000; ++i)
        {
            const double l0 = i < 1000 ? 0.0 : 0.5 * std::sin(2.0 * pi * 80.0 * i / sr);
            double l = l0, r = 0.0, lf = l0, rf = 0.0;
            stage.process(l, r);
            fresh.process(lf, rf);
            ASSERT_EQ(l, lf) << "sample " << i;
            ASSERT_EQ(r, rf) << "sample " << i;
        }
        // Bass mono on again; leave it running into the next round with some state.
        for (int i = 0; i < 480; ++i)
        {
            double l = std::sin(2.0 * pi * 50.0 * i / sr), r = 0.0;
            stage.process(l, r);
        }
    }
}

// Moving the corner while bass mono stays on redesigns without clearing: the filter goes on
// from where it was instead of restarting (no click from a reset).
TEST(StereoStage, MovingTheCornerKeepsTheFilterRunning)
{
    const double sr = 48000.0;
    StereoStage moved, fresh;
    moved.prepare(sr);
    moved.setSettings(120.0, 1.0);
    for (int i = 0; i < 4800; ++i)
    {
        double l = std::sin(2.0 * pi * 50.0 * i / sr), r = 0.0;
        moved.process(l, r);
    }
    moved.setSettings(150.0, 1.0);
    fresh.prepare(sr);
    fresh.setSettings(150.0, 1.0);
    double l = 0.0, r = 0.0, lf = 0.0, rf = 0.0;
    moved.process(l, r);
    fresh.process(lf, rf);
    EXPECT_EQ(lf, 0.0);
    EXPECT_NE(l, 0.0); // the running side filter still rings
}

/*
 * Pins the defaults of ChainSettings, the values a fresh chain starts from, field by field with
 * exact comparisons. The first test covers the chain-wide values, the equaliser, the multiband
 * splits and the output stage. The second gathers the glue compressor and the three multiband band
 * compressors behind one array of pointers. It checks each of them against a single set of
 * compressor defaults, so a default changed in only one of them fails.
 */
#include "engine/chain/ChainSettings.h"

#include <gtest/gtest.h>

TEST(ChainSettings, DefaultsDescribeANeutralChain)
{
    const ChainSettings s;
    EXPECT_EQ(s.inputTrimDb, 0.0);
    // The range for walks every tone band, however many the array holds.
    for (double g : s.toneGainDb)
        EXPECT_EQ(g, 0.0);
    EXPECT_EQ(s.toneAmount, 1.0);
    EXPECT_EQ(s.eq.lowCutHz, 10.0);
    EXPECT_FALSE(s.eq.lowCut24);
    EXPECT_EQ(s.eq.lowShelfHz, 80.0);
    EXPECT_EQ(s.eq.bellHz[0], 250.0);
    EXPECT_EQ(s.eq.bellHz[1], 1500.0);
    EXPECT_EQ(s.eq.bellHz[2], 5000.0);
    // Index i pairs bell i with multiband band gain i; both are read at three entries here.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(s.eq.bellDb[i], 0.0);
        EXPECT_EQ(s.eq.bellQ[i], 1.0);
        EXPECT_EQ(s.multiband.bandGainDb[i], 0.0);
    }
    EXPECT_EQ(s.eq.highShelfHz, 10000.0);
    EXPECT_EQ(s.bassMonoHz, 0.0);
    EXPECT_EQ(s.width, 1.0);
    EXPECT_FALSE(s.multibandOn);
    EXPECT_EQ(s.multiband.split1Hz, 150.0);
    EXPECT_EQ(s.multiband.split2Hz, 3000.0);
    EXPECT_EQ(s.multiband.mix, 1.0);
    EXPECT_FALSE(s.glueOn);
    EXPECT_FALSE(s.warmthOn);
    EXPECT_EQ(s.warmthType, static_cast<std::int32_t>(WarmthType::tape));
    EXPECT_EQ(s.driveDb, 0.0);
    EXPECT_EQ(s.warmthMix, 1.0);
    EXPECT_EQ(s.pushDb, 0.0);
    EXPECT_EQ(s.clipperAmount, 0.0);
    EXPECT_TRUE(s.limiterOn);
    EXPECT_EQ(s.ceilingDbtp, -1.0);
    EXPECT_EQ(s.limiterReleaseMs, 120.0);
    EXPECT_TRUE(s.limiterAutoRelease);
    EXPECT_EQ(s.spaceMode, 0);
    EXPECT_EQ(s.spaceAmount, 0.7);
    EXPECT_EQ(s.spaceMix, 1.0);
    EXPECT_EQ(s.ditherBits, 0);
}

TEST(ChainSettings, CompressorDefaultsAreTheSameEverywhere)
{
    const ChainSettings s;
    const CompressorSettings* all[] = { &s.glue, &s.multiband.band[0], &s.multiband.band[1], &s.multiband.band[2] };
    for (const CompressorSettings* c : all)
    {
        EXPECT_EQ(c->thresholdDb, 0.0);
        EXPECT_EQ(c->ratio, 2.0);
        EXPECT_EQ(c->kneeDb, 6.0);
        EXPECT_EQ(c->attackMs, 10.0);
        EXPECT_EQ(c->releaseMs, 150.0);
        EXPECT_EQ(c->makeupDb, 0.0);
        EXPECT_EQ(c->mix, 1.0);
        EXPECT_EQ(c->rmsMs, 0.0);
        EXPECT_EQ(c->sidechainHz, 0.0);
        EXPECT_FALSE(c->autoRelease);
    }
}

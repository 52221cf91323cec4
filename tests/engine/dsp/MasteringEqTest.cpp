/*
 * Tests a seven-stage stereo EQ held as sections 0 to 6 of per-channel Biquad arrays: a low cut of
 * one or two high-pass sections, then a low shelf, three bells and a high shelf, each with a
 * stageOn flag. Each test builds one with prepared, then checks when stages switch on, the designs
 * against designBiquad, the response against measured sines, and which states a settings change
 * keeps, zeroes or glides.
 */
#include "engine/dsp/MasteringEq.h"

#include "tests/engine/FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using filtertest::sameCoeffs;

// Settings go in before prepare, so the EQ comes back designed for the given rate, 48 kHz unless
// told otherwise.
MasteringEq prepared(const MasteringEqSettings& s, double rate = 48000.0)
{
    MasteringEq eq;
    eq.setSettings(s);
    eq.prepare(rate);
    return eq;
}

int stagesOn(const MasteringEq& eq)
{
    int n = 0;
    for (bool on : eq.stageOn)
        n += on ? 1 : 0;
    return n;
}

void run(MasteringEq& eq, int samples)
{
    for (int n = 0; n < samples; ++n)
    {
        // A DC offset on the left and two unrelated tones leave non-zero state in every running
        // section.
        double l = std::sin(0.013 * n) + 0.3, r = std::cos(0.021 * n);
        eq.process(l, r);
    }
}

// The 30 Hz low cut at 24 dB/oct fills sections 0 and 1, and every gain is non-zero, so all seven
// stages switch on.
MasteringEqSettings allSevenStages()
{
    MasteringEqSettings s;
    s.lowCutHz = 30.0;
    s.lowCut24 = true;
    s.lowShelfDb = 2.0;
    s.bellDb[0] = -3.0;
    s.bellDb[1] = 1.5;
    s.bellDb[2] = 4.0;
    s.bellQ[2] = 2.0;
    s.highShelfDb = -2.5;
    return s;
}
} // namespace

TEST(MasteringEq, DefaultsPassBitExact)
{
    MasteringEq eq = prepared(MasteringEqSettings {});
    EXPECT_EQ(stagesOn(eq), 0);
    for (int n = 0; n < 1000; ++n)
    {
        const double x = std::sin(0.07 * n), y = 0.25 - 1e-4 * n;
        double l = x, r = y;
        eq.process(l, r);
        ASSERT_EQ(l, x);
        ASSERT_EQ(r, y);
    }
}

TEST(MasteringEq, OnThresholds)
{
    struct Case
    {
        double lowCutHz, lowShelfDb, bellDb, highShelfDb;
        int expectedOn;
    };
    // A low cut of 10.5 Hz stays off while 10.6 switches on, and a gain of 0.01 dB of either sign
    // stays off while 0.011 switches on; 10 Hz is the off low cut in the gain rows.
    const Case cases[] = {
        { 10.5, 0.0, 0.0, 0.0, 0 },   { 10.6, 0.0, 0.0, 0.0, 1 },    { 11.0, 0.0, 0.0, 0.0, 1 },
        { 10.0, 0.01, 0.0, 0.0, 0 },  { 10.0, -0.011, 0.0, 0.0, 1 }, { 10.0, 0.0, 0.01, 0.0, 0 },
        { 10.0, 0.0, -0.01, 0.0, 0 }, { 10.0, 0.0, 0.011, 0.0, 1 },  { 10.0, 0.0, 0.0, 0.01, 0 },
        { 10.0, 0.0, 0.0, 0.011, 1 },
    };
    for (const Case& k : cases)
    {
        MasteringEqSettings s;
        s.lowCutHz = k.lowCutHz;
        s.lowShelfDb = k.lowShelfDb;
        s.bellDb[1] = k.bellDb;
        s.highShelfDb = k.highShelfDb;
        EXPECT_EQ(stagesOn(prepared(s)), k.expectedOn)
            << k.lowCutHz << " " << k.lowShelfDb << " " << k.bellDb << " " << k.highShelfDb;
    }
}

TEST(MasteringEq, LowCutIsButterworthOfTheChosenOrder)
{
    // Analogue Butterworth high-pass: |H|^2 = 1 / (1 + (fc/f)^(2n)); warping is negligible this low.
    for (bool steep : { false, true })
    {
        MasteringEqSettings s;
        s.lowCutHz = 100.0;
        s.lowCut24 = steep;
        const MasteringEq eq = prepared(s);
        const double order = steep ? 4.0 : 2.0;
        for (double f : { 25.0, 50.0, 100.0, 200.0, 1000.0 })
        {
            // For order 2 at 50 Hz, (100/50)^4 = 16, so -10 log10(17) is about -12.3 dB; at the
            // 100 Hz corner either order gives -3.01 dB.
            const double analogue = -10.0 * std::log10(1.0 + std::pow(100.0 / f, 2.0 * order));
            EXPECT_NEAR(eq.responseDbAt(f), analogue, 0.01) << order << " at " << f;
        }
    }
}

TEST(MasteringEq, SevenStagesMatchMeasuredSines)
{
    const MasteringEq eq = prepared(allSevenStages());
    EXPECT_EQ(stagesOn(eq), 7);
    for (double f : { 40.0, 250.0, 1500.0, 5000.0, 12000.0 })
        EXPECT_NEAR(filtertest::measuredSineGainDb(eq, f), eq.responseDbAt(f), 0.01) << f;
    // A bell far from the other stages reaches its gain at its centre.
    MasteringEqSettings bell;
    bell.bellDb[1] = -5.0;
    EXPECT_NEAR(filtertest::measuredSineGainDb(prepared(bell), 1500.0), -5.0, 0.01);
}

TEST(MasteringEq, SwitchingTo24DbKeepsTheFirstSectionRunning)
{
    MasteringEqSettings s;
    s.lowCutHz = 11.0;
    MasteringEq eq = prepared(s);
    EXPECT_TRUE(eq.stageOn[0]);
    EXPECT_FALSE(eq.stageOn[1]);
    EXPECT_TRUE(sameCoeffs(eq.left[0].c, designBiquad(BiquadType::highPass, 48000.0, 11.0, 0.7071068, 0.0)));
    run(eq, 500);
    const Biquad before = eq.left[0];
    // Non-zero state makes the following checks meaningful: an unchanged z1 then shows the section
    // was not cleared.
    ASSERT_NE(before.z1, 0.0);

    s.lowCut24 = true;
    eq.setSettings(s);
    EXPECT_TRUE(eq.stageOn[1]);
    EXPECT_EQ(eq.left[0].z1, before.z1);
    EXPECT_EQ(eq.left[0].z2, before.z2);
    // A fourth-order Butterworth splits into sections of Q 0.5411961 and 1.306563: section 0 is
    // redesigned in place with its state kept, and section 1 is added.
    EXPECT_TRUE(sameCoeffs(eq.left[0].c, designBiquad(BiquadType::highPass, 48000.0, 11.0, 0.5411961, 0.0)));
    EXPECT_TRUE(sameCoeffs(eq.left[1].c, designBiquad(BiquadType::highPass, 48000.0, 11.0, 1.306563, 0.0)));

    s.lowCut24 = false;
    eq.setSettings(s);
    EXPECT_TRUE(eq.stageOn[0]);
    EXPECT_FALSE(eq.stageOn[1]);
}

TEST(MasteringEq, MovingABellKeepsItsState)
{
    MasteringEqSettings s;
    s.bellDb[0] = 3.0;
    MasteringEq eq = prepared(s);
    run(eq, 300);
    // Section 3 is the first bell; moving it must change its coefficients but not z1 and z2.
    const Biquad before = eq.left[3];
    s.bellHz[0] = 400.0;
    s.bellQ[0] = 2.0;
    eq.setSettings(s);
    EXPECT_EQ(eq.left[3].z1, before.z1);
    EXPECT_EQ(eq.left[3].z2, before.z2);
    EXPECT_FALSE(sameCoeffs(eq.left[3].c, before.c));
}

TEST(MasteringEq, AStageSwitchingOnStartsFromSilence)
{
    MasteringEqSettings on;
    on.highShelfDb = 6.0;
    MasteringEq eq = prepared(on);
    run(eq, 300);
    eq.setSettings(MasteringEqSettings {});
    run(eq, 50); // the off stage keeps its stale state meanwhile
    eq.setSettings(on);
    const MasteringEq fresh = prepared(on);
    // Section 6, the high shelf, must come back with zeroed state and the coefficients of a
    // freshly prepared EQ.
    EXPECT_EQ(eq.left[6].z1, 0.0);
    EXPECT_EQ(eq.right[6].z2, 0.0);
    EXPECT_TRUE(sameCoeffs(eq.left[6].c, fresh.left[6].c));
}

TEST(MasteringEq, DesignClamps)
{
    MasteringEqSettings s;
    s.bellDb[2] = 3.0;
    s.bellQ[2] = 0.0;
    s.bellHz[2] = 30000.0;
    // Q 0 is raised to 0.025 and 30 kHz lowered to 0.45 x 48000 = 21600 Hz before the third bell,
    // section 5, is designed.
    const MasteringEq eq = prepared(s);
    // Bells and shelves stop at 0.45 x the rate: nearer to half the rate a bell is a sliver
    // whose poles sit all but on the unit circle, and moving it while audio runs can run away.
    EXPECT_TRUE(sameCoeffs(eq.left[5].c, designBiquad(BiquadType::bell, 48000.0, 0.45 * 48000.0, 0.025, 3.0)));

    MasteringEqSettings shelves;
    shelves.lowShelfHz = 500.0;
    shelves.lowShelfDb = 2.0;
    shelves.highShelfHz = 20000.0;
    shelves.highShelfDb = -2.0;
    // At 8 kHz the 500 Hz low shelf is below 0.45 x 8000 = 3600 Hz and is kept, while the 20 kHz
    // high shelf drops to 3600 Hz; both shelves use Q 0.71.
    const MasteringEq at8k = prepared(shelves, 8000.0);
    EXPECT_TRUE(sameCoeffs(at8k.left[2].c, designBiquad(BiquadType::lowShelf, 8000.0, 500.0, 0.71, 2.0)));
    EXPECT_TRUE(sameCoeffs(at8k.left[6].c, designBiquad(BiquadType::highShelf, 8000.0, 3600.0, 0.71, -2.0)));
}

TEST(MasteringEq, UnchangedSettingsKeepEverything)
{
    const MasteringEqSettings s = allSevenStages();
    MasteringEq eq = prepared(s);
    run(eq, 200);
    const MasteringEq before = eq;
    eq.setSettings(s);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_TRUE(sameCoeffs(eq.left[i].c, before.left[i].c));
        EXPECT_EQ(eq.left[i].z1, before.left[i].z1);
        EXPECT_EQ(eq.right[i].z2, before.right[i].z2);
    }
}

TEST(MasteringEq, PrepareRedesignsForTheRateAndResetClears)
{
    const MasteringEqSettings s = allSevenStages();
    MasteringEq eq = prepared(s);
    run(eq, 200);
    eq.prepare(96000.0);
    const MasteringEq fresh = prepared(s, 96000.0);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_TRUE(sameCoeffs(eq.left[i].c, fresh.left[i].c));
        EXPECT_EQ(eq.left[i].z1, 0.0);
    }
    run(eq, 200);
    eq.reset();
    for (size_t i = 0; i < 7; ++i)
        EXPECT_TRUE(eq.left[i].z1 == 0.0 && eq.left[i].z2 == 0.0 && eq.right[i].z1 == 0.0 && eq.right[i].z2 == 0.0);
}

TEST(MasteringEq, UnchangedSettingsDesignNothing)
{
    MasteringEqSettings s = allSevenStages();
    MasteringEq eq = prepared(s);
    // A marker in a section survives only if the repeated settings design nothing.
    eq.left[4].c.b0 = 42.0;
    eq.setSettings(s);
    EXPECT_EQ(eq.left[4].c.b0, 42.0);
    s.highShelfHz = 9000.0;
    eq.setSettings(s);
    // Changing only the high-shelf frequency must still overwrite the marker in the bell section.
    EXPECT_NE(eq.left[4].c.b0, 42.0);
}

// Automation glides: a bell switching on fades in, a bell that moves reaches exactly its new
// design, and a bell switching off fades out, after which the signal passes bit-exact.
TEST(MasteringEq, GlidesLandOnTheDesignAndFadeOut)
{
    const double fs = 48000.0;
    const int glide = LinearRamp::glideSamples(fs);
    MasteringEq eq = prepared(MasteringEqSettings {}, fs);

    MasteringEqSettings bell;
    bell.bellDb[1] = 9.0;
    // true asks for a glide: the first sample stays within 0.01 of the dry 0.4 even though the
    // bell is +9 dB.
    eq.setSettings(bell, true);
    double l = 0.4, r = -0.4;
    eq.process(l, r);
    EXPECT_NEAR(l, 0.4, 0.01); // nearly dry at first: no click
    run(eq, glide);

    MasteringEqSettings moved = bell;
    moved.bellHz[1] = 6000.0;
    moved.bellQ[1] = 3.0;
    moved.bellDb[1] = -4.0;
    eq.setSettings(moved, true);
    run(eq, glide);
    const MasteringEq direct = prepared(moved, fs);
    EXPECT_TRUE(sameCoeffs(eq.left[4].c, direct.left[4].c));
    EXPECT_TRUE(sameCoeffs(eq.right[4].c, direct.left[4].c));

    eq.setSettings(MasteringEqSettings {}, true);
    // The flag clears at once, yet the bell fades out over the glide; only after it is the output
    // bit-exact.
    EXPECT_FALSE(eq.stageOn[4]);
    run(eq, glide);
    for (int n = 0; n < 100; ++n)
    {
        double x = std::sin(0.3 * n), y = std::cos(0.2 * n);
        eq.process(x, y);
        ASSERT_EQ(x, std::sin(0.3 * n));
        ASSERT_EQ(y, std::cos(0.2 * n));
    }
}

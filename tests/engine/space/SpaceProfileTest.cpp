/*
 * Checks the place recipes that SpaceProfile::forMode returns for each mode number. Off and
 * unknown modes must give the default profile. Each place must have its expected number of filter
 * stages, and the rarer effects must appear only in their own places. Values must fit the engine's
 * fixed stage list and sane ranges. The steep high-pass pairs are checked against a fourth-order
 * Butterworth response by designing both stages with designBiquad and multiplying their
 * magnitudes. A compile-time check requires the profile to copy as plain memory.
 */
#include "engine/space/SpaceProfile.h"
#include "engine/dsp/BiquadCoeffs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace
{
// Field-by-field comparison with a default-constructed profile, written out so that a
// field that forMode sets by mistake shows up by name.
void expectDefaultProfile(const SpaceProfile& p)
{
    EXPECT_TRUE(p.stages.empty());
    EXPECT_EQ(p.reverbDamping, 0.5);
    EXPECT_EQ(p.hissHighPassHz, 3000.0);
    // The remaining scalar fields go into one array so a single loop checks each against exact
    // zero; a field left out of this list is not checked at all.
    const double zeros[] = { p.mono,      p.driveDb,    p.compression, p.hardClip,       p.reverbSize,
                             p.reverbMix, p.wowDepthMs, p.wowRateHz,   p.flutterDepthMs, p.flutterRateHz,
                             p.hiss,      p.crackle,    p.pops,        p.rumble,         p.hum,
                             p.whine,     p.dropouts,   p.sweep,       p.levelDb };
    for (double v : zeros)
        EXPECT_EQ(v, 0.0);
}
} // namespace

TEST(SpaceProfile, OffAndUnknownModesAreEmpty)
{
    // Covers off (0) along with negative and large mode numbers; each must fall back to the
    // default profile.
    for (int mode : { 0, 18, -1, 1000 })
    {
        // The helper's expectations carry no mode of their own, so the trace tags any failure
        // inside it with the mode being tested.
        SCOPED_TRACE(mode);
        expectDefaultProfile(SpaceProfile::forMode(mode));
    }
}

TEST(SpaceProfile, StageCounts)
{
    for (int mode = 1; mode <= SpaceProfile::modeCount; ++mode)
    {
        // Five stages is the usual count; mode 17 has six, and the seven places listed below have
        // four.
        int expected = 5;
        if (mode == 17)
            expected = 6;
        else if (mode == 2 || mode == 7 || mode == 8 || mode == 9 || mode == 14 || mode == 15 || mode == 16)
            expected = 4;
        EXPECT_EQ(SpaceProfile::forMode(mode).stages.size(), expected) << "mode " << mode;
    }
}

TEST(SpaceProfile, RareEffectsBelongToTheirPlacesOnly)
{
    for (int mode = 1; mode <= SpaceProfile::modeCount; ++mode)
    {
        const SpaceProfile p = SpaceProfile::forMode(mode);
        // Each rare effect must be non-zero for exactly the places named, so a missing effect and
        // one leaking into another place both fail.
        EXPECT_EQ(p.sweep > 0.0, mode == 9) << mode;
        EXPECT_EQ(p.hardClip > 0.0, mode == 12) << mode;
        EXPECT_EQ(p.whine > 0.0, mode == 13) << mode;
        EXPECT_EQ(p.dropouts > 0.0, mode == 15 || mode == 16) << mode;
        EXPECT_EQ(p.flutterDepthMs > 0.0, mode == 15 || mode == 16) << mode;
        EXPECT_EQ(p.flutterRateHz > 0.0, mode == 15 || mode == 16) << mode;
    }
}

TEST(SpaceProfile, EveryPlaceFitsTheEngineAndIsSane)
{
    for (int mode = 1; mode <= SpaceProfile::modeCount; ++mode)
    {
        const SpaceProfile p = SpaceProfile::forMode(mode);
        // The stage list has a fixed capacity, so a longer recipe would not fit the engine.
        EXPECT_LE(p.stages.size(), SpaceStageList::capacity);
        EXPECT_GE(p.mono, 0.0);
        EXPECT_LE(p.mono, 1.0);
        EXPECT_GE(p.compression, 0.0);
        EXPECT_LE(p.compression, 1.0);
        EXPECT_GE(p.reverbMix, 0.0);
        EXPECT_LE(p.reverbMix, 1.0);
        EXPECT_GE(p.reverbDamping, 0.0);
        EXPECT_LE(p.reverbDamping, 0.99);
        for (const SpaceFilterStage& s : p.stages)
        {
            // Frequencies must lie above 20 Hz and at most 15 kHz, which at 48 kHz stays under the
            // 24 kHz Nyquist limit.
            EXPECT_GT(s.frequencyHz, 20.0);
            EXPECT_LE(s.frequencyHz, 15000.0);
            EXPECT_GT(s.q, 0.5);
        }
    }
}

// A high-pass pair of Q 0.54 and 1.31 stands in for a fourth-order Butterworth: check it
// against the Butterworth magnitude 1 / sqrt(1 + (fc/f)^8) computed directly.
TEST(SpaceProfile, SteepHighPassPairIsNearlyButterworth)
{
    const double fs = 48000.0;
    // These are the places whose first two stages form the steep high-pass pair at one shared
    // frequency.
    for (int mode : { 4, 5, 10, 11, 12, 17 })
    {
        const SpaceProfile p = SpaceProfile::forMode(mode);
        ASSERT_EQ(p.stages[0].type, BiquadType::highPass);
        ASSERT_EQ(p.stages[1].type, BiquadType::highPass);
        const double fc = p.stages[0].frequencyHz;
        EXPECT_EQ(p.stages[1].frequencyHz, fc);
        const BiquadCoeffs a = designBiquad(BiquadType::highPass, fs, fc, p.stages[0].q, 0.0);
        const BiquadCoeffs b = designBiquad(BiquadType::highPass, fs, fc, p.stages[1].q, 0.0);
        for (double ratio : { 0.5, 0.8, 1.0, 1.25, 2.0, 4.0 })
        {
            const double f = fc * ratio;
            // At ratio 1 this is 1/sqrt(2), about -3.01 dB; at ratio 0.5 it is 1/sqrt(257), about
            // -24.1 dB.
            const double butterworth = 1.0 / std::sqrt(1.0 + std::pow(1.0 / ratio, 8.0));
            const double pair = a.magnitudeAt(f, fs) * b.magnitudeAt(f, fs);
            // Comparing in dB with a 0.1 dB tolerance keeps the check meaningful deep in the
            // stopband, where absolute magnitudes are tiny.
            EXPECT_NEAR(20.0 * std::log10(pair), 20.0 * std::log10(butterworth), 0.1) << mode << " at " << f;
        }
    }
}

// The engine swaps profiles when the user picks another place, inside the audio callback:
// the profile must copy as plain memory.
static_assert(std::is_trivially_copyable<SpaceProfile>::value, "a profile change must not allocate");

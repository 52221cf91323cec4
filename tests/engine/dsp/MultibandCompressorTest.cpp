/*
 * Tests a three-band stereo compressor made of two Linkwitz-Riley splits per channel, an all-pass
 * designed at the upper split and one compressor per band. With ratio 1 or mix 0 the bands must
 * sum to the input through two second-order all-passes, which AllPassPair reproduces. Other tests
 * check split clamping, per-band detection, and which states setSettings keeps while prepare and
 * reset clear them.
 */
#include "engine/dsp/MultibandCompressor.h"

#include "tests/engine/FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using filtertest::sameCoeffs;

constexpr double pi = 3.14159265358979323846;

MultibandCompressor prepared(const MultibandSettings& s, double rate = 48000.0)
{
    MultibandCompressor mb;
    mb.setSettings(s);
    mb.prepare(rate);
    return mb;
}

// Crossover frequency a split was designed at, found by comparing with fresh designs.
bool designedAt(const LinkwitzRileyFilter& f, double rate, double hz)
{
    LinkwitzRileyFilter expected;
    expected.design(rate, hz);
    // Only lp1 and hp2 are compared, which is enough to tell designs at different frequencies
    // apart.
    return sameCoeffs(f.lp1.c, expected.lp1.c) && sameCoeffs(f.hp2.c, expected.hp2.c);
}

// What the three bands sum to when nothing is compressed: the input through a second-order
// all-pass (Q 1/sqrt 2) at each crossover.
struct AllPassPair
{
    Biquad first, second;
    // Each instance keeps its own Biquad state, so stereo needs one per channel.
    AllPassPair(double rate, double x1, double x2)
    {
        first.c = designBiquad(BiquadType::allPass, rate, x1, 1.0 / std::sqrt(2.0), 0.0);
        second.c = designBiquad(BiquadType::allPass, rate, x2, 1.0 / std::sqrt(2.0), 0.0);
    }
    double process(double x) { return second.process(first.process(x)); }
};

std::vector<double> noise(size_t length, double amplitude)
{
    std::vector<double> x(length);
    // The fixed seed gives every call the same sequence, so the reference and the compressor see
    // identical input.
    unsigned state = 12345u;
    for (double& v : x)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits over 2^24 lie in [0, 1); after subtracting 0.5 and scaling, amplitude 2
        // gives values in [-1, 1).
        v = amplitude * ((state >> 8) * (1.0 / 16777216.0) - 0.5);
    }
    return x;
}

// A -40 dB threshold with ratio 8 and a 1 ms attack makes every band compress hard on noise, and
// unequal band gains show any leak of wet signal.
MultibandSettings heavyCompression()
{
    MultibandSettings s;
    for (CompressorSettings& b : s.band)
    {
        b.thresholdDb = -40.0;
        b.ratio = 8.0;
        b.attackMs = 1.0;
        b.makeupDb = 6.0;
    }
    s.bandGainDb[0] = 4.0;
    s.bandGainDb[2] = -3.0;
    return s;
}

void run(MultibandCompressor& mb, int samples)
{
    const std::vector<double> x = noise(static_cast<size_t>(samples), 1.0);
    for (double v : x)
    {
        double l = v, r = -0.5 * v;
        mb.process(l, r);
    }
}
} // namespace

TEST(MultibandCompressor, UnityBandsSumToTheAllPassedInput)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        MultibandSettings s;
        for (CompressorSettings& b : s.band)
            b.ratio = 1.0;
        MultibandCompressor mb = prepared(s, rate);
        AllPassPair refL(rate, 150.0, 3000.0), refR(rate, 150.0, 3000.0);
        const std::vector<double> x = noise(20000, 2.0);
        for (double v : x)
        {
            double l = v, r = 0.3 - v;
            const double el = refL.process(l), er = refR.process(r);
            mb.process(l, r);
            // A tolerance of 1e-9 over 20000 samples at three rates means the sum is an all-pass
            // to rounding, not merely flat in level.
            ASSERT_NEAR(l, el, 1e-9);
            ASSERT_NEAR(r, er, 1e-9);
        }
    }
}

TEST(MultibandCompressor, UnityImpulseResponseHasFlatEnergy)
{
    MultibandSettings s;
    for (CompressorSettings& b : s.band)
        b.ratio = 1.0;
    MultibandCompressor mb = prepared(s);
    double energy = 0.0;
    for (int n = 0; n < 1 << 16; ++n)
    {
        double l = n == 0 ? 1.0 : 0.0, r = 0.0;
        mb.process(l, r);
        energy += l * l;
    }
    // An all-pass keeps energy, so a unit impulse must total 1 over 65536 samples, enough for the
    // tail to die away.
    EXPECT_NEAR(energy, 1.0, 1e-9);
}

TEST(MultibandCompressor, DryMixIsTheAllPassedInputWhateverTheCompressorsDo)
{
    MultibandSettings s = heavyCompression();
    // Mix 0 must give the dry all-passed signal even though every band compresses hard.
    s.mix = 0.0;
    MultibandCompressor mb = prepared(s);
    AllPassPair ref(48000.0, 150.0, 3000.0);
    const std::vector<double> x = noise(20000, 2.0);
    for (double v : x)
    {
        double l = v, r = v;
        const double expected = ref.process(v);
        mb.process(l, r);
        ASSERT_NEAR(l, expected, 1e-9);
    }
    EXPECT_LT(mb.bandCompressors[1].gainReductionDb, -10.0) << "the compressors still run for the meters";
}

TEST(MultibandCompressor, BandGainsScaleTheirBands)
{
    MultibandSettings s;
    for (int b = 0; b < 3; ++b)
    {
        s.band[b].ratio = 1.0;
        s.bandGainDb[b] = 6.0;
    }
    s.mix = 0.5;
    MultibandCompressor mb = prepared(s);
    AllPassPair ref(48000.0, 150.0, 3000.0);
    // Mix 0.5 blends dry with the 6 dB wet: 10^(6/20) is about 1.995, so k = 0.995 x 0.5 + 1,
    // about 1.498.
    const double k = (std::pow(10.0, 6.0 / 20.0) - 1.0) * 0.5 + 1.0;
    for (double v : noise(5000, 1.0))
    {
        double l = v, r = v;
        const double expected = ref.process(v) * k;
        mb.process(l, r);
        ASSERT_NEAR(l, expected, 1e-9);
    }
}

TEST(MultibandCompressor, EachBandDetectsOnItsOwnBand)
{
    MultibandSettings s;
    for (CompressorSettings& b : s.band)
    {
        b.thresholdDb = -20.0;
        b.ratio = 4.0;
    }
    MultibandCompressor mb = prepared(s);
    for (int n = 0; n < 48000; ++n)
    {
        const double t = n / 48000.0;
        // The 0.9 amplitude 50 Hz tone sits in the low band above the -20 dB threshold; the 0.01
        // amplitude 8 kHz tone is -40 dB, below it, so the high band must read exactly 0 dB.
        double l = 0.9 * std::sin(2.0 * pi * 50.0 * t) + 0.01 * std::sin(2.0 * pi * 8000.0 * t);
        double r = l;
        mb.process(l, r);
    }
    EXPECT_LT(mb.bandCompressors[0].gainReductionDb, -6.0);
    EXPECT_GT(mb.bandCompressors[1].gainReductionDb, -0.5);
    EXPECT_EQ(mb.bandCompressors[2].gainReductionDb, 0.0);
}

TEST(MultibandCompressor, SplitFrequencyLimits)
{
    struct Case
    {
        double rate, split1, split2, x1, x2;
    };
    // 0.2 x 44100 = 8820 caps the lower split and 0.45 x 44100 = 19845 the upper; 20 Hz is the
    // lower floor, and the upper split is raised to 1.5 x the lower, so 5 and 10 Hz give 20 and
    // 30, and 8820 lifts 12000 to 13230.
    const Case cases[] = {
        { 48000.0, 150.0, 200.0, 150.0, 225.0 },        // upper split kept 1.5x above the lower
        { 44100.0, 10000.0, 22000.0, 8820.0, 19845.0 }, // 0.2 fs and 0.45 fs
        { 48000.0, 5.0, 3000.0, 20.0, 3000.0 },         { 48000.0, 5.0, 10.0, 20.0, 30.0 },
        { 44100.0, 10000.0, 12000.0, 8820.0, 13230.0 },
    };
    for (const Case& k : cases)
    {
        MultibandSettings s;
        s.split1Hz = k.split1;
        s.split2Hz = k.split2;
        const MultibandCompressor mb = prepared(s, k.rate);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            EXPECT_TRUE(designedAt(mb.lowSplit[ch], k.rate, k.x1)) << k.split1;
            EXPECT_TRUE(designedAt(mb.highSplit[ch], k.rate, k.x2)) << k.split2;
            EXPECT_TRUE(
                sameCoeffs(mb.lowAllPass[ch].c, designBiquad(BiquadType::allPass, k.rate, k.x2, 0.70710678118, 0.0)));
        }
    }
}

TEST(MultibandCompressor, CompressorChangesKeepTheCrossoversRunning)
{
    MultibandSettings s;
    MultibandCompressor mb = prepared(s);
    run(mb, 500);
    // Copy after running, to check that compressor and band-gain changes leave crossover states
    // and coefficients alone.
    const MultibandCompressor before = mb;
    s.band[1].thresholdDb = -30.0;
    s.bandGainDb[2] = 2.0;
    mb.setSettings(s);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ(mb.lowSplit[ch].hp2.z1, before.lowSplit[ch].hp2.z1);
        EXPECT_EQ(mb.highSplit[ch].lp1.z2, before.highSplit[ch].lp1.z2);
        EXPECT_EQ(mb.lowAllPass[ch].z1, before.lowAllPass[ch].z1);
        EXPECT_TRUE(sameCoeffs(mb.highSplit[ch].lp1.c, before.highSplit[ch].lp1.c));
    }
    EXPECT_EQ(mb.bandCompressors[1].settings.thresholdDb, -30.0);

    // Moving a split redesigns without clearing either.
    s.split1Hz = 200.0;
    mb.setSettings(s);
    EXPECT_TRUE(designedAt(mb.lowSplit[0], 48000.0, 200.0));
    EXPECT_EQ(mb.lowSplit[0].hp2.z1, before.lowSplit[0].hp2.z1);
}

TEST(MultibandCompressor, PrepareDesignsForTheRateAndClears)
{
    MultibandSettings s = heavyCompression();
    // At 48 kHz the upper split is capped at 0.45 x 48000 = 21600 Hz; at 96 kHz the cap is 43200,
    // so 30000 stands.
    s.split2Hz = 30000.0; // above 0.45 fs at 48 kHz, not at 96 kHz
    MultibandCompressor mb = prepared(s);
    EXPECT_TRUE(designedAt(mb.highSplit[1], 48000.0, 0.45 * 48000.0));
    run(mb, 2000);
    ASSERT_LT(mb.bandCompressors[0].gainReductionDb, -1.0);
    mb.prepare(96000.0);
    EXPECT_TRUE(designedAt(mb.highSplit[1], 96000.0, 30000.0));
    EXPECT_EQ(mb.lowSplit[0].lp1.z1, 0.0);
    EXPECT_EQ(mb.lowAllPass[1].z2, 0.0);
    EXPECT_EQ(mb.bandCompressors[0].sampleRate, 96000.0);

    // A prepared instance behaves exactly like a fresh one.
    MultibandCompressor fresh = prepared(s, 96000.0);
    // Bit-equal output against a fresh instance shows prepare leaves no state behind in the
    // filters or the compressors.
    for (double v : noise(3000, 1.5))
    {
        double l1 = v, r1 = -v, l2 = v, r2 = -v;
        mb.process(l1, r1);
        fresh.process(l2, r2);
        ASSERT_EQ(l1, l2);
        ASSERT_EQ(r1, r2);
    }

    mb.reset();
    EXPECT_EQ(mb.highSplit[0].hp1.z1, 0.0);
}

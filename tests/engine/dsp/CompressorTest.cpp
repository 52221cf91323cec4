/*
 * Exercises the Compressor's static curve, level detector, attack and release smoothing,
 * side-chain filter, auto release, mix and make-up, and the batched computeGainsOfEach path. Each
 * test builds a compressor through makeCompressor, which stores the settings and then calls
 * prepare with the sample rate. computeGain takes one left and one right sample and returns a
 * linear gain. Each call also updates gainReductionDb and deepestReductionDb, which later calls
 * and meters read. The helpers feed steady levels or sines and read back the settled or averaged
 * reduction, so each expected value follows from the knee formula.
 */
#include "engine/dsp/Compressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double fs = 48000.0;

// prepare runs after the settings are stored, so anything it derives from them and the rate is in
// place. The Compressor is returned by value.
Compressor makeCompressor(const CompressorSettings& s, double sampleRate = fs)
{
    Compressor c;
    c.settings = s;
    c.prepare(sampleRate);
    return c;
}

// A knee of 0 dB gives a hard knee, where the curve breaks exactly at the threshold.
CompressorSettings hardKnee(double thresholdDb, double ratio)
{
    CompressorSettings s;
    s.thresholdDb = thresholdDb;
    s.ratio = ratio;
    s.kneeDb = 0.0;
    return s;
}

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }
double gainToDb(double g) { return 20.0 * std::log10(g); }

// Gain after feeding a steady level long enough for the smoothing to settle.
double settledGain(Compressor& c, double level, int samples = 48000)
{
    double g = 1.0;
    for (int n = 0; n < samples; ++n)
        g = c.computeGain(level, -level);
    return g;
}

// Mean reduction over the fifth second of a steady stereo sine (slow attack and release
// average out the detector's ripple).
double meanReductionDb(CompressorSettings s, double ampLeft, double ampRight, double freq)
{
    s.attackMs = 400.0;
    s.releaseMs = 400.0;
    Compressor c = makeCompressor(s);
    double sum = 0.0;
    int count = 0;
    // Five seconds in all. Only the last second (samples 192000 to 239999, 48000 of them) is
    // averaged, after the 400 ms smoothing has settled.
    for (int n = 0; n < 5 * 48000; ++n)
    {
        const double phase = 2.0 * pi * freq * n / fs;
        c.computeGain(ampLeft * std::sin(phase), ampRight * std::sin(phase));
        if (n >= 4 * 48000)
        {
            sum += c.gainReductionDb;
            ++count;
        }
    }
    return sum / count;
}

// Level the detector reads for a stereo sine, recovered from the settled reduction of a
// hard-knee 2:1 compressor with its threshold far below (reduction = -(x - T) / 2).
double detectedSineLevelDb(double ampLeft, double ampRight, double rmsMs, double freq = 1000.0)
{
    CompressorSettings s = hardKnee(-60.0, 2.0);
    s.rmsMs = rmsMs;
    // With a threshold of -60 dB and a 2:1 ratio, the reduction is -(x + 60) / 2, so x = -60 - 2 *
    // reduction. For example, a reduction of -30 dB means the detector read 0 dB.
    return -60.0 - 2.0 * meanReductionDb(s, ampLeft, ampRight, freq);
}
} // namespace

TEST(Compressor, StaticCurveAtKneeEdgesAndInside)
{
    CompressorSettings s;
    s.thresholdDb = -20.0;
    s.kneeDb = 6.0;
    for (double r : { 2.0, 4.0, 10.0 })
    {
        s.ratio = r;
        const Compressor c = makeCompressor(s);
        // A 6 dB knee around -20 dB spans -23 to -17 dB. At and below -23 dB the output equals the
        // input exactly.
        EXPECT_EQ(c.staticCurveDb(-23.0), -23.0) << "lower knee edge";
        EXPECT_EQ(c.staticCurveDb(-40.0), -40.0);
        // At the threshold the knee term is (1/r - 1)(x - T + W/2)^2 / (2W) = (1/r - 1) * 9/12.
        // For r = 4 that is -0.5625 dB.
        EXPECT_NEAR(c.staticCurveDb(-20.0), -20.0 + (1.0 / r - 1.0) * 9.0 / 12.0, 1e-12);
        // The quadratic knee meets the straight line above it at the upper edge.
        EXPECT_NEAR(c.staticCurveDb(-17.0), -20.0 + 3.0 / r, 1e-12);
        // Continuity check: just above the upper edge, the straight line gives the same value as
        // the knee.
        EXPECT_NEAR(c.staticCurveDb(-17.0 + 1e-9), c.staticCurveDb(-17.0), 1e-8);
        // Above the knee the output is T + (x - T)/r; at 0 dB in and r = 4 that is -15 dB.
        EXPECT_NEAR(c.staticCurveDb(0.0), -20.0 + 20.0 / r, 1e-12);
    }
}

TEST(Compressor, RatioOneOrBelowNeverReduces)
{
    // A ratio of 1 or below, including 0 and negative ratios, must leave every level unchanged,
    // above and below the threshold.
    for (double r : { 1.0, 0.5, 0.0, -3.0 })
    {
        CompressorSettings s;
        s.thresholdDb = -30.0;
        s.ratio = r;
        const Compressor c = makeCompressor(s);
        for (double x : { -120.0, -33.0, -30.0, -27.0, 0.0, 12.0 })
            EXPECT_NEAR(c.staticCurveDb(x), x, 1e-12) << "ratio " << r << " at " << x;
    }
}

TEST(Compressor, HardKneeBreaksAtThreshold)
{
    const Compressor c = makeCompressor(hardKnee(-10.0, 4.0));
    EXPECT_EQ(c.staticCurveDb(-10.0), -10.0);
    EXPECT_EQ(c.staticCurveDb(-10.5), -10.5);
    // -2 dB is 8 dB over the -10 dB threshold. At 4:1 only 2 dB of that remains, giving -8 dB.
    EXPECT_DOUBLE_EQ(c.staticCurveDb(-2.0), -8.0);
}

TEST(Compressor, SteadyLevelSettlesOnTheStaticCurve)
{
    struct Case
    {
        double level, threshold, ratio, knee, expectedDb;
    };
    // The second case is 0.5 (about -6.02 dB), which is 13.98 dB over the threshold; times -0.75
    // that gives about -10.49 dB. In the fourth case, 0 dB is 12 dB over -12, and at 3:1 the
    // reduction is 12 * 2/3 = 8 dB.
    const Case cases[] = {
        { 0.1, -20.0, 4.0, 6.0, -0.5625 }, // centre of the knee: (1/4 - 1) x 9 / 12
        { 0.5, -20.0, 4.0, 0.0, (gainToDb(0.5) + 20.0) * (0.25 - 1.0) },
        { 0.01, -20.0, 4.0, 6.0, 0.0 }, // -40 dB: below the knee
        { 1.0, -12.0, 3.0, 0.0, -8.0 },
    };
    for (const Case& k : cases)
    {
        CompressorSettings s;
        s.thresholdDb = k.threshold;
        s.ratio = k.ratio;
        s.kneeDb = k.knee;
        Compressor c = makeCompressor(s);
        // The returned gain and the meter agree here, so with these settings neither make-up nor
        // mix changes the gain.
        EXPECT_NEAR(gainToDb(settledGain(c, k.level)), k.expectedDb, 1e-6) << k.level;
        EXPECT_NEAR(c.gainReductionDb, k.expectedDb, 1e-6);
    }
}

TEST(Compressor, AttackAndReleaseFollowOnePoleSmoothing)
{
    // A ratio of 1000 makes the target almost the full overshoot. 0 dB over a -20 dB threshold
    // gives 20 * (0.001 - 1) = -19.98 dB.
    CompressorSettings s = hardKnee(-20.0, 1000.0);
    s.attackMs = 5.0;
    s.releaseMs = 50.0;
    Compressor c = makeCompressor(s);
    // 0 dB in: target about -20 dB. After one attack time constant 1 - 1/e of it is reached.
    const double target = (0.0 + 20.0) * (1.0 / 1000.0 - 1.0);
    // 5 ms at 48 kHz is 240 samples, which is one attack time constant.
    const int attackSamples = static_cast<int>(0.005 * fs);
    for (int n = 0; n < attackSamples; ++n)
        c.computeGain(1.0, 1.0);
    // The tight 1e-9 tolerance requires the dB reduction to follow a one-pole curve that starts at
    // zero and reaches exactly 1 - 1/e (about 63.2%) of the target after 240 samples.
    EXPECT_NEAR(c.gainReductionDb, target * (1.0 - std::exp(-1.0)), 1e-9);

    settledGain(c, 1.0);
    const double held = c.gainReductionDb;
    // Silence sets the target to zero reduction. After 2400 samples (one 50 ms release constant)
    // held/e of the reduction must remain.
    const int releaseSamples = static_cast<int>(0.05 * fs);
    for (int n = 0; n < releaseSamples; ++n)
        c.computeGain(0.0, 0.0);
    EXPECT_NEAR(c.gainReductionDb, held * std::exp(-1.0), 1e-9);
}

TEST(Compressor, AttackAndReleaseHaveFloors)
{
    // Times of 0 ms must behave bit for bit like 0.05 ms attack and 1 ms release, so those two
    // values act as the smallest times.
    CompressorSettings tiny = hardKnee(-20.0, 1000.0);
    tiny.attackMs = 0.0;
    tiny.releaseMs = 0.0;
    CompressorSettings floors = tiny;
    floors.attackMs = 0.05;
    floors.releaseMs = 1.0;
    Compressor a = makeCompressor(tiny), b = makeCompressor(floors);
    for (int n = 0; n < 200; ++n)
    {
        // 100 samples at full scale followed by 100 of silence exercise both the attack and the
        // release against the floors.
        const double x = n < 100 ? 1.0 : 0.0;
        EXPECT_EQ(a.computeGain(x, x), b.computeGain(x, x));
    }
}

TEST(Compressor, SilenceReadsAsFloorAndReleases)
{
    // 0.001 is -60 dB, which is 59 dB over the -119 dB threshold. At 4:1 that settles near -44 dB
    // of reduction.
    CompressorSettings s = hardKnee(-119.0, 4.0);
    s.releaseMs = 10.0;
    Compressor c = makeCompressor(s);
    settledGain(c, 0.001);
    ASSERT_LT(c.gainReductionDb, -10.0);
    // Silence has no finite dB level. It must read as something below the -119 dB threshold, so
    // the reduction releases back to unity gain.
    const double g = settledGain(c, 0.0);
    EXPECT_NEAR(g, 1.0, 1e-9);
    EXPECT_GT(c.gainReductionDb, -1e-6);
}

TEST(Compressor, MixBlendsDryAndMakeUpSitsInsideIt)
{
    CompressorSettings s = hardKnee(-20.0, 1000.0);
    s.makeupDb = 6.0;
    s.mix = 0.0;
    Compressor dry = makeCompressor(s);
    // With mix at 0 the gain is exactly 1 whatever the make-up, so the make-up lives only in the
    // wet path.
    for (double x : { 1.0, 0.5, 0.0, 3.0 })
        EXPECT_EQ(dry.computeGain(x, x), 1.0);

    // -6 dB of reduction at mix 0.5: half of 10^(-6/20) x make-up plus half dry.
    s.thresholdDb = -6.0;
    s.mix = 0.5;
    s.makeupDb = 0.0;
    Compressor half = makeCompressor(s);
    const double g = settledGain(half, 1.0);
    // At 0 dB in, the reduction is -6 * (1 - 1/1000) = -5.994 dB, which is a factor of about
    // 0.5016. Half of that plus half dry gives about 0.7508.
    EXPECT_NEAR(g, 0.5 * dbToGain(-6.0 * (1.0 - 1.0 / 1000.0)) + 0.5, 1e-9);
    EXPECT_NEAR(g, 0.75, 2e-3);

    s.makeupDb = 3.0;
    s.mix = 1.0;
    s.thresholdDb = 0.0;
    Compressor makeup = makeCompressor(s);
    // 0.1 is -20 dB, below the 0 dB threshold, so there is no reduction. The gain is just the
    // make-up, 10^(3/20), about 1.4125.
    EXPECT_NEAR(settledGain(makeup, 0.1), dbToGain(3.0), 1e-12);
}

TEST(Compressor, RmsDetectorReadsSinePeak)
{
    // A unit sine on both channels reads as 0 dB, its peak, even though its RMS is -3.01 dB. With
    // one channel silent the level drops by 3.01 dB, so the two channels are averaged in power.
    EXPECT_NEAR(detectedSineLevelDb(1.0, 1.0, 20.0), 0.0, 0.05);
    EXPECT_NEAR(detectedSineLevelDb(1.0, 0.0, 20.0), -3.0103, 0.05);
    EXPECT_NEAR(detectedSineLevelDb(0.5, 0.5, 8.0), gainToDb(0.5), 0.05);
}

TEST(Compressor, SidechainHighPassSparesLowTones)
{
    const auto reductionFor = [](double sidechainHz, double freq) {
        // A 20 ms rmsMs runs the RMS detector. Amplitude 0.5 against a -30 dB threshold leaves
        // plenty of reduction to compare.
        CompressorSettings s = hardKnee(-30.0, 4.0);
        s.sidechainHz = sidechainHz;
        s.rmsMs = 20.0;
        return meanReductionDb(s, 0.5, 0.5, freq);
    };
    const double low = reductionFor(90.0, 40.0);
    const double high = reductionFor(90.0, 1000.0);
    // Reductions are negative, so "greater" means shallower. A 90 Hz side-chain filter must make
    // 40 Hz at least 6 dB shallower than 1 kHz.
    EXPECT_GT(low, high + 6.0) << "40 Hz should be compressed clearly less";
    EXPECT_NEAR(high, reductionFor(0.0, 1000.0), 0.1) << "1 kHz passes the side-chain filter";
    // Without the filter the detector reads 40 Hz and 1 kHz alike, within 0.2 dB.
    EXPECT_NEAR(reductionFor(0.0, 40.0), reductionFor(0.0, 1000.0), 0.2);
}

TEST(Compressor, SidechainAtTenHertzIsOff)
{
    // Side-chain settings of 0 and 10 Hz must give identical gains, while 10.1 Hz must change at
    // least one. So 10 Hz still counts as off.
    CompressorSettings off = hardKnee(-30.0, 4.0);
    CompressorSettings ten = off;
    ten.sidechainHz = 10.0;
    CompressorSettings on = off;
    on.sidechainHz = 10.1;
    Compressor a = makeCompressor(off), b = makeCompressor(ten), c = makeCompressor(on);
    bool differs = false;
    for (int n = 0; n < 4800; ++n)
    {
        // The DC offset makes sure a high-pass side-chain, once active, changes the detected
        // level.
        const double x = 0.3 + 0.2 * std::sin(2.0 * pi * 50.0 * n / fs); // with a DC offset
        const double ga = a.computeGain(x, x);
        EXPECT_EQ(ga, b.computeGain(x, x));
        differs = differs || ga != c.computeGain(x, x);
    }
    EXPECT_TRUE(differs);
}

TEST(Compressor, SidechainSwitchingOnStartsFromSilence)
{
    CompressorSettings s = hardKnee(-119.0, 10.0);
    s.attackMs = 0.05;
    s.releaseMs = 1.0;
    s.sidechainHz = 200.0;
    Compressor c = makeCompressor(s);
    for (int n = 0; n < 480; ++n)
        c.computeGain(n % 2 ? 0.9 : -0.9, 0.9); // leaves the filters charged
    CompressorSettings off = s;
    off.sidechainHz = 0.0;
    // With the side-chain switched off, the compressor settles at silence before the filter is
    // switched back on.
    c.setSettings(off);
    settledGain(c, 0.0);
    ASSERT_GT(c.gainReductionDb, -1e-9);
    c.setSettings(s);
    // Stale filter state would read as a loud level here and pull the gain down.
    for (int n = 0; n < 10; ++n)
        c.computeGain(0.0, 0.0);
    // After switching the filter back on, ten silent samples must still show no reduction. The
    // filter therefore starts from cleared state, not from what it held before.
    EXPECT_GT(c.gainReductionDb, -1e-9);
}

TEST(Compressor, SettingsChangeKeepsRunningReduction)
{
    Compressor c = makeCompressor(hardKnee(-20.0, 4.0));
    settledGain(c, 1.0);
    const double before = c.gainReductionDb;
    CompressorSettings s = hardKnee(-20.0, 4.0);
    s.releaseMs = 500.0;
    // setSettings changes the settings in place and keeps the running reduction. A new
    // makeCompressor would start from zero instead.
    c.setSettings(s);
    EXPECT_EQ(c.gainReductionDb, before);
    c.computeGain(1.0, 1.0);
    // The same input gives the same target, so one more sample leaves the reduction where it was.
    EXPECT_NEAR(c.gainReductionDb, before, 1e-9);
}

TEST(Compressor, AutoReleaseFollowsTheAverageReduction)
{
    // Time for the reduction to recover to half after a hold of the given input level.
    const auto halfRecovery = [](bool autoRelease, double level) {
        CompressorSettings s = hardKnee(-40.0, 10.0);
        s.releaseMs = 100.0;
        s.autoRelease = autoRelease;
        Compressor c = makeCompressor(s);
        // A three-second hold lets the averaged reduction that auto release follows settle before
        // the release is timed.
        settledGain(c, level, 3 * 48000);
        const double held = c.gainReductionDb;
        int n = 0;
        while (c.gainReductionDb < held / 2.0 && n < 10 * 48000)
        {
            c.computeGain(0.0, 0.0);
            ++n;
        }
        // The count is capped at ten seconds, so a release that never reaches half still ends the
        // loop.
        return n / fs;
    };
    // A plain one-pole with a 100 ms constant reaches half in ln 2 * 0.1, about 69.3 ms.
    const double plain = std::log(2.0) * 0.1;
    EXPECT_NEAR(halfRecovery(false, 1.0), plain, 1e-3);
    EXPECT_GT(halfRecovery(true, 1.0), 2.5 * plain);             // about 36 dB held: up to 3x slower
    EXPECT_LT(halfRecovery(true, dbToGain(-39.9)), 0.5 * plain); // 0.09 dB held: near 0.35x
}

TEST(Compressor, MeterReadingSurvivesReset)
{
    Compressor c = makeCompressor(hardKnee(-20.0, 4.0));
    settledGain(c, 1.0);
    const double reading = c.gainReductionDb;
    ASSERT_LT(reading, -10.0);
    // reset leaves the meter reading as it was. One silent sample afterwards reads 0, which shows
    // the smoothed reduction itself was cleared.
    c.reset();
    EXPECT_EQ(c.gainReductionDb, reading);
    c.computeGain(0.0, 0.0);
    EXPECT_NEAR(c.gainReductionDb, 0.0, 1e-12);
}

TEST(Compressor, ProcessAppliesTheLinkedGainToBothChannels)
{
    // b = a copies the whole state, so both start from the same point.
    Compressor a = makeCompressor(hardKnee(-20.0, 4.0)), b = a;
    for (int n = 0; n < 1000; ++n)
    {
        double l = 0.8 * std::sin(0.01 * n), r = 0.2;
        const double g = b.computeGain(l, r);
        a.process(l, r);
        // Exact equality: process multiplies each channel by the same linked gain that computeGain
        // returns for that sample pair.
        EXPECT_EQ(l, 0.8 * std::sin(0.01 * n) * g);
        EXPECT_EQ(r, 0.2 * g);
    }
}

TEST(Compressor, RateChangeRescalesTimes)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        CompressorSettings s = hardKnee(-20.0, 1000.0);
        s.attackMs = 10.0;
        Compressor c = makeCompressor(s, rate);
        // lround gives whole sample counts for 10 ms: 441, 960 and 1920. One attack constant must
        // then reach 1 - 1/e of the -19.98 dB target at every rate.
        const int n10ms = static_cast<int>(std::lround(0.01 * rate));
        for (int n = 0; n < n10ms; ++n)
            c.computeGain(1.0, 1.0);
        EXPECT_NEAR(c.gainReductionDb, 20.0 * (1.0 / 1000.0 - 1.0) * (1.0 - std::exp(-1.0)), 1e-6) << rate;
    }
}

TEST(Compressor, PeakDetectorTakesTheLouderChannel)
{
    Compressor a = makeCompressor(hardKnee(-20.0, 4.0)), b = a;
    for (int n = 0; n < 48000; ++n)
    {
        // The peak detector must use the louder channel by magnitude. |-0.5| beats 0.1, so this
        // must match 0.5 on both channels.
        a.computeGain(0.1, -0.5);
        b.computeGain(0.5, 0.5);
    }
    EXPECT_EQ(a.gainReductionDb, b.gainReductionDb);
    EXPECT_NEAR(a.gainReductionDb, (gainToDb(0.5) + 20.0) * (0.25 - 1.0), 1e-9);
}

// Several compressors computed together, each on its own input (peak and RMS detectors, side-chain
// filter, auto release, a hard knee, a glide under way), against each one sample by sample with
// computeGain: the same gains, reductions and meters to the bit, in blocks of odd lengths.
TEST(Compressor, ComputedTogetherEachMatchesItsOwnSampleBySample)
{
    // settings[1] to settings[3] start from the defaults and change only the fields set below.
    // This covers RMS detection, the side-chain, auto release, make-up and mix.
    CompressorSettings settings[Compressor::maxTogether];
    settings[0] = hardKnee(-20.0, 4.0);
    settings[1].thresholdDb = -18.0;
    settings[1].rmsMs = 8.0;
    settings[1].sidechainHz = 90.0;
    settings[1].autoRelease = true;
    settings[2].thresholdDb = -30.0;
    settings[2].ratio = 3.0;
    settings[2].rmsMs = 4.0;
    settings[2].makeupDb = 3.0;
    settings[3].thresholdDb = -12.0;
    settings[3].autoRelease = true;
    settings[3].mix = 0.6;
    // Every group size from one compressor to maxTogether is tried.
    for (int count = 1; count <= Compressor::maxTogether; ++count)
    {
        Compressor together[Compressor::maxTogether], single[Compressor::maxTogether];
        for (int c = 0; c < count; ++c)
        {
            together[c] = makeCompressor(settings[c]);
            single[c] = makeCompressor(settings[c]);
            CompressorSettings moved = settings[c];
            moved.makeupDb += 2.0;
            // Both copies get the same changed settings with true as the second argument. This
            // starts the glide the comment above mentions in the same way on each copy.
            together[c].setSettings(moved, true);
            single[c].setSettings(moved, true);
        }
        const int length = 3000;
        std::vector<double> left[Compressor::maxTogether], right[Compressor::maxTogether],
            gains[Compressor::maxTogether];
        for (int c = 0; c < count; ++c)
        {
            left[c].resize(length);
            right[c].resize(length);
            gains[c].resize(length);
            for (int n = 0; n < length; ++n)
            {
                // Bursts and gaps at a different pace on each, so the curves and releases all run.
                const double envelope = (n / (300 + 70 * c)) % 2 == 0 ? 0.9 : 0.02;
                left[c][n] = envelope * std::sin(2.0 * pi * (60.0 + 700.0 * c) * n / fs);
                right[c][n] = envelope * std::cos(2.0 * pi * (90.0 + 500.0 * c) * n / fs);
            }
        }
        // Block lengths grow 1, 10, 37, 118, 361, 1090, for 1617 samples. The last block is cut to
        // the remaining 1383, so blocks of odd, uneven sizes are covered.
        for (int done = 0, block = 1; done < length; block = block * 3 + 7)
        {
            const int m = std::min(block, length - done);
            Compressor* compressors[Compressor::maxTogether];
            const double* l[Compressor::maxTogether];
            const double* r[Compressor::maxTogether];
            double* g[Compressor::maxTogether];
            for (int c = 0; c < count; ++c)
            {
                compressors[c] = &together[c];
                l[c] = left[c].data() + done;
                r[c] = right[c].data() + done;
                g[c] = gains[c].data() + done;
            }
            // Each compressor gets its own left, right and gain pointers, offset by the samples
            // already done.
            Compressor::computeGainsOfEach(compressors, count, l, r, m, g);
            // The reference compressors are independent, so visiting them sample by sample in this
            // order cannot change their results.
            for (int k = done; k < done + m; ++k)
                for (int c = 0; c < count; ++c)
                {
                    const double expected = single[c].computeGain(left[c][k], right[c][k]);
                    ASSERT_EQ(gains[c][k], expected) << count << " together, compressor " << c << ", sample " << k;
                }
            for (int c = 0; c < count; ++c)
            {
                EXPECT_EQ(together[c].gainReductionDb, single[c].gainReductionDb);
                EXPECT_EQ(together[c].deepestReductionDb, single[c].deepestReductionDb);
                // As a meter that reads the deepest reduction once per block.
                together[c].deepestReductionDb = 0.0;
                single[c].deepestReductionDb = 0.0;
            }
            done += m;
        }
    }
}

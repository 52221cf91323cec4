#include "engine/dsp/TruePeakLimiter.h"

#include "tests/common/StereoSignal.h"
#include "tests/common/TestSignals.h"
#include "tests/engine/TruePeakReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Runs the input through the limiter followed by enough silence to flush the delay.
Stereo run(TruePeakLimiter& limiter, const Stereo& in, std::vector<double>* gains = nullptr)
{
    Stereo out;
    const size_t total = in.left.size() + static_cast<size_t>(limiter.delaySamples()) + 64;
    for (size_t i = 0; i < total; ++i)
    {
        double l = i < in.left.size() ? in.left[i] : 0.0;
        double r = i < in.right.size() ? in.right[i] : 0.0;
        limiter.process(l, r);
        out.left.push_back(l);
        out.right.push_back(r);
        if (gains)
            gains->push_back(limiter.outputGain);
    }
    return out;
}

double samplePeak(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::abs(x));
    return m;
}

// The limiter's own detector run over a finished signal.
double detectedTruePeak(const std::vector<double>& v)
{
    TruePeakDetector d;
    double m = 0.0;
    for (double x : v)
        m = std::max(m, d.process(x));
    for (int i = 0; i < 32; ++i)
        m = std::max(m, d.process(0.0));
    return m;
}

TruePeakLimiter preparedLimiter(double sr, double ceiling, double releaseMs, bool autoRelease)
{
    TruePeakLimiter limiter;
    limiter.setSettings(ceiling, releaseMs, autoRelease);
    limiter.prepare(sr);
    return limiter;
}
} // namespace

TEST(TruePeakLimiter, LookAheadRoundsHalfAwayFromZeroAndSetsTheLatency)
{
    struct Case
    {
        double rate;
        int lookAhead, delay;
    };
    const Case cases[] = {
        { 44100.0, 110, 121 },  { 48000.0, 120, 131 },  { 88200.0, 221, 232 }, { 96000.0, 240, 251 },
        { 176400.0, 441, 452 }, { 192000.0, 480, 491 }, { 2000.0, 8, 19 },
    };
    for (const Case& c : cases)
    {
        TruePeakLimiter limiter;
        limiter.prepare(c.rate);
        EXPECT_EQ(limiter.lookAheadSamples(), c.lookAhead) << c.rate;
        EXPECT_EQ(limiter.delaySamples(), c.delay) << c.rate;

        // Measured: a quiet impulse leaves exactly the delay later, untouched.
        Stereo in { std::vector<double>(8, 0.0), std::vector<double>(8, 0.0) };
        in.left[0] = 0.25;
        in.right[0] = -0.125;
        const Stereo out = run(limiter, in);
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            const bool at = static_cast<int>(i) == c.delay;
            EXPECT_EQ(out.left[i], at ? 0.25 : 0.0) << c.rate << " at " << i;
            EXPECT_EQ(out.right[i], at ? -0.125 : 0.0) << c.rate << " at " << i;
        }
    }
}

TEST(TruePeakLimiter, ConstructedAndPreparedAtFortyEightKilohertzAgree)
{
    TruePeakLimiter constructed;
    EXPECT_EQ(constructed.lookAheadSamples(), 120);
    EXPECT_EQ(constructed.delaySamples(), 131);
    EXPECT_DOUBLE_EQ(constructed.getThreshold(), std::pow(10.0, -1.1 / 20.0));
    EXPECT_DOUBLE_EQ(constructed.getCeilingLinear(), std::pow(10.0, -1.0 / 20.0));
}

TEST(TruePeakLimiter, MaterialBelowThresholdPassesUnchanged)
{
    TruePeakLimiter limiter = preparedLimiter(44100.0, -1.0, 120.0, true);
    Stereo in;
    for (int i = 0; i < 20000; ++i)
    {
        in.left.push_back(0.8 * std::sin(2.0 * pi * 997.0 * i / 44100.0));
        in.right.push_back(0.6 * std::sin(2.0 * pi * 5000.0 * i / 44100.0 + 1.0));
    }
    std::vector<double> gains;
    const Stereo out = run(limiter, in, &gains);
    const int d = limiter.delaySamples();
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        ASSERT_EQ(out.left[i + static_cast<size_t>(d)], in.left[i]) << i;
        ASSERT_EQ(out.right[i + static_cast<size_t>(d)], in.right[i]) << i;
    }
    for (double g : gains)
        ASSERT_EQ(g, 1.0);
}

TEST(TruePeakLimiter, SingleFullScaleSampleLeavesAtTheThresholdAfterALinearRamp)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        TruePeakLimiter limiter = preparedLimiter(sr, -1.0, 120.0, false);
        const int lookAhead = limiter.lookAheadSamples();
        const int d = limiter.delaySamples();
        const double threshold = std::pow(10.0, -1.1 / 20.0);
        const double ceiling = std::pow(10.0, -1.0 / 20.0);

        Stereo in { std::vector<double>(4, 0.0), std::vector<double>(4, 0.0) };
        in.left[0] = 1.0;
        std::vector<double> gains;
        const Stereo out = run(limiter, in, &gains);

        EXPECT_NEAR(out.left[static_cast<size_t>(d)], threshold, 1e-12) << sr;
        // The clamp sits 0.1 dB higher and never touched the sample.
        EXPECT_LT(samplePeak(out.left), ceiling * 0.995) << sr;
        EXPECT_EQ(samplePeak(out.right), 0.0);

        // The gain falls linearly over the look-ahead before the peak leaves: equal steps
        // while the peak sample itself is detected (the neighbouring interval, read one
        // sample earlier, only adds a small first step).
        const double step = (1.0 - threshold) / lookAhead;
        for (int p = 0; p < d - lookAhead; ++p)
            EXPECT_EQ(gains[static_cast<size_t>(p)], 1.0) << sr << " at " << p;
        for (int p = d - lookAhead + 2; p < d; ++p)
            EXPECT_NEAR(gains[static_cast<size_t>(p - 1)] - gains[static_cast<size_t>(p)], step, 1e-12)
                << sr << " at " << p;
        EXPECT_NEAR(gains[static_cast<size_t>(d)], threshold, 1e-12);
    }
}

TEST(TruePeakLimiter, InterSamplePeakBetweenTwoFullScaleSamplesIsLimited)
{
    TruePeakLimiter limiter = preparedLimiter(48000.0, -1.0, 120.0, true);
    Stereo in { std::vector<double>(40, 0.0), std::vector<double>(40, 0.0) };
    in.left[10] = in.left[11] = 1.0;
    in.right[20] = in.right[21] = -0.95;
    const Stereo out = run(limiter, in);
    const double threshold = std::pow(10.0, -1.1 / 20.0);
    for (const auto* channel : { &out.left, &out.right })
    {
        EXPECT_LT(samplePeak(*channel), 0.75); // well below the ceiling: the peak is between samples
        EXPECT_LE(detectedTruePeak(*channel), threshold * (1.0 + 1e-12));
        EXPECT_LT(reference::toDb(reference::truePeak(*channel)), -1.0 + 0.1);
    }
}

TEST(TruePeakLimiter, LoudProgrammeTenDecibelsOverStaysUnderTheCeiling)
{
    for (double sr : { 44100.0, 48000.0 })
    {
        TruePeakLimiter limiter = preparedLimiter(sr, -1.0, 120.0, true);
        Stereo in { testsignals::programme(96000, 11u, sr), testsignals::programme(96000, 999u, sr) };
        const double inputPeak = std::max(samplePeak(in.left), samplePeak(in.right));
        const double push = std::pow(10.0, 10.0 / 20.0) / inputPeak; // sample peaks at +10 dBFS
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            in.left[i] *= push;
            in.right[i] *= push;
        }
        const Stereo out = run(limiter, in);
        const double threshold = std::pow(10.0, -1.1 / 20.0);
        for (const auto* channel : { &out.left, &out.right })
        {
            // Every sample leaves with the reduction its own neighbourhood needs, but the
            // look-ahead ramp leaves the samples a few before a peak slightly less reduced,
            // and the interpolation sees them: a few thousandths of a dB at most, far inside
            // the 0.1 dB that separates the threshold from the ceiling.
            EXPECT_LE(reference::toDb(detectedTruePeak(*channel) / threshold), 0.005) << sr;
            const double finerDb = reference::toDb(reference::truePeak(*channel));
            EXPECT_LE(finerDb, -1.0 + 0.1) << sr;
            EXPECT_GT(finerDb, -1.5) << sr; // it limits, it does not bury
        }
    }
}

TEST(TruePeakLimiter, FixedReleaseHoldsThenRecoversWithItsTimeConstant)
{
    const double sr = 48000.0;
    TruePeakLimiter limiter = preparedLimiter(sr, -1.0, 120.0, false);
    const int lookAhead = limiter.lookAheadSamples();
    const int d = limiter.delaySamples();
    Stereo in { std::vector<double>(30000, 0.0), std::vector<double>(30000, 0.0) };
    in.left[0] = 2.0;
    std::vector<double> gains;
    run(limiter, in, &gains);
    const double floorGain = std::pow(10.0, -1.1 / 20.0) / 2.0;

    // Held at the minimum for L + 1 detections, so the average sits there for two samples.
    EXPECT_NEAR(gains[static_cast<size_t>(d)], floorGain, 1e-12);
    EXPECT_NEAR(gains[static_cast<size_t>(d + 1)], floorGain, 1e-12);
    EXPECT_GT(gains[static_cast<size_t>(d + 2)], floorGain + 1e-9);

    // Then the remaining reduction shrinks by 1/e every 120 ms.
    const size_t t0 = static_cast<size_t>(d + 2 * lookAhead);
    const size_t tau = static_cast<size_t>(0.120 * sr);
    const double ratio = (1.0 - gains[t0 + tau]) / (1.0 - gains[t0]);
    EXPECT_NEAR(ratio, std::exp(-1.0), 1e-6);
}

TEST(TruePeakLimiter, AutoReleaseRunsFromHalfToTwiceTheSetTime)
{
    const double sr = 48000.0;
    const size_t tau = static_cast<size_t>(0.120 * sr);

    // A single small peak leaves almost no average reduction: about half the set release.
    {
        TruePeakLimiter limiter = preparedLimiter(sr, -1.0, 120.0, true);
        Stereo in { std::vector<double>(20000, 0.0), std::vector<double>(20000, 0.0) };
        in.left[0] = 1.0;
        std::vector<double> gains;
        run(limiter, in, &gains);
        const size_t t0 = static_cast<size_t>(limiter.delaySamples() + 2 * limiter.lookAheadSamples());
        const double ratio = (1.0 - gains[t0 + tau / 2]) / (1.0 - gains[t0]);
        EXPECT_GT(std::log(ratio), -1.0);
        EXPECT_LT(std::log(ratio), -0.95);
    }

    // After a second of 12 dB reduction (6 dB or more on average) it is twice the set time.
    {
        TruePeakLimiter limiter = preparedLimiter(sr, -1.0, 120.0, true);
        Stereo in;
        for (int i = 0; i < 48000; ++i)
        {
            const double x = 4.0 * std::sin(2.0 * pi * 200.0 * i / sr);
            in.left.push_back(x);
            in.right.push_back(x);
        }
        std::vector<double> gains;
        run(limiter, in, &gains);
        for (int i = 0; i < 30000; ++i) // let the rest of the release run
        {
            double l = 0.0, r = 0.0;
            limiter.process(l, r);
            gains.push_back(limiter.outputGain);
        }
        const size_t t0 = in.left.size() + static_cast<size_t>(limiter.delaySamples() + 2 * limiter.lookAheadSamples());
        const double ratio = (1.0 - gains[t0 + tau]) / (1.0 - gains[t0]);
        EXPECT_NEAR(std::log(ratio), -0.5, 1e-6);
    }
}

TEST(TruePeakLimiter, SettingsChangeClearsNothingAndResetReturnsToUnity)
{
    TruePeakLimiter a = preparedLimiter(48000.0, -1.0, 120.0, true);
    const auto prog = testsignals::programme(6000, 5u);
    for (double x : prog)
    {
        double l = 3.0 * x, r = -3.0 * x;
        a.process(l, r);
    }
    TruePeakLimiter b = a;
    b.setSettings(-1.0, 120.0, true); // same settings, every block
    for (int i = 0; i < 500; ++i)
    {
        double la = 0.3, ra = -0.2, lb = 0.3, rb = -0.2;
        a.process(la, ra);
        b.process(lb, rb);
        ASSERT_EQ(la, lb);
        ASSERT_EQ(ra, rb);
        ASSERT_EQ(a.outputGain, b.outputGain);
    }

    a.reset();
    EXPECT_EQ(a.outputGain, 1.0);
    for (int i = 0; i < 1000; ++i)
    {
        double l = 0.0, r = 0.0;
        a.process(l, r);
        ASSERT_EQ(l, 0.0);
        ASSERT_EQ(r, 0.0);
        ASSERT_EQ(a.outputGain, 1.0);
    }
}

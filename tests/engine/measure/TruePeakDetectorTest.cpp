/*
 * Tests the streaming true-peak detector, which reads each input sample with a fixed 12-sample
 * delay and reports the largest magnitude among that sample and seven interpolated points after
 * it. The interpolated points come from 24-tap windowed-sinc phases that the test reads through
 * tap(). The checks cover the delay and exact pass-through, the overshoot between samples, unity
 * DC gain, sine amplitudes, agreement with the finer reference interpolator, reset and copy
 * semantics, and a bit-exact comparison with a plain ring-buffer loop. detectorReadings and maxOf
 * turn a whole input into its largest reading.
 */
#include "engine/measure/TruePeakDetector.h"

#include "tests/common/TestSignals.h"
#include "tests/engine/TruePeakReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The trailing zeros push the last samples through the 12-sample delay and the 24-tap history, so
// a peak near the end of the input still shows up in the readings.
std::vector<double> detectorReadings(const std::vector<double>& input, int trailingZeros = 32)
{
    TruePeakDetector detector;
    std::vector<double> out;
    for (double x : input)
        out.push_back(detector.process(x));
    for (int i = 0; i < trailingZeros; ++i)
        out.push_back(detector.process(0.0));
    return out;
}

// Starting at 0 is enough because every reading is a magnitude.
double maxOf(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, x);
    return m;
}

} // namespace

TEST(TruePeakDetector, SingleFullScaleSampleReadsExactlyOneTwelveSamplesLate)
{
    std::vector<double> input(40, 0.0);
    input[0] = 1.0;
    const auto readings = detectorReadings(input);
    EXPECT_EQ(maxOf(readings), 1.0);
    for (int i = 0; i < 12; ++i)
        EXPECT_LT(readings[static_cast<size_t>(i)], 1.0) << i;
    // The direct path is the input delayed by 12 samples: reading 12 is |input[0]| passed through
    // exactly, the back(12) term of the ring test below.
    EXPECT_EQ(readings[12], 1.0);
}

TEST(TruePeakDetector, TwoFullScaleSamplesReadTheInterpolatedPeakBetweenThem)
{
    std::vector<double> input(64, 0.0);
    input[20] = 1.0;
    input[21] = 1.0;
    const double detected = maxOf(detectorReadings(input));
    // Two adjacent full-scale samples overshoot between them to about 1.266, roughly +2.05 dB,
    // which a sample-peak meter would miss.
    EXPECT_NEAR(detected, 1.266, 0.004);
    // A much longer interpolator agrees within a few hundredths of a dB.
    EXPECT_NEAR(reference::toDb(detected), reference::toDb(reference::truePeak(input)), 0.06);
}

TEST(TruePeakDetector, ConstantReadsItself)
{
    TruePeakDetector detector;
    double last = 0.0;
    for (int i = 0; i < 64; ++i)
        last = detector.process(-0.7);
    // Every phase's taps sum to one, so once the history is full of -0.7 every interpolated point
    // is -0.7 as well.
    EXPECT_NEAR(last, 0.7, 1e-14);
}

TEST(TruePeakDetector, SinesReadTheirAmplitudeWithPeaksBetweenSamples)
{
    const double sr = 48000.0;
    for (double f : { 100.0, 997.0, 5000.0, 10000.0, 15000.0, 18000.0 })
        for (double phase : { 0.0, 0.37, 1.9 })
        {
            std::vector<double> input(4800);
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = 0.5 * std::sin(2.0 * pi * f * static_cast<double>(i) / sr + phase);
            TruePeakDetector detector;
            double peak = 0.0;
            for (size_t i = 0; i < input.size(); ++i)
            {
                const double r = detector.process(input[i]);
                // The first 100 readings are skipped while the history fills up from zeros past
                // the 12-sample delay.
                if (i > 100)
                    peak = std::max(peak, r);
            }
            EXPECT_NEAR(reference::toDb(peak / 0.5), 0.0, 0.1) << f << " Hz, phase " << phase;
        }
}

TEST(TruePeakDetector, ProgrammeAgreesWithTheFinerInterpolation)
{
    for (std::uint32_t seed : { 1u, 77u, 4242u })
    {
        const auto input = testsignals::programme(24000, seed);
        const double detected = maxOf(detectorReadings(input));
        const double finer = reference::truePeak(input);
        EXPECT_NEAR(reference::toDb(detected), reference::toDb(finer), 0.1) << seed;
    }
}

TEST(TruePeakDetector, ResetForgetsThePast)
{
    TruePeakDetector detector;
    for (int i = 0; i < 50; ++i)
        detector.process(i % 2 ? 0.9 : -0.9);
    detector.reset();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(detector.process(0.0), 0.0);
}

TEST(TruePeakDetector, CopiesRunIndependently)
{
    TruePeakDetector a;
    for (int i = 0; i < 10; ++i)
        a.process(0.5);
    // The copy takes over a's delay line, so both give the same reading for the same next input.
    TruePeakDetector b = a;
    EXPECT_EQ(a.process(0.1), b.process(0.1));
    b.reset();
    // After the reset b's history is all zeros and it reads 0, while a still holds its 0.5
    // samples.
    EXPECT_NE(a.process(0.0), b.process(0.0));
}

TEST(TruePeakDetector, SameResultsAsAPlainRingSummedPhaseByPhase)
{
    // The vectorised layout sums every phase's taps in the same order as a plain loop over a
    // modulo ring, so the readings agree bit for bit.
    TruePeakDetector detector;
    std::vector<double> ring(32, 0.0);
    int index = 0;
    // back(k) is the sample k steps before the newest; index is advanced before the write, so
    // back(0) is the current x.
    const auto back = [&](int k) { return ring[static_cast<size_t>((index - k + 32) % 32)]; };
    const auto input = testsignals::programme(5000, 3u);
    for (double x : input)
    {
        index = (index + 1) % 32;
        ring[static_cast<size_t>(index)] = x;
        // Phase 0 is the input delayed by 12 samples; phases 1 to 7 fill the gap before the next
        // sample, eight points per input sample. Tap j multiplies back(23 - j).
        double expected = std::abs(back(12));
        for (int phase = 1; phase <= 7; ++phase)
        {
            double v = 0.0;
            for (int j = 0; j < 24; ++j)
                v += detector.tap(phase, j) * back(23 - j);
            expected = std::max(expected, std::abs(v));
        }
        ASSERT_EQ(detector.process(x), expected);
    }
}

TEST(TruePeakDetector, EachPhaseIsAUnityGainWindowedSinc)
{
    TruePeakDetector detector;
    for (int phase = 1; phase <= 7; ++phase)
    {
        double sum = 0.0;
        for (int j = 0; j < 24; ++j)
            sum += detector.tap(phase, j);
        EXPECT_NEAR(sum, 1.0, 1e-14);
        // The two taps next to the interpolation point carry most of the weight.
        EXPECT_GT(detector.tap(phase, 11), 0.5 * (1.0 - phase / 8.0));
        // Tap 11 multiplies back(12) and tap 12 multiplies back(11); phase p sits p/8 of the way
        // between them, so linear interpolation would weight them 1 - p/8 and p/8, and each tap
        // must exceed half of that.
        EXPECT_GT(detector.tap(phase, 12), 0.5 * (phase / 8.0));
    }
}

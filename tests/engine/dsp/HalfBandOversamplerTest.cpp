/*
 * Tests HalfBandOversampler, a 2x upsampler and downsampler built on one half-band FIR whose taps
 * are readable through tap. upsample turns one input sample into two output samples and downsample
 * turns two back into one, each call advancing internal delay rings. The stereo entry points run
 * two instances in one call. The helpers recover each direction's impulse response so its
 * frequency response can be measured by DFT. The last test rebuilds both filters from tap with
 * plain modulo rings to pin down their exact arithmetic.
 */
#include "engine/dsp/HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Impulse response of the 2x interpolator at the oversampled rate, probed through upsample.
std::vector<double> upsamplerResponse()
{
    HalfBandOversampler os;
    std::vector<double> h;
    // 80 input samples give 160 output samples, enough to cover the interpolator's whole response.
    for (int n = 0; n < 80; ++n)
    {
        double first = 0.0, second = 0.0;
        os.upsample(n == 0 ? 1.0 : 0.0, first, second);
        h.push_back(first);
        h.push_back(second);
    }
    return h;
}

// Impulse response of the decimation filter at the oversampled rate: an impulse in the first
// slot reveals the even offsets, one in the second slot the odd offsets.
std::vector<double> downsamplerResponse()
{
    std::vector<double> h(200, 0.0);
    for (int slot = 0; slot < 2; ++slot)
    {
        HalfBandOversampler os;
        for (int n = 0; n < 100; ++n)
        {
            const bool hit = n == 0;
            const double y = os.downsample(hit && slot == 0 ? 1.0 : 0.0, hit && slot == 1 ? 1.0 : 0.0);
            // An impulse in the second slot arrives one oversampled sample later, so output n
            // lands at offset 2n - 1. The -1 offset from n = 0 is skipped.
            const int offset = 2 * n - slot;
            if (offset >= 0)
                h[static_cast<size_t>(offset)] = y;
        }
    }
    return h;
}

// Magnitude in dB of a filter at a frequency given as a fraction of the input rate, by direct
// DFT at the oversampled rate, relative to the given passband gain.
double responseDb(const std::vector<double>& h, double fractionOfInputRate, double passbandGain)
{
    std::complex<double> sum = 0.0;
    // h runs at twice the input rate, so a fraction of the input rate is halved. For example, 0.5
    // (the input Nyquist) becomes w = pi/2.
    const double w = 2.0 * pi * fractionOfInputRate / 2.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar(1.0, -w * static_cast<double>(n));
    // Dividing by the passband gain makes the passband read 0 dB for both directions.
    return 20.0 * std::log10(std::abs(sum) / passbandGain);
}

struct Filter
{
    const char* name;
    std::vector<double> h;
    double gain;
};
} // namespace

TEST(HalfBandOversampler, ConstantPassesAtUnity)
{
    HalfBandOversampler os;
    for (int n = 0; n < 300; ++n)
    {
        double first = 0.0, second = 0.0;
        os.upsample(1.0, first, second);
        const double y = os.downsample(first, second);
        // After 64 calls the upsampler's ring holds only ones. The first output is a filtered sum,
        // so it is only near 1. The second is a delayed copy of the input, so it is exactly 1.
        if (n >= 64)
        {
            EXPECT_NEAR(first, 1.0, 1e-14);
            EXPECT_EQ(second, 1.0);
        }
        // The round trip passes through the longer downsampling ring as well, so the output only
        // settles after 130 samples.
        if (n >= 130)
        {
            EXPECT_NEAR(y, 1.0, 1e-14) << n;
        }
    }
}

TEST(HalfBandOversampler, ImpulsePeaksSixtyThreeSamplesLater)
{
    HalfBandOversampler os;
    int peakAt = -1;
    double peak = 0.0;
    for (int n = 0; n < 200; ++n)
    {
        double first = 0.0, second = 0.0;
        os.upsample(n == 0 ? 1.0 : 0.0, first, second);
        const double y = os.downsample(first, second);
        if (std::abs(y) > peak)
        {
            peak = std::abs(y);
            peakAt = n;
        }
    }
    // The round trip peaks 63 input samples after the impulse, which matches the published
    // latencySamples.
    EXPECT_EQ(peakAt, HalfBandOversampler::latencySamples);
    EXPECT_EQ(peakAt, 63);
}

TEST(HalfBandOversampler, SilenceAfterResetIsExactlyZero)
{
    HalfBandOversampler os;
    for (int n = 0; n < 100; ++n)
    {
        double first = 0.0, second = 0.0;
        os.upsample(std::sin(n * 0.3), first, second);
        os.downsample(first, second);
    }
    // reset must clear all the rings, so silence afterwards gives exact zeros. first and second
    // start at 1 to show that upsample overwrites them.
    os.reset();
    for (int n = 0; n < 300; ++n)
    {
        double first = 1.0, second = 1.0;
        os.upsample(0.0, first, second);
        EXPECT_EQ(first, 0.0);
        EXPECT_EQ(second, 0.0);
        EXPECT_EQ(os.downsample(first, second), 0.0);
    }
}

TEST(HalfBandOversampler, PassbandStopbandAndHalfwayPoint)
{
    // Both directions use the same half-band filter; the interpolator carries a gain of 2.
    const Filter filters[] = { { "up", upsamplerResponse(), 2.0 }, { "down", downsamplerResponse(), 1.0 } };
    for (const Filter& f : filters)
    {
        double worstRipple = 0.0;
        // The passband is checked up to 0.4 of the input rate, in steps of 0.0025, against a
        // ripple limit of 0.001 dB.
        for (double x = 0.0; x <= 0.4; x += 0.0025)
            worstRipple = std::max(worstRipple, std::abs(responseDb(f.h, x, f.gain)));
        EXPECT_LT(worstRipple, 0.001) << f.name;

        // A half-band filter has half its amplitude (-6.02 dB) at the input Nyquist.
        EXPECT_NEAR(responseDb(f.h, 0.5, f.gain), -6.02, 0.05) << f.name;

        double worstStop = -1000.0;
        // The stopband is checked from 0.56 to the oversampled Nyquist and must stay below -75 dB.
        for (double x = 0.56; x <= 1.0; x += 0.0025)
            worstStop = std::max(worstStop, responseDb(f.h, x, f.gain));
        EXPECT_LT(worstStop, -75.0) << f.name;
    }
}

TEST(HalfBandOversampler, SineRoundTripIsDelayedAndUnchanged)
{
    const double f = 0.3; // cycles per input sample: 14.4 kHz at 48 kHz
    HalfBandOversampler os;
    double worst = 0.0;
    for (int n = 0; n < 2000; ++n)
    {
        double first = 0.0, second = 0.0;
        os.upsample(std::sin(2.0 * pi * f * n), first, second);
        const double y = os.downsample(first, second);
        if (n > 300)
            worst = std::max(worst, std::abs(y - std::sin(2.0 * pi * f * (n - 63))));
    }
    // The bound is twice the amplitude change that 0.001 dB allows, about 2.3e-4.
    EXPECT_LT(worst, 2.0 * (std::pow(10.0, 0.001 / 20.0) - 1.0));
}

TEST(HalfBandOversampler, StereoEntryPointsMatchSingleChannelCallsExactly)
{
    HalfBandOversampler a, b, pairLeft, pairRight;
    for (int n = 0; n < 1000; ++n)
    {
        const double l = std::sin(n * 0.731) * 0.9, r = std::cos(n * 0.1234) - 0.5;
        double a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0, p1 = 0.0, p2 = 0.0, q1 = 0.0, q2 = 0.0;
        a.upsample(l, a1, a2);
        b.upsample(r, b1, b2);
        // The stereo call must give the same bits as two separate mono calls on the same inputs.
        HalfBandOversampler::upsampleStereo(pairLeft, pairRight, l, r, p1, p2, q1, q2);
        ASSERT_EQ(a1, p1);
        ASSERT_EQ(a2, p2);
        ASSERT_EQ(b1, q1);
        ASSERT_EQ(b2, q2);
        // Something nonlinear in between, as in the chain.
        a1 = std::tanh(2.0 * a1);
        p1 = std::tanh(2.0 * p1);
        double yl = 0.0, yr = 0.0;
        HalfBandOversampler::downsampleStereo(pairLeft, pairRight, p1, p2, q1, q2, yl, yr);
        ASSERT_EQ(a.downsample(a1, a2), yl);
        ASSERT_EQ(b.downsample(b1, b2), yr);
    }
}

TEST(HalfBandOversampler, SameResultsAsAPlainRingSummedInOrder)
{
    // The doubled, split rings are only a faster layout: the arithmetic (each sum in tap
    // order) is that of a plain modulo ring, so the outputs agree bit for bit.
    HalfBandOversampler os;
    // Each ring is long enough for the oldest sample read: offset 63 for up, and 2 * 63 = 126 for
    // down.
    std::vector<double> up(128, 0.0), down(258, 0.0);
    int upIndex = 0, downIndex = 0;
    const auto at = [](const std::vector<double>& ring, int index) {
        const int n = static_cast<int>(ring.size());
        // The double modulo wraps negative indices back into the ring.
        return ring[static_cast<size_t>(((index % n) + n) % n)];
    };
    for (int n = 0; n < 3000; ++n)
    {
        const double x = std::sin(n * 0.0731) * 0.9 + ((n * 7919) % 101) * 0.003;
        upIndex = (upIndex + 1) % 128;
        up[static_cast<size_t>(upIndex)] = x;
        double sum = 0.0;
        for (int i = 0; i < 64; ++i)
            sum += os.tap(i) * at(up, upIndex - i);
        // The first output is twice the 64-tap sum. The second is the input delayed by 31 samples,
        // with no filtering.
        const double first = 2.0 * sum, second = at(up, upIndex - 31);

        double f = 0.0, s = 0.0;
        os.upsample(x, f, s);
        ASSERT_EQ(f, first);
        ASSERT_EQ(s, second);

        const double shapedFirst = std::tanh(3.0 * first), shapedSecond = std::atan(3.0 * second);
        // The down ring takes both shaped samples per call. The taps apply at even offsets 2j, and
        // the sample at offset 63 is weighted by 0.5.
        downIndex = (downIndex + 1) % 258;
        down[static_cast<size_t>(downIndex)] = shapedFirst;
        double downSum = 0.0;
        for (int j = 0; j < 64; ++j)
            downSum += os.tap(j) * at(down, downIndex - 2 * j);
        // The expected value is formed before shapedSecond is written, so the second sample only
        // enters later calls.
        const double expected = 0.5 * at(down, downIndex - 63) + downSum;
        downIndex = (downIndex + 1) % 258;
        down[static_cast<size_t>(downIndex)] = shapedSecond;

        ASSERT_EQ(os.downsample(shapedFirst, shapedSecond), expected) << n;
    }
}

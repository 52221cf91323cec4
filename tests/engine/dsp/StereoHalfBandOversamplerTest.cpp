#include "engine/dsp/StereoHalfBandOversampler.h"
#include "engine/dsp/HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{
// Uniform noise in -1..1 from a plain xorshift32.
double noise(std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
}
} // namespace

// The stereo form must give every channel exactly what one oversampler per channel gives, so
// that the chain's output does not change with it: up, a shaper in between that treats the
// two oversampled values differently, and down, across a reset in the middle.
TEST(StereoHalfBandOversampler, MatchesOneOversamplerPerChannelBitForBit)
{
    StereoHalfBandOversampler stereo;
    HalfBandOversampler left, right;
    std::uint32_t state = 0x2545F491u;
    for (int n = 0; n < 3000; ++n)
    {
        if (n == 1700)
        {
            stereo.reset();
            left.reset();
            right.reset();
        }
        // Different signals per channel, including an exact zero, a negative zero and big values.
        const double l = n % 97 == 0 ? 0.0 : noise(state) * (n % 7 == 0 ? 1e6 : 1.0);
        const double r = n % 89 == 0 ? -0.0 : noise(state) * 0.25;

        double lf = 0.0, ls = 0.0, rf = 0.0, rs = 0.0;
        stereo.upsample(l, r, lf, ls, rf, rs);
        double elf = 0.0, els = 0.0, erf = 0.0, ers = 0.0;
        left.upsample(l, elf, els);
        right.upsample(r, erf, ers);
        ASSERT_EQ(lf, elf) << n;
        ASSERT_EQ(ls, els) << n;
        ASSERT_EQ(rf, erf) << n;
        ASSERT_EQ(rs, ers) << n;

        const auto shape = [](double x) { return std::tanh(3.0 * x); };
        double outLeft = 0.0, outRight = 0.0;
        stereo.downsample(shape(lf), ls, rf, shape(rs), outLeft, outRight);
        ASSERT_EQ(outLeft, left.downsample(shape(elf), els)) << n;
        ASSERT_EQ(outRight, right.downsample(erf, shape(ers))) << n;
    }
}

// 63 samples late at unity gain, like the mono form.
TEST(StereoHalfBandOversampler, ImpulseComesOutAtTheLatency)
{
    StereoHalfBandOversampler stereo;
    int peakAt = -1;
    double peak = 0.0;
    for (int n = 0; n < 200; ++n)
    {
        double lf = 0.0, ls = 0.0, rf = 0.0, rs = 0.0;
        stereo.upsample(n == 0 ? 1.0 : 0.0, 0.0, lf, ls, rf, rs);
        double l = 0.0, r = 0.0;
        stereo.downsample(lf, ls, rf, rs, l, r);
        EXPECT_EQ(r, 0.0);
        if (std::abs(l) > peak)
        {
            peak = std::abs(l);
            peakAt = n;
        }
    }
    EXPECT_EQ(peakAt, StereoHalfBandOversampler::latencySamples);
    EXPECT_GT(peak, 0.9);
}

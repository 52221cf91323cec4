/*
 * Tests Dither, which quantises samples to the grid of a chosen word length using triangular
 * dither from a 32-bit xorshift generator. setSettings picks the bit depth and getStep reports the
 * grid step. process draws from the generator, rounds the sample to the grid and clips it.
 * getState exposes the generator, so the exact sequence from Dither::seed can be checked. Word
 * lengths of zero or below make process a bit-exact pass-through that leaves the generator
 * untouched.
 */
#include "engine/dsp/Dither.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{
// Full scale spans 32768 steps on each side, so one 16-bit step is 2^-15.
constexpr double step16 = 1.0 / 32768.0;

bool onGrid(double y, double step)
{
    // The step is a power of two, so the division is exact and an on-grid sample gives a whole
    // number.
    const double k = y / step;
    return k == std::floor(k);
}
} // namespace

TEST(Dither, StepFollowsTheWordLength)
{
    Dither d;
    d.setSettings(16);
    EXPECT_EQ(d.getStep(), step16);
    d.setSettings(24);
    EXPECT_EQ(d.getStep(), 1.0 / 8388608.0);
    d.setSettings(0);
    EXPECT_EQ(d.getStep(), 0.0);
}

TEST(Dither, FirstDrawsFromTheFixedSeed)
{
    // Worked out separately with 32-bit wrap-around: the xorshift32 states after each draw,
    // and the first four 16-bit outputs for the given inputs (in steps).
    Dither d;
    // Before any draw, the state is the fixed seed.
    EXPECT_EQ(d.getState(), 0x9e3779b9u);
    d.setSettings(16);
    struct Draw
    {
        double inSteps;
        std::uint32_t stateAfter;
        double outSteps;
    };
    // Each row gives the input in steps, the generator state after the draw, and the expected
    // output in steps.
    const Draw draws[] = {
        { 0.0, 0xe02e553eu, -1.0 },
        { 0.3, 0x0183a8b5u, 1.0 },
        { -0.3, 0xf989d237u, 0.0 },
        { 0.0, 0xfcfbedbfu, 0.0 },
    };
    for (const Draw& draw : draws)
    {
        EXPECT_EQ(d.process(draw.inSteps * step16), draw.outSteps * step16);
        EXPECT_EQ(d.getState(), draw.stateAfter);
    }
}

TEST(Dither, SixteenBitsPutsEverySampleOnTheGrid)
{
    Dither d;
    d.setSettings(16);
    for (int i = 0; i < 200000; ++i)
    {
        const double x = 1.2 * std::sin(i * 0.001234) * std::cos(i * 0.0000371);
        const double y = d.process(x);
        ASSERT_TRUE(onGrid(y, step16)) << x;
        // The clip range is the asymmetric 16-bit range, from -1 up to 32767/32768.
        ASSERT_LE(y, 32767.0 / 32768.0);
        ASSERT_GE(y, -1.0);
        // The rounding error is at most half a step and the triangular dither adds at most one
        // more, so the output stays within 1.5 steps of the clipped input.
        ASSERT_LE(std::abs(y - std::clamp(x, -1.0, 32767.0 / 32768.0)), 1.5 * step16 + 1e-15);
    }
    for (double x : { 1.0, 5.0, -1.0, -3.0 })
    {
        const double y = d.process(x);
        // Inputs at or beyond full scale land exactly on the rails, whatever the dither.
        EXPECT_EQ(y, x > 0 ? 32767.0 / 32768.0 : -1.0);
    }
}

TEST(Dither, SilenceBecomesZeroOrOneStep)
{
    Dither d;
    d.setSettings(16);
    int seen[3] = { 0, 0, 0 };
    for (int i = 0; i < 10000; ++i)
    {
        const double y = d.process(0.0);
        ASSERT_TRUE(y == 0.0 || y == step16 || y == -step16) << y;
        // Adding 1 maps the outputs -1, 0 and +1 steps to slots 0, 1 and 2 of seen.
        ++seen[static_cast<int>(y / step16) + 1];
    }
    for (int count : seen)
        EXPECT_GT(count, 0);
}

TEST(Dither, TriangularDitherIsUnbiasedWithAQuarterStepSquaredOfNoise)
{
    // TPDF dither of plus or minus one step makes the rounding error independent of the
    // input: mean zero, variance step^2/12 (rounding) + step^2/6 (dither) = step^2/4.
    Dither d;
    d.setSettings(16);
    for (double frac : { 0.0, 0.25, 0.5, 0.8 })
    {
        // Offsetting by 1000 steps keeps every sample far from the clip points while the
        // fractional part moves across a step.
        const double x = (1000.0 + frac) * step16;
        const int n = 200000;
        double sum = 0.0, sumSq = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double e = (d.process(x) - x) / step16;
            sum += e;
            sumSq += e * e;
        }
        EXPECT_NEAR(sum / n, 0.0, 0.01) << frac;
        EXPECT_NEAR(sumSq / n, 0.25, 0.01) << frac;
    }
}

TEST(Dither, TwentyFourBitsUsesItsOwnGrid)
{
    Dither d;
    d.setSettings(24);
    const double step = 1.0 / 8388608.0;
    for (int i = 0; i < 10000; ++i)
    {
        const double y = d.process(0.7 * std::sin(i * 0.01));
        ASSERT_TRUE(onGrid(y, step));
        // The top of the 24-bit grid is 1 - 2^-23.
        ASSERT_LE(y, 1.0 - step);
    }
}

TEST(Dither, ZeroOrNegativeBitsLeaveSamplesBitExactAndKeepTheGenerator)
{
    for (std::int32_t bits : { 0, -1, -16 })
    {
        Dither d;
        d.setSettings(bits);
        for (double x : { 0.123456789123, -0.99999999, 1.5, 1e-300, -0.0 })
            EXPECT_EQ(d.process(x), x);
        // The state still equals the seed, so no draw was made.
        EXPECT_EQ(d.getState(), Dither::seed);
    }
    // Switching on later starts from the untouched seed.
    Dither d;
    d.setSettings(0);
    d.process(0.3);
    d.setSettings(16);
    // The first draw after switching on gives -1 step for silence, the same as the first row of
    // FirstDrawsFromTheFixedSeed.
    EXPECT_EQ(d.process(0.0), -step16);
}

/*
 * Checks that each block or vector kernel gives the same bits as its one-sample scalar form, at
 * every vector level the parametrised fixture supplies. The kernels covered are the half-band
 * oversampler, the true-peak detector, the biquad series, the near-math passes and the saturator.
 * A separate test bounds the scalar near-math functions against the standard library within 1e-12.
 * Inputs come from a deterministic xorshift source that mixes in zeros, negative zeros and large
 * values. Block lengths are chosen so every lane remainder occurs, and state carries across blocks
 * so history handling is exercised too.
 */
#include "engine/dsp/BiquadSeries.h"
#include "engine/dsp/NearMath.h"
#include "engine/dsp/NearMathBlock.h"
#include "engine/dsp/Saturator.h"
#include "engine/dsp/StereoHalfBandOversampler.h"
#include "engine/measure/TruePeakDetector.h"
#include "engine/support/VectorLevel.h"
#include "tests/engine/AtEveryVectorLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Uniform noise in -1..1, with now and then an exact zero, a negative zero or a large value.
class Noise
{
public:
    // Each call advances a 64-bit xorshift generator, so the sequence depends only on the fixed
    // seed.
    double next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The top 53 bits scaled by 2 / 2^53 lie in [0, 2), and subtracting 1 maps them to [-1,
        // 1).
        const double u = static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
        // About one draw in 101 each gives 0.0, -0.0 or a value 1e5 times larger.
        const auto pick = state % 101;
        return pick == 0 ? 0.0 : pick == 1 ? -0.0 : pick == 2 ? u * 1e5 : u;
    }

private:
    // The seed is nonzero because xorshift maps zero to zero forever.
    std::uint64_t state = 0x853c49e6748fea9bull;
};

// This compares bit patterns, so 0.0 and -0.0 count as different even though == treats them as
// equal.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The empty subclass gives the level-parametrised suite its own name for the instantiation at the
// end.
class KernelLevels : public AtEveryVectorLevel
{
};

// Block lengths that leave every remainder of the lane counts, and the largest block.
const int blockLengths[] = { 1, 3, 8, 17, 64, 100, 255, 256, 7, 129 };
} // namespace

// The oversampler's block kernels against its one-sample-at-a-time form on random input: the
// same bits, whatever the block lengths and wherever the histories move back to the front.
TEST_P(KernelLevels, HalfBandBlocksMatchSampleBySample)
{
    // Both instances keep their histories across all 40 rounds, so block boundaries fall in
    // different places against the stored history.
    StereoHalfBandOversampler blocked, single;
    Noise noise;
    for (int round = 0; round < 40; ++round)
    {
        const int n = blockLengths[round % 10];
        std::vector<double> l(n), r(n), lf(n), ls(n), rf(n), rs(n), outL(n), outR(n);
        for (int k = 0; k < n; ++k)
        {
            l[k] = noise.next();
            r[k] = noise.next();
        }
        // Upsampling yields two values per input sample for each channel. Each must match the
        // scalar upsample exactly.
        blocked.upsampleBlock(l.data(), r.data(), n, lf.data(), ls.data(), rf.data(), rs.data());
        for (int k = 0; k < n; ++k)
        {
            double a, b, c, d;
            single.upsample(l[k], r[k], a, b, c, d);
            ASSERT_TRUE(sameBits(a, lf[k]) && sameBits(b, ls[k]) && sameBits(c, rf[k]) && sameBits(d, rs[k]))
                << "up, round " << round << " sample " << k;
        }
        // Something in between that treats the two values of a pair differently.
        for (int k = 0; k < n; ++k)
        {
            // Fresh noise in one half and halving the other make the two values of each pair
            // differ. A kernel that swapped or merged them would then fail.
            lf[k] = noise.next();
            rs[k] *= 0.5;
        }
        blocked.downsampleBlock(lf.data(), ls.data(), rf.data(), rs.data(), n, outL.data(), outR.data());
        for (int k = 0; k < n; ++k)
        {
            double a, b;
            single.downsample(lf[k], ls[k], rf[k], rs[k], a, b);
            ASSERT_TRUE(sameBits(a, outL[k]) && sameBits(b, outR[k])) << "down, round " << round << " sample " << k;
        }
    }
}

TEST_P(KernelLevels, TruePeakBlocksMatchSampleBySample)
{
    TruePeakDetector blocked, single;
    Noise noise;
    for (int round = 0; round < 40; ++round)
    {
        const int n = blockLengths[round % 10];
        std::vector<double> x(n), peaks(n);
        for (double& v : x)
            v = noise.next();
        // The block form writes one detector output per input sample, and its state carries to the
        // next round.
        blocked.processBlock(x.data(), peaks.data(), n);
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE(sameBits(single.process(x[k]), peaks[k])) << "round " << round << " sample " << k;
    }
}

// Sections in series with their states in registers (with four lanes, as a wavefront over the
// sections) against the pairs' own process, at every level.
TEST_P(KernelLevels, BiquadSeriesMatchesSectionBySection)
{
    Noise noise;
    // Every section count up to the maximum is tried, covering each grouping of sections into
    // lanes.
    for (int count = 1; count <= BiquadSeries::maxSections; ++count)
    {
        std::vector<Biquad> left(count), right(count);
        for (int k = 0; k < count; ++k)
        {
            // Bells on the left and high shelves on the right vary in frequency, Q and gain. A
            // section or channel taken out of order would therefore change the result.
            left[k].c = designBiquad(BiquadType::bell, 48000.0, 100.0 * (k + 1), 0.7 + 0.1 * k, 3.0 - k);
            right[k].c = designBiquad(BiquadType::highShelf, 48000.0, 900.0 * (k + 1), 0.71, -2.0 + k);
        }
        // These copies are processed by the scalar path from identical starting state.
        std::vector<Biquad> leftSingle = left, rightSingle = right;
        // run takes arrays of section pointers and updates the sections' state in place.
        std::vector<Biquad*> l(count), r(count);
        for (int k = 0; k < count; ++k)
        {
            l[k] = &left[k];
            r[k] = &right[k];
        }
        for (const int n : blockLengths)
        {
            std::vector<double> a(n), b(n);
            for (int i = 0; i < n; ++i)
            {
                a[i] = noise.next();
                b[i] = noise.next();
            }
            std::vector<double> a0 = a, b0 = b;
            BiquadSeries::run(l.data(), r.data(), count, a.data(), b.data(), n);
            for (int i = 0; i < n; ++i)
            {
                double x = a0[i], y = b0[i];
                for (int k = 0; k < count; ++k)
                {
                    x = leftSingle[k].process(x);
                    y = rightSingle[k].process(y);
                }
                ASSERT_TRUE(sameBits(x, a[i]) && sameBits(y, b[i])) << count << " sections, sample " << i;
            }
        }
        // After all blocks, each section's stored z1 and z2 must also match the scalar path bit
        // for bit.
        for (int k = 0; k < count; ++k)
            EXPECT_TRUE(sameBits(left[k].z1, leftSingle[k].z1) && sameBits(left[k].z2, leftSingle[k].z2)
                        && sameBits(right[k].z1, rightSingle[k].z1) && sameBits(right[k].z2, rightSingle[k].z2))
                << count << " sections, section " << k;
    }
}

// The near functions against the library over the ranges the engine uses: within 1e-12 of the
// library's value relative to it (sin where it crosses zero: absolutely).
TEST(NearMath, AgreesWithTheLibrary)
{
    // A 64-bit linear congruential step gives this test its own reproducible stream.
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    const auto uniform = [&state] { // -1..1
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    };
    // The 1e-300 floor avoids dividing by zero when the library value is zero.
    const auto relative = [](double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); };
    double worst[6] = {};
    for (int i = 0; i < 200000; ++i)
    {
        const double u = uniform();
        const double v = std::fabs(uniform());
        // A log-spread magnitude tests small and large arguments alike.
        const double x = u * 40.0 * std::pow(10.0, -8.0 * v); // tanh and expm1 from 1e-7 to 40
        worst[0] = std::max(worst[0], relative(nearmath::tanh(x), std::tanh(x)));
        const double e = u * 60.0;
        worst[1] = std::max(worst[1], relative(nearmath::exp(e), std::exp(e)));
        // With v in [0, 1] and u in [-1, 1], the exponent runs from -14 to 2.
        const double level = std::pow(10.0, -12.0 * v + 2.0 * u); // 1e-14 .. 100
        worst[2] = std::max(worst[2], relative(nearmath::log10(level), std::log10(level)));
        // This spans -174 to +24 dB.
        const double db = -150.0 * v + 24.0 * u;
        worst[3] = std::max(worst[3], relative(nearmath::decibelsToGain(db), std::pow(10.0, db / 20.0)));
        const double small = u * 0.125;
        worst[4] = std::max(worst[4], relative(nearmath::expSmall(small), std::exp(small)));
        // Sine is compared absolutely, because relative error is unbounded near its zero
        // crossings.
        const double phase = v;
        worst[5] =
            std::max(worst[5], std::fabs(nearmath::sinTurns(phase) - std::sin(2.0 * 3.14159265358979323846 * phase)));
    }
    const char* names[] = { "tanh", "exp", "log10", "decibelsToGain", "expSmall", "sinTurns" };
    for (int f = 0; f < 6; ++f)
        EXPECT_LT(worst[f], 1e-12) << names[f];
}

// The vector passes against their scalar twins, lane for lane, at every level.
TEST_P(KernelLevels, NearMathPassesMatchTheScalarFunctions)
{
    Noise noise;
    for (const int n : blockLengths)
    {
        std::vector<double> x(n), out(n);
        for (double& v : x)
            v = noise.next() * 3.0;
        // tanhOf must equal tanh(x × 2.5 + 0.25). The zero-offset call below checks that form as
        // well.
        nearmath::tanhOf(x.data(), out.data(), n, 2.5, 0.25);
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE(sameBits(out[k], nearmath::tanh(x[k] * 2.5 + 0.25))) << k;
        nearmath::tanhOf(x.data(), out.data(), n, 2.5, 0.0);
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE(sameBits(out[k], nearmath::tanh(x[k] * 2.5))) << k;
        std::vector<double> squares(n);
        for (int k = 0; k < n; ++k)
            squares[k] = x[k] * x[k] * 1e-3; // mean squares are never negative
        // The squares are scaled to be non-negative. Each root times the factor must match
        // std::sqrt exactly.
        nearmath::rootsOf(squares.data(), out.data(), n, 1.41421356);
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE(sameBits(out[k], std::sqrt(squares[k]) * 1.41421356)) << k;
        nearmath::levelsToDecibels(x.data(), out.data(), n, -120.0);
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE(sameBits(out[k], nearmath::levelToDecibels(x[k], -120.0))) << k;
        // Levels under the given one count as 0 dB; runs of them skip the logarithm.
        for (const double from : { 0.0, 0.5, 2.0, 4.0 })
        {
            // For each threshold, inputs below it must give exactly 0 and the rest the scalar dB
            // value. Thresholds up to 4 exceed most of the ±3 inputs, which tests long skipped
            // runs.
            nearmath::levelsToDecibelsFrom(x.data(), out.data(), n, -120.0, from);
            for (int k = 0; k < n; ++k)
            {
                const double expected = x[k] < from ? 0.0 : nearmath::levelToDecibels(x[k], -120.0);
                ASSERT_TRUE(sameBits(out[k], expected)) << k << " from " << from;
            }
        }
        nearmath::sinTurnsOf(x.data(), out.data(), n, 3.0);
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE(sameBits(out[k], nearmath::sinTurns(3.0 * x[k]))) << k;
        // Scaling by 40 turns the inputs into dB values of mostly ±120 for the gain conversion.
        for (double& v : x)
            v *= 40.0;
        nearmath::decibelsToGains(x.data(), out.data(), n);
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE(sameBits(out[k], nearmath::decibelsToGain(x[k]))) << k;
    }
}

TEST_P(KernelLevels, SaturatorBlocksMatchSampleBySample)
{
    Noise noise;
    for (const WarmthType type : { WarmthType::tape, WarmthType::tube, WarmthType::console })
    {
        // Each warmth type gets its own saturator with the same settings.
        Saturator s;
        s.setSettings(type, 9.0, 0.7);
        std::vector<double> x(300), out(300);
        for (double& v : x)
            v = noise.next();
        s.processBlock(x.data(), out.data(), 300);
        // Processing sample by sample after the block must reproduce the block output exactly.
        for (int k = 0; k < 300; ++k)
            ASSERT_TRUE(sameBits(out[k], s.process(x[k]))) << k;
        // The in-place call must match the out-of-place result, so the kernel must not read an
        // input it has already overwritten.
        s.processBlock(x.data(), x.data(), 300); // in place
        for (int k = 0; k < 300; ++k)
            ASSERT_TRUE(sameBits(out[k], x[k])) << k;
    }
}

// Runs every KernelLevels test once per level, named by levelName.
INSTANTIATE_TEST_SUITE_P(VectorKernels, KernelLevels, AtEveryVectorLevel::levels(), AtEveryVectorLevel::levelName);

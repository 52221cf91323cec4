#include "engine/dsp/BiquadSeries.h"
#include "engine/dsp/StereoHalfBandOversampler.h"
#include "engine/measure/TruePeakDetector.h"
#include "engine/support/VectorLevel.h"

#include <gtest/gtest.h>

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
    double next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double u = static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
        const auto pick = state % 101;
        return pick == 0 ? 0.0 : pick == 1 ? -0.0 : pick == 2 ? u * 1e5 : u;
    }

private:
    std::uint64_t state = 0x853c49e6748fea9bull;
};

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class KernelLevels : public ::testing::TestWithParam<VectorLevel>
{
protected:
    void SetUp() override
    {
        if (GetParam() > supportedVectorLevel())
            GTEST_SKIP() << "this machine has no such vector instructions";
        limitVectorLevel(GetParam());
    }
    void TearDown() override { limitVectorLevel(VectorLevel::avx512); }
};

std::string levelName(const ::testing::TestParamInfo<VectorLevel>& level)
{
    const char* names[] = { "baseline", "avx2", "avx512" };
    return names[static_cast<int>(level.param)];
}

// Block lengths that leave every remainder of the lane counts, and the largest block.
const int blockLengths[] = { 1, 3, 8, 17, 64, 100, 255, 256, 7, 129 };
} // namespace

// The oversampler's block kernels against its one-sample-at-a-time form on random input: the
// same bits, whatever the block lengths and wherever the histories move back to the front.
TEST_P(KernelLevels, HalfBandBlocksMatchSampleBySample)
{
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
        blocked.processBlock(x.data(), peaks.data(), n);
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE(sameBits(single.process(x[k]), peaks[k])) << "round " << round << " sample " << k;
    }
}

// Sections in series with their states in registers against the pairs' own process.
TEST(BiquadSeries, MatchesSectionBySection)
{
    Noise noise;
    for (int count = 1; count <= BiquadSeries::maxSections; ++count)
    {
        std::vector<Biquad> left(count), right(count);
        for (int k = 0; k < count; ++k)
        {
            left[k].c = designBiquad(BiquadType::bell, 48000.0, 100.0 * (k + 1), 0.7 + 0.1 * k, 3.0 - k);
            right[k].c = designBiquad(BiquadType::highShelf, 48000.0, 900.0 * (k + 1), 0.71, -2.0 + k);
        }
        std::vector<Biquad> leftSingle = left, rightSingle = right;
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
        for (int k = 0; k < count; ++k)
            EXPECT_TRUE(sameBits(left[k].z1, leftSingle[k].z1) && sameBits(right[k].z2, rightSingle[k].z2));
    }
}

INSTANTIATE_TEST_SUITE_P(VectorKernels, KernelLevels,
                         ::testing::Values(VectorLevel::baseline, VectorLevel::avx2, VectorLevel::avx512), levelName);

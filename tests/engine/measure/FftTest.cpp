/*
 * Checks fftInPlace in four ways: against a direct DFT on pseudo-random input at several
 * power-of-two sizes, and against two exact closed-form spectra, a unit impulse and a single sine.
 * It also checks that size one comes back unchanged and that sizes which are not powers of two are
 * refused with the data untouched. pseudoRandomSignal and directDft supply the reference values.
 * fftInPlace overwrites its argument, so the tests transform a copy and keep the input for
 * comparison.
 */
#include "engine/measure/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<std::complex<double>> pseudoRandomSignal(std::size_t n, std::uint32_t seed)
{
    std::vector<std::complex<double>> x(n);
    std::uint32_t state = seed;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits of the state divided by 2^24 fall in [0, 1), so the result lies in
        // [-0.5, 0.5).
        return static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    };
    for (auto& v : x)
    {
        // The real part takes the first draw and the imaginary part the second.
        const double re = next();
        v = { re, next() };
    }
    return x;
}

// The textbook definition, one bin at a time (angles reduced exactly via k*n mod N).
std::vector<std::complex<double>> directDft(const std::vector<std::complex<double>>& x)
{
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum = 0.0;
        for (std::size_t i = 0; i < n; ++i)
        {
            // For example, n = 8, k = 5, i = 7 gives 35 mod 8 = 3 and an angle of -3π/4. The
            // reduction keeps cos and sin at small arguments even when k*i is large.
            const double angle = -2.0 * pi * static_cast<double>((k * i) % n) / static_cast<double>(n);
            sum += x[i] * std::complex<double>(std::cos(angle), std::sin(angle));
        }
        out[k] = sum;
    }
    return out;
}
} // namespace

class FftAgainstDirectDft : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(FftAgainstDirectDft, MatchesTheDefinition)
{
    const std::size_t n = GetParam();
    // The seed depends on n, so each size gets its own signal.
    const auto input = pseudoRandomSignal(n, 0x9e3779b9u + static_cast<std::uint32_t>(n));
    const auto expected = directDft(input);

    auto data = input;
    // ASSERT stops the test here if the size is refused, before any bins are compared.
    ASSERT_TRUE(fftInPlace(data));
    double worst = 0.0;
    for (std::size_t k = 0; k < n; ++k)
        worst = std::max(worst, std::abs(data[k] - expected[k]));
    // Inputs are within +-0.5, so bins are of order sqrt(n); the running-product twiddles
    // keep the error many orders below that.
    EXPECT_LT(worst, 1e-10 * static_cast<double>(n)) << "size " << n;
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FftAgainstDirectDft, ::testing::Values(2u, 4u, 8u, 16u, 64u, 512u, 2048u));

TEST(Fft, UnitImpulseGivesOneInEveryBin)
{
    std::vector<std::complex<double>> data(8192, 0.0);
    // Every bin of an impulse's DFT is x[0] times a twiddle of angle zero, so each bin must be
    // exactly 1 + 0i, and EXPECT_EQ allows no rounding at all.
    data[0] = 1.0;
    ASSERT_TRUE(fftInPlace(data));
    for (const auto& bin : data)
    {
        EXPECT_EQ(bin.real(), 1.0);
        EXPECT_EQ(bin.imag(), 0.0);
    }
}

TEST(Fft, SizeOneIsLeftAsItIs)
{
    std::vector<std::complex<double>> data { { 0.25, -3.0 } };
    EXPECT_TRUE(fftInPlace(data));
    EXPECT_EQ(data[0], std::complex<double>(0.25, -3.0));
}

TEST(Fft, SineLandsInItsBinPair)
{
    const std::size_t n = 1024;
    std::vector<std::complex<double>> data(n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = std::sin(2.0 * pi * 37.0 * static_cast<double>(i) / static_cast<double>(n));
    ASSERT_TRUE(fftInPlace(data));
    for (std::size_t k = 0; k < n; ++k)
    {
        const double expected = (k == 37 || k == n - 37) ? n / 2.0 : 0.0;
        EXPECT_NEAR(std::abs(data[k]), expected, 1e-9) << "bin " << k;
    }
}

TEST(Fft, RefusesSizesThatAreNotPowersOfTwo)
{
    // Zero is included as a size. 8191 and 8193 sit either side of 8192, which the impulse test
    // accepts.
    for (std::size_t n : { 0u, 3u, 6u, 12u, 1000u, 8191u, 8193u })
    {
        const auto input = pseudoRandomSignal(n, 7u);
        auto data = input;
        EXPECT_FALSE(fftInPlace(data)) << "size " << n;
        // A refused size must leave every sample exactly as it was.
        EXPECT_EQ(data, input) << "size " << n;
    }
}

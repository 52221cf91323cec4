/*
 * Tests the analyser's long-term stereo spectrum: the octave-band read-out, the side-to-mid ratio,
 * skipping silent or unusable input, decay, and its handling of bad sample rates. Each test builds
 * a deterministic signal from the seeded noise, pink-noise or sine helpers and feeds it to
 * accumulateSong, or to addFrame directly. The result is checked against values worked out apart
 * from the analyser. expectedBands rebuilds the band read-out from a chosen power density, using
 * its own band edges from bandBins and the same midrange normalisation, so a band-edge or scaling
 * change in the analyser shows up as a mismatch.
 */
#include "engine/measure/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
// fftSize sets both the frame length the tests size their signals by (n - 1 is too short, n * 4 is
// four frames) and the bin spacing sampleRate / n that bandBins uses.
constexpr int n = SpectrumAnalyser::fftSize;

// Xorshift generator over 32 bits, so every seed gives a fixed, repeatable sequence; a zero seed
// would stay zero and return -1 forever, and every test passes a nonzero seed.
class Noise
{
public:
    explicit Noise(std::uint32_t seed) : state(seed) {}

    // Uniform in -1..1.
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits (0 to 16777215) divided by 2^23 give 0 to just under 2, and subtracting
        // 1 moves that to -1 up to just under 1.
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }

private:
    std::uint32_t state;
};

// The default gain of 0.3 keeps every sample within -0.3..0.3; different seeds give channels that
// are unrelated to each other.
std::vector<float> whiteNoise(std::size_t count, std::uint32_t seed, double gain = 0.3)
{
    Noise noise(seed);
    std::vector<float> x(count);
    for (auto& v : x)
        v = static_cast<float>(gain * noise.next());
    return x;
}

// White noise through a bank of one-pole filters whose sum approximates a 1/f spectrum
// within about +-0.05 dB from ~10 Hz to near half the rate (the widely used "refined"
// pinking filter for 44.1 kHz).
std::vector<float> pinkNoise(std::size_t count, std::uint32_t seed)
{
    Noise noise(seed);
    std::vector<float> x(count);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& v : x)
    {
        const double white = noise.next() * 0.05;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        v = static_cast<float>(b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362);
        // b6 is set after it has been summed, so each output sample uses the previous sample's
        // white term, a one-sample delay.
        b6 = white * 0.115926;
    }
    return x;
}

std::vector<float> sine(std::size_t count, double frequency, double sampleRate, double amplitude)
{
    std::vector<float> x(count);
    for (std::size_t i = 0; i < count; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * pi * frequency * static_cast<double>(i) / sampleRate));
    return x;
}

// The band edges as documented, turned into bin counts independently of the analyser.
struct Band
{
    int first;
    int last;
};

// Band b is one octave around its centre, from centre / sqrt(2) to centre * sqrt(2); the lowest
// band starts at 22 Hz, and the highest band stops at Nyquist or 22600 Hz, whichever is lower.
// Example: band 5 at 48 kHz covers 707.1 to 1414.2 Hz.
Band bandBins(int b, double sampleRate)
{
    const double centres[] = { 31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000 };
    double lo = centres[b] / std::sqrt(2.0), hi = centres[b] * std::sqrt(2.0);
    if (b == 0)
        lo = 22.0;
    if (b == 9)
        hi = std::min(sampleRate / 2.0, 22600.0);
    const double df = sampleRate / n;
    // The first bin is at least 1, so the DC bin is never counted, and the last bin is capped at n
    // / 2, the Nyquist bin. If lo lies above hi, first comes out past last and the band has no
    // bins.
    return { std::max(static_cast<int>(std::ceil(lo / df)), 1),
             std::min(static_cast<int>(std::floor(hi / df)), n / 2) };
}

// Expected read-out for a spectrum whose power per bin is density(frequency).
template <typename Density>
BandCurve expectedBands(double sampleRate, Density density)
{
    BandCurve level {};
    for (int b = 0; b < 10; ++b)
    {
        const Band band = bandBins(b, sampleRate);
        double sum = 0.0;
        for (int k = band.first; k <= band.last; ++k)
            sum += density(k * sampleRate / n);
        // The 1e-30 keeps log10 finite for a band with no bins; that band reads -300 dB, which the
        // -60 floor below then raises.
        level[static_cast<std::size_t>(b)] = 10.0 * std::log10(sum + 1e-30);
    }
    // The reference is the mean of bands 2 to 7 (125 Hz to 4 kHz), so 0 dB means the midrange
    // average and the absolute signal level drops out.
    double mid = 0.0;
    for (int b = 2; b <= 7; ++b)
        mid += level[static_cast<std::size_t>(b)];
    mid /= 6.0;
    for (double& l : level)
        l = std::max(l - mid, -60.0);
    return level;
}
} // namespace

TEST(SpectrumAnalyser, WhiteNoiseRisesWithBandWidth)
{
    const double fs = 48000.0;
    const auto left = whiteNoise(static_cast<std::size_t>(fs * 30), 1u);
    const auto right = whiteNoise(left.size(), 2u);
    SpectrumAnalyser analyser;
    ASSERT_TRUE(analyser.accumulateSong(left.data(), right.data(), static_cast<std::int64_t>(left.size())));

    const BandCurve bands = analyser.getOctaveBands(fs);
    // With a flat density each band's sum is just its bin count, and the count doubles from one
    // octave to the next.
    const BandCurve expected = expectedBands(fs, [](double) { return 1.0; });
    // Band 0 gets a looser tolerance because it spans only 22 to 44.5 Hz, the fewest bins, so its
    // noise estimate varies most.
    for (std::size_t b = 0; b < 10; ++b)
        EXPECT_NEAR(bands[b], expected[b], b == 0 ? 0.6 : 0.3) << "band " << b;
    // About 3 dB per octave in the well-resolved bands.
    for (std::size_t b = 3; b < 9; ++b)
        EXPECT_NEAR(bands[b] - bands[b - 1], 3.0, 0.3) << "band " << b;
}

TEST(SpectrumAnalyser, PinkNoiseIsFlatAcrossTheOctaves)
{
    const double fs = 44100.0;
    const auto left = pinkNoise(static_cast<std::size_t>(fs * 30), 3u);
    const auto right = pinkNoise(left.size(), 4u);
    SpectrumAnalyser analyser;
    ASSERT_TRUE(analyser.accumulateSong(left.data(), right.data(), static_cast<std::int64_t>(left.size())));

    const BandCurve bands = analyser.getOctaveBands(fs);
    // With a 1/f density each octave has twice the bins at half the power per bin, so every full
    // octave sums to nearly the same value.
    const BandCurve expected = expectedBands(fs, [](double f) { return 1.0 / f; });
    // Bands 0 and 9 are left out: band 0 starts at 22 Hz, and at 44.1 kHz band 9 is cut at 22050
    // Hz, so neither is a full octave.
    for (std::size_t b = 1; b <= 8; ++b)
    {
        EXPECT_NEAR(bands[b], expected[b], 0.5) << "band " << b;
        EXPECT_NEAR(bands[b], 0.0, 1.0) << "band " << b;
    }
}

TEST(SpectrumAnalyser, SineShowsInItsOwnBand)
{
    const double fs = 48000.0;
    // Four frames of a 1000 Hz tone, inside band 5 (707 to 1414 Hz); the same buffer feeds both
    // channels.
    const auto left = sine(n * 4, 1000.0, fs, 0.5);
    SpectrumAnalyser analyser;
    ASSERT_TRUE(analyser.accumulateSong(left.data(), left.data(), static_cast<std::int64_t>(left.size())));
    const BandCurve bands = analyser.getOctaveBands(fs);
    // All the midrange energy sits in band 5; the other five midrange bands hold only the
    // Hann window's far leakage.
    for (std::size_t b = 0; b < 10; ++b)
    {
        if (b != 5)
        {
            // A 40 dB margin: the Hann window's far sidelobes fall off quickly, so no other band
            // may come near band 5.
            EXPECT_LT(bands[b], bands[5] - 40.0) << "band " << b;
        }
    }
}

TEST(SpectrumAnalyser, SideToMidFollowsTheStereoImage)
{
    const double fs = 48000.0;
    const auto a = whiteNoise(n * 20, 5u);
    const auto b = whiteNoise(a.size(), 6u);
    std::vector<float> inverted(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        inverted[i] = -a[i];
    const auto count = static_cast<std::int64_t>(a.size());

    SpectrumAnalyser mono;
    mono.accumulateSong(a.data(), a.data(), count);
    // Identical channels have no side signal at all, so the ratio falls far below -100 dB in both
    // ranges.
    EXPECT_LT(mono.getSideToMidDb(fs, 20, 120), -100.0);
    EXPECT_LT(mono.getSideToMidDb(fs, 300, 8000), -100.0);

    SpectrumAnalyser antiphase;
    antiphase.accumulateSong(a.data(), inverted.data(), count);
    // A channel and its negation cancel in the mid, leaving only side, so the ratio swings far
    // above +100 dB.
    EXPECT_GT(antiphase.getSideToMidDb(fs, 300, 8000), 100.0);

    // Unrelated channels of equal power: as much side as mid.
    SpectrumAnalyser wide;
    wide.accumulateSong(a.data(), b.data(), count);
    EXPECT_NEAR(wide.getSideToMidDb(fs, 300, 8000), 0.0, 0.2);

    // The lower frequency lies above the upper one, and that range reads 0 dB rather than an
    // error.
    EXPECT_EQ(wide.getSideToMidDb(fs, 5000, 4000), 0.0); // empty range
}

TEST(SpectrumAnalyser, TopBandIsEmptyAtLowRates)
{
    const double fs = 22050.0;
    const auto x = whiteNoise(n * 4, 7u);
    SpectrumAnalyser analyser;
    ASSERT_TRUE(analyser.accumulateSong(x.data(), x.data(), static_cast<std::int64_t>(x.size())));
    // At 22050 Hz band 9 would run from 11314 Hz up to a Nyquist cap of 11025 Hz, so it holds no
    // bins and reads the -60 floor.
    EXPECT_EQ(analyser.getOctaveBands(fs)[9], -60.0);
}

TEST(SpectrumAnalyser, ShortOrSilentSongsAccumulateNothing)
{
    const auto shortSong = whiteNoise(n - 1, 8u);
    SpectrumAnalyser a;
    // n - 1 samples cannot fill a single frame, so nothing is accumulated and the frame count
    // stays at zero.
    EXPECT_FALSE(a.accumulateSong(shortSong.data(), shortSong.data(), static_cast<std::int64_t>(shortSong.size())));
    EXPECT_EQ(a.getFrameCount(), 0);

    const std::vector<float> silence(n * 10, 0.0f);
    SpectrumAnalyser b;
    EXPECT_FALSE(b.accumulateSong(silence.data(), silence.data(), static_cast<std::int64_t>(silence.size())));

    // Far below audibility (frame power at or below 1e-10) counts as silence too.
    const auto hiss = whiteNoise(n * 10, 9u, 1e-6);
    SpectrumAnalyser c;
    EXPECT_FALSE(c.accumulateSong(hiss.data(), hiss.data(), static_cast<std::int64_t>(hiss.size())));
}

TEST(SpectrumAnalyser, SilentIntroDoesNotDiluteTheBalance)
{
    const double fs = 48000.0;
    const auto music = pinkNoise(n * 40, 10u);
    // The silence is n * 40 samples, exactly as long as the music appended after it.
    std::vector<float> withIntro(n * 40, 0.0f); // as long a silence as there is music
    withIntro.insert(withIntro.end(), music.begin(), music.end());

    SpectrumAnalyser plain, intro;
    plain.accumulateSong(music.data(), music.data(), static_cast<std::int64_t>(music.size()));
    intro.accumulateSong(withIntro.data(), withIntro.data(), static_cast<std::int64_t>(withIntro.size()));

    // Only the frames that reach into the music count: the silent ones are skipped.
    EXPECT_LE(intro.getFrameCount(), plain.getFrameCount() + 1);
    const BandCurve a = plain.getOctaveBands(fs);
    const BandCurve b = intro.getOctaveBands(fs);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_NEAR(a[i], b[i], 0.2) << "band " << i;
}

TEST(SpectrumAnalyser, DecayZeroKeepsOnlyTheNewestFrame)
{
    const auto noise = whiteNoise(n, 11u);
    const auto tone = sine(n, 440.0, 48000.0, 0.5);

    SpectrumAnalyser decayed, fresh;
    decayed.addFrame(noise.data(), noise.data(), 1.0);
    // A decay of 0 wipes the noise frame's power completely, so the result equals a fresh analyser
    // bit for bit, yet the frame count still counts both frames.
    decayed.addFrame(tone.data(), tone.data(), 0.0);
    fresh.addFrame(tone.data(), tone.data(), 1.0);
    EXPECT_EQ(decayed.getMidPower(), fresh.getMidPower());
    EXPECT_EQ(decayed.getSidePower(), fresh.getSidePower());
    EXPECT_EQ(decayed.getFrameCount(), 2);

    decayed.reset();
    EXPECT_EQ(decayed.getFrameCount(), 0);
    for (double p : decayed.getMidPower())
        EXPECT_EQ(p, 0.0);
}

TEST(SpectrumAnalyser, NonFiniteSamplesCountAsSilence)
{
    auto left = whiteNoise(n * 3, 12u);
    auto right = whiteNoise(left.size(), 13u);
    // The three bad samples fall in three different n-sample stretches of the song, at 100, n + 5
    // and 2n.
    left[100] = std::numeric_limits<float>::quiet_NaN();
    right[n + 5] = std::numeric_limits<float>::infinity();
    left[2 * n] = -std::numeric_limits<float>::infinity();

    SpectrumAnalyser analyser;
    // Accumulation still succeeds, so the frames not marked as silent by the bad samples must
    // still be counted.
    ASSERT_TRUE(analyser.accumulateSong(left.data(), right.data(), static_cast<std::int64_t>(left.size())));
    for (double p : analyser.getMidPower())
        ASSERT_TRUE(std::isfinite(p));
    for (double v : analyser.getOctaveBands(48000.0))
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(analyser.getSideToMidDb(48000.0, 300, 8000)));
}

TEST(SpectrumAnalyser, UnusableSampleRateReadsFlat)
{
    const auto x = whiteNoise(n * 2, 14u);
    SpectrumAnalyser analyser;
    analyser.accumulateSong(x.data(), x.data(), static_cast<std::int64_t>(x.size()));
    for (double rate :
         { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        for (double v : analyser.getOctaveBands(rate))
            EXPECT_EQ(v, 0.0);
        EXPECT_EQ(analyser.getSideToMidDb(rate, 300, 8000), 0.0);
    }
}

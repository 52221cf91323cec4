/*
 * Tests analyseSong, which measures a whole stereo float song in one call and returns a
 * SongAnalysis record. The test signals are built here: sines, xorshift noise, and runs of
 * near-full-scale samples written into a sine. Several inputs must give a record whose compared
 * fields equal a default-constructed one with valid false: under one second of audio, an unusable
 * rate, a null channel, a negative count, or a cancel flag that is already set. Digital silence is
 * measured but is still not valid. The other tests check loudness, peaks, bands, correlation, DC
 * offset, clip runs and non-finite samples.
 */
#include "engine/measure/SongAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double fs = 44100.0;

struct Song
{
    std::vector<float> left, right;
    std::int64_t count() const { return static_cast<std::int64_t>(left.size()); }
};

SongAnalysis analyse(const Song& s, double rate = fs)
{
    return analyseSong(s.left.data(), s.right.data(), s.count(), rate);
}

Song sineSong(double seconds, double amplitude, double frequency = 1000.0)
{
    Song s;
    // lround turns 0.99 s into 43659 samples and 1.0 s into exactly 44100.
    const auto n = static_cast<std::size_t>(std::lround(seconds * fs));
    for (std::size_t i = 0; i < n; ++i)
        s.left.push_back(static_cast<float>(amplitude * std::sin(2.0 * pi * frequency * static_cast<double>(i) / fs)));
    s.right = s.left;
    return s;
}

std::vector<float> noise(std::size_t n, std::uint32_t seed, double gain)
{
    std::vector<float> x(n);
    for (auto& v : x)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // The top 24 bits over 2^23 span [0, 2). Subtracting one gives [-1, 1), which is then
        // scaled by gain.
        v = static_cast<float>(gain * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0));
    }
    return x;
}

void expectDefaultRecord(const SongAnalysis& a)
{
    // Comparing with a default-constructed record ties the expectations to whatever defaults
    // SongAnalysis declares, rather than to fixed numbers.
    const SongAnalysis d;
    EXPECT_FALSE(a.valid);
    EXPECT_EQ(a.seconds, d.seconds);
    EXPECT_EQ(a.integratedLufs, d.integratedLufs);
    EXPECT_EQ(a.truePeakDbtp, d.truePeakDbtp);
    EXPECT_EQ(a.samplePeakDbfs, d.samplePeakDbfs);
    EXPECT_EQ(a.bandDb, d.bandDb);
    EXPECT_EQ(a.correlation, d.correlation);
    EXPECT_EQ(a.clipSpots, d.clipSpots);
}
} // namespace

TEST(SongAnalysis, UnderOneSecondGivesTheDefaultRecord)
{
    expectDefaultRecord(analyse(sineSong(0.99, 0.5)));
    Song oneSampleShort = sineSong(1.0, 0.5);
    // This leaves 44099 samples, one short of a second at 44.1 kHz, and that must still be
    // rejected.
    oneSampleShort.left.pop_back();
    oneSampleShort.right.pop_back();
    expectDefaultRecord(analyse(oneSampleShort));
}

TEST(SongAnalysis, UnusableInputGivesTheDefaultRecord)
{
    const Song s = sineSong(2.0, 0.5);
    // 1000 and 1e12 are finite and positive, yet both still count as unusable rates.
    for (double rate : { 0.0, -44100.0, 1000.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), 1e12 })
        expectDefaultRecord(analyse(s, rate));
    // A null left channel, with otherwise valid arguments, gives the default record.
    expectDefaultRecord(analyseSong(nullptr, s.right.data(), s.count(), fs));
    expectDefaultRecord(analyseSong(s.left.data(), s.right.data(), -5, fs));
}

TEST(SongAnalysis, SteadyToneMeasuresAsItShould)
{
    // A -20 dBFS tone in both channels: -20 LUFS, peaks at -20, PLR 0.
    const SongAnalysis a = analyse(sineSong(10.0, 0.1));
    EXPECT_TRUE(a.valid);
    EXPECT_DOUBLE_EQ(a.seconds, 10.0);
    EXPECT_NEAR(a.integratedLufs, -20.0, 0.1);
    EXPECT_NEAR(a.maxShortTermLufs, -20.0, 0.1);
    EXPECT_NEAR(a.loudnessRange, 0.0, 0.1);
    EXPECT_NEAR(a.samplePeakDbfs, -20.0, 0.01);
    EXPECT_NEAR(a.truePeakDbtp, -20.0, 0.05);
    EXPECT_NEAR(a.plr, 0.0, 0.15);
    EXPECT_DOUBLE_EQ(a.correlation, 1.0);
    EXPECT_NEAR(a.dcOffset, 0.0, 1e-6);
    EXPECT_EQ(a.clipSpots, 0);
    // There are ten band entries. The 1 kHz tone falls in band 5, which must beat every other band
    // by more than 40 dB.
    for (std::size_t b = 0; b < 10; ++b)
    {
        if (b != 5)
        {
            EXPECT_LT(a.bandDb[b], a.bandDb[5] - 40.0) << "band " << b; // the tone's band stands out
        }
    }
    // The two channels are identical, so there is no side signal and both side-to-mid ratios fall
    // below -100 dB.
    EXPECT_LT(a.bassSideToMidDb, -100.0);
    EXPECT_LT(a.sideToMidDb, -100.0);
}

TEST(SongAnalysis, BetweenOneAndThreeSecondsHasNoShortTermWindow)
{
    const SongAnalysis a = analyse(sineSong(2.5, 0.1));
    EXPECT_TRUE(a.valid);
    EXPECT_NEAR(a.integratedLufs, -20.0, 0.1);
    // With 2.5 s there is no full 3 s short-term window, so the maximum keeps -200 and the range
    // stays at 0.
    EXPECT_EQ(a.maxShortTermLufs, -200.0);
    EXPECT_EQ(a.loudnessRange, 0.0);
}

TEST(SongAnalysis, DigitalSilenceIsMeasuredButNotValid)
{
    Song s;
    s.left.assign(static_cast<std::size_t>(3 * fs), 0.0f);
    s.right = s.left;
    const SongAnalysis a = analyse(s);
    EXPECT_FALSE(a.valid);
    EXPECT_DOUBLE_EQ(a.seconds, 3.0);
    EXPECT_EQ(a.integratedLufs, -200.0);
    EXPECT_EQ(a.truePeakDbtp, -150.0);
    EXPECT_EQ(a.samplePeakDbfs, -150.0);
    // The plr value follows from the floors: true peak -150 minus loudness -200 gives 50. In the
    // steady-tone test, -20 minus -20 gives 0.
    EXPECT_EQ(a.plr, 50.0);
    EXPECT_EQ(a.correlation, 1.0);
    EXPECT_EQ(a.bandDb, BandCurve {});
    EXPECT_EQ(a.bassSideToMidDb, -60.0);
    EXPECT_EQ(a.sideToMidDb, -60.0);
    EXPECT_EQ(a.dcOffset, 0.0);
}

struct ClipCase
{
    const char* what;
    std::vector<int> runs; // lengths of runs at 0.9995, each followed by a quiet stretch
    bool rightChannel;
    int expected;
    float level = 0.9995f;
};

class ClipSpots : public ::testing::TestWithParam<ClipCase>
{
};

TEST_P(ClipSpots, CountsRunsOfThreeOrMoreOnce)
{
    const ClipCase& c = GetParam();
    Song s = sineSong(1.5, 0.25);
    // Runs start at sample 1000, and each is followed by 500 samples of the untouched sine. For
    // {3, 2, 7, 4} the runs cover 1000–1002, 1503–1504, 2005–2011 and 2512–2515. Only runs of
    // three or more count, so the two-sample run is skipped and the count is 3.
    std::size_t at = 1000;
    for (int run : c.runs)
    {
        for (int i = 0; i < run; ++i)
            (c.rightChannel ? s.right : s.left)[at + static_cast<std::size_t>(i)] = (i % 2 == 0) ? c.level : -c.level;
        at += static_cast<std::size_t>(run) + 500;
    }
    EXPECT_EQ(analyse(s).clipSpots, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Runs, ClipSpots,
                         ::testing::Values(ClipCase { "two samples", { 2 }, false, 0 },
                                           ClipCase { "three samples", { 3 }, false, 1 },
                                           ClipCase { "a thousand samples", { 1000 }, false, 1 },
                                           ClipCase { "three runs", { 3, 2, 7, 4 }, false, 3 },
                                           ClipCase { "right channel only", { 5 }, true, 1 },
                                           ClipCase { "just below the level", { 50 }, false, 0, 0.9994f },
                                           ClipCase { "full scale", { 4 }, false, 1, 1.0f }),
                         [](const ::testing::TestParamInfo<ClipCase>& testCase) {
                             std::string name;
                             // Spaces are removed because gtest parameter names must be
                             // alphanumeric; "two samples" becomes "twosamples".
                             for (const char* p = testCase.param.what; *p != '\0'; ++p)
                                 if (*p != ' ')
                                     name += *p;
                             return name;
                         });

TEST(SongAnalysis, CorrelationFollowsTheStereoImage)
{
    const auto n = static_cast<std::size_t>(4 * fs);
    const std::vector<float> a = noise(n, 1u, 0.3);
    const std::vector<float> b = noise(n, 2u, 0.3);

    Song inverted { a, a };
    for (auto& v : inverted.right)
        v = -v;
    // Negating one channel gives a correlation of exactly -1.
    EXPECT_DOUBLE_EQ(analyse(inverted).correlation, -1.0);

    Song mono { a, a };
    const SongAnalysis monoAnalysis = analyse(mono);
    EXPECT_DOUBLE_EQ(monoAnalysis.correlation, 1.0);
    EXPECT_LT(monoAnalysis.bassSideToMidDb, -100.0);
    EXPECT_LT(monoAnalysis.sideToMidDb, -100.0);

    // A partly shared image, against the correlation computed directly.
    Song mixed { a, std::vector<float>(n) };
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        // The gains 0.6 and 0.8 have squares that sum to one. The right channel keeps roughly the
        // left channel's power and shares about 0.6 of its waveform, which is the figure checked
        // below.
        mixed.right[i] = 0.6f * a[i] + 0.8f * b[i];
        // The reference is computed in double straight from the samples, with no mean removed, and
        // analyseSong must agree within 1e-9.
        lr += static_cast<double>(a[i]) * mixed.right[i];
        ll += static_cast<double>(a[i]) * a[i];
        rr += static_cast<double>(mixed.right[i]) * mixed.right[i];
    }
    EXPECT_NEAR(analyse(mixed).correlation, lr / std::sqrt(ll * rr), 1e-9);
    EXPECT_NEAR(analyse(mixed).correlation, 0.6, 0.02);
}

TEST(SongAnalysis, DcOffsetIsTheMeanOfBothChannels)
{
    Song s = sineSong(2.0, 0.2);
    for (auto& v : s.left)
        v += 0.01f;
    for (auto& v : s.right)
        v -= 0.002f;
    // The expected offset is (0.01 + (-0.002)) / 2 = 0.004. Two seconds of 1 kHz at 44.1 kHz is
    // 2000 whole cycles, so the sine itself averages out.
    EXPECT_NEAR(analyse(s).dcOffset, (0.01 - 0.002) / 2.0, 1e-5);
}

TEST(SongAnalysis, NonFiniteSamplesCountAsSilence)
{
    Song s = sineSong(4.0, 0.2);
    // Three isolated non-finite samples go into a 4 s tone. Every result must stay finite, the
    // loudness must stay that of a 0.2 tone, and the infinities must not register as clip spots.
    s.left[100] = std::numeric_limits<float>::quiet_NaN();
    s.right[50000] = std::numeric_limits<float>::infinity();
    s.left[90000] = -std::numeric_limits<float>::infinity();
    const SongAnalysis a = analyse(s);
    EXPECT_TRUE(a.valid);
    for (double v : { a.integratedLufs, a.loudnessRange, a.truePeakDbtp, a.samplePeakDbfs, a.plr, a.correlation,
                      a.dcOffset, a.bassSideToMidDb, a.sideToMidDb })
        EXPECT_TRUE(std::isfinite(v));
    for (double v : a.bandDb)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(a.integratedLufs, 20.0 * std::log10(0.2), 0.1);
    EXPECT_EQ(a.clipSpots, 0);
}

TEST(SongAnalysis, CancelFlagStopsTheMeasurement)
{
    const Song s = sineSong(30.0, 0.2);
    std::atomic<bool> cancel { false };
    // A cancel flag that stays false must give exactly the same loudness and bands as passing no
    // flag at all.
    const SongAnalysis running = analyseSong(s.left.data(), s.right.data(), s.count(), fs, &cancel);
    const SongAnalysis plain = analyse(s);
    EXPECT_TRUE(running.valid);
    EXPECT_EQ(running.integratedLufs, plain.integratedLufs);
    EXPECT_EQ(running.bandDb, plain.bandDb);

    // The flag is set before the call starts, so the measurement stops and only the default record
    // comes back.
    cancel = true;
    expectDefaultRecord(analyseSong(s.left.data(), s.right.data(), s.count(), fs, &cancel));
}

#include "ui/kit/SpectrumModel.h"
#include "tests/common/AllocationCounter.h"
#include "ui/kit/OctaveBandCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Deterministic white noise in -1..1 (xorshift32).
class White
{
public:
    explicit White(std::uint32_t seed) : state(seed) {}
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (state >> 8) * (2.0 / 16777216.0) - 1.0;
    }

private:
    std::uint32_t state;
};

// Pink noise (-3 dB per octave) from white noise through Paul Kellet's refined filter,
// accurate to a fraction of a dB across the audio band.
class Pink
{
public:
    explicit Pink(std::uint32_t seed) : white(seed) {}
    float next()
    {
        const double w = white.next();
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        return static_cast<float>(pink * 0.05);
    }

private:
    White white;
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
};

struct Block
{
    std::vector<float> left, right;
};

Block noiseBlock(int n, std::uint32_t seed, double gain = 0.3)
{
    White a(seed), b(seed * 7 + 1);
    Block block { std::vector<float>(static_cast<std::size_t>(n)), std::vector<float>(static_cast<std::size_t>(n)) };
    for (int i = 0; i < n; ++i)
    {
        block.left[static_cast<std::size_t>(i)] = static_cast<float>(gain * a.next());
        block.right[static_cast<std::size_t>(i)] = static_cast<float>(gain * b.next());
    }
    return block;
}

void push(SpectrumModel& model, const Block& block, bool active = true)
{
    model.pushSamples(block.left.data(), block.right.data(), static_cast<int>(block.left.size()), active);
}

int pointNear(double hz) { return static_cast<int>(std::lround(219.0 * std::log(hz / 20.0) / std::log(1000.0))); }
} // namespace

TEST(SpectrumModel, FreshModel)
{
    const SpectrumModel model;
    ASSERT_EQ(model.curve.size(), 220u);
    for (float v : model.curve)
        EXPECT_EQ(v, -60.0f);
    for (double b : model.bands)
        EXPECT_EQ(b, 0.0);
    EXPECT_EQ(model.bassSideToMid, -60.0);
    EXPECT_EQ(model.sideToMid, -60.0);
    EXPECT_EQ(model.frameWeight, 0.0);
    EXPECT_EQ(model.getSampleRate(), 48000.0);
    EXPECT_DOUBLE_EQ(SpectrumModel::pointFrequency(0), 20.0);
    EXPECT_NEAR(SpectrumModel::pointFrequency(219), 20000.0, 1e-9);
}

TEST(SpectrumModel, BalanceCountsAsMeasuredAfterTheExpectedFrames)
{
    // Frames of 4096 samples: (1 - a^n) / (1 - a) passes 30 after n frames, and the weight
    // tends to 1 / (1 - a), with a = exp(-4096 / (8 fs)).
    const struct
    {
        double rate;
        int frames;
        double limit;
    } cases[] { { 44100.0, 37, 86.64 }, { 48000.0, 36, 94.25 }, { 96000.0, 33, 188.0 } };
    const Block block = noiseBlock(SpectrumModel::balanceInterval, 11);
    for (const auto& c : cases)
    {
        SpectrumModel model;
        model.setSampleRate(c.rate);
        int frames = 0;
        while (model.frameWeight <= SpectrumModel::measuredWeight && frames < 100)
        {
            push(model, block);
            ++frames;
        }
        EXPECT_EQ(frames, c.frames) << c.rate;
        for (int i = 0; i < 1500; ++i)
            push(model, block);
        EXPECT_NEAR(model.frameWeight, c.limit, c.limit * 0.003) << c.rate;
    }
}

TEST(SpectrumModel, BalanceDecayFollowsTheSamplesBetweenFrames)
{
    // Samples arriving 4800 at a time: each frame stands for 4800 samples, so the memory
    // stays 8 s: the weight tends to 1 / (1 - exp(-4800 / (8 x 48000))).
    SpectrumModel model;
    const Block block = noiseBlock(4800, 5);
    for (int i = 0; i < 1500; ++i)
        push(model, block);
    EXPECT_NEAR(model.frameWeight, 1.0 / (1.0 - std::exp(-4800.0 / 384000.0)), 0.05);
}

TEST(SpectrumModel, BalanceMatchesTheAnalysersOwnFrames)
{
    // The model hands the analyser mid and side powers from one packed transform; the
    // analyser's own frames (a transform each) must give the same balance.
    SpectrumModel model;
    SpectrumAnalyser reference;
    std::vector<float> historyL(SpectrumAnalyser::fftSize, 0.0f), historyR(SpectrumAnalyser::fftSize, 0.0f);
    const double decay = std::exp(-4096.0 / (48000.0 * 8.0));
    for (int frame = 0; frame < 6; ++frame)
    {
        const Block block = noiseBlock(4096, static_cast<std::uint32_t>(frame + 50));
        push(model, block);
        historyL.insert(historyL.end(), block.left.begin(), block.left.end());
        historyR.insert(historyR.end(), block.right.begin(), block.right.end());
        const std::size_t start = historyL.size() - SpectrumAnalyser::fftSize;
        reference.addFrame(historyL.data() + start, historyR.data() + start, decay);
    }
    const BandCurve expected = reference.getOctaveBands(48000.0);
    for (std::size_t b = 0; b < expected.size(); ++b)
        EXPECT_NEAR(model.bands[b], expected[b], 1e-9) << b;
    EXPECT_NEAR(model.sideToMid, reference.getSideToMidDb(48000.0, 300.0, 8000.0), 1e-9);
    EXPECT_NEAR(model.bassSideToMid, reference.getSideToMidDb(48000.0, 20.0, 120.0), 1e-9);
}

TEST(SpectrumModel, OneLargePushRunsEachUpdateOnceAndRestartsTheCounters)
{
    SpectrumModel model;
    push(model, noiseBlock(10000, 3));
    EXPECT_EQ(model.frameWeight, 1.0);
    const std::vector<float> first = model.curve;
    EXPECT_NE(first[100], -60.0f);

    // The counters restarted at 0, not at the remainder: 2047 more samples update nothing,
    // one more updates the spectrum; the balance waits for 4096.
    const Block more = noiseBlock(2047, 4, 0.05);
    push(model, more);
    EXPECT_EQ(model.curve, first);
    push(model, noiseBlock(1, 6));
    EXPECT_NE(model.curve, first);
    EXPECT_EQ(model.frameWeight, 1.0);
    push(model, noiseBlock(2047, 8));
    EXPECT_EQ(model.frameWeight, 1.0);
    push(model, noiseBlock(1, 9));
    EXPECT_GT(model.frameWeight, 1.9);
}

TEST(SpectrumModel, PiecesAppendedThenUpdatedOnceMatchOnePushOfTheWhole)
{
    // A reader that drains in pieces gets what one push of everything would give: one update
    // of each kind, its balance decay covering every sample, the newest samples in the ring.
    const Block warmUp = noiseBlock(9000, 21);
    const Block whole = noiseBlock(4 * 16384 + 1000, 22);
    SpectrumModel once, inPieces;
    push(once, warmUp);
    push(inPieces, warmUp);
    push(once, whole);

    const int total = static_cast<int>(whole.left.size());
    for (int start = 0; start < total; start += 16384)
    {
        const int n = std::min(16384, total - start);
        inPieces.appendSamples(whole.left.data() + start, whole.right.data() + start, n);
    }
    EXPECT_EQ(inPieces.frameWeight, 1.0); // nothing ran yet
    inPieces.runDueUpdates(true);

    EXPECT_EQ(inPieces.curve, once.curve);
    EXPECT_EQ(inPieces.frameWeight, once.frameWeight);
    EXPECT_EQ(inPieces.bands, once.bands);
    EXPECT_EQ(inPieces.sideToMid, once.sideToMid);
    std::vector<float> a(SpectrumModel::ringSize), b(SpectrumModel::ringSize), c(SpectrumModel::ringSize),
        d(SpectrumModel::ringSize);
    once.readLatest(SpectrumModel::ringSize, a.data(), b.data());
    inPieces.readLatest(SpectrumModel::ringSize, c.data(), d.data());
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);

    // A second run with nothing appended does nothing.
    const auto curve = inPieces.curve;
    inPieces.runDueUpdates(true);
    EXPECT_EQ(inPieces.curve, curve);
    EXPECT_EQ(inPieces.frameWeight, once.frameWeight);
}

TEST(SpectrumModel, InactiveBalanceSkipsFramesButRestartsItsCounter)
{
    SpectrumModel model;
    push(model, noiseBlock(4096, 1), false);
    EXPECT_EQ(model.frameWeight, 0.0);
    push(model, noiseBlock(4095, 2), true);
    EXPECT_EQ(model.frameWeight, 0.0);
    push(model, noiseBlock(1, 2), true);
    EXPECT_EQ(model.frameWeight, 1.0);
}

TEST(SpectrumModel, SilenceKeepsTheCurveShapeTheBandsAndTheWeight)
{
    SpectrumModel model;
    for (int i = 0; i < 20; ++i)
        push(model, noiseBlock(4096, static_cast<std::uint32_t>(i + 1)));
    const Block silence { std::vector<float>(4096, 0.0f), std::vector<float>(4096, 0.0f) };
    push(model, silence); // frames that still hold some music
    push(model, silence);
    const std::vector<float> curve = model.curve;
    const BandCurve bands = model.bands;
    const double weight = model.frameWeight;

    for (int i = 0; i < 4; ++i) // eight times the 0.8 decay: the bins stay far above 1e-20
        push(model, silence);
    for (std::size_t i = 0; i < curve.size(); ++i)
        EXPECT_NEAR(model.curve[i], curve[i], 1e-3) << i;
    EXPECT_EQ(model.bands, bands);
    EXPECT_EQ(model.frameWeight, weight);
}

TEST(SpectrumModel, NothingLeftToMeasureGivesNoCurveUntilTheMusicReturns)
{
    // With no signal left the curve lies at its floor (which the view does not draw), not at
    // a flat 0 dB: from the start, and once a long silence has faded the music away.
    const Block silence { std::vector<float>(2048, 0.0f), std::vector<float>(2048, 0.0f) };
    const auto expectNoCurve = [](const SpectrumModel& model, const char* when) {
        EXPECT_TRUE(std::all_of(model.curve.begin(), model.curve.end(), [](float v) { return v == -60.0f; })) << when;
    };

    SpectrumModel model;
    for (int i = 0; i < 4; ++i)
        push(model, silence);
    expectNoCurve(model, "silence from the start");

    for (int i = 0; i < 10; ++i)
        push(model, noiseBlock(2048, static_cast<std::uint32_t>(i + 1)));
    // 0.8 per update takes the bins from music to the floor in a few hundred updates
    // (about 15 s at 48 kHz); a minute of silence is well past that.
    for (int i = 0; i < 1400; ++i)
        push(model, silence);
    expectNoCurve(model, "after a minute of silence");

    // One update of music brings the curve back, around 0 dB in the midrange for noise.
    push(model, noiseBlock(2048, 99));
    EXPECT_NEAR(model.curve[static_cast<std::size_t>(pointNear(1000.0))], 0.0f, 6.0f);
}

TEST(SpectrumModel, PinkNoiseReadsFlat)
{
    // The display tilts +3 dB per octave: pink noise, falling 3 dB per octave, is a flat line
    // around 0 dB. The mean over many updates takes out the noise's own randomness.
    SpectrumModel model;
    Pink pink(77);
    std::vector<float> l(2048), r(2048);
    std::vector<double> mean(220, 0.0);
    const int warmUp = 20, updates = 200;
    for (int u = 0; u < warmUp + updates; ++u)
    {
        for (std::size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = pink.next();
        model.pushSamples(l.data(), r.data(), 2048, true);
        if (u >= warmUp)
            for (std::size_t i = 0; i < mean.size(); ++i)
                mean[i] += model.curve[i] / updates;
    }
    for (int i = pointNear(60.0); i <= pointNear(16000.0); ++i)
        EXPECT_NEAR(mean[static_cast<std::size_t>(i)], 0.0, 1.5) << SpectrumModel::pointFrequency(i) << " Hz";
}

TEST(SpectrumModel, ASinePeaksAtItsFrequency)
{
    SpectrumModel model;
    std::vector<float> l(4096), r(4096);
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = static_cast<float>(0.5 * std::sin(2.0 * pi * 1000.0 * static_cast<double>(i) / 48000.0));
    model.pushSamples(l.data(), r.data(), 4096, true);
    const int peak = pointNear(1000.0);
    EXPECT_GT(model.curve[static_cast<std::size_t>(peak)], 0.0f);
    for (int i : { pointNear(100.0), pointNear(10000.0) })
        EXPECT_LT(model.curve[static_cast<std::size_t>(i)], model.curve[static_cast<std::size_t>(peak)] - 40.0f);
}

TEST(SpectrumModel, PointsAboveHalfTheRateStayAtTheFloor)
{
    // At 32 kHz nothing exists above 16 kHz: white noise must not paint a flat band of the
    // last bin up to 20 kHz. Below half the rate the noise shows.
    SpectrumModel model;
    model.setSampleRate(32000.0);
    for (int i = 0; i < 8; ++i)
        push(model, noiseBlock(2048, static_cast<std::uint32_t>(i + 20)));
    for (int i = 0; i < 220; ++i)
    {
        const double f = SpectrumModel::pointFrequency(i);
        if (f >= 16000.0)
        {
            EXPECT_EQ(model.curve[static_cast<std::size_t>(i)], -60.0f) << f;
        }
        else if (f > 200.0 && f < 15000.0)
        {
            EXPECT_GT(model.curve[static_cast<std::size_t>(i)], -10.0f) << f;
        }
    }
}

TEST(SpectrumModel, SampleRateChangesAndResetsClearOnlyTheMeasurements)
{
    SpectrumModel model;
    for (int i = 0; i < 5; ++i)
        push(model, noiseBlock(4096, static_cast<std::uint32_t>(i + 1)));
    const std::vector<float> curve = model.curve;
    const BandCurve bands = model.bands;
    ASSERT_GT(model.frameWeight, 4.0);

    const double weight = model.frameWeight;
    for (double ignored :
         { 48000.0, 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        model.setSampleRate(ignored);
        EXPECT_EQ(model.frameWeight, weight) << ignored;
        EXPECT_EQ(model.getSampleRate(), 48000.0);
    }

    model.setSampleRate(44100.0);
    EXPECT_EQ(model.getSampleRate(), 44100.0);
    EXPECT_EQ(model.frameWeight, 0.0);
    EXPECT_EQ(model.curve, curve);
    EXPECT_EQ(model.bands, bands);

    push(model, noiseBlock(4096, 40));
    EXPECT_EQ(model.frameWeight, 1.0); // the analyser started afresh
    model.reset();
    EXPECT_EQ(model.frameWeight, 0.0);
    EXPECT_EQ(model.getSampleRate(), 44100.0);
}

TEST(SpectrumModel, UncorrelatedChannelsGiveEqualSideAndMid)
{
    SpectrumModel model;
    for (int i = 0; i < 40; ++i)
        push(model, noiseBlock(4096, static_cast<std::uint32_t>(i + 100)));
    EXPECT_NEAR(model.sideToMid, 0.0, 0.5);
    EXPECT_NEAR(model.bassSideToMid, 0.0, 2.0);
    for (double b : model.bands)
        EXPECT_TRUE(std::isfinite(b));
}

TEST(SpectrumModel, NonFiniteSamplesCountAsSilence)
{
    SpectrumModel model;
    Block block = noiseBlock(8192, 9);
    block.left[10] = std::numeric_limits<float>::quiet_NaN();
    block.right[500] = std::numeric_limits<float>::infinity();
    block.left[4000] = -std::numeric_limits<float>::infinity();
    push(model, block);
    push(model, block);
    for (float v : model.curve)
        EXPECT_TRUE(std::isfinite(v));
    for (double b : model.bands)
        EXPECT_TRUE(std::isfinite(b));
    EXPECT_TRUE(std::isfinite(model.sideToMid));
}

TEST(SpectrumModel, ReadLatestGivesTheNewestSamplesOldestFirst)
{
    SpectrumModel model;
    std::vector<float> l(20000), r(20000);
    for (std::size_t i = 0; i < l.size(); ++i)
    {
        l[i] = static_cast<float>(i);
        r[i] = -static_cast<float>(i);
    }
    model.pushSamples(l.data(), r.data(), 20000, true); // wraps the 16384-sample rings
    std::vector<float> outL(16384), outR(16384);
    model.readLatest(5, outL.data(), outR.data());
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(outL[static_cast<std::size_t>(i)], static_cast<float>(19995 + i));
        EXPECT_EQ(outR[static_cast<std::size_t>(i)], -static_cast<float>(19995 + i));
    }
    model.readLatest(20000, outL.data(), outR.data()); // at most the ring
    EXPECT_EQ(outL[0], static_cast<float>(20000 - 16384));
    EXPECT_EQ(outL[16383], 19999.0f);
}

TEST(SpectrumModel, PushingAllocatesNothing)
{
    SpectrumModel model;
    const Block block = noiseBlock(16384, 12);
    const Block empty;
    push(model, block); // both updates once before counting
    ScopedAllocationCount allocations;
    for (int i = 0; i < 4; ++i)
        push(model, block);
    push(model, empty); // nothing to push
    model.setSampleRate(44100.0);
    push(model, block);
    model.reset();
    EXPECT_EQ(allocations.count(), 0u);
}

//==============================================================================
TEST(OctaveBandCurve, PassesThroughTheBandsAndHoldsTheEnds)
{
    const double bands[10] { 4.0, -2.0, 1.5, 0.0, -3.0, 2.5, 1.0, -1.0, 6.0, -5.0 };
    for (int k = 1; k <= 8; ++k)
        EXPECT_DOUBLE_EQ(zui::octaveBandCurveAt(bands, 31.5 * std::pow(2.0, k)), bands[k]) << k;
    for (double f : { 31.5, 20.0, 1.0, 0.0, -5.0, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_EQ(zui::octaveBandCurveAt(bands, f), bands[0]) << f;
    for (double f : { 16128.0, 20000.0, std::numeric_limits<double>::infinity() })
        EXPECT_EQ(zui::octaveBandCurveAt(bands, f), bands[9]) << f;
    // Just below 16128 Hz the spline is still on its way from band 8 to band 9.
    EXPECT_NEAR(zui::octaveBandCurveAt(bands, 16127.0), bands[9], 0.01);
}

TEST(OctaveBandCurve, ReproducesAStraightLineInLogFrequency)
{
    // A cubic through equally spaced points of a straight line is that line: between the
    // second and the last-but-one band the curve is 2 x log2(f / 31.5).
    double bands[10];
    for (int k = 0; k < 10; ++k)
        bands[k] = 2.0 * k;
    for (double x = 1.0; x < 8.0; x += 0.137)
        EXPECT_NEAR(zui::octaveBandCurveAt(bands, 31.5 * std::pow(2.0, x)), 2.0 * x, 1e-9) << x;
}

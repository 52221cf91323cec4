#include "engine/measure/LoudnessMeter.h"
#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Pushes `seconds` of a sine (peak amplitude a per channel) into the meter.
void pushSine(LoudnessMeter& meter, double seconds, double leftAmplitude, double rightAmplitude,
              double frequency = 1000.0)
{
    const double fs = meter.getSampleRate();
    const auto count = static_cast<long>(std::lround(seconds * fs));
    for (long n = 0; n < count; ++n)
    {
        const double s = std::sin(2.0 * pi * frequency * static_cast<double>(n) / fs);
        meter.push(leftAmplitude * s, rightAmplitude * s, true);
    }
}

void pushSilence(LoudnessMeter& meter, double seconds)
{
    const auto count = static_cast<long>(std::lround(seconds * meter.getSampleRate()));
    for (long n = 0; n < count; ++n)
        meter.push(0.0, 0.0, true);
}

double fromDb(double db) { return std::pow(10.0, db / 20.0); }

LoudnessMeter preparedMeter(double fs = 48000.0)
{
    LoudnessMeter meter;
    EXPECT_TRUE(meter.prepare(fs));
    return meter;
}
} // namespace

class LoudnessCalibration : public ::testing::TestWithParam<double>
{
};

// BS.1770's own calibration: a 0 dBFS 1 kHz sine in one channel reads -3.01 LUFS (half the
// power of a full-scale square, and the K-weighting passes 1 kHz at +0.691 dB).
TEST_P(LoudnessCalibration, FullScaleSineInOneChannelReadsMinusThree)
{
    LoudnessMeter meter = preparedMeter(GetParam());
    pushSine(meter, 1.0, 1.0, 0.0);
    const double expected = 10.0 * std::log10(0.5);
    EXPECT_NEAR(meter.momentaryLufs, expected, 0.1);
    EXPECT_NEAR(meter.getIntegratedLoudness(), expected, 0.1);
}

INSTANTIATE_TEST_SUITE_P(SampleRates, LoudnessCalibration,
                         ::testing::Values(32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0));

TEST(LoudnessMeter, NothingBeforeFourBlocks)
{
    LoudnessMeter meter = preparedMeter();
    pushSine(meter, 0.399, 0.5, 0.5);
    EXPECT_EQ(meter.momentaryLufs, -200.0);
    EXPECT_EQ(meter.shortTermLufs, -200.0);
    EXPECT_EQ(meter.getIntegratedLoudness(), -200.0);
    EXPECT_EQ(meter.getLoudnessRange(), 0.0);

    pushSine(meter, 0.001, 0.5, 0.5); // the fourth block closes
    EXPECT_GT(meter.momentaryLufs, -200.0);
}

TEST(LoudnessMeter, ShortTermPreviewsUntilThreeSeconds)
{
    LoudnessMeter meter = preparedMeter();
    // Quiet then loud, so the preview's running mean differs from any single window.
    pushSine(meter, 1.5, fromDb(-40), fromDb(-40));
    const double quiet = meter.shortTermLufs;
    EXPECT_NEAR(quiet, -40.0, 0.1);
    pushSine(meter, 1.0, fromDb(-20), fromDb(-20));
    // Mean power of 1.5 s at -40 and 1.0 s at -20 over 2.5 s.
    const double mixed = 10.0 * std::log10((1.5 * 1e-4 + 1.0 * 1e-2) / 2.5);
    EXPECT_NEAR(meter.shortTermLufs, mixed, 0.1);
    EXPECT_EQ(meter.maxShortTermLufs, -200.0);

    pushSine(meter, 0.5, fromDb(-20), fromDb(-20)); // 3.0 s: one full window
    EXPECT_GT(meter.maxShortTermLufs, -200.0);
    EXPECT_EQ(meter.getLoudnessRange(), 0.0);
    pushSine(meter, 0.1, fromDb(-20), fromDb(-20)); // 3.1 s: a second, louder window
    EXPECT_GT(meter.getLoudnessRange(), 0.0);
}

TEST(LoudnessMeter, DigitalSilenceMeasuresNothingButTime)
{
    LoudnessMeter meter = preparedMeter();
    pushSilence(meter, 5.0);
    EXPECT_EQ(meter.momentaryLufs, -200.0);
    EXPECT_EQ(meter.shortTermLufs, -200.0);
    EXPECT_EQ(meter.maxShortTermLufs, -200.0);
    EXPECT_EQ(meter.getIntegratedLoudness(), -200.0);
    EXPECT_EQ(meter.getLoudnessRange(), 0.0);
    EXPECT_EQ(meter.samplesPushed, 240000);
    EXPECT_DOUBLE_EQ(meter.getSecondsMeasured(), 5.0);
}

TEST(LoudnessMeter, AbsoluteGateAtMinusSeventy)
{
    // A tenth of a LU either side of the gate.
    LoudnessMeter above = preparedMeter();
    pushSine(above, 2.0, fromDb(-69.9), fromDb(-69.9));
    EXPECT_NEAR(above.getIntegratedLoudness(), -69.9, 0.05);

    LoudnessMeter below = preparedMeter();
    pushSine(below, 2.0, fromDb(-70.1), fromDb(-70.1));
    EXPECT_NEAR(below.momentaryLufs, -70.1, 0.05);
    EXPECT_EQ(below.getIntegratedLoudness(), -200.0);
}

// The absolute gate is strict: a momentary value of exactly -70 LUFS is shown but not
// counted. An unprepared meter weighs nothing (identity filters, 4800-sample blocks), so a
// lone left sample a per block gives block powers of a * a / 4800; the a whose four-block
// mean lands exactly on -70 is found by stepping one representable value at a time.
TEST(LoudnessMeter, BlockOfExactlyMinusSeventyIsNotCounted)
{
    const auto momentaryOf = [](double a) {
        const double block = a * a / 4800;
        return LoudnessMeter::loudnessOfPower((((block + block) + block) + block) / 4);
    };
    const auto pushBlocks = [](LoudnessMeter& meter, double a) {
        for (int n = 0; n < 4 * 4800; ++n)
            meter.push(n % 4800 == 0 ? a : 0.0, 0.0, false);
    };

    double a = std::sqrt(4800.0 * std::pow(10.0, (-70.0 + 0.691) / 10.0));
    bool found = false;
    for (int step = 0; step < 100000 && !found; ++step)
    {
        const double l = momentaryOf(a);
        found = l == -70.0;
        if (!found)
            a = std::nextafter(a, l < -70.0 ? 1.0 : 0.0);
    }
    ASSERT_TRUE(found);

    LoudnessMeter onTheGate;
    pushBlocks(onTheGate, a);
    EXPECT_EQ(onTheGate.momentaryLufs, -70.0);
    EXPECT_EQ(onTheGate.getIntegratedLoudness(), -200.0);

    double above = a;
    while (momentaryOf(above) <= -70.0)
        above = std::nextafter(above, 1.0);
    LoudnessMeter justAbove;
    pushBlocks(justAbove, above);
    EXPECT_GT(justAbove.momentaryLufs, -70.0);
    EXPECT_NEAR(justAbove.getIntegratedLoudness(), -70.0, 1e-9);
}

TEST(LoudnessMeter, HistogramBinsAreClampedAndNaNHasNone)
{
    EXPECT_EQ(LoudnessMeter::binOfLoudness(-70.0), 0);
    EXPECT_EQ(LoudnessMeter::binOfLoudness(-69.94), 1);
    EXPECT_EQ(LoudnessMeter::binOfLoudness(10.0), 1600);
    EXPECT_EQ(LoudnessMeter::binOfLoudness(55.0), 1600);
    EXPECT_EQ(LoudnessMeter::binOfLoudness(-500.0), 0);
    EXPECT_EQ(LoudnessMeter::binOfLoudness(std::numeric_limits<double>::infinity()), 1600);
    EXPECT_EQ(LoudnessMeter::binOfLoudness(-std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(LoudnessMeter::binOfLoudness(std::numeric_limits<double>::quiet_NaN()), -1);
}

TEST(LoudnessMeter, ProgrammeAboveTheTopBinKeepsItsEnergy)
{
    LoudnessMeter meter = preparedMeter();
    pushSine(meter, 2.0, 4.0, 4.0); // +12 dBFS in both channels
    const double expected = 20.0 * std::log10(4.0);
    EXPECT_NEAR(meter.momentaryLufs, expected, 0.1);
    EXPECT_NEAR(meter.getIntegratedLoudness(), expected, 0.1);
}

TEST(LoudnessMeter, PeaksAreMeasuredOnlyWhenAsked)
{
    LoudnessMeter measured = preparedMeter();
    pushSine(measured, 0.5, 0.5, 0.25, 997.0);
    EXPECT_NEAR(measured.samplePeakMax, 0.5, 1e-3);
    EXPECT_NEAR(measured.truePeakMax, 0.5, 5e-3);

    LoudnessMeter skipped = preparedMeter();
    skipped.measurePeaks = false;
    pushSine(skipped, 0.5, 0.5, 0.25, 997.0);
    EXPECT_EQ(skipped.truePeakMax, 0.0);
    EXPECT_EQ(skipped.samplePeakMax, 0.0);
    EXPECT_EQ(skipped.momentaryLufs, measured.momentaryLufs);
}

TEST(LoudnessMeter, MonoWeighsOnlyTheLeftChannel)
{
    LoudnessMeter meter = preparedMeter();
    const double fs = meter.getSampleRate();
    for (int n = 0; n < 48000; ++n)
        meter.push(std::sin(2.0 * pi * 1000.0 * n / fs), 123.0, false);
    EXPECT_NEAR(meter.momentaryLufs, 10.0 * std::log10(0.5), 0.1);
}

TEST(LoudnessMeter, UsableBeforePrepare)
{
    // Unprepared: identity filters and 100 ms blocks at 48 kHz, so a 1 kHz sine reads its
    // plain power (-0.691 LU below the weighted value).
    LoudnessMeter meter;
    pushSine(meter, 1.0, fromDb(-20), fromDb(-20));
    EXPECT_NEAR(meter.momentaryLufs, -20.0 - 0.691, 0.01);
    EXPECT_NEAR(meter.getIntegratedLoudness(), -20.0 - 0.691, 0.01);
    EXPECT_EQ(meter.getLoudnessRange(), 0.0);
}

TEST(LoudnessMeter, RefusesUnusableSampleRates)
{
    LoudnessMeter meter = preparedMeter(44100.0);
    pushSine(meter, 1.0, 0.5, 0.5);
    const double before = meter.getIntegratedLoudness();

    for (double rate : { 0.0, -44100.0, 100.0, 3000.0, 7999.0, 1e9, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity() })
    {
        EXPECT_FALSE(meter.prepare(rate)) << rate;
        EXPECT_EQ(meter.getSampleRate(), 44100.0);
        EXPECT_EQ(meter.getBlockSize(), 4410);
        EXPECT_EQ(meter.getIntegratedLoudness(), before) << "a refused rate must change nothing";
    }
    EXPECT_TRUE(meter.prepare(8000.0));
    EXPECT_EQ(meter.getBlockSize(), 800);
}

TEST(LoudnessMeter, NonFiniteSamplesCountAsSilence)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    LoudnessMeter clean = preparedMeter();
    LoudnessMeter dirty = preparedMeter();
    const double fs = 48000.0;
    for (int n = 0; n < 5 * 48000; ++n)
    {
        const double s = 0.3 * std::sin(2.0 * pi * 440.0 * n / fs);
        clean.push(n % 1000 == 0 ? 0.0 : s, s, true);
        const double bad = (n / 1000) % 3 == 0 ? nan : (n / 1000) % 3 == 1 ? inf : -1e300;
        dirty.push(n % 1000 == 0 ? bad : s, s, true);
    }
    EXPECT_EQ(dirty.momentaryLufs, clean.momentaryLufs);
    EXPECT_EQ(dirty.getIntegratedLoudness(), clean.getIntegratedLoudness());
    EXPECT_EQ(dirty.getLoudnessRange(), clean.getLoudnessRange());
    EXPECT_EQ(dirty.truePeakMax, clean.truePeakMax);
    EXPECT_EQ(dirty.samplePeakMax, clean.samplePeakMax);
    EXPECT_TRUE(std::isfinite(dirty.getIntegratedLoudness()));
}

TEST(LoudnessMeter, ResetStartsOverWithoutAllocating)
{
    LoudnessMeter meter = preparedMeter();
    pushSine(meter, 4.0, 0.5, 0.1);
    ASSERT_GT(meter.getIntegratedLoudness(), -200.0);

    {
        const ScopedAllocationCount allocations;
        meter.reset();
        pushSine(meter, 0.2, 0.5, 0.1);
        EXPECT_EQ(allocations.count(), 0u) << "reset and push must not allocate";
    }

    // Back to a fresh start: the first 0.2 s closes only two blocks.
    EXPECT_EQ(meter.momentaryLufs, -200.0);
    EXPECT_EQ(meter.maxShortTermLufs, -200.0);
    EXPECT_EQ(meter.getIntegratedLoudness(), -200.0);
    EXPECT_EQ(meter.samplesPushed, 9600);
    EXPECT_EQ(meter.getSampleRate(), 48000.0);

    // And it measures as a new meter would.
    LoudnessMeter fresh = preparedMeter();
    pushSine(meter, 2.0, 0.5, 0.1);
    pushSine(fresh, 0.2, 0.5, 0.1);
    pushSine(fresh, 2.0, 0.5, 0.1);
    EXPECT_EQ(meter.getIntegratedLoudness(), fresh.getIntegratedLoudness());
    EXPECT_EQ(meter.truePeakMax, fresh.truePeakMax);
}

TEST(LoudnessMeter, AverageOfLastBlocksUsesTheNewest)
{
    LoudnessMeter meter = preparedMeter();
    pushSilence(meter, 0.3);
    pushSine(meter, 0.1, 1.0, 1.0);
    // Only the newest block holds the tone; the three before it are silent.
    EXPECT_GT(meter.averageOfLastBlocks(1), 0.5);
    EXPECT_NEAR(meter.averageOfLastBlocks(4), meter.averageOfLastBlocks(1) / 4.0, 1e-12);
    EXPECT_EQ(meter.averageOfLastBlocks(0), meter.averageOfLastBlocks(1));
    EXPECT_EQ(meter.averageOfLastBlocks(99), meter.averageOfLastBlocks(30));
}

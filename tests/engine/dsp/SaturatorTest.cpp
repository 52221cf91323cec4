#include "engine/dsp/Saturator.h"
#include "engine/dsp/DcBlocker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
const WarmthType allTypes[] = { WarmthType::tape, WarmthType::tube, WarmthType::console };

// Mean of a full-scale 100 Hz sine through the shaper, over whole periods.
double meanOfShapedSine(const Saturator& s, int samples, double sr)
{
    double sum = 0.0;
    for (int i = 0; i < samples; ++i)
        sum += s.process(std::sin(2.0 * pi * 100.0 * i / sr));
    return sum / samples;
}
} // namespace

TEST(Saturator, ZeroDriveIsPracticallyLinear)
{
    for (WarmthType type : allTypes)
    {
        Saturator s;
        s.setSettings(type, 0.0, 1.0);
        for (double x = -1.0; x <= 1.0; x += 1.0 / 1024.0)
            for (double scale : { 1.0, 1e-3, 1e-5, 1e-8 })
            {
                const double in = x * scale;
                // Relative 1e-6, but the tube curve subtracts two nearly equal tanh values,
                // so near zero only an absolute bound makes sense.
                EXPECT_NEAR(s.shape(in), in, std::max(1e-6 * std::abs(in), 1e-9))
                    << static_cast<int>(type) << " x " << in;
            }
    }
}

TEST(Saturator, CurvesHaveUnitySlopeAndPassZero)
{
    for (WarmthType type : allTypes)
        for (double driveDb : { 0.0, 6.0, 18.0 })
        {
            Saturator s;
            s.setSettings(type, driveDb, 1.0);
            EXPECT_NEAR(s.shape(0.0), 0.0, 1e-15);
            // Small enough for the curvature, large enough for the tube curve's cancellation.
            const double h = 1e-4;
            EXPECT_NEAR((s.shape(h) - s.shape(-h)) / (2.0 * h), 1.0, 1e-6) << static_cast<int>(type) << " " << driveDb;
        }
}

TEST(Saturator, DriveBendsTheTopTowardsEachCurvesLimit)
{
    // With k = 10^(drive/20) - 1, tape approaches 1/k, console pi/(2k); tube is asymmetric.
    const double driveDb = 20.0;
    const double k = std::pow(10.0, driveDb / 20.0) - 1.0;
    Saturator tape, console, tube;
    tape.setSettings(WarmthType::tape, driveDb, 1.0);
    console.setSettings(WarmthType::console, driveDb, 1.0);
    tube.setSettings(WarmthType::tube, driveDb, 1.0);

    EXPECT_NEAR(tape.shape(10.0), 1.0 / k, 1e-12);
    EXPECT_NEAR(console.shape(1e6), pi / (2.0 * k), 1e-6);
    for (double x : { 0.1, 0.5, 1.0 })
    {
        EXPECT_EQ(tape.shape(-x), -tape.shape(x));
        EXPECT_EQ(console.shape(-x), -console.shape(x));
        EXPECT_LT(tape.shape(x), x);
        EXPECT_LT(console.shape(x), x);
        // The tube curve compresses the positive half-wave harder than the negative one.
        EXPECT_LT(tube.shape(x), -tube.shape(-x));
    }
}

TEST(Saturator, MixBlendsDryAndWetAndIsLimited)
{
    Saturator wet, half, none, over;
    wet.setSettings(WarmthType::tape, 12.0, 1.0);
    half.setSettings(WarmthType::tape, 12.0, 0.5);
    none.setSettings(WarmthType::tape, 12.0, 0.0);
    over.setSettings(WarmthType::tape, 12.0, 1.3);
    EXPECT_EQ(over.getMix(), 1.0);
    for (double x : { -0.9, -0.3, 0.0, 0.123456789, 0.8 })
    {
        EXPECT_EQ(none.process(x), x);
        EXPECT_EQ(over.process(x), wet.process(x));
        EXPECT_NEAR(half.process(x), 0.5 * (x + wet.shape(x)), 1e-15);
    }
}

TEST(Saturator, UnknownTypePassesUnshaped)
{
    Saturator s;
    s.setSettings(std::int32_t { 7 }, 18.0, 1.0);
    for (double x : { -2.0, 0.3, 1.5 })
        EXPECT_EQ(s.process(x), x);
}

TEST(Saturator, TubeLeavesDcThatTheBlockerRemoves)
{
    const double sr = 48000.0;
    Saturator tube;
    tube.setSettings(WarmthType::tube, 12.0, 1.0);
    EXPECT_GT(std::abs(meanOfShapedSine(tube, 48000, sr)), 1e-3);

    DcBlocker blocker;
    blocker.prepare(sr);
    double sum = 0.0;
    const int settle = 3 * 48000, measure = 48000;
    for (int i = 0; i < settle + measure; ++i)
    {
        const double y = blocker.process(tube.process(std::sin(2.0 * pi * 100.0 * i / sr)));
        if (i >= settle)
            sum += y;
    }
    EXPECT_LT(std::abs(sum / measure), 1e-5);
}

TEST(DcBlocker, EightHertzCornerPassesTheBassAndClearsOnPrepare)
{
    const double sr = 44100.0;
    DcBlocker blocker;
    blocker.prepare(sr);
    EXPECT_DOUBLE_EQ(blocker.pole, std::exp(-2.0 * pi * 8.0 / sr));

    // A 40 Hz sine comes through within a small fraction of a dB (measured, not computed).
    double inPower = 0.0, outPower = 0.0;
    for (int i = 0; i < 3 * 44100; ++i)
    {
        const double x = std::sin(2.0 * pi * 40.0 * i / sr);
        const double y = blocker.process(x);
        if (i >= 44100)
        {
            inPower += x * x;
            outPower += y * y;
        }
    }
    EXPECT_NEAR(10.0 * std::log10(outPower / inPower), 0.0, 0.2);

    // A constant dies away; prepare clears the state again.
    double y = 0.0;
    for (int i = 0; i < 44100; ++i)
        y = blocker.process(0.5);
    EXPECT_LT(std::abs(y), 1e-3);
    blocker.prepare(sr);
    EXPECT_EQ(blocker.x1, 0.0);
    EXPECT_EQ(blocker.y1, 0.0);
    EXPECT_EQ(blocker.process(0.0), 0.0);
}

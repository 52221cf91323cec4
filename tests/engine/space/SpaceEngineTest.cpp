#include "engine/space/SpaceEngine.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/StereoSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

Stereo run(SpaceEngine& engine, const Stereo& in)
{
    Stereo out = in;
    for (std::size_t n = 0; n < in.left.size(); ++n)
        engine.process(out.left[n], out.right[n]);
    return out;
}

Stereo sine(double frequencyHz, double amplitude, double sampleRate, std::size_t samples)
{
    return stereoSine(frequencyHz, amplitude, sampleRate, samples, 0.3);
}

Stereo noise(double amplitude, std::size_t samples) { return stereoNoise(amplitude, samples, 0x2545F4914F6CDD1Dull); }

Stereo silence(std::size_t samples) { return stereoSilence(samples); }

// Mean power of both channels over [from, end).
double power(const Stereo& s, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t n = from; n < s.left.size(); ++n)
        sum += s.left[n] * s.left[n] + s.right[n] * s.right[n];
    return sum / (2.0 * static_cast<double>(s.left.size() - from));
}

// Amplitude of one frequency in a signal, by a direct DFT sum over a Hann window.
double toneAmplitude(const std::vector<double>& x, double frequencyHz, double sampleRate)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    const double n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / n);
        const double phase = 2.0 * pi * frequencyHz * static_cast<double>(i) / sampleRate;
        re += w * x[i] * std::cos(phase);
        im -= w * x[i] * std::sin(phase);
        windowSum += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / windowSum;
}

double maxAbs(const Stereo& s, std::size_t from = 0)
{
    double m = 0.0;
    for (std::size_t n = from; n < s.left.size(); ++n)
        m = std::max({ m, std::fabs(s.left[n]), std::fabs(s.right[n]) });
    return m;
}

double dbOf(double powerRatio) { return 10.0 * std::log10(powerRatio); }
} // namespace

TEST(SpaceSoftClip, PassesBelowKneeAndStaysUnderTheBound)
{
    for (double x : { 0.0, 0.3, -0.5, 0.9, -0.9 })
        EXPECT_EQ(spaceSoftClip(x), x);
    EXPECT_NEAR(spaceSoftClip(1.2), 0.9 + 0.09 * std::tanh(0.3 / 0.09), 1e-15);
    EXPECT_LT(spaceSoftClip(1.2), 0.99);
    EXPECT_EQ(spaceSoftClip(-1.2), -spaceSoftClip(1.2));
    for (double x : { 0.95, 2.0, 10.0, 1e6 })
    {
        EXPECT_LT(spaceSoftClip(x), 0.99);
        EXPECT_GT(spaceSoftClip(x), 0.9);
    }
}

TEST(SpaceEngine, OffOrDryIsBitExact)
{
    const Stereo in = noise(1.5, 4000); // beyond full scale: not even the soft clip may run
    struct Case
    {
        std::int32_t mode;
        double mix;
    };
    for (const Case c : { Case { 0, 1.0 }, Case { 4, 0.0 }, Case { 17, 0.0 }, Case { 0, 0.5 }, Case { 99, 1.0 } })
    {
        SpaceEngine engine;
        engine.setSettings(c.mode, 1.0, c.mix);
        const Stereo out = run(engine, in);
        EXPECT_EQ(out.left, in.left) << c.mode << " mix " << c.mix;
        EXPECT_EQ(out.right, in.right) << c.mode << " mix " << c.mix;
    }
}

TEST(SpaceEngine, EveryPlaceStaysFiniteAndUnderTheSoftClipBound)
{
    for (double fs : { 44100.0, 96000.0 })
        for (std::int32_t mode = 1; mode <= SpaceProfile::modeCount; ++mode)
        {
            SpaceEngine engine;
            engine.prepare(fs);
            engine.setSettings(mode, 1.0, 1.0);
            const Stereo out = run(engine, noise(3.0, static_cast<std::size_t>(fs / 4)));
            for (std::size_t n = 0; n < out.left.size(); ++n)
            {
                ASSERT_TRUE(std::isfinite(out.left[n]) && std::isfinite(out.right[n])) << mode;
                ASSERT_LT(std::fabs(out.left[n]), 0.99) << mode;
                ASSERT_LT(std::fabs(out.right[n]), 0.99) << mode;
            }
        }
}

// Phone speaker at amount 0: filters, mono fold-down and the fixed part of the drive still
// shape the sound, but the level match brings it back to the input level.
TEST(SpaceEngine, LevelMatchFollowsTheInputLevel)
{
    const double fs = 48000.0;
    for (double amplitude : { 0.05, 0.3 })
    {
        SpaceEngine engine;
        engine.setSettings(4, 0.0, 1.0);
        const Stereo in = sine(2000.0, amplitude, fs, static_cast<std::size_t>(12 * fs));
        const Stereo out = run(engine, in);
        const std::size_t from = static_cast<std::size_t>(10 * fs);
        EXPECT_NEAR(dbOf(power(out, from) / power(in, from)), 0.0, 0.5) << amplitude;
    }
}

// A place with a level trim lands that far below the input once matched.
TEST(SpaceEngine, LevelMatchAppliesThePlaceTrim)
{
    const double fs = 48000.0;
    SpaceEngine engine;
    engine.setSettings(8, 0.7, 1.0); // "Upstairs Apartment": -8 dB
    const Stereo in = sine(70.0, 0.1, fs, static_cast<std::size_t>(14 * fs));
    const Stereo out = run(engine, in);
    const std::size_t from = static_cast<std::size_t>(12 * fs);
    EXPECT_NEAR(dbOf(power(out, from) / power(in, from)), -8.0, 0.5);
}

// Once the input (or the processed signal) has faded below the power floors, the ratio of
// two silences means nothing: the gain must hold until sound returns.
TEST(SpaceEngine, LevelGainHoldsThroughSilence)
{
    const double fs = 8000.0;
    SpaceEngine engine;
    engine.prepare(fs);
    engine.setSettings(4, 1.0, 1.0);
    run(engine, sine(1500.0, 0.01, fs, static_cast<std::size_t>(3 * fs)));
    run(engine, silence(static_cast<std::size_t>(12 * fs))); // input power 5e-5 falls below 1e-9
    const double held = engine.getLevelGain();
    EXPECT_NE(held, 1.0);
    run(engine, silence(static_cast<std::size_t>(10 * fs)));
    EXPECT_EQ(engine.getLevelGain(), held);
    run(engine, sine(1500.0, 0.01, fs, static_cast<std::size_t>(fs)));
    EXPECT_NE(engine.getLevelGain(), held);
}

TEST(SpaceEngine, FreshEnginesRenderIdentically)
{
    const Stereo in = noise(0.4, 48000);
    for (std::int32_t mode : { 10, 14, 15, 16, 17 })
    {
        SpaceEngine a, b;
        a.setSettings(mode, 0.9, 0.8);
        b.setSettings(mode, 0.9, 0.8);
        const Stereo outA = run(a, in);
        const Stereo outB = run(b, in);
        EXPECT_EQ(outA.left, outB.left) << mode;
        EXPECT_EQ(outA.right, outB.right) << mode;
    }
}

// The random state carries on across prepare: a second render of the same audio differs.
TEST(SpaceEngine, NoiseIsNotReseededByPrepare)
{
    SpaceEngine engine;
    engine.setSettings(14, 1.0, 1.0);
    const Stereo in = silence(24000);
    const Stereo first = run(engine, in);
    engine.prepare(48000.0);
    const Stereo second = run(engine, in);
    EXPECT_NE(first.left, second.left);
}

TEST(SpaceEngine, LineWhineOnlyWhenItFitsTheRate)
{
    struct Case
    {
        double fs;
        bool present;
    };
    for (const Case c :
         { Case { 32000.0, false }, Case { 44100.0, true }, Case { 48000.0, true }, Case { 96000.0, true } })
    {
        SpaceEngine engine;
        engine.prepare(c.fs);
        engine.setSettings(13, 1.0, 1.0); // "Old TV", silent programme: only hiss and whine
        const Stereo out = run(engine, silence(static_cast<std::size_t>(c.fs)));
        const double whine = toneAmplitude(out.left, 15734.0, c.fs);
        if (c.present)
            EXPECT_NEAR(whine, 0.004, 0.0005) << c.fs;
        else
            EXPECT_LT(whine, 0.0005) << c.fs;
    }
}

TEST(SpaceEngine, AmountChangeKeepsFiltersAndReverb)
{
    SpaceEngine engine;
    engine.setSettings(7, 1.0, 1.0); // reverb-heavy place
    run(engine, noise(0.5, 24000));
    engine.setSettings(7, 0.4, 1.0);
    const Stereo tail = run(engine, silence(2400));
    EXPECT_GT(maxAbs(tail), 1e-3); // the room still rings

    engine.setSettings(8, 0.4, 1.0); // another place starts from a clean room
    const Stereo fresh = run(engine, silence(2400));
    EXPECT_EQ(maxAbs(fresh), 0.0);
}

// Taking the wet path out (mix 0) and bringing it back later must not replay the room or
// the filters from before the pause.
TEST(SpaceEngine, WetPathComingBackReplaysNothing)
{
    SpaceEngine engine;
    engine.setSettings(7, 1.0, 1.0);
    run(engine, noise(0.5, 24000));
    engine.setSettings(7, 1.0, 0.0);
    run(engine, silence(48000));
    engine.setSettings(7, 1.0, 1.0);
    EXPECT_EQ(maxAbs(run(engine, silence(4800))), 0.0);
}

// The wobble delay only runs for tape and record places; coming back to one after a place
// without wobble must not play what the delay held from minutes ago.
TEST(SpaceEngine, WobbleComingBackReplaysNothing)
{
    SpaceEngine engine;
    engine.setSettings(14, 0.0, 1.0); // wobble; amount 0 keeps crackle, pops, rumble and hiss silent
    run(engine, noise(0.5, 24000));
    engine.setSettings(6, 0.0, 1.0); // no wobble
    run(engine, silence(48000));
    engine.setSettings(14, 0.0, 1.0);
    EXPECT_LT(maxAbs(run(engine, silence(4800))), 1e-6);
}

// "Underwater" sweeps its low-pass stages around 450 Hz at 0.27 Hz: a tone above the stages
// rises and falls in level with a period of about 3.7 s, whatever the listed frequency.
TEST(SpaceEngine, UnderwaterSweepRate)
{
    const double fs = 8000.0;
    SpaceEngine engine;
    engine.prepare(fs);
    engine.setSettings(9, 1.0, 1.0);
    const Stereo out = run(engine, sine(1200.0, 0.1, fs, static_cast<std::size_t>(40 * fs)));
    // Envelope in 50 ms frames after the first 4 s, then the strongest envelope frequency
    // between 0.1 and 0.6 Hz by a direct DFT on a fine grid.
    const std::size_t frame = static_cast<std::size_t>(0.05 * fs);
    std::vector<double> envelope;
    for (std::size_t start = static_cast<std::size_t>(4 * fs); start + frame <= out.left.size(); start += frame)
    {
        double sum = 0.0;
        for (std::size_t n = start; n < start + frame; ++n)
            sum += out.left[n] * out.left[n];
        envelope.push_back(std::sqrt(sum / static_cast<double>(frame)));
    }
    double mean = 0.0;
    for (double e : envelope)
        mean += e;
    mean /= static_cast<double>(envelope.size());
    for (double& e : envelope)
        e -= mean;
    double bestHz = 0.0, bestAmplitude = -1.0;
    for (double hz = 0.1; hz <= 0.6; hz += 0.002)
    {
        const double a = toneAmplitude(envelope, hz, 20.0);
        if (a > bestAmplitude)
        {
            bestAmplitude = a;
            bestHz = hz;
        }
    }
    EXPECT_NEAR(bestHz, 0.27, 0.01);
}

// Picking another place happens on the audio thread: loading its recipe must not allocate.
TEST(SpaceEngine, ChangingPlacesAllocatesNothing)
{
    SpaceEngine engine;
    Stereo block = noise(0.3, 256);
    const ScopedAllocationCount allocations;
    for (std::int32_t step = 0; step < 60; ++step)
    {
        engine.setSettings((step * 7) % 19, 0.1 * static_cast<double>(step % 10), step % 5 == 0 ? 0.0 : 1.0);
        for (std::size_t n = 0; n < block.left.size(); ++n)
            engine.process(block.left[n], block.right[n]);
    }
    EXPECT_EQ(allocations.count(), 0u);
}

TEST(SpaceEngine, RefusesUnusableRates)
{
    SpaceEngine engine;
    for (double bad : { 0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e12 })
    {
        EXPECT_FALSE(engine.prepare(bad));
        EXPECT_EQ(engine.getSampleRate(), 48000.0);
    }
    engine.setSettings(16, 1.0, 1.0);
    const Stereo out = run(engine, noise(0.5, 4800));
    EXPECT_TRUE(std::isfinite(out.left.back()));
    EXPECT_TRUE(engine.prepare(44100.0));
    EXPECT_EQ(engine.getSampleRate(), 44100.0);
}

/*
 * Checks the whole MasteringChain through its per-sample call. It covers fixed latency whatever is
 * switched, a bit-exact pass of the defaults apart from that delay, refused sample rates,
 * non-finite input and settings, the tone pass and a gliding trim. It also covers the clipper,
 * tube warmth, dither, stages and compressors switching without replaying old state or clicking,
 * and no allocation on the audio thread. prepareChain snaps the settings and then prepares; run
 * feeds a copy of a Stereo signal through sample by sample and returns it as the output.
 */
#include "engine/chain/MasteringChain.h"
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

Stereo sine(double frequencyHz, double amplitude, double sampleRate, std::size_t samples)
{
    return stereoSine(frequencyHz, amplitude, sampleRate, samples, 1.0);
}

// A fixed seed, so every call returns the same noise and two chains in one test hear the same
// input.
Stereo noise(double amplitude, std::size_t samples) { return stereoNoise(amplitude, samples, 0x9E3779B97F4A7C15ull); }

Stereo silence(std::size_t samples) { return stereoSilence(samples); }

// The signal is taken by value and processed in place, so the caller's input stays untouched and
// the return value is the output.
Stereo run(MasteringChain& chain, Stereo signal, bool tonePassOnly = false)
{
    for (std::size_t n = 0; n < signal.size(); ++n)
        chain.processSample(signal.left[n], signal.right[n], tonePassOnly);
    return signal;
}

// Settings are snapped before prepare so a test starts settled; an ASSERT failure here only
// returns from this helper, and the calling test runs on.
void prepareChain(MasteringChain& chain, const ChainSettings& s, double fs)
{
    chain.setSettings(s, true);
    ASSERT_TRUE(chain.prepare(fs));
}

double maxAbs(const Stereo& s, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    double m = 0.0;
    const std::size_t end = std::min({ to, s.left.size(), s.right.size() });
    for (std::size_t n = from; n < end; ++n)
        m = std::max({ m, std::fabs(s.left[n]), std::fabs(s.right[n]) });
    return m;
}

std::size_t peakIndex(const std::vector<double>& x)
{
    std::size_t best = 0;
    for (std::size_t n = 1; n < x.size(); ++n)
        if (std::fabs(x[n]) > std::fabs(x[best]))
            best = n;
    return best;
}

// The limiter's delay worked out by hand: 2.5 ms of look-ahead rounded half up (at least
// 8 samples) plus 11 samples of detector alignment.
struct RateCase
{
    double fs;
    int limiterDelay;
};
// Worked: 44.1 kHz gives 110.25, rounded to 110, plus 11 is 121; 88.2 kHz gives 220.5, rounded
// half up to 221, plus 11 is 232; 192 kHz gives 480 + 11 = 491.
const RateCase rateCases[] = {
    { 44100.0, 121 }, { 48000.0, 131 }, { 88200.0, 232 }, { 96000.0, 251 }, { 192000.0, 491 }
};
} // namespace

TEST(MasteringChain, LatencyIsFixedWhateverIsSwitched)
{
    struct PathCase
    {
        bool limiterOn;
        bool warmthOn;
        double clipper;
    };
    // Limiter, warmth and clipper each in and out of the path, so latency is shown to depend on
    // none of them.
    const PathCase paths[] = { { true, false, 0.0 }, { false, false, 0.0 }, { true, true, 0.0 },
                               { false, true, 0.0 }, { true, false, 0.5 },  { false, true, 0.5 } };
    for (const RateCase& rate : rateCases)
        for (const PathCase& path : paths)
        {
            ChainSettings s;
            s.limiterOn = path.limiterOn;
            s.warmthOn = path.warmthOn;
            s.clipperAmount = path.clipper;
            MasteringChain chain;
            prepareChain(chain, s, rate.fs);
            // getLatencySamples reports the limiter delay alone; the oversampling delay is a
            // separate constant, added below to find where the impulse appears.
            EXPECT_EQ(chain.getLatencySamples(), rate.limiterDelay);

            Stereo in = silence(1000);
            in.left[0] = 0.5;
            in.right[0] = -0.25;
            const Stereo out = run(chain, in);
            const std::size_t expected =
                static_cast<std::size_t>(rate.limiterDelay + MasteringChain::oversamplingLatencySamples);
            EXPECT_EQ(peakIndex(out.left), expected)
                << rate.fs << " limiter " << path.limiterOn << " warmth " << path.warmthOn;
            EXPECT_EQ(peakIndex(out.right), expected) << rate.fs;
            EXPECT_NEAR(out.left[expected], 0.5, 0.01); // the half-band filter trims a broadband impulse a little
        }
}

TEST(MasteringChain, DefaultSettingsPassASineBitExactApartFromTheDelay)
{
    for (const RateCase& rate : { rateCases[0], rateCases[1], rateCases[3] })
    {
        MasteringChain chain;
        prepareChain(chain, ChainSettings {}, rate.fs);
        const Stereo in = sine(997.0, 0.8, rate.fs, 20000); // true peak well below -1.1 dBTP
        const Stereo out = run(chain, in);
        const std::size_t delay =
            static_cast<std::size_t>(chain.getLatencySamples() + MasteringChain::oversamplingLatencySamples);
        for (std::size_t n = 0; n < delay; ++n)
            ASSERT_EQ(out.left[n], 0.0);
        for (std::size_t n = delay; n < in.size(); ++n)
        {
            // Exact equality: with the defaults no stage may change a single bit of the 0.8 sine,
            // only delay it.
            ASSERT_EQ(out.left[n], in.left[n - delay]) << n;
            ASSERT_EQ(out.right[n], in.right[n - delay]) << n;
        }
    }
}

TEST(MasteringChain, UsableBeforePrepareAt48k)
{
    MasteringChain chain;
    Stereo in = silence(400);
    in.left[0] = 0.5;
    // Without prepare the chain runs at 48 kHz: 194 is where a chain prepared at 48 kHz puts the
    // impulse, the limiter's 131 plus the oversampling delay.
    EXPECT_EQ(peakIndex(run(chain, in).left), 194u);
}

TEST(MasteringChain, RefusesUnusableRates)
{
    MasteringChain chain;
    prepareChain(chain, ChainSettings {}, 44100.0);
    for (double bad :
         { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e15 })
    {
        EXPECT_FALSE(chain.prepare(bad));
        // A refused rate leaves the last good rate and its latency in force.
        EXPECT_EQ(chain.getSampleRate(), 44100.0);
        EXPECT_EQ(chain.getLatencySamples(), 121);
    }
    Stereo in = silence(400);
    in.left[0] = 0.5;
    // 184 is 10 samples before the 194 of a 48 kHz chain, the same gap as between the limiter
    // delays 121 and 131, so the chain still runs at 44.1 kHz.
    EXPECT_EQ(peakIndex(run(chain, in).left), 184u);
}

TEST(MasteringChain, NonFiniteInputIsTakenAsSilence)
{
    ChainSettings s;
    s.toneGainDb[2] = 4.0;
    s.eq.bellDb[1] = -3.0;
    s.bassMonoHz = 100.0;
    s.multibandOn = true;
    s.glueOn = true;
    s.glue.thresholdDb = -20.0;
    s.warmthOn = true;
    s.warmthType = static_cast<std::int32_t>(WarmthType::tube);
    s.driveDb = 6.0;
    s.clipperAmount = 0.5;
    s.spaceMode = 3;
    s.ditherBits = 24;

    Stereo bad = sine(440.0, 0.5, 48000.0, 24000);
    Stereo clean = bad;
    const double poison[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity() };
    for (std::size_t i = 0; i < 3; ++i)
    {
        // NaN, +inf and -inf on the left at 100 to 102 and, in reverse order, on the right at 200,
        // 207 and 214; clean holds zeros at those places.
        bad.left[100 + i] = poison[i];
        bad.right[200 + 7 * i] = poison[2 - i];
        clean.left[100 + i] = 0.0;
        clean.right[200 + 7 * i] = 0.0;
    }

    MasteringChain a, b;
    prepareChain(a, s, 48000.0);
    prepareChain(b, s, 48000.0);
    const Stereo outBad = run(a, bad);
    const Stereo outClean = run(b, clean);
    for (std::size_t n = 0; n < outBad.size(); ++n)
    {
        ASSERT_TRUE(std::isfinite(outBad.left[n]) && std::isfinite(outBad.right[n])) << n;
        // Exact equality with the clean run shows a non-finite sample behaves as a zero in every
        // stage and leaves no trace in any state.
        ASSERT_EQ(outBad.left[n], outClean.left[n]) << n;
        ASSERT_EQ(outBad.right[n], outClean.right[n]) << n;
    }

    // The output stage alone too.
    MasteringChain c;
    prepareChain(c, s, 48000.0);
    double l = std::numeric_limits<double>::quiet_NaN(), r = std::numeric_limits<double>::infinity();
    // One NaN and one infinity into the output stage alone, after which 1000 ordinary samples must
    // all stay finite.
    c.processOutputStage(l, r);
    for (int n = 0; n < 1000; ++n)
    {
        double x = 0.3, y = -0.3;
        c.processOutputStage(x, y);
        ASSERT_TRUE(std::isfinite(x) && std::isfinite(y));
    }
}

// Settings from a corrupt state or a failed calculation must not turn the output into NaN:
// a setting that is not a finite number keeps the value in force.
TEST(MasteringChain, NonFiniteSettingsChangeNothing)
{
    ChainSettings good;
    good.inputTrimDb = -3.0;
    good.toneGainDb[4] = 2.0;
    good.eq.bellDb[0] = 3.0;
    good.glueOn = true;
    good.multibandOn = true;
    good.clipperAmount = 0.5;
    good.spaceMode = 14;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Every field bad changes is non-finite, so if each is ignored, a runs under exactly the
    // settings b has.
    ChainSettings bad = good;
    bad.inputTrimDb = nan;
    bad.toneGainDb[4] = inf;
    bad.toneAmount = nan;
    bad.eq.bellDb[0] = -inf;
    bad.eq.bellHz[1] = nan;
    bad.width = nan;
    bad.multiband.split1Hz = nan;
    bad.multiband.band[1].ratio = inf;
    bad.glue.thresholdDb = nan;
    bad.driveDb = inf;
    bad.pushDb = nan;
    bad.clipperAmount = nan;
    bad.ceilingDbtp = nan;
    bad.limiterReleaseMs = inf;
    bad.spaceAmount = nan;
    bad.spaceMix = inf;

    MasteringChain a, b;
    prepareChain(a, good, 48000.0);
    prepareChain(b, good, 48000.0);
    a.setSettings(bad);
    b.setSettings(good);
    const Stereo in = noise(0.8, 9600);
    const Stereo outA = run(a, in);
    const Stereo outB = run(b, in);
    EXPECT_EQ(outA.left, outB.left);
    EXPECT_EQ(outA.right, outB.right);
    // The stored ceiling stays at -1.0, the default good never changed, instead of taking the NaN.
    EXPECT_EQ(a.settings.ceilingDbtp, -1.0);
}

// The tone pass returns trim, equalisers and stereo stage without delay and leaves the
// dynamics and output stage alone.
TEST(MasteringChain, TonePassOnly)
{
    const double fs = 48000.0;
    ChainSettings s;
    s.inputTrimDb = 6.0;
    MasteringChain chain;
    prepareChain(chain, s, fs);
    const Stereo in = noise(0.5, 2000);
    const Stereo out = run(chain, in, true);
    const double trim = std::pow(10.0, 6.0 / 20.0);
    // With only a +6 dB trim the tone pass multiplies by 10^(6/20) ≈ 1.995 from sample 0: no
    // delay, and the trim was snapped by prepareChain.
    for (std::size_t n = 0; n < in.size(); ++n)
        ASSERT_DOUBLE_EQ(out.left[n], in.left[n] * trim);

    // A +6 dB tone band at 1 kHz lifts a 1 kHz sine by 6 dB, in phase (a bell at its centre).
    s.inputTrimDb = 0.0;
    s.toneGainDb[5] = 6.0;
    s.toneAmount = 1.0;
    MasteringChain toned;
    prepareChain(toned, s, fs);
    const Stereo tone = sine(1000.0, 0.1, fs, 24000);
    const Stereo lifted = run(toned, tone, true);
    double inPower = 0.0, outPower = 0.0;
    for (std::size_t n = 12000; n < tone.size(); ++n)
    {
        inPower += tone.left[n] * tone.left[n];
        outPower += lifted.left[n] * lifted.left[n];
    }
    EXPECT_NEAR(10.0 * std::log10(outPower / inPower), 6.0, 0.05);

    // Nothing reached the limiter: a full pass afterwards behaves like a fresh chain.
    MasteringChain fresh;
    ChainSettings plain;
    prepareChain(fresh, plain, fs);
    // The chain used only for tone passes is snapped to plain settings; an impulse response
    // identical to a fresh chain's shows the tone-only runs left nothing in the later stages.
    chain.setSettings(plain, true);
    Stereo impulse = silence(400);
    impulse.left[0] = 0.5;
    EXPECT_EQ(run(chain, impulse).left, run(fresh, impulse).left);
}

TEST(MasteringChain, TrimGlidesOrSnaps)
{
    const double fs = 48000.0;
    const double target = std::pow(10.0, 6.0 / 20.0);
    ChainSettings s;
    MasteringChain chain;
    prepareChain(chain, s, fs);
    s.inputTrimDb = 6.0;
    // Without the second argument the trim glides toward +6 dB instead of jumping.
    chain.setSettings(s);
    const Stereo in { std::vector<double>(960, 0.1), std::vector<double>(960, 0.1) };
    // Worked: the target is 10^(6/20) ≈ 1.995, so after one time constant the gain should be about
    // 1 + 0.995 · 0.632 ≈ 1.629.
    const Stereo glide = run(chain, in, true);
    // One time constant (20 ms = 960 samples): 1 - 1/e of the way in linear gain.
    EXPECT_NEAR(glide.left.back() / 0.1, 1.0 + (target - 1.0) * (1.0 - std::exp(-1.0)), 1e-3);
    EXPECT_LT(glide.left.front() / 0.1, 1.01);

    MasteringChain snapped;
    prepareChain(snapped, ChainSettings {}, fs);
    // Snapped on a prepared chain, the trim is at its target from the very first sample.
    snapped.setSettings(s, true);
    EXPECT_DOUBLE_EQ(run(snapped, in, true).left.front() / 0.1, target);
}

// The clipper works at the ceiling at amount 1 and 3 dB above it at amount 0.5.
TEST(MasteringChain, ClipperLevelFollowsAmountAndCeiling)
{
    const double fs = 48000.0;
    struct Case
    {
        double amount;
        double levelDb;
    };
    // Amount 1 sits at the -1 dBTP ceiling (0.891), amount 0.5 at 3 dB above it, +2 dB (1.259);
    // amount 1.7 is expected at the ceiling as well.
    for (const Case c : { Case { 1.0, -1.0 }, Case { 0.5, 2.0 }, Case { 1.7, -1.0 } })
    {
        ChainSettings s;
        s.limiterOn = false;
        s.clipperAmount = c.amount;
        s.ceilingDbtp = -1.0;
        MasteringChain chain;
        prepareChain(chain, s, fs);
        // A 60 Hz sine at amplitude 6, about +15.6 dBFS, with the limiter off, so the clipper
        // alone sets the peak.
        const Stereo out = run(chain, sine(60.0, 6.0, fs, 9600));
        const double level = std::pow(10.0, c.levelDb / 20.0);
        // Deeply clipped low tone: the flat tops sit at the level; the half-band filter adds
        // a trace of overshoot.
        const double peak = maxAbs(out, 2000);
        EXPECT_GT(peak, 0.99 * level) << c.amount;
        EXPECT_LT(peak, 1.01 * level) << c.amount;
    }
}

// The clipper's shoulder approaches its level but never reaches it, however deep the clip:
// amount 1 at a -1 dBTP ceiling, amount 0.5 (3 dB above) and a few other levels.
TEST(MasteringChain, ClipperNeverReachesItsLevel)
{
    // Below knee · level, 0.82 times the level, the curve must return its input unchanged.
    const double knee = 0.82;
    for (const double levelDb : { -1.0, 2.0, 5.0, -0.1, 0.0, -6.0, -20.0 })
    {
        const double level = std::pow(10.0, levelDb / 20.0);
        double previous = 0.0;
        for (int step = 0; step <= 20000; ++step)
        {
            // Up to 60 times the level: far past the point where tanh rounds to 1.
            const double x = level * 60.0 * step / 20000.0;
            const double y = MasteringChain::clipperCurve(x, level, knee);
            ASSERT_LT(y, level) << levelDb << " dB, x " << x;
            ASSERT_GE(y, previous) << levelDb << " dB, x " << x; // never folds back
            ASSERT_EQ(MasteringChain::clipperCurve(-x, level, knee), -y);
            if (x <= knee * level)
            {
                ASSERT_EQ(y, x);
            }
            previous = y;
        }
        // Extreme inputs up to the largest double must still come out below the level, not as
        // infinity or NaN.
        for (const double x : { 1e6, 1e300, std::numeric_limits<double>::max() })
            EXPECT_LT(MasteringChain::clipperCurve(x, level, knee), level) << levelDb << " dB, x " << x;
    }
}

TEST(MasteringChain, TubeWarmthLeavesNoDc)
{
    const double fs = 48000.0;
    ChainSettings s;
    s.warmthOn = true;
    s.warmthType = static_cast<std::int32_t>(WarmthType::tube);
    s.driveDb = 15.0;
    s.limiterOn = false;
    MasteringChain chain;
    prepareChain(chain, s, fs);
    const Stereo out = run(chain, sine(100.0, 0.7, fs, static_cast<std::size_t>(3 * fs)));
    double mean = 0.0;
    // The mean runs from 2 s to 3 s: 48000 samples, exactly 100 cycles of 100 Hz, so the sine
    // itself averages out and any remainder is DC.
    const std::size_t from = static_cast<std::size_t>(2 * fs);
    for (std::size_t n = from; n < out.size(); ++n)
        mean += out.left[n];
    mean /= static_cast<double>(out.size() - from);
    EXPECT_LT(std::fabs(mean), 1e-4);
}

TEST(MasteringChain, SixteenBitDitherLandsOnTheGrid)
{
    ChainSettings s;
    s.ditherBits = 16;
    MasteringChain chain;
    prepareChain(chain, s, 48000.0);
    const Stereo out = run(chain, noise(0.5, 4000));
    for (std::size_t n = 0; n < out.size(); ++n)
    {
        // 32768 is 2^15, one 16-bit step on a ±1 scale: every dithered sample must be a whole
        // number of steps.
        const double scaled = out.left[n] * 32768.0;
        ASSERT_EQ(scaled, std::round(scaled)) << n;
        ASSERT_EQ(out.right[n] * 32768.0, std::round(out.right[n] * 32768.0)) << n;
    }
}

// One generator serves both channels, left first: worked out here with a plain xorshift32
// triangular dither of a silent input.
TEST(MasteringChain, DitherDrawsLeftThenRightFromOneGenerator)
{
    ChainSettings s;
    s.ditherBits = 16;
    MasteringChain chain;
    prepareChain(chain, s, 48000.0);
    const Stereo out = run(chain, silence(300));

    std::uint32_t state = 0x9e3779b9u;
    // xorshift32 with shifts 13, 17 and 5; the top 24 bits divided by 2^24 give a value in [0, 1).
    const auto draw = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state >> 8) / 16777216.0;
    };
    // u1 - u2 is triangular on (-1, 1); floor(x + 0.5) rounds it to -1, 0 or 1 step, e.g. 0.9 -
    // 0.1 + 0.5 = 1.3 gives one step, 1/32768.
    const auto ditheredZero = [&draw] {
        const double u1 = draw();
        const double u2 = draw();
        return std::floor(u1 - u2 + 0.5) / 32768.0;
    };
    for (std::size_t n = 0; n < out.size(); ++n)
    {
        // Per sample, left takes the next two draws and right the two after; any other order
        // changes every value.
        ASSERT_EQ(out.left[n], ditheredZero()) << n;
        ASSERT_EQ(out.right[n], ditheredZero()) << n;
    }
}

// Switching Warmth, the clipper or the limiter back on must never play what those stages held
// when they were switched off (another song, minutes ago).
TEST(MasteringChain, PathSwitchesReplayNothing)
{
    const double fs = 48000.0;
    ChainSettings on;
    on.warmthOn = true;
    on.driveDb = 9.0;
    on.clipperAmount = 0.6;
    on.limiterOn = true;
    ChainSettings off = on;
    off.warmthOn = false;
    off.clipperAmount = 0.0;
    off.limiterOn = false;

    MasteringChain chain;
    prepareChain(chain, on, fs);
    // Loud noise fills the warmth, clipper and limiter with an earlier song's state.
    run(chain, noise(0.9, 24000)); // the earlier song
    chain.setSettings(off);
    run(chain, silence(48000)); // a quiet moment later
    chain.setSettings(on);
    // After a second of silence with those stages off, and with them back on, 100 ms of silence
    // must come out exactly zero; dither is off by default, so nothing else adds noise.
    EXPECT_EQ(maxAbs(run(chain, silence(4800))), 0.0);
}

// ...and switching them while music plays must not click: with settings under which every
// path sounds the same, toggling changes the output by no more than the filters' ripple.
TEST(MasteringChain, PathSwitchesDoNotClick)
{
    const double fs = 48000.0;
    ChainSettings base; // Warmth at 0 dB drive is practically linear; the sine stays under the threshold
    base.warmthMix = 1.0;
    MasteringChain reference, toggled;
    prepareChain(reference, base, fs);
    prepareChain(toggled, base, fs);

    const Stereo in = sine(1000.0, 0.7, fs, 60000);
    Stereo ref = in, out = in;
    for (std::size_t n = 0; n < in.size(); ++n)
    {
        // Every 3000 samples (62.5 ms) the toggled chain moves to the next of five phases: limiter
        // only, warmth and limiter, warmth only, limiter and clipper, limiter only.
        if (n % 3000 == 0)
        {
            ChainSettings s = base;
            const std::size_t phase = (n / 3000) % 5;
            s.warmthOn = phase == 1 || phase == 2;
            s.limiterOn = phase != 2;
            s.clipperAmount = phase == 3 ? 0.5 : 0.0; // its knee sits above this sine
            toggled.setSettings(s);
        }
        reference.processSample(ref.left[n], ref.right[n]);
        toggled.processSample(out.left[n], out.right[n]);
    }
    double worst = 0.0;
    for (std::size_t n = 0; n < in.size(); ++n)
        worst = std::max(worst, std::fabs(out.left[n] - ref.left[n]));
    // Left channel only: the toggled output may differ from the never-toggled reference by less
    // than 1e-3.
    EXPECT_LT(worst, 1e-3);
}

TEST(MasteringChain, CompressorsSwitchedBackOnStartFromRest)
{
    const double fs = 48000.0;
    ChainSettings s;
    s.glueOn = true;
    s.glue.thresholdDb = -50.0;
    s.glue.ratio = 8.0;
    s.multibandOn = true;
    for (CompressorSettings& band : s.multiband.band)
    {
        band.thresholdDb = -30.0;
        band.ratio = 2.0;
    }
    s.limiterOn = false;
    MasteringChain chain;
    prepareChain(chain, s, fs);
    run(chain, noise(0.9, 9600));
    // 9600 samples of noise at 0.9 push the glue past 10 dB of reduction and each band past 3 dB.
    EXPECT_LT(chain.glueCompressor.gainReductionDb, -10.0);
    for (const Compressor& band : chain.multibandCompressor.bandCompressors)
        EXPECT_LT(band.gainReductionDb, -3.0);

    ChainSettings off = s;
    off.glueOn = false;
    off.multibandOn = false;
    chain.setSettings(off);
    run(chain, noise(0.9, 480));
    chain.setSettings(s);
    Stereo one = silence(1);
    one = run(chain, one); // silence: from rest the reduction stays at 0
    // A compressor resuming the reduction it held when switched off would show it here; exact
    // zeros show both restarted from rest.
    EXPECT_EQ(chain.glueCompressor.gainReductionDb, 0.0);
    for (const Compressor& band : chain.multibandCompressor.bandCompressors)
        EXPECT_EQ(band.gainReductionDb, 0.0);
}

// Per-block settings with tone automation, Space place changes and stage switches, plus the
// samples themselves, allocate nothing.
TEST(MasteringChain, AudioThreadWorkAllocatesNothing)
{
    const double fs = 48000.0;
    ChainSettings s;
    s.multibandOn = true;
    s.glueOn = true;
    s.warmthOn = true;
    s.clipperAmount = 0.3;
    s.ditherBits = 16;
    MasteringChain chain;
    prepareChain(chain, s, fs);
    const Stereo in = noise(0.5, 512);
    Stereo block = in;

    // Counting starts after prepare, so only setSettings and processSample inside the loop count.
    const ScopedAllocationCount allocations;
    for (int b = 0; b < 200; ++b)
    {
        // (b · 7) % 120 runs from 0 to 119, so the tone gains range from -3 dB to +2.95 dB.
        s.toneGainDb[b % 10] = 0.05 * static_cast<double>((b * 7) % 120) - 3.0;
        s.toneAmount = 0.5 + 0.005 * static_cast<double>(b);
        s.eq.bellDb[1] = static_cast<double>(b % 5);
        s.bassMonoHz = 40.0 + static_cast<double>(b);
        s.multiband.split1Hz = 100.0 + static_cast<double>(b);
        // The Space place cycles from 0 to 17, each held for three blocks, so every place is
        // visited within 54 blocks.
        s.spaceMode = (b / 3) % 18;
        s.spaceAmount = 0.3 + 0.003 * static_cast<double>(b);
        s.warmthOn = (b / 10) % 2 == 0;
        s.warmthType = (b / 20) % 3;
        s.limiterOn = (b / 15) % 2 == 0;
        s.glueOn = (b / 12) % 2 == 0;
        s.multibandOn = (b / 9) % 2 == 0;
        s.inputTrimDb = static_cast<double>(b % 7) - 3.0;
        chain.setSettings(s);
        block = in;
        for (std::size_t n = 0; n < block.size(); ++n)
            chain.processSample(block.left[n], block.right[n]);
    }
    EXPECT_EQ(allocations.count(), 0u);
}

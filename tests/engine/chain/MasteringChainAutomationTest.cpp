/*
 * Measures whether a setting that jumps mid-song makes the output step further between two samples
 * than the music does on its own. measureJump snaps a chain to a row's before settings and plays a
 * bass-heavy chord through it one sample at a time. Half a second in, at a block boundary, it
 * applies the row's after settings. It then compares the largest step just after the change
 * reaches the output with the largest step in two reference windows well clear of it.
 */
#include "engine/chain/MasteringChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double fs = 48000.0;
constexpr std::size_t block = 256;

// A chord with a bass: partials from 55 Hz to 8 kHz in every tone band, the right channel
// shifted so the side signal carries some of each. Its own largest step between two samples is
// small, so a click stands out.
struct Chord
{
    double left(std::size_t n) const { return at(n, 0.0); }
    // With shift 0.7, partial k on the right starts 0.7·k radians ahead of the left one, so the
    // channels differ and the side signal is not empty.
    double right(std::size_t n) const { return at(n, 0.7); }

private:
    static double at(std::size_t n, double shift)
    {
        // Pairs of frequency in Hz and amplitude; the amplitudes add up to 0.508, so the chord
        // never exceeds about 0.51.
        static const double partials[][2] = { { 55.0, 0.22 },   { 110.0, 0.11 },  { 220.0, 0.07 },  { 440.0, 0.05 },
                                              { 1000.0, 0.03 }, { 2500.0, 0.02 }, { 6000.0, 0.008 } };
        const double t = static_cast<double>(n) / fs;
        double x = 0.0;
        int k = 0;
        for (const auto& p : partials)
            x += p[1] * std::sin(2.0 * pi * p[0] * t + shift * ++k);
        return x;
    }
};

// The largest step between neighbouring output samples of either channel in [from, to).
double largestStep(const std::vector<double>& l, const std::vector<double>& r, std::size_t from, std::size_t to)
{
    double worst = 0.0;
    for (std::size_t n = std::max<std::size_t>(from, 1); n < to; ++n)
        worst = std::max({ worst, std::fabs(l[n] - l[n - 1]), std::fabs(r[n] - r[n - 1]) });
    return worst;
}

// One automation row: a label, the setter that builds the starting settings, and the setter
// applied on top of them at the jump.
struct Jump
{
    const char* name;
    std::function<void(ChainSettings&)> before;
    std::function<void(ChainSettings&)> after;
};

struct StepMeasure
{
    double around = 0.0; // the largest step from the jump until it has settled
    double nearby = 0.0; // the music's own largest step 50 ms before and well after
};

StepMeasure measureJump(const Jump& jump)
{
    // Without the limiter, so a jump to a louder setting is judged by its glide, not by how
    // the limiter meets a sudden overload (the ceiling has a row of its own).
    ChainSettings s;
    s.limiterOn = false;
    jump.before(s);
    MasteringChain chain;
    // The true argument takes the starting settings at once, so nothing is still gliding when the
    // jump comes.
    chain.setSettings(s, true);
    chain.prepare(fs);

    // 0.5 s is 24000 samples; 24000 / 256 is 93 in integer division, so the jump lands at 93 · 256
    // = 23808, the start of a block.
    const auto jumpAt = static_cast<std::size_t>(0.5 * fs) / block * block;
    // 23808 + 33600 = 57408 samples: 700 ms after the jump, room for the 30 ms window and the late
    // reference window ending about 450 ms after it.
    const auto total = jumpAt + static_cast<std::size_t>(0.7 * fs);
    const Chord chord;
    std::vector<double> l(total), r(total);
    for (std::size_t start = 0; start < total; start += block)
    {
        if (start == jumpAt)
        {
            // after edits the settings that before already filled, so only what it sets moves;
            // setSettings without the second argument lets the chain glide to them.
            jump.after(s);
            chain.setSettings(s);
        }
        for (std::size_t n = start; n < std::min(start + block, total); ++n)
        {
            l[n] = chord.left(n);
            r[n] = chord.right(n);
            // processSample works in place, so afterwards l[n] and r[n] hold the output, not the
            // chord.
            chain.processSample(l[n], r[n]);
        }
    }
    // Milliseconds to samples at 48 kHz: ms(30) = 1440, ms(50) = 2400, ms(200) = 9600, ms(250) =
    // 12000.
    const auto ms = [](double m) { return static_cast<std::size_t>(m * 0.001 * fs); };
    // The change first reaches the output this many samples after jumpAt: the limiter's delay plus
    // the oversampling delay, which stay in the path even with the limiter off.
    const std::size_t latency =
        static_cast<std::size_t>(chain.getLatencySamples() + MasteringChain::oversamplingLatencySamples);
    // The chord's partials line up alike every 200 ms: a window that long sees its largest step.
    const std::size_t span = ms(200.0);
    StepMeasure m;
    // The window starts one sample early, so the step from the last unchanged sample to the first
    // changed one counts.
    m.around = largestStep(l, r, jumpAt + latency - 1, jumpAt + latency + ms(30.0));
    const std::size_t before = jumpAt + latency - ms(50.0);
    // Both reference windows stay clear of the glide: one ends 50 ms before the change reaches the
    // output, the other starts 250 ms after it, each 200 ms long.
    const std::size_t after = jumpAt + latency + ms(250.0);
    // The larger of the two is the allowance: the music's own largest step under the old settings
    // or under the new ones.
    m.nearby = std::max(largestStep(l, r, before - span, before), largestStep(l, r, after, after + span));
    return m;
}
} // namespace

// A setting that jumps (host automation, a preset) spreads its change over a few milliseconds:
// the output never steps further between two samples than the music does on its own nearby.
TEST(MasteringChainAutomation, JumpsMakeNoLargerStepsThanTheMusic)
{
    const auto tone = [](int band, double db) { return [=](ChainSettings& s) { s.toneGainDb[band] = db; }; };
    const auto nothing = [](ChainSettings&) {};
    // Each after is applied on top of its before, not on the defaults: the Q row keeps 220 Hz and
    // +12 dB and moves only the Q.
    const std::vector<Jump> jumps = {
        { "tone band 3 -12 to 0 (stage leaves the path)", tone(3, -12.0), tone(3, 0.0) },
        { "tone band 0 -12 to 0", tone(0, -12.0), tone(0, 0.0) },
        { "tone band 5 0 to +12 (stage enters the path)", nothing, tone(5, 12.0) },
        { "tone band 1 +12 to -12", tone(1, 12.0), tone(1, -12.0) },
        { "tone amount 0 to 1.5",
          [](ChainSettings& s) {
              s.toneGainDb[2] = 8.0;
              s.toneAmount = 0.0;
          },
          [](ChainSettings& s) { s.toneAmount = 1.5; } },
        { "bell gain 0 to +12", [](ChainSettings& s) { s.eq.bellHz[0] = 110.0; },
          [](ChainSettings& s) { s.eq.bellDb[0] = 12.0; } },
        { "bell gain +12 to -12",
          [](ChainSettings& s) {
              s.eq.bellHz[1] = 440.0;
              s.eq.bellDb[1] = 12.0;
          },
          [](ChainSettings& s) { s.eq.bellDb[1] = -12.0; } },
        { "bell gain -12 to 0",
          [](ChainSettings& s) {
              s.eq.bellHz[2] = 1000.0;
              s.eq.bellDb[2] = -12.0;
          },
          [](ChainSettings& s) { s.eq.bellDb[2] = 0.0; } },
        { "bell frequency 60 Hz to 6 kHz at +12",
          [](ChainSettings& s) {
              s.eq.bellHz[0] = 60.0;
              s.eq.bellDb[0] = 12.0;
          },
          [](ChainSettings& s) { s.eq.bellHz[0] = 6000.0; } },
        { "bell Q 0.3 to 6 at +12",
          [](ChainSettings& s) {
              s.eq.bellHz[1] = 220.0;
              s.eq.bellDb[1] = 12.0;
              s.eq.bellQ[1] = 0.3;
          },
          [](ChainSettings& s) { s.eq.bellQ[1] = 6.0; } },
        { "low shelf 0 to +12", nothing, [](ChainSettings& s) { s.eq.lowShelfDb = 12.0; } },
        { "low shelf -12 to +12", [](ChainSettings& s) { s.eq.lowShelfDb = -12.0; },
          [](ChainSettings& s) { s.eq.lowShelfDb = 12.0; } },
        { "high shelf +12 to 0", [](ChainSettings& s) { s.eq.highShelfDb = 12.0; },
          [](ChainSettings& s) { s.eq.highShelfDb = 0.0; } },
        { "low cut on at 300 Hz", nothing, [](ChainSettings& s) { s.eq.lowCutHz = 300.0; } },
        { "low cut off from 300 Hz", [](ChainSettings& s) { s.eq.lowCutHz = 300.0; },
          [](ChainSettings& s) { s.eq.lowCutHz = 10.0; } },
        { "low cut 12 to 24 dB", [](ChainSettings& s) { s.eq.lowCutHz = 100.0; },
          [](ChainSettings& s) {
              s.eq.lowCutHz = 100.0;
              s.eq.lowCut24 = true;
          } },
        { "width 1 to 0", nothing, [](ChainSettings& s) { s.width = 0.0; } },
        { "width 0 to 2", [](ChainSettings& s) { s.width = 0.0; }, [](ChainSettings& s) { s.width = 2.0; } },
        { "bass mono on at 300 Hz", nothing, [](ChainSettings& s) { s.bassMonoHz = 300.0; } },
        { "bass mono off from 300 Hz", [](ChainSettings& s) { s.bassMonoHz = 300.0; },
          [](ChainSettings& s) { s.bassMonoHz = 0.0; } },
        { "trim 0 to +12", nothing, [](ChainSettings& s) { s.inputTrimDb = 12.0; } },
        { "push -12 to +12", [](ChainSettings& s) { s.pushDb = -12.0; }, [](ChainSettings& s) { s.pushDb = 12.0; } },
        { "multiband band gain 0 to +12", [](ChainSettings& s) { s.multibandOn = true; },
          [](ChainSettings& s) { s.multiband.bandGainDb[0] = 12.0; } },
        { "multiband mix 1 to 0",
          [](ChainSettings& s) {
              s.multibandOn = true;
              // The 55 Hz partial alone, at 0.22 or about -13 dBFS, sits far above a -40 dB
              // threshold, so band 0 is compressed hard and the mix change is a large level
              // change.
              s.multiband.band[0].thresholdDb = -40.0;
              s.multiband.band[0].ratio = 8.0;
          },
          [](ChainSettings& s) { s.multiband.mix = 0.0; } },
        { "glue make-up 0 to +12", [](ChainSettings& s) { s.glueOn = true; },
          [](ChainSettings& s) { s.glue.makeupDb = 12.0; } },
        { "glue mix 1 to 0",
          [](ChainSettings& s) {
              s.glueOn = true;
              s.glue.thresholdDb = -40.0;
              s.glue.ratio = 8.0;
          },
          [](ChainSettings& s) { s.glue.mix = 0.0; } },
        { "warmth drive 0 to 18", [](ChainSettings& s) { s.warmthOn = true; },
          [](ChainSettings& s) { s.driveDb = 18.0; } },
        { "warmth mix 0 to 1",
          [](ChainSettings& s) {
              s.warmthOn = true;
              s.driveDb = 18.0;
              s.warmthMix = 0.0;
          },
          [](ChainSettings& s) { s.warmthMix = 1.0; } },
        { "clipper 0 to 1", nothing, [](ChainSettings& s) { s.clipperAmount = 1.0; } },
        { "ceiling 0 to -6",
          [](ChainSettings& s) {
              // measureJump switched the limiter off, so the ceiling row turns it back on in its
              // before.
              s.limiterOn = true;
              s.ceilingDbtp = 0.0;
          },
          [](ChainSettings& s) { s.ceilingDbtp = -6.0; } },
        { "space mix 0 to 1",
          [](ChainSettings& s) {
              s.spaceMode = 4;
              s.spaceMix = 0.0;
          },
          [](ChainSettings& s) { s.spaceMix = 1.0; } },
        { "space amount 0 to 1",
          [](ChainSettings& s) {
              s.spaceMode = 3;
              s.spaceAmount = 0.0;
          },
          [](ChainSettings& s) { s.spaceAmount = 1.0; } },
        { "space off to phone speaker", nothing, [](ChainSettings& s) { s.spaceMode = 4; } },
        { "space phone speaker to megaphone", [](ChainSettings& s) { s.spaceMode = 4; },
          [](ChainSettings& s) { s.spaceMode = 12; } },
        { "space phone speaker off", [](ChainSettings& s) { s.spaceMode = 4; },
          [](ChainSettings& s) { s.spaceMode = 0; } },
        { "split 150 to 1000",
          [](ChainSettings& s) {
              s.multibandOn = true;
              // Band 0 compressing and band 1 lifted 6 dB make the bands sound different, so
              // moving split1 from 150 to 1000 Hz carries the 220 and 440 Hz partials from band 1
              // into band 0.
              s.multiband.band[0].thresholdDb = -30;
              s.multiband.bandGainDb[1] = 6;
          },
          [](ChainSettings& s) { s.multiband.split1Hz = 1000.0; } },
        { "multiband on", nothing,
          [](ChainSettings& s) {
              s.multibandOn = true;
              // Band 1 at +6 dB makes the multiband path differ from the bypass, so the on and off
              // rows switch between audibly different outputs.
              s.multiband.bandGainDb[1] = 6;
          } },
        { "multiband off",
          [](ChainSettings& s) {
              s.multibandOn = true;
              s.multiband.bandGainDb[1] = 6;
          },
          [](ChainSettings& s) { s.multibandOn = false; } },
        { "glue on", nothing,
          [](ChainSettings& s) {
              s.glueOn = true;
              s.glue.makeupDb = 6;
          } },
        { "glue off",
          [](ChainSettings& s) {
              s.glueOn = true;
              s.glue.makeupDb = 6;
          },
          [](ChainSettings& s) { s.glueOn = false; } },
        { "dither 0 to 16", nothing, [](ChainSettings& s) { s.ditherBits = 16; } },
        { "warmth on drive 18", [](ChainSettings& s) { s.driveDb = 18; }, [](ChainSettings& s) { s.warmthOn = true; } },
        { "warmth off drive 18",
          [](ChainSettings& s) {
              s.driveDb = 18;
              s.warmthOn = true;
          },
          [](ChainSettings& s) { s.warmthOn = false; } },
        { "warmth tape to tube drive 18",
          [](ChainSettings& s) {
              s.driveDb = 18;
              s.warmthOn = true;
          },
          [](ChainSettings& s) { s.warmthType = 1; } },
    };
    for (const Jump& jump : jumps)
    {
        const StepMeasure m = measureJump(jump);
        // Printed for every row, passing or not, so each jump's margin can be read from the log; a
        // ratio near 1 means the jump is close to the limit.
        std::printf("%-50s around %.5f nearby %.5f ratio %.2f\n", jump.name, m.around, m.nearby, m.around / m.nearby);
        // A row passes when the step around the jump is no larger than the music's own; the name
        // tells which row failed.
        EXPECT_LE(m.around, m.nearby) << jump.name;
    }
}

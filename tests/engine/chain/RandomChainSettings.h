/*
 * Produces a reproducible stream of random ChainSettings from a 64-bit seed with an xorshift
 * generator, for tests that sweep the chain's parameter space. next() fills every field in a fixed
 * order, so one seed always gives the same sequence of settings. in() favours the two ends of each
 * range and coin() picks booleans. unit() and below() are public, so a test can draw extra values
 * from the same stream, which shifts what later next() calls return.
 */
#pragma once

#include "engine/chain/ChainSettings.h"

#include <cstdint>

// Random settings anywhere inside the ranges the plug-in's parameters deliver, with the ends of
// each range drawn often (the ends are where designs meet Nyquist, floors and limits).
class RandomChainSettings
{
public:
    // Forcing the low bit keeps the state nonzero; an xorshift state of zero would stay zero and
    // return only zeros.
    explicit RandomChainSettings(std::uint64_t seed) : state(seed | 1u) {}

    // Every field costs one or two draws in this exact order, so adding, removing or reordering a
    // line changes every setting after it for every seed.
    ChainSettings next()
    {
        ChainSettings s;
        s.inputTrimDb = in(-24.0, 24.0);
        for (double& g : s.toneGainDb)
            g = in(-12.0, 12.0);
        s.toneAmount = in(0.0, 1.5);

        s.eq.lowCutHz = in(10.0, 300.0);
        s.eq.lowCut24 = coin();
        s.eq.lowShelfHz = in(20.0, 500.0);
        s.eq.lowShelfDb = in(-12.0, 12.0);
        for (int b = 0; b < 3; ++b)
        {
            s.eq.bellHz[b] = in(30.0, 18000.0);
            s.eq.bellDb[b] = in(-12.0, 12.0);
            s.eq.bellQ[b] = in(0.3, 6.0);
        }
        s.eq.highShelfHz = in(1000.0, 20000.0);
        s.eq.highShelfDb = in(-12.0, 12.0);

        s.bassMonoHz = in(0.0, 300.0);
        s.width = in(0.0, 2.0);

        s.multibandOn = coin();
        s.multiband.split1Hz = in(40.0, 1000.0);
        s.multiband.split2Hz = in(1000.0, 12000.0);
        // The RMS windows are fixed per band, shortest for the highest band, rather than drawn.
        const double bandRmsMs[3] = { 20.0, 8.0, 4.0 };
        for (int b = 0; b < 3; ++b)
        {
            CompressorSettings& c = s.multiband.band[b];
            c.thresholdDb = in(-60.0, 0.0);
            c.ratio = in(1.0, 10.0);
            c.attackMs = in(0.1, 200.0);
            c.releaseMs = in(10.0, 2000.0);
            c.rmsMs = bandRmsMs[b];
            s.multiband.bandGainDb[b] = in(-12.0, 12.0);
        }
        s.multiband.mix = in(0.0, 1.0);

        s.glueOn = coin();
        s.glue.thresholdDb = in(-40.0, 0.0);
        s.glue.ratio = in(1.0, 10.0);
        s.glue.attackMs = in(0.1, 100.0);
        s.glue.releaseMs = in(10.0, 1500.0);
        s.glue.makeupDb = in(-6.0, 12.0);
        s.glue.mix = in(0.0, 1.0);
        s.glue.sidechainHz = in(20.0, 300.0);
        s.glue.rmsMs = 8.0;
        s.glue.autoRelease = coin();

        s.warmthOn = coin();
        s.warmthType = static_cast<std::int32_t>(below(3));
        s.driveDb = in(0.0, 18.0);
        s.warmthMix = in(0.0, 1.0);
        s.pushDb = in(-12.0, 24.0);
        s.clipperAmount = in(0.0, 1.0);
        s.limiterOn = coin();
        s.ceilingDbtp = in(-6.0, 0.0);
        s.limiterReleaseMs = in(5.0, 1000.0);
        s.limiterAutoRelease = coin();
        s.spaceMode = static_cast<std::int32_t>(below(18));
        s.spaceAmount = in(0.0, 1.0);
        s.spaceMix = in(0.0, 1.0);
        const std::int32_t bits[3] = { 0, 16, 24 };
        // Picks one of three dither choices, where 0 means no dither.
        s.ditherBits = bits[below(3)];
        return s;
    }

    // Uniform in 0..1.
    double unit()
    {
        // Three shift-and-xor steps advance the xorshift state; the top 53 bits are then scaled to
        // a fraction.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    }

    // Truncates unit() times n, so below(3) with unit 0.7 gives 2.1 and then 2; the modulo maps
    // any product that reaches n back to 0.
    std::uint64_t below(std::uint64_t n) { return static_cast<std::uint64_t>(unit() * static_cast<double>(n)) % n; }

private:
    // A value in lo..hi; each end a fifth of the time.
    double in(double lo, double hi)
    {
        // A first draw below 0.1 returns lo and one from 0.1 to 0.2 returns hi, so the two ends
        // together take a fifth of the draws; otherwise a second draw places the value uniformly
        // between them.
        const double u = unit();
        if (u < 0.1)
            return lo;
        if (u < 0.2)
            return hi;
        return lo + (hi - lo) * unit();
    }

    bool coin() { return unit() < 0.5; }

    std::uint64_t state;
};

/*
 * Splits each stereo sample into low, mid and high bands with two Linkwitz-Riley crossovers,
 * compresses each band with its own compressor, scales it by a gliding band gain and a gliding
 * dry/wet mix, and sums the bands back into the sample. process handles one sample at a time with
 * paired sections. processBlock works in chunks of at most 128 samples: it splits a whole chunk
 * first (a four-lane kernel on AVX2 machines, paired sections elsewhere), then computes all three
 * bands' gains together before mixing. prepare designs the crossovers, all-passes and compressors
 * for the rate; setSettings can later change splits and gains without clearing filter state.
 */
#include "engine/dsp/MultibandCompressor.h"

#include "engine/dsp/BiquadPair.h"

#include "engine/support/DspMath.h"
#include "engine/support/Lanes.h"
#include "engine/support/VectorLevel.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double butterworthQ = 0.70710678118; // alpha = sin w / 1.41421356236
// Chunk length of processBlock: the band and gain buffers hold this many samples per band and
// channel, so splitBlock never receives a larger n.
constexpr int part = 128;
// computeGainsOfEach runs all band compressors in one call, so the band count may not exceed what
// it accepts at once.
static_assert(MultibandCompressor::numBands <= Compressor::maxTogether);

#if defined(__x86_64__)
// Two left and right section pairs side by side in four lanes (first left, first right, second
// left, second right), with coefficients and states in registers; the rule of Biquad::process
// on every lane.
struct SectionQuad
{
    // One lane per section; z1 and z2 are transposed-direct-form states, copied in by the
    // constructor and written back only by keep.
    Lanes4 b0, b1, b2, a1, a2, z1, z2;
    Biquad* sections[4];

    // The four sections must not be processed elsewhere between this copy and keep, or their
    // updates would be overwritten.
    SectionQuad(Biquad& firstLeft, Biquad& firstRight, Biquad& secondLeft, Biquad& secondRight) noexcept
        : sections { &firstLeft, &firstRight, &secondLeft, &secondRight }
    {
        for (int i = 0; i < 4; ++i)
        {
            const Biquad& s = *sections[i];
            b0[i] = s.c.b0;
            b1[i] = s.c.b1;
            b2[i] = s.c.b2;
            a1[i] = s.c.a1;
            a2[i] = s.c.a2;
            z1[i] = s.z1;
            z2[i] = s.z2;
        }
    }

    // y uses the old z1, and z1 then uses the old z2, so the states must be updated in this order.
    [[gnu::always_inline]] Lanes4 process(Lanes4 x) noexcept
    {
        const Lanes4 y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    // Only states go back, because coefficients do not change within a block; without this the
    // next block or process call would restart from the pre-block states.
    void keep() noexcept
    {
        for (int i = 0; i < 4; ++i)
        {
            sections[i]->z1 = z1[i];
            sections[i]->z2 = z2[i];
        }
    }
};

// The splits where the machine has four lanes: the sections that take the same input or run at
// the same depth share a vector (low-pass and high-pass of the lower split, then their second
// sections, then the all-pass beside the upper split's first low-pass, then the upper split's
// second sections), so a sample takes four vector steps and one pair instead of nine pairs.
__attribute__((target("avx2"))) void splitFourLanes(std::array<LinkwitzRileyFilter, 2>& lowSplit,
                                                    std::array<LinkwitzRileyFilter, 2>& highSplit,
                                                    std::array<Biquad, 2>& lowAllPass, const double* leftSamples,
                                                    const double* rightSamples, int n,
                                                    double (*bands)[2][part]) noexcept
{
    // In each quad, lanes 0 and 1 hold left and right of one section and lanes 2 and 3 another;
    // after two quads, lanes 0 and 1 carry the low band before its all-pass and lanes 2 and 3
    // carry the remainder above the lower split.
    SectionQuad first(lowSplit[0].lp1, lowSplit[1].lp1, lowSplit[0].hp1, lowSplit[1].hp1);
    SectionQuad second(lowSplit[0].lp2, lowSplit[1].lp2, lowSplit[0].hp2, lowSplit[1].hp2);
    SectionQuad third(lowAllPass[0], lowAllPass[1], highSplit[0].lp1, highSplit[1].lp1);
    // The upper split's first high-pass also reads the remainder, but no lanes are left for it, so
    // it runs as a two-lane pair.
    BiquadPair highFirst(highSplit[0].hp1, highSplit[1].hp1);
    SectionQuad fourth(highSplit[0].lp2, highSplit[1].lp2, highSplit[0].hp2, highSplit[1].hp2);
    for (int k = 0; k < n; ++k)
    {
        // The sample is duplicated so the lower split's low-pass and high-pass lanes see the same
        // input.
        const Lanes4 x { leftSamples[k], rightSamples[k], leftSamples[k], rightSamples[k] };
        const Lanes4 lowAndRest = second.process(first.process(x));
        const Lanes4 lowAndMidFirst = third.process(lowAndRest);
        const Lanes2 highFirstOut = highFirst.process(Lanes2 { lowAndRest[2], lowAndRest[3] });
        const Lanes4 midAndHigh =
            fourth.process(Lanes4 { lowAndMidFirst[2], lowAndMidFirst[3], highFirstOut[0], highFirstOut[1] });
        // Layout is bands[band][channel][sample], with band 0 low, 1 mid and 2 high.
        bands[0][0][k] = lowAndMidFirst[0];
        bands[0][1][k] = lowAndMidFirst[1];
        bands[1][0][k] = midAndHigh[0];
        bands[1][1][k] = midAndHigh[1];
        bands[2][0][k] = midAndHigh[2];
        bands[2][1][k] = midAndHigh[3];
    }
    first.keep();
    second.keep();
    third.keep();
    highFirst.keep();
    fourth.keep();
}
#endif
} // namespace

void MultibandCompressor::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    for (Compressor& c : bandCompressors)
        c.prepare(sampleRate);
    // These markers make setSettings redesign the crossovers for the new rate even when the
    // requested splits are unchanged.
    designedSplit1Hz = -1.0;
    designedSplit2Hz = -1.0;
    // Runs after the compressors know the rate, so their settings and the glide length use it;
    // reset then clears state under the new coefficients.
    setSettings(settings);
    reset();
}

void MultibandCompressor::reset() noexcept
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        lowSplit[ch].reset();
        highSplit[ch].reset();
        lowAllPass[ch].reset();
    }
    for (Compressor& c : bandCompressors)
        c.reset();
}

void MultibandCompressor::setSettings(const MultibandSettings& newSettings, bool glide)
{
    settings = newSettings;
    // Compared with the requested splits, not the limited ones, so an unchanged request never
    // redesigns; a redesign swaps coefficients but keeps filter state.
    if (settings.split1Hz != designedSplit1Hz || settings.split2Hz != designedSplit2Hz)
        designSplits();
    const int samples = LinearRamp::glideSamples(sampleRate);
    for (size_t b = 0; b < bandCompressors.size(); ++b)
    {
        bandCompressors[b].setSettings(settings.band[b], glide);
        bandGain[b] = dspmath::dbToGain(settings.bandGainDb[b]);
        if (glide)
            bandGainRamp[b].glideTo(bandGain[b], samples);
        else
            bandGainRamp[b].snap(bandGain[b]);
    }
    if (glide)
        mixRamp.glideTo(settings.mix, samples);
    else
        mixRamp.snap(settings.mix);
}

void MultibandCompressor::designSplits()
{
    // Upper limits are tested first, so on a very low rate the lower limits win.
    double x1 = settings.split1Hz;
    // Example at 48 kHz: a request of 15000 Hz is limited to 9600 Hz, and a request of 10 Hz
    // becomes 20 Hz.
    if (x1 > 0.2 * sampleRate)
        x1 = 0.2 * sampleRate;
    else if (x1 < 20.0)
        x1 = 20.0;
    // Continuing the example, an upper request of 5000 Hz is raised to 1.5 x 9600 = 14400 Hz; the
    // cap is 21600 Hz.
    double x2 = settings.split2Hz;
    if (x2 > 0.45 * sampleRate)
        x2 = 0.45 * sampleRate;
    else if (x2 < 1.5 * x1)
        x2 = 1.5 * x1;

    // The low band's all-pass matches the phase of mid + high at the upper crossover.
    const BiquadCoeffs allPass = designBiquad(BiquadType::allPass, sampleRate, x2, butterworthQ, 0.0);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        lowSplit[ch].design(sampleRate, x1);
        highSplit[ch].design(sampleRate, x2);
        lowAllPass[ch].c = allPass;
    }
    designedSplit1Hz = settings.split1Hz;
    designedSplit2Hz = settings.split2Hz;
}

void MultibandCompressor::process(double& leftSample, double& rightSample) noexcept
{
    // Both channels side by side through the same sections.
    const auto both = [](LinkwitzRileyFilter& l, LinkwitzRileyFilter& r, Biquad LinkwitzRileyFilter::*first,
                         Biquad LinkwitzRileyFilter::*second, Biquad::Lanes x) {
        // First section of both channels, then the second on its output: one fourth-order low-pass
        // or high-pass per channel.
        return Biquad::processPair(l.*second, r.*second, Biquad::processPair(l.*first, r.*first, x));
    };
    const Biquad::Lanes x = Biquad::lanes(leftSample, rightSample);
    const Biquad::Lanes lowPart =
        both(lowSplit[0], lowSplit[1], &LinkwitzRileyFilter::lp1, &LinkwitzRileyFilter::lp2, x);
    const Biquad::Lanes rest = both(lowSplit[0], lowSplit[1], &LinkwitzRileyFilter::hp1, &LinkwitzRileyFilter::hp2, x);
    // Here the layout is band[channel][band], the reverse of processBlock's buffers.
    double band[2][numBands];
    Biquad::split(Biquad::processPair(lowAllPass[0], lowAllPass[1], lowPart), band[0][0], band[1][0]);
    Biquad::split(both(highSplit[0], highSplit[1], &LinkwitzRileyFilter::lp1, &LinkwitzRileyFilter::lp2, rest),
                  band[0][1], band[1][1]);
    Biquad::split(both(highSplit[0], highSplit[1], &LinkwitzRileyFilter::hp1, &LinkwitzRileyFilter::hp2, rest),
                  band[0][2], band[1][2]);

    double out[2] = { 0.0, 0.0 };
    // One mix step per sample, taken before the band loop so every band sees the same value.
    const double mix = mixRamp.next();
    for (size_t b = 0; b < bandCompressors.size(); ++b)
    {
        const double g = bandCompressors[b].computeGain(band[0][b], band[1][b]);
        // Blends dry and compressed band as (1 - mix) + mix x g x bandGain; for example, g 0.5,
        // gain 1 and mix 0.5 give k = 0.75, and mix 0 gives k = 1.
        const double k = (g * bandGainRamp[b].next() - 1.0) * mix + 1.0;
        out[0] += band[0][b] * k;
        out[1] += band[1][b] * k;
    }
    leftSample = out[0];
    rightSample = out[1];
}

void MultibandCompressor::splitBlock(const double* leftSamples, const double* rightSamples, int n,
                                     double (*bands)[2][part]) noexcept
{
#if defined(__x86_64__)
    // Without AVX2 the same path runs as nine two-lane pairs.
    if (vectorLevel() >= VectorLevel::avx2)
    {
        splitFourLanes(lowSplit, highSplit, lowAllPass, leftSamples, rightSamples, n, bands);
        return;
    }
#endif
    BiquadPair lowLp1(lowSplit[0].lp1, lowSplit[1].lp1), lowLp2(lowSplit[0].lp2, lowSplit[1].lp2);
    BiquadPair lowHp1(lowSplit[0].hp1, lowSplit[1].hp1), lowHp2(lowSplit[0].hp2, lowSplit[1].hp2);
    BiquadPair allPass(lowAllPass[0], lowAllPass[1]);
    BiquadPair highLp1(highSplit[0].lp1, highSplit[1].lp1), highLp2(highSplit[0].lp2, highSplit[1].lp2);
    BiquadPair highHp1(highSplit[0].hp1, highSplit[1].hp1), highHp2(highSplit[0].hp2, highSplit[1].hp2);
    for (int k = 0; k < n; ++k)
    {
        const Lanes2 x { leftSamples[k], rightSamples[k] };
        const Lanes2 low = allPass.process(lowLp2.process(lowLp1.process(x)));
        const Lanes2 rest = lowHp2.process(lowHp1.process(x));
        const Lanes2 mid = highLp2.process(highLp1.process(rest));
        const Lanes2 high = highHp2.process(highHp1.process(rest));
        bands[0][0][k] = low[0];
        bands[0][1][k] = low[1];
        bands[1][0][k] = mid[0];
        bands[1][1][k] = mid[1];
        bands[2][0][k] = high[0];
        bands[2][1][k] = high[1];
    }
    // Each pair writes its states back for the next block.
    for (BiquadPair* p : { &lowLp1, &lowLp2, &lowHp1, &lowHp2, &allPass, &highLp1, &highLp2, &highHp1, &highHp2 })
        p->keep();
}

void MultibandCompressor::processBlock(double* leftSamples, double* rightSamples, int n) noexcept
{
    double bands[numBands][2][part];
    double gains[numBands][part];
    for (int done = 0; done < n;)
    {
        // Example: n = 300 is processed as chunks of 128, 128 and 44.
        const int m = std::min(part, n - done);
        splitBlock(leftSamples + done, rightSamples + done, m, bands);
        // The three bands' detectors and smoothing side by side, their recursions overlapping.
        Compressor* compressors[numBands];
        const double* bandLeft[numBands];
        const double* bandRight[numBands];
        double* bandGains[numBands];
        for (size_t b = 0; b < bandCompressors.size(); ++b)
        {
            compressors[b] = &bandCompressors[b];
            bandLeft[b] = bands[b][0];
            bandRight[b] = bands[b][1];
            bandGains[b] = gains[b];
        }
        // All gains of the chunk are computed before mixing; the ramps then advance sample by
        // sample in the same order as in process (mix first, then each band gain), so both paths
        // read the same ramp values.
        Compressor::computeGainsOfEach(compressors, numBands, bandLeft, bandRight, m, bandGains);
        for (int k = 0; k < m; ++k)
        {
            double out[2] = { 0.0, 0.0 };
            const double mix = mixRamp.next();
            for (size_t b = 0; b < bandCompressors.size(); ++b)
            {
                const double g = (gains[b][k] * bandGainRamp[b].next() - 1.0) * mix + 1.0;
                out[0] += bands[b][0][k] * g;
                out[1] += bands[b][1][k] * g;
            }
            leftSamples[done + k] = out[0];
            rightSamples[done + k] = out[1];
        }
        done += m;
    }
}

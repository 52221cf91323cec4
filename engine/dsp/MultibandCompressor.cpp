#include "engine/dsp/MultibandCompressor.h"

#include "engine/support/DspMath.h"

#include <cmath>

namespace
{
constexpr double butterworthQ = 0.70710678118; // alpha = sin w / 1.41421356236
}

void MultibandCompressor::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    for (Compressor& c : bandCompressors)
        c.prepare(sampleRate);
    designedSplit1Hz = -1.0;
    designedSplit2Hz = -1.0;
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
    if (x1 > 0.2 * sampleRate)
        x1 = 0.2 * sampleRate;
    else if (x1 < 20.0)
        x1 = 20.0;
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
        return Biquad::processPair(l.*second, r.*second, Biquad::processPair(l.*first, r.*first, x));
    };
    const Biquad::Lanes x = Biquad::lanes(leftSample, rightSample);
    const Biquad::Lanes lowPart =
        both(lowSplit[0], lowSplit[1], &LinkwitzRileyFilter::lp1, &LinkwitzRileyFilter::lp2, x);
    const Biquad::Lanes rest = both(lowSplit[0], lowSplit[1], &LinkwitzRileyFilter::hp1, &LinkwitzRileyFilter::hp2, x);
    double band[2][numBands];
    Biquad::split(Biquad::processPair(lowAllPass[0], lowAllPass[1], lowPart), band[0][0], band[1][0]);
    Biquad::split(both(highSplit[0], highSplit[1], &LinkwitzRileyFilter::lp1, &LinkwitzRileyFilter::lp2, rest),
                  band[0][1], band[1][1]);
    Biquad::split(both(highSplit[0], highSplit[1], &LinkwitzRileyFilter::hp1, &LinkwitzRileyFilter::hp2, rest),
                  band[0][2], band[1][2]);

    double out[2] = { 0.0, 0.0 };
    const double mix = mixRamp.next();
    for (size_t b = 0; b < bandCompressors.size(); ++b)
    {
        const double g = bandCompressors[b].computeGain(band[0][b], band[1][b]);
        const double k = (g * bandGainRamp[b].next() - 1.0) * mix + 1.0;
        out[0] += band[0][b] * k;
        out[1] += band[1][b] * k;
    }
    leftSample = out[0];
    rightSample = out[1];
}

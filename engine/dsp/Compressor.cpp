#include "engine/dsp/Compressor.h"

#include "engine/dsp/BiquadPair.h"
#include "engine/dsp/NearMath.h"
#include "engine/dsp/NearMathBlock.h"

#include "engine/support/DspMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double sidechainQ = 0.7071;          // alpha = sin w / 1.4142
constexpr double sineCrestFactor = 1.41421356; // an RMS reading of a sine shows its peak
constexpr double floorDb = -120.0;
// Auto release scales the set time from this share (no reduction) up to this share plus the
// span (6 dB or more on average).
constexpr double autoReleaseShortShare = 0.35;
constexpr double autoReleaseSpan = 2.65;

double smoothingCoeff(double timeMs, double sampleRate) { return std::exp(-1.0 / (timeMs * 0.001 * sampleRate)); }

// The per-sample release coefficient of auto release: the argument of its exponential is
// small, so a short series serves. Written here (and inlined into the smoothing loops) because
// it sits on the recursion of the smoothed gain, where a call's latency counts.
[[gnu::always_inline]] inline double nearReleaseCoeff(double releaseMs, double sampleRate) noexcept
{
    return nearmath::expSmall(-1.0 / (std::max(releaseMs, 1.0) * 0.001 * sampleRate));
}

[[gnu::always_inline]] inline double autoReleaseCoeffOf(double averageReductionDb, double releaseMs, double sampleRate,
                                                        double shortCoeff, double longCoeff) noexcept
{
    // From 0.35 x the set time when little is reduced to 3 x at 6 dB or more.
    const double weight = std::clamp(averageReductionDb / 6.0, 0.0, 1.0);
    if (weight == 0.0)
        return shortCoeff;
    if (weight == 1.0)
        return longCoeff;
    return nearReleaseCoeff(releaseMs * (autoReleaseShortShare + autoReleaseSpan * weight), sampleRate);
}

// Output level of the gain computer for an input level (both in dB).
[[gnu::always_inline]] inline double curveDb(const CompressorSettings& settings, double x) noexcept
{
    const double diff = x - settings.thresholdDb;
    const double knee = settings.kneeDb;
    const double r = std::max(settings.ratio, 1.0);
    if (2.0 * diff < -knee)
        return x;
    if (knee > 0.0 && knee >= 2.0 * std::abs(diff))
    {
        const double d = diff + knee / 2.0;
        return x + (1.0 / r - 1.0) * d * d / (2.0 * knee);
    }
    return settings.thresholdDb + diff / r;
}

} // namespace

void Compressor::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
    setSettings(settings);
}

void Compressor::setSettings(const CompressorSettings& newSettings, bool glide)
{
    settings = newSettings;
    attackCoeff = smoothingCoeff(std::max(settings.attackMs, 0.05), sampleRate);
    releaseCoeff = releaseCoeffFor(settings.releaseMs);
    rmsCoeff = settings.rmsMs > 0.0 ? smoothingCoeff(settings.rmsMs, sampleRate) : 0.0;
    autoReleaseCoeff = std::exp(-1.0 / sampleRate);
    makeupGain = dspmath::dbToGain(settings.makeupDb);
    if (glide)
    {
        const int samples = LinearRamp::glideSamples(sampleRate);
        makeupRamp.glideTo(makeupGain, samples);
        mixRamp.glideTo(settings.mix, samples);
    }
    else
    {
        makeupRamp.snap(makeupGain);
        mixRamp.snap(settings.mix);
    }
    autoReleaseShortCoeff = releaseCoeffFor(settings.releaseMs * (autoReleaseShortShare + autoReleaseSpan * 0.0));
    autoReleaseLongCoeff = releaseCoeffFor(settings.releaseMs * (autoReleaseShortShare + autoReleaseSpan * 1.0));

    // The lower edge of the knee as a linear level, lowered by a relative 1e-6 (far more than
    // the rounding of 20 log10) so that a level under it is certainly under the knee in dB.
    // Off where the edge is near the level floor or the settings are extreme.
    const double kneeStartDb = settings.thresholdDb - settings.kneeDb / 2.0;
    const bool shortcutSafe =
        std::abs(settings.thresholdDb) < 1000.0 && std::abs(settings.kneeDb) < 1000.0 && kneeStartDb > floorDb + 1.0;
    belowKneeLevel = shortcutSafe ? dspmath::dbToGain(kneeStartDb) * (1.0 - 1e-6) : 0.0;

    const bool wasOn = sidechainOn;
    sidechainOn = settings.sidechainHz > 10.0;
    if (!sidechainOn)
        return; // sections stay as they are and are not run

    if (settings.sidechainHz != sidechainDesignedHz || sampleRate != sidechainDesignedRate)
    {
        const BiquadCoeffs c = designBiquad(BiquadType::highPass, sampleRate, settings.sidechainHz, sidechainQ, 0.0);
        sidechainLeft.c = c;
        sidechainRight.c = c;
        sidechainDesignedHz = settings.sidechainHz;
        sidechainDesignedRate = sampleRate;
    }
    // A filter that switches on starts from silence rather than replaying old state.
    if (!wasOn)
    {
        sidechainLeft.reset();
        sidechainRight.reset();
    }
}

void Compressor::reset() noexcept
{
    gainReduction = 0.0;
    meanSquare = 0.0;
    averageReduction = 0.0;
    sidechainLeft.reset();
    sidechainRight.reset();
}

double Compressor::releaseCoeffFor(double releaseMs) const noexcept
{
    return smoothingCoeff(std::max(releaseMs, 1.0), sampleRate);
}

double Compressor::detectorLevel(double left, double right) noexcept
{
    double dL = left;
    double dR = right;
    if (sidechainOn)
    {
        dL = sidechainLeft.process(dL);
        dR = sidechainRight.process(dR);
    }
    if (rmsCoeff > 0.0)
    {
        meanSquare = rmsCoeff * meanSquare + (1.0 - rmsCoeff) * (dL * dL + dR * dR) / 2.0;
        return std::sqrt(meanSquare) * sineCrestFactor;
    }
    return std::max(std::abs(dL), std::abs(dR));
}

double Compressor::staticCurveDb(double x) const noexcept { return curveDb(settings, x); }

double Compressor::computeGain(double left, double right) noexcept
{
    const double level = detectorLevel(left, right);
    // Under the knee the curve returns its input, so no logarithm is needed there.
    smoothTowards(level, level < belowKneeLevel ? 0.0 : nearmath::levelToDecibels(level, floorDb));
    // Make-up sits inside the mix, so a fully dry mix is unity gain.
    const double reduction = nearmath::decibelsToGain(gainReduction);
    const double mix = mixRamp.next();
    return reduction * makeupRamp.next() * mix + (1.0 - mix);
}

inline double Compressor::nextReduction(double level, double x, double reduction, double& average) const noexcept
{
    const double target = level < belowKneeLevel ? 0.0 : curveDb(settings, x) - x;

    if (settings.autoRelease)
    {
        const double a = autoReleaseCoeff;
        average = a * average + (1.0 - a) * (-reduction);
    }

    // The release coefficient (an exponential with auto release) only when releasing.
    const double coeff = target < reduction
                             ? attackCoeff
                             : (settings.autoRelease ? autoReleaseCoeffOf(average, settings.releaseMs, sampleRate,
                                                                          autoReleaseShortCoeff, autoReleaseLongCoeff)
                                                     : releaseCoeff);
    return target + (reduction - target) * coeff;
}

void Compressor::smoothTowards(double level, double x) noexcept
{
    gainReduction = nextReduction(level, x, gainReduction, averageReduction);
    gainReductionDb = gainReduction;
    deepestReductionDb = std::min(deepestReductionDb, gainReduction);
}

void Compressor::computeGains(const double* left, const double* right, int n, double* gains) noexcept
{
    Compressor* self = this;
    computeGainsOfEach(&self, 1, &left, &right, n, &gains);
}

void Compressor::computeGainsOfEach(Compressor* const* compressors, int count, const double* const* left,
                                    const double* const* right, int n, double* const* gains) noexcept
{
    constexpr int part = 128;
    const double* l[maxTogether];
    const double* r[maxTogether];
    double* g[maxTogether];
    for (int done = 0; done < n; done += part)
    {
        const int m = std::min(part, n - done);
        for (int c = 0; c < count; ++c)
        {
            l[c] = left[c] + done;
            r[c] = right[c] + done;
            g[c] = gains[c] + done;
        }
        switch (count)
        {
            case 1:
                computePartsOfEach<1>(compressors, l, r, m, g);
                break;
            case 2:
                computePartsOfEach<2>(compressors, l, r, m, g);
                break;
            case 3:
                computePartsOfEach<3>(compressors, l, r, m, g);
                break;
            case 4:
                computePartsOfEach<4>(compressors, l, r, m, g);
                break;
            default:
                break;
        }
    }
}

// One part (at most 128 samples) of each compressor: the recursions (the detectors' mean squares,
// the smoothing) in loops that step every compressor once per sample with their states in
// registers, the rest compressor by compressor.
template <int Count>
void Compressor::computePartsOfEach(Compressor* const* compressors, const double* const* left,
                                    const double* const* right, int n, double* const* gains) noexcept
{
    constexpr int part = 128;
    double levels[Count][part];
    double decibels[Count][part];
    // The side-chain high-passes run in the detector loop, their states in registers.
    BiquadPair sidechain[Count];
    bool filtered[Count];
    double meanSquare[Count], rmsCoeff[Count];
    for (int c = 0; c < Count; ++c)
    {
        Compressor& comp = *compressors[c];
        filtered[c] = comp.sidechainOn;
        if (filtered[c])
            sidechain[c] = BiquadPair(comp.sidechainLeft, comp.sidechainRight);
        meanSquare[c] = comp.meanSquare;
        rmsCoeff[c] = comp.rmsCoeff;
    }
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < Count; ++c)
        {
            double dl = left[c][k];
            double dr = right[c][k];
            if (filtered[c])
            {
                const Lanes2 y = sidechain[c].process(Lanes2 { dl, dr });
                dl = y[0];
                dr = y[1];
            }
            if (rmsCoeff[c] > 0.0)
            {
                meanSquare[c] = rmsCoeff[c] * meanSquare[c] + (1.0 - rmsCoeff[c]) * (dl * dl + dr * dr) / 2.0;
                levels[c][k] = meanSquare[c]; // its root below, as a vector pass
            }
            else
                levels[c][k] = std::max(std::abs(dl), std::abs(dr));
        }
    for (int c = 0; c < Count; ++c)
        sidechain[c].keep();
    for (int c = 0; c < Count; ++c)
    {
        compressors[c]->meanSquare = meanSquare[c];
        if (rmsCoeff[c] > 0.0)
            nearmath::rootsOf(levels[c], levels[c], n, sineCrestFactor); // sqrt(mean square) x crest
        // Under the knee the curve leaves the level alone: no decibels needed there.
        nearmath::levelsToDecibelsFrom(levels[c], decibels[c], n, floorDb, compressors[c]->belowKneeLevel);
    }

    double reduction[Count], average[Count], deepest[Count];
    for (int c = 0; c < Count; ++c)
    {
        reduction[c] = compressors[c]->gainReduction;
        average[c] = compressors[c]->averageReduction;
        deepest[c] = compressors[c]->deepestReductionDb;
    }
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < Count; ++c)
        {
            reduction[c] = compressors[c]->nextReduction(levels[c][k], decibels[c][k], reduction[c], average[c]);
            deepest[c] = std::min(deepest[c], reduction[c]);
            decibels[c][k] = reduction[c];
        }

    for (int c = 0; c < Count; ++c)
    {
        Compressor& comp = *compressors[c];
        comp.gainReduction = reduction[c];
        comp.gainReductionDb = reduction[c];
        comp.averageReduction = average[c];
        comp.deepestReductionDb = deepest[c];
        double* g = gains[c];
        nearmath::decibelsToGains(decibels[c], g, n);
        for (int k = 0; k < n; ++k)
        {
            const double mix = comp.mixRamp.next();
            g[k] = g[k] * comp.makeupRamp.next() * mix + (1.0 - mix);
        }
    }
}

void Compressor::processBlock(double* left, double* right, int n) noexcept
{
    constexpr int part = 128;
    double gains[part];
    for (int done = 0; done < n;)
    {
        const int m = std::min(part, n - done);
        computeGains(left + done, right + done, m, gains);
        for (int k = 0; k < m; ++k)
        {
            left[done + k] *= gains[k];
            right[done + k] *= gains[k];
        }
        done += m;
    }
}

#include "engine/dsp/Compressor.h"

#include "engine/dsp/BiquadSeries.h"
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

// The per-sample release coefficient of auto release: the argument of its exponential is
// small, so a short series serves.
double Compressor::releaseCoeffNear(double releaseMs) const noexcept
{
    return nearmath::expSmall(-1.0 / (std::max(releaseMs, 1.0) * 0.001 * sampleRate));
}

double Compressor::autoReleaseCoeffFor(double averageReductionDb) const noexcept
{
    // From 0.35 x the set time when little is reduced to 3 x at 6 dB or more.
    const double weight = std::clamp(averageReductionDb / 6.0, 0.0, 1.0);
    if (weight == 0.0)
        return autoReleaseShortCoeff;
    if (weight == 1.0)
        return autoReleaseLongCoeff;
    return releaseCoeffNear(settings.releaseMs * (autoReleaseShortShare + autoReleaseSpan * weight));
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

double Compressor::staticCurveDb(double x) const noexcept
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

void Compressor::smoothTowards(double level, double x) noexcept
{
    const double target = level < belowKneeLevel ? 0.0 : staticCurveDb(x) - x;

    if (settings.autoRelease)
    {
        const double a = autoReleaseCoeff;
        averageReduction = a * averageReduction + (1.0 - a) * (-gainReduction);
    }

    // The release coefficient (an exponential with auto release) only when releasing.
    const double coeff = target < gainReduction
                             ? attackCoeff
                             : (settings.autoRelease ? autoReleaseCoeffFor(averageReduction) : releaseCoeff);
    gainReduction = target + (gainReduction - target) * coeff;
    gainReductionDb = gainReduction;
    deepestReductionDb = std::min(deepestReductionDb, gainReduction);
}

void Compressor::computeGains(const double* left, const double* right, int n, double* gains) noexcept
{
    constexpr int part = 128;
    double detectLeft[part], detectRight[part];
    double levels[part];
    double decibels[part];
    for (int done = 0; done < n;)
    {
        const int m = std::min(part, n - done);
        const double* dl = left + done;
        const double* dr = right + done;
        if (sidechainOn)
        {
            // The detector's high-pass with its state in registers over the part.
            std::copy(dl, dl + m, detectLeft);
            std::copy(dr, dr + m, detectRight);
            Biquad* l = &sidechainLeft;
            Biquad* r = &sidechainRight;
            BiquadSeries::run(&l, &r, 1, detectLeft, detectRight, m);
            dl = detectLeft;
            dr = detectRight;
        }
        if (rmsCoeff > 0.0)
            for (int k = 0; k < m; ++k)
            {
                meanSquare = rmsCoeff * meanSquare + (1.0 - rmsCoeff) * (dl[k] * dl[k] + dr[k] * dr[k]) / 2.0;
                levels[k] = std::sqrt(meanSquare) * sineCrestFactor; // off the recursion: overlaps
            }
        else
            for (int k = 0; k < m; ++k)
                levels[k] = std::max(std::abs(dl[k]), std::abs(dr[k]));
        nearmath::levelsToDecibels(levels, decibels, m, floorDb);
        for (int k = 0; k < m; ++k)
        {
            smoothTowards(levels[k], decibels[k]);
            decibels[k] = gainReduction;
        }
        double* g = gains + done;
        nearmath::decibelsToGains(decibels, g, m);
        for (int k = 0; k < m; ++k)
        {
            const double mix = mixRamp.next();
            g[k] = g[k] * makeupRamp.next() * mix + (1.0 - mix);
        }
        done += m;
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

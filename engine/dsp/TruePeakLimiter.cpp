#include "engine/dsp/TruePeakLimiter.h"

#include "engine/dsp/NearMath.h"

#include "engine/support/DspMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// The limiting threshold sits this far below the ceiling, leaving the hard clamp as a
// safety net that normally never engages.
constexpr double thresholdMarginDb = 0.1;
constexpr double lookAheadMs = 2.5;
constexpr int minimumLookAhead = 8;
// The detectors report the interval that starts 12 samples back; the audio waits that
// long minus one on top of the look-ahead, so the ramp is complete when the peak leaves.
constexpr int detectorAlignment = TruePeakDetector::reportDelay - 1;
// The audio ring holds the delay plus a few samples of slack.
constexpr int delaySlack = 4;
constexpr double autoAverageSeconds = 0.5;
constexpr double autoFullEffectDb = 6.0;
constexpr double autoLevelFloorDb = -60.0;

int powerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}
} // namespace

int TruePeakLimiter::lookAheadFor(double rate) noexcept
{
    // lround rounds halves away from zero (221 samples at 88.2 kHz); computing in ms keeps
    // the half exact for the common rates.
    return std::max(static_cast<int>(std::lround(rate * lookAheadMs / 1000.0)), minimumLookAhead);
}

TruePeakLimiter::TruePeakLimiter() { prepare(48000.0); }

void TruePeakLimiter::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    lookAhead = lookAheadFor(sampleRate);
    delay = lookAhead + detectorAlignment;

    const int ringSize = powerOfTwoAtLeast(delay + delaySlack);
    delayLeft.assign(static_cast<size_t>(ringSize), 0.0);
    delayRight.assign(static_cast<size_t>(ringSize), 0.0);
    delayMask = ringSize - 1;

    const int dequeSize = powerOfTwoAtLeast(lookAhead + 4);
    dequeSample.assign(static_cast<size_t>(dequeSize), 0);
    dequeGain.assign(static_cast<size_t>(dequeSize), 1.0);
    dequeMask = dequeSize - 1;

    averageRing.assign(static_cast<size_t>(lookAhead), 1.0);
    autoAverageCoeff = std::exp(-1.0 / (autoAverageSeconds * sampleRate));
    cachedReleaseTime = -1.0; // the coefficient depends on the rate

    setSettings(ceilingDbtp, releaseMs, autoRelease);
    reset();
}

void TruePeakLimiter::setSettings(double newCeilingDbtp, double newReleaseMs, bool newAutoRelease) noexcept
{
    ceilingDbtp = newCeilingDbtp;
    releaseMs = newReleaseMs;
    autoRelease = newAutoRelease;
    threshold = dspmath::dbToGain(ceilingDbtp - thresholdMarginDb);
    ceilingLinear = dspmath::dbToGain(ceilingDbtp);
    releaseCoeff = std::exp(-1.0 / (std::max(releaseMs, 1.0) * 0.001 * sampleRate));
}

void TruePeakLimiter::reset() noexcept
{
    for (auto& d : detectors)
        d.reset();
    std::fill(delayLeft.begin(), delayLeft.end(), 0.0);
    std::fill(delayRight.begin(), delayRight.end(), 0.0);
    writeIndex = 0;
    dequeHead = 0;
    dequeTail = 0;
    sampleNumber = 0;
    std::fill(averageRing.begin(), averageRing.end(), 1.0);
    averageSum = static_cast<double>(lookAhead);
    averagePosition = 0;
    smoothedGain = 1.0;
    outputGain = 1.0;
    autoAverage = 0.0;
}

double TruePeakLimiter::windowMinimum(double required) noexcept
{
    // Entries that can never be the minimum again leave from the back...
    while (dequeTail > dequeHead && dequeGain[static_cast<size_t>((dequeTail - 1) & dequeMask)] >= required)
        --dequeTail;
    dequeSample[static_cast<size_t>(dequeTail & dequeMask)] = sampleNumber;
    dequeGain[static_cast<size_t>(dequeTail & dequeMask)] = required;
    ++dequeTail;
    // ...and entries older than the look-ahead leave from the front.
    while (dequeSample[static_cast<size_t>(dequeHead & dequeMask)] < sampleNumber - lookAhead)
        ++dequeHead;
    const double m = dequeGain[static_cast<size_t>(dequeHead & dequeMask)];
    ++sampleNumber;
    return m;
}

void TruePeakLimiter::updateAutoAverage() noexcept
{
    // At unity gain the level is exactly 0 dB: skip the logarithm.
    double level = 0.0;
    if (smoothedGain != 1.0)
        level = nearmath::levelToDecibels(smoothedGain, autoLevelFloorDb);
    autoAverage = autoAverageCoeff * autoAverage - (1.0 - autoAverageCoeff) * level;
}

double TruePeakLimiter::autoReleaseCoefficient() noexcept
{
    // From half the set release at no reduction to twice it at 6 dB or more on average.
    const double releaseTime = releaseMs * (0.5 + 1.5 * std::clamp(autoAverage / autoFullEffectDb, 0.0, 1.0));
    // The time is often unchanged from the last sample (no reduction, or 6 dB or more):
    // reuse the coefficient instead of another exp.
    if (releaseTime != cachedReleaseTime)
    {
        cachedReleaseTime = releaseTime;
        cachedReleaseCoeff = nearmath::expSmall(-1.0 / (std::max(releaseTime, 1.0) * 0.001 * sampleRate));
    }
    return cachedReleaseCoeff;
}

void TruePeakLimiter::process(double& left, double& right) noexcept
{
    processWithPeak(std::max(detectors[0].process(left), detectors[1].process(right)), left, right);
}

void TruePeakLimiter::processBlock(double* left, double* right, int n, double* gains) noexcept
{
    for (int done = 0; done < n;)
    {
        const int m = std::min(n - done, peakBlock);
        detectors[0].processBlock(left + done, peaksLeft.data(), m);
        detectors[1].processBlock(right + done, peaksRight.data(), m);
        for (int k = 0; k < m; ++k)
        {
            const auto at = static_cast<std::size_t>(k);
            processWithPeak(std::max(peaksLeft[at], peaksRight[at]), left[done + k], right[done + k]);
            if (gains != nullptr)
                gains[done + k] = outputGain;
        }
        done += m;
    }
}

void TruePeakLimiter::processWithPeak(double peak, double& left, double& right) noexcept
{
    const double required = peak > threshold ? threshold / peak : 1.0;
    const double m = windowMinimum(required);

    if (autoRelease)
        updateAutoAverage();
    if (smoothedGain > m)
        smoothedGain = m;       // instant attack; the moving average spreads it over the look-ahead
    else if (smoothedGain != m) // at the target already nothing moves, whatever the coefficient
        smoothedGain = m + (smoothedGain - m) * (autoRelease ? autoReleaseCoefficient() : releaseCoeff);

    averageSum += smoothedGain - averageRing[static_cast<size_t>(averagePosition)];
    averageRing[static_cast<size_t>(averagePosition)] = smoothedGain;
    if (++averagePosition == lookAhead)
    {
        // Recompute exactly once per lap so the running sum cannot drift.
        averagePosition = 0;
        averageSum = 0.0;
        for (double g : averageRing)
            averageSum += g;
    }
    outputGain = std::min(averageSum / lookAhead, 1.0);

    delayLeft[static_cast<size_t>(writeIndex)] = left;
    delayRight[static_cast<size_t>(writeIndex)] = right;
    const auto readIndex = static_cast<size_t>((writeIndex - delay) & delayMask);
    writeIndex = (writeIndex + 1) & delayMask;

    left = std::clamp(outputGain * delayLeft[readIndex], -ceilingLinear, ceilingLinear);
    right = std::clamp(outputGain * delayRight[readIndex], -ceilingLinear, ceilingLinear);
}

#include "engine/planner/MasterItMeasurements.h"

#include "engine/dsp/Biquad.h"
#include "engine/dsp/LinkwitzRileyFilter.h"
#include "engine/measure/LevelHistogram.h"
#include "engine/planner/MasterItProgress.h"
#include "engine/support/DspMath.h"
#include "engine/support/ScopedFlushDenormals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
using dspmath::pi;

// The compressors' RMS detector reads a sine as its peak; the measurements use the same scale
// so that thresholds can be placed directly on them.
constexpr double rmsToPeakScale = 1.41421356;

// Histograms are fed every 32nd sample only; levels below -80 dB are not music.
constexpr std::int64_t histogramStride = 32;
constexpr double quietestCountedDb = -80.0;

std::int64_t commonLength(const std::vector<float>& left, const std::vector<float>& right)
{
    return static_cast<std::int64_t>(std::min(left.size(), right.size()));
}

double smoothingCoefficient(double timeMs, double sampleRate) { return std::exp(-1.0 / (timeMs * 0.001 * sampleRate)); }

double detectorLevelDb(double meanSquare)
{
    if (meanSquare <= 0.0)
        return -120.0;
    return std::max(20.0 * std::log10(std::sqrt(meanSquare) * rmsToPeakScale), -120.0);
}

// A compressor's RMS detector (a one-pole smoothed power) and the histogram of the levels it
// reads every histogramStride samples.
class DetectorLevels
{
public:
    DetectorLevels(double rmsMs, double sampleRate) : coefficient(smoothingCoefficient(rmsMs, sampleRate)) {}

    // The detector's input: the mean of the two channels' squares.
    void smooth(double power) noexcept { meanSquare = (1.0 - coefficient) * power + coefficient * meanSquare; }

    // Reads the level; music only (silence reads -120 and stays out).
    void sample() noexcept
    {
        const double level = detectorLevelDb(meanSquare);
        if (level >= quietestCountedDb)
            histogram.add(level);
    }

    double percentile(double p) const noexcept { return histogram.percentile(p); }

private:
    double coefficient;
    double meanSquare = 0.0;
    LevelHistogram histogram;
};

// Second-order all-pass at Q 1/sqrt 2, the low band's phase match in the multiband compressor.
BiquadCoeffs crossoverAllPass(double sampleRate, double frequencyHz)
{
    const double w = 2.0 * pi * limitFilterFrequency(frequencyHz, sampleRate) / sampleRate;
    const double alpha = std::sin(w) / 1.41421356236;
    BiquadCoeffs c;
    c.b0 = c.a2 = (1.0 - alpha) / (1.0 + alpha);
    c.b1 = c.a1 = -2.0 * std::cos(w) / (1.0 + alpha);
    c.b2 = 1.0;
    return c;
}

// One channel of the three-way split of the multiband compressor.
struct BandSplitter
{
    LinkwitzRileyFilter lowSplit;
    LinkwitzRileyFilter highSplit;
    Biquad lowAllPass;

    void design(double sampleRate, double split1Hz, double split2Hz)
    {
        lowSplit.design(sampleRate, split1Hz);
        highSplit.design(sampleRate, split2Hz);
        lowAllPass.c = crossoverAllPass(sampleRate, split2Hz);
    }

    void process(double x, double bands[3]) noexcept
    {
        bands[0] = lowAllPass.process(lowSplit.processLow(x));
        const double rest = lowSplit.processHigh(x);
        bands[1] = highSplit.processLow(rest);
        bands[2] = highSplit.processHigh(rest);
    }
};

} // namespace

std::array<double, 3> measureBandLevels(const std::vector<float>& left, const std::vector<float>& right,
                                        double sampleRate, double split1Hz, double split2Hz, const double rmsMs[3],
                                        const std::atomic<bool>* cancel)
{
    const ScopedFlushDenormals flushDenormals;
    BandSplitter splitters[2];
    for (auto& splitter : splitters)
        splitter.design(sampleRate, split1Hz, split2Hz);

    DetectorLevels detectors[3] = { { rmsMs[0], sampleRate }, { rmsMs[1], sampleRate }, { rmsMs[2], sampleRate } };

    const std::int64_t n = commonLength(left, right);
    for (std::int64_t i = 0; i < n; ++i)
    {
        if (i % cancelPollInterval == 0 && isCancelled(cancel))
            break;
        double leftBands[3], rightBands[3];
        splitters[0].process(left[static_cast<size_t>(i)], leftBands);
        splitters[1].process(right[static_cast<size_t>(i)], rightBands);
        for (int k = 0; k < 3; ++k)
            detectors[k].smooth((leftBands[k] * leftBands[k] + rightBands[k] * rightBands[k]) / 2.0);
        if (i % histogramStride == 0)
            for (auto& detector : detectors)
                detector.sample();
    }
    return { detectors[0].percentile(90.0), detectors[1].percentile(90.0), detectors[2].percentile(90.0) };
}

double measureGlueLevel(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                        double rmsMs, double percentile, double sidechainHz, const std::atomic<bool>* cancel)
{
    const ScopedFlushDenormals flushDenormals;
    const bool sidechainOn = sidechainHz > 10.0;
    Biquad highPass[2];
    if (sidechainOn)
    {
        // Q 0.7071, as the compressor's own side-chain filter.
        const BiquadCoeffs c = designBiquad(BiquadType::highPass, sampleRate, sidechainHz, 0.7071, 0.0);
        highPass[0].c = c;
        highPass[1].c = c;
    }

    DetectorLevels detector(rmsMs, sampleRate);
    const std::int64_t n = commonLength(left, right);
    for (std::int64_t i = 0; i < n; ++i)
    {
        if (i % cancelPollInterval == 0 && isCancelled(cancel))
            break;
        double l = left[static_cast<size_t>(i)];
        double r = right[static_cast<size_t>(i)];
        if (sidechainOn)
        {
            l = highPass[0].process(l);
            r = highPass[1].process(r);
        }
        detector.smooth((l * l + r * r) / 2.0);
        if (i % histogramStride == 0)
            detector.sample();
    }
    return detector.percentile(percentile);
}

double getToneCutLimit(int band) { return (band == 0 || band == 9) ? -10.0 : -8.0; }

double getToneBoostLimit(int band)
{
    if (band == 0)
        return 4.0;
    if (band >= 1 && band <= 6)
        return 5.0;
    if (band == 7)
        return 3.5;
    if (band >= 8)
        return 2.5;
    return 5.0;
}

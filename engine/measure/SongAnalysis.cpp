/*
 * Analyses a whole stereo song held as float buffers: each frame feeds a LoudnessMeter, running
 * sums for correlation and DC offset, and a clip-run counter, after which a spectrum analyser
 * reads the same buffers for octave bands and side-to-mid ratios. A cancel flag is polled
 * throughout, and cancellation yields a default-constructed result, as do missing buffers, a rate
 * the meter refuses, or less than one second of audio.
 */
#include "engine/measure/SongAnalysis.h"

#include "engine/measure/LoudnessMeter.h"
#include "engine/measure/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A sample this close to full scale, three or more in a row, is taken as clipped. Compared
// at the samples' own (float) precision, so a sample stored as 0.9995 counts.
constexpr float clipLevel = 0.9995f;
constexpr int clipRunLength = 3;

constexpr double peakFloorDb = -150.0;

constexpr std::int64_t cancelPollMask = (1 << 16) - 1; // poll every 65536 samples

bool cancelled(const std::atomic<bool>* cancel) noexcept { return cancel != nullptr && cancel->load(); }

double peakToDb(double linear) { return linear > 0.0 ? std::max(20.0 * std::log10(linear), peakFloorDb) : peakFloorDb; }

inline double finiteOrZero(float x) { return std::isfinite(x) ? static_cast<double>(x) : 0.0; }

struct Sums
{
    double left = 0.0, right = 0.0;
    double leftSquares = 0.0, rightSquares = 0.0, products = 0.0;
};
} // namespace

SongAnalysis analyseSong(const float* left, const float* right, std::int64_t count, double sampleRate,
                         const std::atomic<bool>* cancel)
{
    SongAnalysis result;
    if (left == nullptr || right == nullptr || !std::isfinite(sampleRate)
        || sampleRate < LoudnessMeter::lowestSampleRate || sampleRate > LoudnessMeter::highestSampleRate)
        return result;
    if (count < static_cast<std::int64_t>(sampleRate)) // under one second
        return result;

    LoudnessMeter meter;
    // prepare cannot refuse here, as the rate already passed the same range check.
    meter.prepare(sampleRate);
    meter.measurePeaks = true;

    Sums sums;
    int clipRun = 0;
    std::int64_t clipSpots = 0;
    for (std::int64_t i = 0; i < count; ++i)
    {
        // Polled at i = 0, 65536, 131072 and so on, so a cancel is seen within 65536 frames while
        // most iterations skip the atomic load.
        if ((i & cancelPollMask) == 0 && cancelled(cancel))
            return {};
        // NaN and infinite samples count as 0 for the meter and for every sum.
        const double l = finiteOrZero(left[i]);
        const double r = finiteOrZero(right[i]);
        meter.push(l, r, true);

        sums.left += l;
        sums.right += r;
        sums.leftSquares += l * l;
        sums.rightSquares += r * r;
        sums.products += l * r;

        // l and r hold float values exactly, so the float comparison is lossless.
        if (std::fabs(static_cast<float>(l)) >= clipLevel || std::fabs(static_cast<float>(r)) >= clipLevel)
        {
            // Count a run once, at its third sample, however long it lasts.
            if (++clipRun == clipRunLength)
                ++clipSpots;
        }
        else
        {
            clipRun = 0;
        }
    }

    result.integratedLufs = meter.getIntegratedLoudness();
    result.loudnessRange = meter.getLoudnessRange();
    result.truePeakDbtp = peakToDb(meter.truePeakMax);
    result.samplePeakDbfs = peakToDb(meter.samplePeakMax);
    result.maxShortTermLufs = meter.maxShortTermLufs;
    // Peak-to-loudness ratio: a true peak of -1 dBTP over -14 LUFS integrated gives 13.
    result.plr = result.truePeakDbtp - result.integratedLufs;
    result.clipSpots =
        static_cast<std::int32_t>(std::min<std::int64_t>(clipSpots, std::numeric_limits<std::int32_t>::max()));

    // Correlation is the normalised sum of products with the means not removed; a silent channel
    // leaves the result's own value.
    if (sums.leftSquares > 0.0 && sums.rightSquares > 0.0)
        result.correlation = std::clamp(sums.products / std::sqrt(sums.leftSquares * sums.rightSquares), -1.0, 1.0);

    result.seconds = static_cast<double>(count) / sampleRate;
    // DC offset is the mean over both channels together.
    result.dcOffset = (sums.left + sums.right) * 0.5 / static_cast<double>(count);

    SpectrumAnalyser spectrum;
    const bool measured = spectrum.accumulateSong(left, right, count, cancel);
    // The spectrum pass gets the same flag; a cancel during it still discards everything measured
    // so far.
    if (cancelled(cancel))
        return {};
    if (measured)
    {
        result.bandDb = spectrum.getOctaveBands(sampleRate);
        result.bassSideToMidDb = spectrum.getSideToMidDb(sampleRate, 20.0, 120.0);
        result.sideToMidDb = spectrum.getSideToMidDb(sampleRate, 300.0, 8000.0);
        result.valid = true;
    }
    return result;
}

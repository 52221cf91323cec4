/*
 * push runs each frame through the two-stage K filter per channel and sums its power into 100 ms
 * blocks, and closeBlock turns the newest 4 and 30 block powers into momentary and short-term
 * loudness, storing each window's power in a histogram once it passes the absolute gate.
 * Integrated loudness and loudness range are computed on request from those histograms, so reading
 * them costs a pass over the 1601 bins and keeps no audio history.
 */
#include "engine/measure/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace
{
// Beyond any real audio level (+200 dBFS): such a value can only be garbage, and letting it
// in could overflow the power sums.
constexpr double largestSample = 1e10;

inline double usableSample(double x) noexcept
{
    // The comparison is false for NaN as well as for huge and infinite values.
    return std::fabs(x) <= largestSample ? x : 0.0;
}

// BS.1770 K-weighting, stage 1: the high shelf modelling the head (+4 dB above ~1.7 kHz).
BiquadCoeffs kWeightingShelf(double fs)
{
    const double vh = std::pow(10.0, 0.19999219269866736);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double k = std::tan(5284.078578647628 / fs);
    const double q = 0.7071752369554196;
    const double a0 = 1.0 + k / q + k * k;
    BiquadCoeffs c;
    c.b0 = (vh + vb * k / q + k * k) / a0;
    c.b1 = 2.0 * (k * k - vh) / a0;
    c.b2 = (vh - vb * k / q + k * k) / a0;
    c.a1 = 2.0 * (k * k - 1.0) / a0;
    c.a2 = (1.0 - k / q + k * k) / a0;
    return c;
}

// Stage 2: the "RLB" high-pass near 38 Hz. Its numerator is deliberately not normalised.
BiquadCoeffs kWeightingHighPass(double fs)
{
    const double k = std::tan(119.8061151453059 / fs);
    const double q = 0.5003270373238773;
    const double a0 = 1.0 + k / q + k * k;
    BiquadCoeffs c;
    c.b0 = 1.0;
    c.b1 = -2.0;
    c.b2 = 1.0;
    c.a1 = 2.0 * (k * k - 1.0) / a0;
    c.a2 = (1.0 - k / q + k * k) / a0;
    return c;
}
} // namespace

void LoudnessMeter::Histogram::clear() noexcept
{
    std::fill(counts.begin(), counts.end(), 0);
    std::fill(energies.begin(), energies.end(), 0.0);
}

void LoudnessMeter::Histogram::add(double lufs, double power) noexcept
{
    // Only a NaN gives -1; closeBlock adds only loudness above -70.
    const int bin = binOfLoudness(lufs);
    if (bin < 0)
        return;
    counts[static_cast<std::size_t>(bin)] += 1;
    energies[static_cast<std::size_t>(bin)] += power;
}

std::int64_t LoudnessMeter::Histogram::totalCount() const noexcept
{
    std::int64_t n = 0;
    for (std::int64_t c : counts)
        n += c;
    return n;
}

double LoudnessMeter::Histogram::totalEnergy() const noexcept
{
    double e = 0.0;
    for (double v : energies)
        e += v;
    return e;
}

LoudnessMeter::LoudnessMeter()
{
    // Identity filters until prepared; the histograms already exist, so the meter is safe to
    // push to (at 48 kHz block timing) even before prepare.
    reset();
}

bool LoudnessMeter::prepare(double newSampleRate)
{
    if (!std::isfinite(newSampleRate) || newSampleRate < lowestSampleRate || newSampleRate > highestSampleRate)
        return false;

    sampleRate = newSampleRate;
    for (KWeighting* w : { &weightLeft, &weightRight })
    {
        w->shelf.c = kWeightingShelf(sampleRate);
        w->highPass.c = kWeightingHighPass(sampleRate);
    }
    // 100 ms in frames, rounded to nearest: 4800 at 48 kHz, 4410 at 44.1 kHz, and at least 1.
    blockSize = static_cast<std::int32_t>(std::max(std::lround(0.1 * sampleRate), 1L));
    // Resetting after the redesign keeps filter state built under the old coefficients from
    // carrying over.
    reset();
    return true;
}

void LoudnessMeter::reset() noexcept
{
    weightLeft.reset();
    weightRight.reset();
    peakLeft.reset();
    peakRight.reset();
    blockFill = 0;
    blockEnergy = 0.0;
    blockPowers.fill(0.0);
    ringIndex = 0;
    blockCount = 0;
    samplesPushed = 0;
    momentaryHistogram.clear();
    shortTermHistogram.clear();
    momentaryLufs = silenceLufs;
    shortTermLufs = silenceLufs;
    maxShortTermLufs = silenceLufs;
    truePeakMax = 0.0;
    samplePeakMax = 0.0;
}

void LoudnessMeter::push(double left, double right, bool stereo) noexcept
{
    left = usableSample(left);
    right = usableSample(right);

    // The two channels' K-weighted powers add; in mono only the left filter runs.
    const double wl = weightLeft.process(left);
    double power = wl * wl;
    if (stereo)
    {
        const double wr = weightRight.process(right);
        power += wr * wr;
    }

    if (measurePeaks)
    {
        const double peakL = peakLeft.process(left);
        // In mono the left true peak stands for both channels.
        const double peakR = stereo ? peakRight.process(right) : peakL;
        truePeakMax = std::max(truePeakMax, std::max(peakL, peakR));
        samplePeakMax = std::max(samplePeakMax, std::max(std::fabs(left), std::fabs(right)));
    }

    ++samplesPushed;
    ++blockFill;
    blockEnergy += power;
    // A block closes on its exact last frame, so a partial block never enters the ring.
    if (blockFill >= blockSize)
        closeBlock();
}

void LoudnessMeter::closeBlock() noexcept
{
    // Block power is the mean per frame of the summed channel powers; ringIndex then points at the
    // oldest slot, the next one to be overwritten.
    blockPowers[static_cast<std::size_t>(ringIndex)] = blockEnergy / blockSize;
    ringIndex = (ringIndex + 1) % ringSize;
    ++blockCount;
    blockFill = 0;
    blockEnergy = 0.0;

    // Windows slide by one block, so consecutive momentary windows overlap by 300 ms; the window's
    // mean power, not its loudness, goes into the histogram so the gated means stay exact.
    if (blockCount >= momentaryBlocks)
    {
        const double p = averageOfLastBlocks(momentaryBlocks);
        momentaryLufs = loudnessOfPower(p);
        if (momentaryLufs > absoluteGateLufs)
            momentaryHistogram.add(momentaryLufs, p);
    }

    if (blockCount >= shortTermBlocks)
    {
        const double p = averageOfLastBlocks(shortTermBlocks);
        shortTermLufs = loudnessOfPower(p);
        maxShortTermLufs = std::max(maxShortTermLufs, shortTermLufs);
        if (shortTermLufs > absoluteGateLufs)
            shortTermHistogram.add(shortTermLufs, p);
    }
    else if (blockCount >= momentaryBlocks)
    {
        // Until a full 3 s window exists, show the loudness of everything so far; it is a
        // preview only and enters neither the range nor the maximum.
        shortTermLufs = loudnessOfPower(averageOfLastBlocks(static_cast<int>(blockCount)));
    }
}

double LoudnessMeter::averageOfLastBlocks(int n) const noexcept
{
    // ringIndex is the slot after the newest, so i = 1 reaches the newest block and i = n the
    // oldest wanted; adding ringSize keeps the modulo operand non-negative.
    n = std::clamp(n, 1, ringSize);
    double sum = 0.0;
    for (int i = 1; i <= n; ++i)
        sum += blockPowers[static_cast<std::size_t>((ringIndex - i + ringSize) % ringSize)];
    return sum / n;
}

double LoudnessMeter::loudnessOfPower(double power) noexcept
{
    // The floor keeps log10 away from zero and negative powers, so silence reads -200 rather than
    // minus infinity.
    return power > 1e-20 ? 10.0 * std::log10(power) - 0.691 : silenceLufs;
}

int LoudnessMeter::binOfLoudness(double lufs) noexcept
{
    if (std::isnan(lufs))
        return -1;
    // Clamp before converting: converting an out-of-range double to int is undefined.
    const double bin = std::floor((lufs - absoluteGateLufs) / binWidthLu);
    // Loudness above the top bin lands in bin 1600 and anything at or below -70 in bin 0.
    return static_cast<int>(std::clamp(bin, 0.0, static_cast<double>(binCount - 1)));
}

double LoudnessMeter::binLowerEdge(int bin) noexcept { return bin * binWidthLu + absoluteGateLufs; }

double LoudnessMeter::getIntegratedLoudness() const noexcept
{
    const std::int64_t n = momentaryHistogram.totalCount();
    if (n == 0)
        return silenceLufs;

    // Second gate stage: 10 LU below the loudness of the mean power of every window that passed
    // the absolute gate.
    const double relativeGate = loudnessOfPower(momentaryHistogram.totalEnergy() / static_cast<double>(n)) - 10.0;

    std::int64_t count = 0;
    double energy = 0.0;
    for (int i = 0; i < binCount; ++i)
    {
        // A bin is kept or dropped whole by its lower edge, so the gate acts as if raised to the
        // next bin edge at or above it.
        if (binLowerEdge(i) < relativeGate)
            continue;
        count += momentaryHistogram.counts[static_cast<std::size_t>(i)];
        energy += momentaryHistogram.energies[static_cast<std::size_t>(i)];
    }
    if (count == 0)
        return silenceLufs;
    // Example: windows all at -20 LUFS give a gate of -30, all pass, and the mean power reads -20
    // again.
    return loudnessOfPower(energy / static_cast<double>(count));
}

double LoudnessMeter::getLoudnessRange() const noexcept
{
    const std::int64_t n = shortTermHistogram.totalCount();
    if (n < 2)
        return 0.0;

    // The range uses a gate 20 LU below the mean loudness, applied as the first bin whose lower
    // edge reaches it.
    const double relativeGate = loudnessOfPower(shortTermHistogram.totalEnergy() / static_cast<double>(n)) - 20.0;

    int firstBin = 0;
    while (firstBin < binCount && binLowerEdge(firstBin) < relativeGate)
        ++firstBin;

    std::int64_t gated = 0;
    for (int i = firstBin; i < binCount; ++i)
        gated += shortTermHistogram.counts[static_cast<std::size_t>(i)];
    if (gated < 2)
        return 0.0;

    // Lower edge of the bin at which the running count reaches the wanted share.
    const auto percentile = [&](double share) {
        // With 20 gated values the 10 % share asks for the 2nd and the 95 % share for the 19th;
        // the floor of 1 keeps a tiny share from matching an empty leading bin.
        const auto wanted =
            std::max(static_cast<std::int64_t>(std::ceil(share * static_cast<double>(gated))), std::int64_t { 1 });
        std::int64_t running = 0;
        for (int i = firstBin; i < binCount; ++i)
        {
            running += shortTermHistogram.counts[static_cast<std::size_t>(i)];
            if (running >= wanted)
                return binLowerEdge(i);
        }
        return 10.0;
    };

    // Both percentiles are bin lower edges, so the range moves in steps of 0.05 LU.
    return std::max(percentile(0.95) - percentile(0.10), 0.0);
}

/*
 * Accumulates long-term mid and side power spectra from Hann-windowed frames and reads them out as
 * octave-band levels and side-to-mid ratios. The constructor builds the window and the two FFT
 * buffers, then resets the sums. addFrame (from samples) and addFramePowers (from ready-made power
 * spectra) both fold one frame into midPower and sidePower with the same decay rule.
 * accumulateSong first picks the loud-enough frames at half-frame hops, then adds each with decay
 * 1. The read-outs map frequencies to bins using the sample rate passed to them.
 */
#include "engine/measure/SpectrumAnalyser.h"

#include "engine/measure/Fft.h"
#include "engine/support/DspMath.h"

#include <algorithm>
#include <cmath>

namespace
{
using dspmath::pi;

// A non-finite sample from a damaged file or a misbehaving host must not poison the sums.
inline double finiteOrZero(float x) noexcept { return std::isfinite(x) ? static_cast<double>(x) : 0.0; }

// Floor of the bands: so far below the midrange that the band is effectively empty.
constexpr double bandFloorDb = -60.0;
// Guards the logarithms of empty sums.
constexpr double tinyEnergy = 1e-30;
} // namespace

SpectrumAnalyser::SpectrumAnalyser()
{
    const auto n = static_cast<std::size_t>(fftSize);
    window.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(n - 1));
    midSpectrum.resize(n);
    sideSpectrum.resize(n);
    // reset is what sizes the power vectors; every loop over midPower.size() would do nothing
    // without it.
    reset();
}

void SpectrumAnalyser::reset()
{
    // Only bins 0..N/2 (4097 for N = 8192) are kept, since a real input's spectrum mirrors them in
    // the upper half.
    const auto bins = static_cast<std::size_t>(fftSize / 2 + 1);
    midPower.assign(bins, 0.0);
    sidePower.assign(bins, 0.0);
    frameCount = 0;
}

double SpectrumAnalyser::usableDecay(double decay) noexcept
{
    // Negative and NaN give 0, and anything above 1 is cut to 1, so held sums cannot grow without
    // bound: decay 2 acts as 1.
    if (!(decay >= 0.0)) // also catches NaN
        return 0.0;
    return std::min(decay, 1.0);
}

void SpectrumAnalyser::addFrame(const float* left, const float* right, double decay)
{
    if (left == nullptr || right == nullptr)
        return;
    decay = usableDecay(decay);

    const auto n = static_cast<std::size_t>(fftSize);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double l = finiteOrZero(left[i]);
        const double r = finiteOrZero(right[i]);
        // Halving mid and side makes a mono source (L == R) give a side of exactly zero and a mid
        // equal to the signal.
        midSpectrum[i] = { (l + r) * 0.5 * window[i], 0.0 };
        sideSpectrum[i] = { (l - r) * 0.5 * window[i], 0.0 };
    }
    fftInPlace(midSpectrum);
    fftInPlace(sideSpectrum);

    for (std::size_t k = 0; k < midPower.size(); ++k)
    {
        // new = |X|^2 + decay * old; with a steady input and decay 0.5, the sum settles at p / (1
        // - 0.5) = 2p.
        midPower[k] = std::norm(midSpectrum[k]) + decay * midPower[k];
        sidePower[k] = std::norm(sideSpectrum[k]) + decay * sidePower[k];
    }
    ++frameCount;
}

void SpectrumAnalyser::addFramePowers(const double* framePowerMid, const double* framePowerSide, double decay)
{
    if (framePowerMid == nullptr || framePowerSide == nullptr)
        return;
    decay = usableDecay(decay);
    for (std::size_t k = 0; k < midPower.size(); ++k)
    {
        midPower[k] = framePowerMid[k] + decay * midPower[k];
        sidePower[k] = framePowerSide[k] + decay * sidePower[k];
    }
    ++frameCount;
}

SpectrumAnalyser::BinRange SpectrumAnalyser::binRange(double sampleRate, double loHz, double hiHz) const
{
    BinRange range; // empty
    // Rejected inputs return the default first 1, last 0, so callers' loops run zero times.
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate) || std::isnan(loHz) || std::isnan(hiHz))
        return range;

    const double binWidth = sampleRate / fftSize;
    const double topBin = static_cast<double>(fftSize / 2);
    // Clamp in floating point before converting, so absurd frequencies cannot overflow.
    const double first = std::max(std::ceil(loHz / binWidth), 1.0);
    // ceil and floor keep only bins inside lo..hi, and the max with 1 leaves out DC. At 48 kHz a
    // bin is 5.86 Hz, so lo 22 Hz gives first bin ceil(3.75) = 4.
    const double last = std::min(std::floor(hiHz / binWidth), topBin);
    if (first > last)
        return range;
    range.first = static_cast<std::int32_t>(first);
    range.last = static_cast<std::int32_t>(last);
    return range;
}

BandCurve SpectrumAnalyser::getOctaveBands(double sampleRate) const
{
    const double sqrt2 = std::sqrt(2.0);
    BandCurve level {};
    for (std::size_t b = 0; b < level.size(); ++b)
    {
        const double centre = toneBandCentres[b];
        // One octave around each centre: a 1000 Hz centre spans 707..1414 Hz.
        double lo = centre / sqrt2;
        double hi = centre * sqrt2;
        if (b == 0)
            lo = 22.0; // the sub band reaches down to the bottom of the audible range
        if (b == level.size() - 1)
            hi = std::min(sampleRate / 2.0, 22600.0); // and the air band up to the top

        double energy = 0.0;
        const BinRange range = binRange(sampleRate, lo, hi);
        for (std::int32_t k = range.first; k <= range.last; ++k)
            energy += midPower[static_cast<std::size_t>(k)] + sidePower[static_cast<std::size_t>(k)];
        // An empty band gives -300 dB here, which the floor below raises to -60.
        level[b] = 10.0 * std::log10(energy + tinyEnergy);
    }

    // Relative to the midrange (125 Hz .. 4 kHz), so the overall level drops out.
    double midrange = 0.0;
    // Bands 2..7 are averaged in dB, a mean of logarithms rather than of energies.
    for (std::size_t b = 2; b <= 7; ++b)
        midrange += level[b];
    midrange /= 6.0;

    for (double& l : level)
        l = std::max(l - midrange, bandFloorDb);
    return level;
}

double SpectrumAnalyser::getSideToMidDb(double sampleRate, double loHz, double hiHz) const
{
    double mid = 0.0, side = 0.0;
    const BinRange range = binRange(sampleRate, loHz, hiHz);
    for (std::int32_t k = range.first; k <= range.last; ++k)
    {
        mid += midPower[static_cast<std::size_t>(k)];
        side += sidePower[static_cast<std::size_t>(k)];
    }
    // An empty range gives 1e-30 / 1e-30, which is 0 dB; a pure mono signal gives a side of 0 and
    // so a large negative value.
    return 10.0 * std::log10((side + tinyEnergy) / (mid + tinyEnergy));
}

double SpectrumAnalyser::framePower(const float* left, const float* right)
{
    double sum = 0.0;
    for (std::int32_t i = 0; i < fftSize; ++i)
    {
        const double l = finiteOrZero(left[i]);
        const double r = finiteOrZero(right[i]);
        sum += l * l + r * r;
    }
    // Mean of L^2 + R^2 per sample over one frame.
    return sum / fftSize;
}

std::vector<std::int64_t> SpectrumAnalyser::selectSongFrames(const float* left, const float* right, std::int64_t count,
                                                             const std::atomic<bool>* cancel)
{
    if (left == nullptr || right == nullptr || count < fftSize)
        return {};

    const std::int64_t hop = fftSize / 2;
    std::vector<double> powers;
    // count 20480 with hop 4096 gives (20480 - 8192) / 4096 + 1 = 4 frames, starting at 0, 4096,
    // 8192 and 12288.
    powers.reserve(static_cast<std::size_t>((count - fftSize) / hop + 1));
    for (std::int64_t start = 0; start + fftSize <= count; start += hop)
    {
        // Cancel returns an empty list, so accumulateSong then adds nothing.
        if (cancel != nullptr && cancel->load())
            return {};
        powers.push_back(framePower(left + start, right + start));
    }

    double mean = 0.0;
    for (double p : powers)
        mean += p;
    // powers holds at least one frame here, because count >= fftSize.
    mean /= static_cast<double>(powers.size());

    // Silent intros, fades and gaps would dilute the balance of the music itself.
    const double threshold = 0.01 * mean;
    std::vector<std::int64_t> starts;
    // The 1 % threshold is 20 dB under the average. The absolute 1e-10 floor also drops digital
    // silence when the whole song is silent, where the mean and threshold are 0.
    for (std::size_t frame = 0; frame < powers.size(); ++frame)
        if (powers[frame] >= threshold && powers[frame] > 1e-10)
            starts.push_back(static_cast<std::int64_t>(frame) * hop);
    return starts;
}

bool SpectrumAnalyser::accumulateSong(const float* left, const float* right, std::int64_t count,
                                      const std::atomic<bool>* cancel)
{
    // No reset happens first: frames add to whatever is already held, with decay 1, so nothing
    // decays. A cancel can leave only part of the song summed.
    for (const std::int64_t start : selectSongFrames(left, right, count, cancel))
    {
        if (cancel != nullptr && cancel->load())
            break;
        addFrame(left + start, right + start, 1.0);
    }
    // Frames added before this call count too.
    return frameCount > 0;
}

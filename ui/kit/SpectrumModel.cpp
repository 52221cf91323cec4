#include "ui/kit/SpectrumModel.h"

#include "engine/measure/Fft.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double floorDb = -60.0;
// Each display point averages the bins within a sixth of an octave either side.
constexpr double sixthOctave = 1.1225;
// The smoothing of the live spectrum: the weight of a new frame.
constexpr double newFrameWeight = 0.28;
// Below this mean power (L² + R²) a spectrum frame counts as silence.
constexpr double silentSpectrumPower = 1e-7;
constexpr double silentBalancePower = 1e-6;
constexpr double balanceTimeConstantSeconds = 8.0;
// A level reads 10 log10(power x f + 1e-20): -200 dB where nothing is left. A midrange this close
// to that floor is no signal (digital silence, or bins faded through a long silence), and a
// curve relative to it would be a flat line at 0 dB, drawn as if a flat signal played.
constexpr double silentMidrangeDb = -180.0;
// Midrange frequencies the live curve is made relative to.
constexpr double referenceFrequencies[] { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0 };

inline float finiteOrZero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

// A sample counter that stops at the largest int rather than wrapping.
inline int addSaturated(int counter, int count) noexcept
{
    return static_cast<int>(std::min<std::int64_t>(std::int64_t { counter } + count, std::numeric_limits<int>::max()));
}
} // namespace

namespace
{
// A symmetric Hann window of n points.
std::vector<double> hannWindow(int n)
{
    std::vector<double> w(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        w[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * pi * i / (n - 1));
    return w;
}
} // namespace

SpectrumModel::SpectrumModel()
    : curve(numPoints, static_cast<float>(floorDb)), ringLeft(ringSize, 0.0f), ringRight(ringSize, 0.0f),
      pointFrequencies(numPoints), window(hannWindow(spectrumSize)), powerBins(spectrumSize / 2 + 1, 0.0),
      transform(spectrumSize), spectrumMid(spectrumSize / 2 + 1), spectrumSide(spectrumSize / 2 + 1),
      balanceWindow(hannWindow(SpectrumAnalyser::fftSize)), balanceTransform(SpectrumAnalyser::fftSize),
      balanceMid(SpectrumAnalyser::fftSize / 2 + 1), balanceSide(SpectrumAnalyser::fftSize / 2 + 1),
      scratchLeft(SpectrumAnalyser::fftSize, 0.0f), scratchRight(SpectrumAnalyser::fftSize, 0.0f),
      levels(numPoints, floorDb)
{
    for (int i = 0; i < numPoints; ++i)
        pointFrequencies[static_cast<std::size_t>(i)] = pointFrequency(i);
}

void SpectrumModel::midSidePowers(const float* left, const float* right, const std::vector<double>& window,
                                  std::vector<std::complex<double>>& buffer, std::vector<double>& midPower,
                                  std::vector<double>& sidePower)
{
    // Mid in the real part, side in the imaginary part: one transform serves both. With X the
    // transform at bin k and Y the conjugate at bin n - k, Mid = (X + Y) / 2 and
    // Side = (X - Y) / 2i; their powers need no division by i.
    const std::size_t n = buffer.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const double l = left[i], r = right[i];
        buffer[i] = { (l + r) * 0.5 * window[i], (l - r) * 0.5 * window[i] };
    }
    fftInPlace(buffer);
    for (std::size_t k = 0; k < midPower.size(); ++k)
    {
        const std::complex<double> x = buffer[k];
        const std::complex<double> y = std::conj(buffer[(n - k) % n]);
        midPower[k] = std::norm(x + y) * 0.25;
        sidePower[k] = std::norm(x - y) * 0.25;
    }
}

double SpectrumModel::pointFrequency(int point) { return 20.0 * std::pow(1000.0, point / 219.0); }

void SpectrumModel::clearMeasurements()
{
    analyser.reset();
    frameWeight = 0.0;
    std::fill(powerBins.begin(), powerBins.end(), 0.0);
}

void SpectrumModel::setSampleRate(double newRate)
{
    if (!(newRate > 0.0) || !std::isfinite(newRate) || newRate == sampleRate)
        return;
    sampleRate = newRate;
    clearMeasurements();
}

void SpectrumModel::reset() { clearMeasurements(); }

void SpectrumModel::pushSamples(const float* left, const float* right, int count, bool balanceActive)
{
    if (left == nullptr || right == nullptr || count <= 0)
        return;
    appendSamples(left, right, count);
    runDueUpdates(balanceActive);
}

void SpectrumModel::appendSamples(const float* left, const float* right, int count)
{
    if (left == nullptr || right == nullptr || count <= 0)
        return;

    // Older samples would only be overwritten within this call.
    const int skipped = std::max(count - ringSize, 0);
    for (int i = skipped; i < count; ++i)
    {
        ringLeft[static_cast<std::size_t>(writePosition)] = finiteOrZero(left[i]);
        ringRight[static_cast<std::size_t>(writePosition)] = finiteOrZero(right[i]);
        writePosition = (writePosition + 1) % ringSize;
    }

    samplesSinceSpectrum = addSaturated(samplesSinceSpectrum, count);
    samplesSinceBalance = addSaturated(samplesSinceBalance, count);
}

void SpectrumModel::runDueUpdates(bool balanceActive)
{
    if (samplesSinceSpectrum >= spectrumInterval)
    {
        samplesSinceSpectrum = 0;
        updateSpectrum();
    }
    if (samplesSinceBalance >= balanceInterval)
    {
        const int elapsed = samplesSinceBalance;
        samplesSinceBalance = 0; // the counter restarts whether or not the balance listens
        if (balanceActive)
            updateBalance(elapsed);
    }
}

void SpectrumModel::readLatest(int count, float* left, float* right) const
{
    count = std::clamp(count, 0, ringSize);
    int position = (writePosition - count + ringSize) % ringSize;
    for (int i = 0; i < count; ++i)
    {
        left[i] = ringLeft[static_cast<std::size_t>(position)];
        right[i] = ringRight[static_cast<std::size_t>(position)];
        position = (position + 1) % ringSize;
    }
}

void SpectrumModel::updateSpectrum()
{
    readLatest(spectrumSize, scratchLeft.data(), scratchRight.data());

    double power = 0.0;
    for (int i = 0; i < spectrumSize; ++i)
    {
        const double l = scratchLeft[static_cast<std::size_t>(i)], r = scratchRight[static_cast<std::size_t>(i)];
        power += l * l + r * r;
    }
    power /= spectrumSize;

    if (power > silentSpectrumPower)
    {
        midSidePowers(scratchLeft.data(), scratchRight.data(), window, transform, spectrumMid, spectrumSide);
        for (std::size_t k = 0; k < powerBins.size(); ++k)
            powerBins[k] = newFrameWeight * (spectrumMid[k] + spectrumSide[k]) + (1.0 - newFrameWeight) * powerBins[k];
    }
    else
    {
        // Silence: every bin fades alike, so the curve (relative to its own midrange) keeps its shape.
        for (double& bin : powerBins)
            bin *= 0.8;
    }

    const double binWidth = sampleRate / spectrumSize;
    const double lastBin = spectrumSize / 2;
    for (int i = 0; i < numPoints; ++i)
    {
        const double f = pointFrequencies[static_cast<std::size_t>(i)];
        const double lo = std::clamp(std::floor(f / sixthOctave / binWidth), 1.0, lastBin);
        const double hi = std::max(std::clamp(std::ceil(f * sixthOctave / binWidth), 1.0, lastBin), lo);
        double sum = 0.0;
        for (auto k = static_cast<std::size_t>(lo); k <= static_cast<std::size_t>(hi); ++k)
            sum += powerBins[k];
        const double mean = sum / (hi - lo + 1.0);
        levels[static_cast<std::size_t>(i)] = 10.0 * std::log10(mean * f + 1e-20);
    }

    double reference = 0.0;
    for (double f : referenceFrequencies)
        reference += levelAt(f);
    reference /= static_cast<double>(std::size(referenceFrequencies));
    if (reference < silentMidrangeDb)
    {
        std::fill(curve.begin(), curve.end(), static_cast<float>(floorDb)); // below the view: nothing shows
        return;
    }

    const double nyquist = sampleRate / 2.0;
    for (int i = 0; i < numPoints; ++i)
    {
        // Above half the rate there is no content: the points would all read the last bin
        // and draw a flat band of it up to 20 kHz.
        const double level =
            pointFrequency(i) >= nyquist ? floorDb : std::max(levels[static_cast<std::size_t>(i)] - reference, floorDb);
        curve[static_cast<std::size_t>(i)] = static_cast<float>(level);
    }
}

double SpectrumModel::levelAt(double frequencyHz) const
{
    const double q = 219.0 * std::log(frequencyHz / 20.0) / std::log(1000.0);
    const int j = std::clamp(static_cast<int>(q), 0, numPoints - 2);
    const double t = std::clamp(q - j, 0.0, 1.0);
    return (1.0 - t) * levels[static_cast<std::size_t>(j)] + t * levels[static_cast<std::size_t>(j + 1)];
}

void SpectrumModel::updateBalance(int samplesSinceLastFrame)
{
    const int n = SpectrumAnalyser::fftSize;
    readLatest(n, scratchLeft.data(), scratchRight.data());

    double power = 0.0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
        power += static_cast<double>(scratchLeft[i]) * scratchLeft[i]
                 + static_cast<double>(scratchRight[i]) * scratchRight[i];
    if (power / n < silentBalancePower)
        return; // silence neither decays the balance nor counts

    // The decay covers the time since the previous frame, so the memory is 8 s however the
    // samples arrive (the poll timer brings them in bursts, rarely exactly 4096 at a time).
    const double decay = std::exp(-samplesSinceLastFrame / (sampleRate * balanceTimeConstantSeconds));
    midSidePowers(scratchLeft.data(), scratchRight.data(), balanceWindow, balanceTransform, balanceMid, balanceSide);
    analyser.addFramePowers(balanceMid.data(), balanceSide.data(), decay);
    frameWeight = decay * frameWeight + 1.0;

    bands = analyser.getOctaveBands(sampleRate);
    bassSideToMid = analyser.getSideToMidDb(sampleRate, 20.0, 120.0);
    sideToMid = analyser.getSideToMidDb(sampleRate, 300.0, 8000.0);
}

#include "MasterItMeasurements.h"

#include "MasterItProgress.h"
#include "ScopedFlushDenormals.h"
#include "SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
constexpr std::int64_t frameSize = SpectrumAnalyser::fftSize;
constexpr std::int64_t hop = frameSize / 2;
constexpr size_t binCount = static_cast<size_t>(frameSize / 2 + 1);

// The analyser counts samples that are not finite as silence.
double finiteOrZero(float x)
{
    return std::isfinite(x) ? static_cast<double>(x) : 0.0;
}

// Starts of the frames the analyser would accumulate: every half frame, except frames far
// quieter than the song's average (silence, fades and gaps would dilute the balance of the
// music itself). Empty on a cancel.
std::vector<std::int64_t> selectFrames(const float* left, const float* right, std::int64_t count,
                                       const std::atomic<bool>* cancel)
{
    constexpr size_t framesPerPoll = 16;
    std::vector<double> powers;
    powers.reserve(static_cast<size_t>((count - frameSize) / hop + 1));
    for (std::int64_t start = 0; start + frameSize <= count; start += hop)
    {
        if (powers.size() % framesPerPoll == 0 && isCancelled(cancel))
            return {};
        double sum = 0.0;
        for (std::int64_t i = start; i < start + frameSize; ++i)
        {
            const double l = finiteOrZero(left[i]);
            const double r = finiteOrZero(right[i]);
            sum += l * l + r * r;
        }
        powers.push_back(sum / static_cast<double>(frameSize));
    }

    double mean = 0.0;
    for (double p : powers)
        mean += p;
    mean /= static_cast<double>(powers.size());
    const double threshold = 0.01 * mean;

    std::vector<std::int64_t> starts;
    for (size_t frame = 0; frame < powers.size(); ++frame)
        if (powers[frame] >= threshold && powers[frame] > 1e-10)
            starts.push_back(static_cast<std::int64_t>(frame) * hop);
    return starts;
}

// Power spectra of single frames, computed by private analysers on worker threads: with a decay
// of 0 an analyser holds exactly the power of the frame it was given last.
class FrameTransformer
{
public:
    FrameTransformer(const float* leftIn, const float* rightIn, size_t workerCount, size_t framesPerBatch)
        : left(leftIn), right(rightIn), workers(workerCount), batch(framesPerBatch)
    {
        for (size_t w = 0; w < workers; ++w)
            analysers.push_back(std::make_unique<SpectrumAnalyser>());
        midPowers.assign(batch * binCount, 0.0);
        sidePowers.assign(batch * binCount, 0.0);
    }

    // Transforms up to one batch of frames into the slots 0..count-1.
    void transform(const std::int64_t* starts, size_t count)
    {
        std::vector<std::future<void>> running;
        for (size_t w = 1; w < workers; ++w)
        {
            try
            {
                running.push_back(std::async(std::launch::async, [this, w, starts, count] { transformShare(w, starts, count); }));
            }
            catch (const std::system_error&)
            {
                transformShare(w, starts, count); // no thread to spare: do that share here
            }
        }
        transformShare(0, starts, count);
        for (auto& share : running)
            share.get();
    }

    const double* midPower(size_t slot) const { return midPowers.data() + slot * binCount; }
    const double* sidePower(size_t slot) const { return sidePowers.data() + slot * binCount; }

private:
    void transformShare(size_t worker, const std::int64_t* starts, size_t count)
    {
        const ScopedFlushDenormals flushDenormals;
        SpectrumAnalyser& analyser = *analysers[worker];
        for (size_t slot = worker; slot < count; slot += workers)
        {
            analyser.addFrame(left + starts[slot], right + starts[slot], 0.0);
            std::copy(analyser.getMidPower().begin(), analyser.getMidPower().end(), midPowers.begin() + static_cast<std::ptrdiff_t>(slot * binCount));
            std::copy(analyser.getSidePower().begin(), analyser.getSidePower().end(), sidePowers.begin() + static_cast<std::ptrdiff_t>(slot * binCount));
        }
    }

    const float* left;
    const float* right;
    const size_t workers;
    const size_t batch;
    std::vector<std::unique_ptr<SpectrumAnalyser>> analysers;
    std::vector<double> midPowers, sidePowers;
};

// The analyser's octave-band read-out, on powers summed outside it: bands from 22 Hz and
// octaves around the tone band centres, in dB relative to the 125 Hz .. 4 kHz mean, floor -60.
BandCurve octaveBands(const std::vector<double>& midPower, const std::vector<double>& sidePower, double sampleRate)
{
    const double sqrt2 = std::sqrt(2.0);
    const double binWidth = sampleRate / static_cast<double>(frameSize);
    const double topBin = static_cast<double>(frameSize / 2);
    BandCurve level {};
    for (size_t b = 0; b < level.size(); ++b)
    {
        double lo = toneBandCentres[b] / sqrt2;
        double hi = toneBandCentres[b] * sqrt2;
        if (b == 0)
            lo = 22.0;
        if (b == level.size() - 1)
            hi = std::min(sampleRate / 2.0, 22600.0);
        const double first = std::max(std::ceil(lo / binWidth), 1.0);
        const double last = std::min(std::floor(hi / binWidth), topBin);
        double energy = 0.0;
        if (first <= last)
            for (auto k = static_cast<size_t>(first); k <= static_cast<size_t>(last); ++k)
                energy += midPower[k] + sidePower[k];
        level[b] = 10.0 * std::log10(energy + 1e-30);
    }
    double midrange = 0.0;
    for (size_t b = 2; b <= 7; ++b)
        midrange += level[b];
    midrange /= 6.0;
    for (double& l : level)
        l = std::max(l - midrange, -60.0);
    return level;
}
} // namespace

bool measureSongOctaveBands(const float* left, const float* right, std::int64_t count, double sampleRate,
                            const std::atomic<bool>* cancel, BandCurve& bands)
{
    const ScopedFlushDenormals flushDenormals;
    if (left == nullptr || right == nullptr || count < frameSize || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return false;
    const std::vector<std::int64_t> starts = selectFrames(left, right, count, cancel);
    if (starts.empty() || isCancelled(cancel))
        return false;

    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    const size_t batch = 32 * workers; // few meetings of the workers: each costs a scheduling delay on a busy machine
    FrameTransformer transformer(left, right, workers, batch);
    std::vector<double> midPower(binCount, 0.0), sidePower(binCount, 0.0);
    for (size_t first = 0; first < starts.size(); first += batch)
    {
        if (isCancelled(cancel))
            return false;
        const size_t inBatch = std::min(batch, starts.size() - first);
        transformer.transform(starts.data() + first, inBatch);
        // Summed in frame order, as the analyser sums them.
        for (size_t slot = 0; slot < inBatch; ++slot)
        {
            const double* mid = transformer.midPower(slot);
            const double* side = transformer.sidePower(slot);
            for (size_t k = 0; k < binCount; ++k)
            {
                midPower[k] = mid[k] + midPower[k];
                sidePower[k] = side[k] + sidePower[k];
            }
        }
    }
    bands = octaveBands(midPower, sidePower, sampleRate);
    return true;
}

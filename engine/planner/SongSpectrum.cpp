#include "engine/planner/MasterItMeasurements.h"

#include "engine/measure/SpectrumAnalyser.h"
#include "engine/planner/MasterItProgress.h"
#include "engine/support/ScopedFlushDenormals.h"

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
constexpr size_t binCount = static_cast<size_t>(frameSize / 2 + 1);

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
                running.push_back(
                    std::async(std::launch::async, [this, w, starts, count] { transformShare(w, starts, count); }));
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
            std::copy(analyser.getMidPower().begin(), analyser.getMidPower().end(),
                      midPowers.begin() + static_cast<std::ptrdiff_t>(slot * binCount));
            std::copy(analyser.getSidePower().begin(), analyser.getSidePower().end(),
                      sidePowers.begin() + static_cast<std::ptrdiff_t>(slot * binCount));
        }
    }

    const float* left;
    const float* right;
    const size_t workers;
    const size_t batch;
    std::vector<std::unique_ptr<SpectrumAnalyser>> analysers;
    std::vector<double> midPowers, sidePowers;
};

} // namespace

bool measureSongOctaveBands(const float* left, const float* right, std::int64_t count, double sampleRate,
                            const std::atomic<bool>* cancel, BandCurve& bands)
{
    const ScopedFlushDenormals flushDenormals;
    if (left == nullptr || right == nullptr || count < frameSize || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return false;
    const std::vector<std::int64_t> starts = SpectrumAnalyser::selectSongFrames(left, right, count, cancel);
    if (starts.empty() || isCancelled(cancel))
        return false;

    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    const size_t batch = 32 * workers; // few meetings of the workers: each costs a scheduling delay on a busy machine
    FrameTransformer transformer(left, right, workers, batch);
    auto total = std::make_unique<SpectrumAnalyser>();
    for (size_t first = 0; first < starts.size(); first += batch)
    {
        if (isCancelled(cancel))
            return false;
        const size_t inBatch = std::min(batch, starts.size() - first);
        transformer.transform(starts.data() + first, inBatch);
        // Summed in frame order, as accumulateSong sums them.
        for (size_t slot = 0; slot < inBatch; ++slot)
            total->addFramePowers(transformer.midPower(slot), transformer.sidePower(slot), 1.0);
    }
    bands = total->getOctaveBands(sampleRate);
    return true;
}

#include "engine/planner/MasterItMeasurements.h"

#include "engine/measure/SpectrumAnalyser.h"
#include "engine/planner/MasterItProgress.h"
#include "engine/support/ParallelWork.h"
#include "engine/support/ScopedFlushDenormals.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr std::int64_t frameSize = SpectrumAnalyser::fftSize;
constexpr size_t binCount = static_cast<size_t>(frameSize / 2 + 1);

// The transforms take at most this many workers: the sum in frame order that follows each
// batch runs on one core, and more workers than this made the pass no faster.
constexpr int mostTransformWorkers = 4;

// Power spectra of single frames, computed by private analysers, one per share of the work:
// with a decay of 0 an analyser holds exactly the power of the frame it was given last.
class FrameTransformer
{
public:
    FrameTransformer(const float* leftIn, const float* rightIn, const ParallelWork& parallelWork, size_t framesPerBatch)
        : left(leftIn), right(rightIn), parallel(parallelWork), workers(static_cast<size_t>(parallel.workers())),
          batch(framesPerBatch)
    {
        for (size_t w = 0; w < workers; ++w)
            analysers.push_back(std::make_unique<SpectrumAnalyser>());
        midPowers.assign(batch * binCount, 0.0);
        sidePowers.assign(batch * binCount, 0.0);
    }

    // Transforms up to one batch of frames into the slots 0..count-1.
    void transform(const std::int64_t* starts, size_t count)
    {
        parallel.forEach(workers, [this, starts, count](size_t share) { transformShare(share, starts, count); });
    }

    const double* midPower(size_t slot) const { return midPowers.data() + slot * binCount; }
    const double* sidePower(size_t slot) const { return sidePowers.data() + slot * binCount; }

private:
    void transformShare(size_t worker, const std::int64_t* starts, size_t count)
    {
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
    const ParallelWork parallel;
    const size_t workers;
    const size_t batch;
    std::vector<std::unique_ptr<SpectrumAnalyser>> analysers;
    std::vector<double> midPowers, sidePowers;
};

} // namespace

bool measureSongOctaveBands(const float* left, const float* right, std::int64_t count, double sampleRate,
                            const std::atomic<bool>* cancel, BandCurve& bands, const ParallelWork& parallel)
{
    const ScopedFlushDenormals flushDenormals;
    if (left == nullptr || right == nullptr || count < frameSize || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return false;
    const std::vector<std::int64_t> starts = SpectrumAnalyser::selectSongFrames(left, right, count, cancel);
    if (starts.empty() || isCancelled(cancel))
        return false;

    const ParallelWork transformers(std::min(parallel.workers(), mostTransformWorkers));
    // Few meetings of the workers: each costs a scheduling delay on a busy machine.
    const size_t batch = 32 * static_cast<size_t>(transformers.workers());
    FrameTransformer transformer(left, right, transformers, batch);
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

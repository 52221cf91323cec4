#include "engine/planner/TonePassJob.h"

#include "engine/chain/MasteringChain.h"
#include "engine/dsp/MasteringEq.h"
#include "engine/dsp/StereoStage.h"
#include "engine/planner/MasterItMeasurements.h"
#include "engine/planner/MasterItProgress.h"
#include "engine/support/ParallelWork.h"
#include "engine/support/ScopedFlushDenormals.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// The render as a two-stage pipeline, bit-identical to the one-core render: the first stage
// runs a chain whose mastering equaliser and stereo stage are neutral (so they pass the signal
// untouched: input trim and tone-match equaliser only), and the second runs the equaliser and
// stereo stage, configured as the chain configures its own, on the first stage's output.
struct alignas(ParallelWork::cacheLineBytes) TrimAndToneStage
{
    const TonePassJob& job;
    std::unique_ptr<MasteringChain> chain;
    std::int64_t next = 0;

    void operator()(ParallelWork::Block& block)
    {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(ParallelWork::blockFrames), job.n - next));
        for (std::size_t k = 0; k < count; ++k)
        {
            const auto index = static_cast<size_t>(next) + k;
            block.left[k] = job.inLeft[index];
            block.right[k] = job.inRight[index];
        }
        chain->processBlock(block.left.data(), block.right.data(), static_cast<int>(count), true);
        next += static_cast<std::int64_t>(count);
        block.count = count;
    }
};

struct alignas(ParallelWork::cacheLineBytes) EqualiserAndStereoStage
{
    const TonePassJob& job;
    std::unique_ptr<MasteringEq> equaliser = std::make_unique<MasteringEq>();
    std::unique_ptr<StereoStage> stereo = std::make_unique<StereoStage>();
    std::vector<double> scratchLeft, scratchRight; // sized by the first block
    size_t written = 0;

    explicit EqualiserAndStereoStage(const TonePassJob& jobToRun) : job(jobToRun)
    {
        // The chain's own order: settings, prepare for the rate, settings again, clear.
        equaliser->setSettings(job.settings.eq);
        stereo->setSettings(job.settings.bassMonoHz, job.settings.width);
        equaliser->prepare(job.sampleRate);
        stereo->prepare(job.sampleRate);
        equaliser->setSettings(job.settings.eq);
        stereo->setSettings(job.settings.bassMonoHz, job.settings.width);
        equaliser->reset();
        stereo->reset();
    }

    bool operator()(const ParallelWork::Block& block)
    {
        if (isCancelled(job.cancel))
            return false;
        scratchLeft.assign(block.left.begin(), block.left.begin() + static_cast<std::ptrdiff_t>(block.count));
        scratchRight.assign(block.right.begin(), block.right.begin() + static_cast<std::ptrdiff_t>(block.count));
        const auto count = static_cast<int>(block.count);
        equaliser->processBlock(scratchLeft.data(), scratchRight.data(), count);
        stereo->processBlock(scratchLeft.data(), scratchRight.data(), count);
        for (size_t i = 0; i < block.count; ++i, ++written)
        {
            job.outLeft[written] = static_cast<float>(scratchLeft[i]);
            job.outRight[written] = static_cast<float>(scratchRight[i]);
        }
        return true;
    }
};

bool runPipelined(const TonePassJob& job)
{
    ChainSettings trimAndTone = job.settings;
    trimAndTone.eq = MasteringEqSettings {};
    trimAndTone.bassMonoHz = 0.0;
    trimAndTone.width = 1.0;
    TrimAndToneStage firstHalf { job, makeOfflineChain(trimAndTone, job.sampleRate) };
    EqualiserAndStereoStage secondHalf(job);
    return job.parallel.runPipeline(std::ref(firstHalf), {}, std::ref(secondHalf));
}

bool runSequentially(const TonePassJob& job)
{
    auto chain = makeOfflineChain(job.settings, job.sampleRate);
    constexpr std::int64_t block = 4096;
    std::vector<double> left(block), right(block);
    for (std::int64_t start = 0; start < job.n; start += block)
    {
        if (start % cancelPollInterval == 0 && isCancelled(job.cancel))
            return false;
        const std::int64_t count = std::min(block, job.n - start);
        for (std::int64_t k = 0; k < count; ++k)
        {
            left[static_cast<size_t>(k)] = job.inLeft[static_cast<size_t>(start + k)];
            right[static_cast<size_t>(k)] = job.inRight[static_cast<size_t>(start + k)];
        }
        chain->processBlock(left.data(), right.data(), static_cast<int>(count), true);
        for (std::int64_t k = 0; k < count; ++k)
        {
            job.outLeft[static_cast<size_t>(start + k)] = static_cast<float>(left[static_cast<size_t>(k)]);
            job.outRight[static_cast<size_t>(k + start)] = static_cast<float>(right[static_cast<size_t>(k)]);
        }
    }
    return true;
}
} // namespace

bool TonePassJob::run() const
{
    const ScopedFlushDenormals flushDenormals;
    // The pipeline pays off only with a worker for each half and a song long enough.
    constexpr std::int64_t shortestPipelinedSong = 1 << 17;
    if (n >= shortestPipelinedSong && parallel.pipelinesOnCores(0))
        return runPipelined(*this);
    return runSequentially(*this);
}

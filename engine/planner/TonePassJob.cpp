#include "engine/planner/TonePassJob.h"

#include "engine/chain/MasteringChain.h"
#include "engine/dsp/MasteringEq.h"
#include "engine/dsp/StereoStage.h"
#include "engine/planner/MasterItMeasurements.h"
#include "engine/planner/MasterItProgress.h"
#include "engine/support/ParallelWork.h"
#include "engine/support/ScopedFlushDenormals.h"

#include <functional>
#include <memory>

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
        std::int64_t i = next;
        std::size_t count = 0;
        for (; count < ParallelWork::blockFrames && i < job.n; ++count, ++i)
        {
            const auto index = static_cast<size_t>(i);
            double left = job.inLeft[index];
            double right = job.inRight[index];
            chain->processSample(left, right, true);
            block.left[count] = left;
            block.right[count] = right;
        }
        next = i;
        block.count = count;
    }
};

struct alignas(ParallelWork::cacheLineBytes) EqualiserAndStereoStage
{
    const TonePassJob& job;
    std::unique_ptr<MasteringEq> equaliser = std::make_unique<MasteringEq>();
    std::unique_ptr<StereoStage> stereo = std::make_unique<StereoStage>();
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
        for (size_t i = 0; i < block.count; ++i, ++written)
        {
            double left = block.left[i];
            double right = block.right[i];
            equaliser->process(left, right);
            stereo->process(left, right);
            job.outLeft[written] = static_cast<float>(left);
            job.outRight[written] = static_cast<float>(right);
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
    for (std::int64_t i = 0; i < job.n; ++i)
    {
        if (i % cancelPollInterval == 0 && isCancelled(job.cancel))
            return false;
        const auto index = static_cast<size_t>(i);
        double left = job.inLeft[index];
        double right = job.inRight[index];
        chain->processSample(left, right, true);
        job.outLeft[index] = static_cast<float>(left);
        job.outRight[index] = static_cast<float>(right);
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

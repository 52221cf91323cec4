#include "engine/planner/TonePassJob.h"

#include "engine/chain/MasteringChain.h"
#include "engine/dsp/MasteringEq.h"
#include "engine/dsp/StereoStage.h"
#include "engine/planner/MasterItMeasurements.h"
#include "engine/planner/MasterItProgress.h"
#include "engine/support/BlockPipe.h"
#include "engine/support/ScopedFlushDenormals.h"

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

namespace
{
// The render as a two-stage pipeline on two cores, bit-identical to the one-core render:
// a worker runs a chain whose mastering equaliser and stereo stage are neutral (so they pass
// the signal untouched: input trim and tone-match equaliser only), and the calling thread
// runs the equaliser and stereo stage, configured as the chain configures its own, on the
// worker's output.
class PipelinedTonePass
{
public:
    explicit PipelinedTonePass(const TonePassJob& jobToRun) : job(jobToRun) {}

    // False when the worker could not run; completed false when the cancel flag stopped it.
    bool run(bool& completed)
    {
        std::thread worker;
        try
        {
            worker = std::thread([this] { guardedFirstHalf(); });
        }
        catch (const std::system_error&)
        {
            return false;
        }
        try
        {
            completed = secondHalf();
        }
        catch (...)
        {
            failed = true; // the worker is stopped and joined before anything unwinds
        }
        pipe.abort();
        worker.join();
        return !failed;
    }

private:
    static constexpr size_t blockCount = 6;
    static constexpr size_t blockFrames = 8192;

    const TonePassJob& job;
    BlockPipe pipe { blockCount, blockFrames };
    std::atomic<bool> failed { false };

    void guardedFirstHalf() noexcept
    {
        try
        {
            firstHalf();
        }
        catch (...)
        {
            failed = true;
            pipe.abort();
        }
    }

    void firstHalf()
    {
        const ScopedFlushDenormals flushDenormals;
        ChainSettings trimAndTone = job.settings;
        trimAndTone.eq = MasteringEqSettings {};
        trimAndTone.bassMonoHz = 0.0;
        trimAndTone.width = 1.0;
        auto chain = makeOfflineChain(trimAndTone, job.sampleRate);
        BlockPipe::Writer toSecondHalf(pipe);
        for (std::int64_t i = 0; i < job.n; ++i)
        {
            const auto index = static_cast<size_t>(i);
            double left = job.inLeft[index];
            double right = job.inRight[index];
            chain->processSample(left, right, true);
            if (!toSecondHalf.put(left, right))
                return; // aborted
        }
        toSecondHalf.finish();
    }

    bool secondHalf()
    {
        const ScopedFlushDenormals flushDenormals;
        auto equaliser = std::make_unique<MasteringEq>();
        auto stereo = std::make_unique<StereoStage>();
        // The chain's own order: settings, prepare for the rate, settings again, clear.
        equaliser->setSettings(job.settings.eq);
        stereo->setSettings(job.settings.bassMonoHz, job.settings.width);
        equaliser->prepare(job.sampleRate);
        stereo->prepare(job.sampleRate);
        equaliser->setSettings(job.settings.eq);
        stereo->setSettings(job.settings.bassMonoHz, job.settings.width);
        equaliser->reset();
        stereo->reset();

        size_t written = 0;
        while (BlockPipe::Block* block = pipe.receive())
        {
            if (isCancelled(job.cancel))
                return false;
            for (size_t i = 0; i < block->count; ++i, ++written)
            {
                double left = block->left[i];
                double right = block->right[i];
                equaliser->process(left, right);
                stereo->process(left, right);
                job.outLeft[written] = static_cast<float>(left);
                job.outRight[written] = static_cast<float>(right);
            }
            pipe.recycle(block);
        }
        return !failed && written == static_cast<size_t>(job.n);
    }
};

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
    constexpr std::int64_t shortestPipelinedSong = 1 << 17;
    if (n >= shortestPipelinedSong && std::thread::hardware_concurrency() >= 2)
    {
        PipelinedTonePass pipeline(*this);
        bool completed = false;
        if (pipeline.run(completed))
            return completed;
    }
    return runSequentially(*this);
}

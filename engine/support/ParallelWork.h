#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// The one way engine work spreads over several cores: fork/join of independent tasks, and a
// pipeline of stages that hand blocks of stereo frames on from core to core.
//
// A value holds only its number of workers. Every call starts its threads and joins them
// before it returns, so a value can be copied, passed down and nested freely; share divides it
// between branches that run side by side. With one worker (the default) everything runs on the
// calling thread, in order. Work is written so that its results never depend on the number of
// workers, only its speed does: callers choose how many workers to pass, tests force both paths
// on any machine. Workers run with the calling thread's denormal mode, so they compute exactly
// as the caller would. A thread that cannot be started costs speed, not the work: the calling
// thread does that share itself.
class ParallelWork
{
public:
    // A block of stereo frames travelling along a pipeline.
    struct Block
    {
        std::vector<double> left, right, extra; // extra: one value per frame for a side result
        std::size_t count = 0;                  // frames in use
    };

    // Frames per pipeline block.
    static constexpr std::size_t blockFrames = 8192;

    // Stages and tasks that write their own running state at every sample keep it on cache lines
    // of their own (alignas(cacheLineBytes)): state of two cores on one cache line makes both
    // wait for each other at every write.
    static constexpr std::size_t cacheLineBytes = 64;

    using Task = std::function<void(std::size_t index)>;
    // Fills the block from its start (count is 0 on entry) with up to blockFrames frames; the
    // stream ends with the first block it leaves empty.
    using BlockSource = std::function<void(Block& block)>;
    // Works on a block in place; it may change count.
    using BlockStage = std::function<void(Block& block)>;
    // Takes a finished block; false stops the pipeline (a cancel).
    using BlockSink = std::function<bool(const Block& block)>;

    // One worker: everything on the calling thread.
    ParallelWork() noexcept = default;
    explicit ParallelWork(int workerCount) noexcept;

    // One worker per hardware thread of this machine.
    static ParallelWork forThisMachine() noexcept;

    int workers() const noexcept { return workerCount; }

    // The workers of one of `ways` branches that run side by side (at least one each).
    ParallelWork share(int ways) const noexcept;

    // Runs task(0) .. task(taskCount - 1) and returns when all have ended, up to workers() of them
    // at once (the calling thread is one). The tasks must not depend on each other. An exception
    // from a task is rethrown here once every running task has ended; tasks not yet begun are
    // then skipped.
    void forEach(std::size_t taskCount, const Task& task) const;

    // Streams blocks from the source through the stages, in order, into the sink, which runs on
    // the calling thread. Each stage sees every block in stream order, so it computes what it
    // would compute over the whole stream alone. With at least one worker per stage (source,
    // stages and sink), each runs on its own core; with fewer, all run on the calling thread
    // one block after the other. False when the sink stopped the stream. An exception from any
    // stage stops the stream and is rethrown here.
    bool runPipeline(const BlockSource& source, const std::vector<BlockStage>& stages, const BlockSink& sink) const;

    // Whether a pipeline with this many stages between source and sink gets a core per stage.
    bool pipelinesOnCores(std::size_t middleStages) const noexcept
    {
        return static_cast<std::size_t>(workerCount) >= middleStages + 2;
    }

private:
    int workerCount = 1;
};

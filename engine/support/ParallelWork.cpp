#include "engine/support/ParallelWork.h"

#include "engine/support/ScopedFlushDenormals.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace
{
// The most workers a machine is taken to offer; guards against absurd counts.
constexpr int mostWorkers = 256;

// Blocks circulating in a pipeline: six between each stage and the next, so that a stage that is
// briefly slower does not stall the others.
std::size_t pipelineBlockCount(std::size_t stageCount) { return 6 * (stageCount - 1); }

// Runs work on a worker thread with the denormal mode of the thread that started it.
template <typename Work>
void inCallersMode(bool flushDenormals, Work&& work)
{
    std::optional<ScopedFlushDenormals> flush;
    if (flushDenormals)
        flush.emplace();
    work();
}

// Keeps the first exception of several threads.
class FirstError
{
public:
    void keepCurrent() noexcept
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!error)
            error = std::current_exception();
    }

    void rethrowIfAny()
    {
        if (error)
            std::rethrow_exception(error);
    }

private:
    std::mutex mutex;
    std::exception_ptr error;
};

// Starts threads that join when the object goes out of scope. A thread that cannot be
// started is reported, not thrown.
class ThreadGroup
{
public:
    explicit ThreadGroup(std::size_t capacity) { threads.reserve(capacity); }
    ~ThreadGroup() { joinAll(); }

    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    template <typename Work>
    bool start(Work&& work)
    {
        try
        {
            threads.emplace_back(std::forward<Work>(work));
            return true;
        }
        catch (const std::system_error&)
        {
            return false;
        }
    }

    void joinAll() noexcept
    {
        for (std::thread& thread : threads)
            if (thread.joinable())
                thread.join();
    }

private:
    std::vector<std::thread> threads;
};

// The queues between the stages of one pipeline, over one fixed pool of blocks: queue 0 holds
// empty blocks for the source, queue k the blocks waiting for stage k, the last queue the
// blocks waiting for the sink, which hands them back to queue 0. Nothing is allocated once it
// is built. Workers wait at the start until every thread is running, so that a pipeline whose
// threads cannot all start can be run on the calling thread from scratch instead.
class BlockQueues
{
public:
    BlockQueues(std::size_t queueCount, std::size_t blockCount)
        : blocks(blockCount), queues(queueCount, Queue(blockCount)), ended(queueCount, false), arrived(queueCount)
    {
        for (ParallelWork::Block& block : blocks)
        {
            block.left.resize(ParallelWork::blockFrames);
            block.right.resize(ParallelWork::blockFrames);
            block.extra.resize(ParallelWork::blockFrames);
            queues[0].push(&block);
        }
    }

    // Workers: waits for the start; false when the pipeline was stopped before it began.
    bool waitForStart()
    {
        std::unique_lock<std::mutex> lock(mutex);
        startedOrStopped.wait(lock, [this] { return started || stopped; });
        return !stopped;
    }

    void start()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            started = true;
        }
        startedOrStopped.notify_all();
    }

    // The next block of a queue; nullptr once the queue has ended and is empty, or after a stop.
    // Each queue has one taker.
    ParallelWork::Block* take(std::size_t queue)
    {
        std::unique_lock<std::mutex> lock(mutex);
        arrived[queue].wait(lock, [this, queue] { return stopped || !queues[queue].empty() || ended[queue]; });
        if (stopped || queues[queue].empty())
            return nullptr;
        return queues[queue].pop();
    }

    void put(std::size_t queue, ParallelWork::Block* block)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            queues[queue].push(block);
        }
        arrived[queue].notify_one();
    }

    // No more blocks will enter this queue.
    void end(std::size_t queue)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ended[queue] = true;
        }
        arrived[queue].notify_one();
    }

    // Every waiting and later call returns at once.
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
        startedOrStopped.notify_all();
        for (auto& queue : arrived)
            queue.notify_all();
    }

private:
    // A queue of block pointers in a fixed ring; it never holds more than the pool.
    class Queue
    {
    public:
        explicit Queue(std::size_t capacity) : slots(capacity) {}
        bool empty() const noexcept { return size == 0; }
        void push(ParallelWork::Block* block) noexcept
        {
            slots[(head + size) % slots.size()] = block;
            ++size;
        }
        ParallelWork::Block* pop() noexcept
        {
            ParallelWork::Block* block = slots[head];
            head = (head + 1) % slots.size();
            --size;
            return block;
        }

    private:
        std::vector<ParallelWork::Block*> slots;
        std::size_t head = 0;
        std::size_t size = 0;
    };

    std::vector<ParallelWork::Block> blocks;
    std::vector<Queue> queues;
    std::vector<bool> ended;
    std::vector<std::condition_variable> arrived; // per queue: a block arrived, or the queue ended
    std::mutex mutex;
    std::condition_variable startedOrStopped;
    bool started = false;
    bool stopped = false;
};

bool runPipelineHere(const ParallelWork::BlockSource& source, const std::vector<ParallelWork::BlockStage>& stages,
                     const ParallelWork::BlockSink& sink)
{
    ParallelWork::Block block;
    block.left.resize(ParallelWork::blockFrames);
    block.right.resize(ParallelWork::blockFrames);
    block.extra.resize(ParallelWork::blockFrames);
    for (;;)
    {
        block.count = 0;
        source(block);
        if (block.count == 0)
            return true;
        for (const auto& stage : stages)
            stage(block);
        if (!sink(block))
            return false;
    }
}

// One pipeline with a thread per stage: the source and the middle stages on workers, the sink
// on the calling thread.
class PipelineOnCores
{
public:
    PipelineOnCores(const ParallelWork::BlockSource& sourceStage, const std::vector<ParallelWork::BlockStage>& middle,
                    const ParallelWork::BlockSink& sinkStage)
        : source(sourceStage), stages(middle), sink(sinkStage),
          queues(middle.size() + 2, pipelineBlockCount(middle.size() + 2))
    {
    }

    // Runs the pipeline; started false (and nothing run) when its threads could not all start.
    bool run(bool& started)
    {
        const bool flush = ScopedFlushDenormals::isOn();
        ThreadGroup threads(stages.size() + 1);
        started = threads.start([this, flush] { inCallersMode(flush, [this] { guarded([this] { runSource(); }); }); });
        for (std::size_t k = 0; started && k < stages.size(); ++k)
            started = threads.start(
                [this, flush, k] { inCallersMode(flush, [this, k] { guarded([this, k] { runStage(k); }); }); });
        if (!started)
        {
            queues.stop();
            return true;
        }

        queues.start();
        bool finished = true;
        guarded([this, &finished] { finished = runSink(); });
        queues.stop(); // releases every stage still waiting (after a stop by the sink or an error)
        threads.joinAll();
        errors.rethrowIfAny();
        return finished;
    }

private:
    const ParallelWork::BlockSource& source;
    const std::vector<ParallelWork::BlockStage>& stages;
    const ParallelWork::BlockSink& sink;
    BlockQueues queues;
    FirstError errors;

    std::size_t sinkQueue() const noexcept { return stages.size() + 1; }

    template <typename Stage>
    void guarded(Stage&& stage) noexcept
    {
        try
        {
            stage();
        }
        catch (...)
        {
            errors.keepCurrent();
            queues.stop();
        }
    }

    void runSource()
    {
        if (!queues.waitForStart())
            return;
        while (ParallelWork::Block* block = queues.take(0))
        {
            block->count = 0;
            source(*block);
            if (block->count == 0)
                break;
            queues.put(1, block);
        }
        queues.end(1);
    }

    // Middle stage k reads queue k + 1 and feeds queue k + 2.
    void runStage(std::size_t k)
    {
        if (!queues.waitForStart())
            return;
        while (ParallelWork::Block* block = queues.take(k + 1))
        {
            stages[k](*block);
            queues.put(k + 2, block);
        }
        queues.end(k + 2);
    }

    bool runSink()
    {
        while (ParallelWork::Block* block = queues.take(sinkQueue()))
        {
            if (!sink(*block))
                return false;
            queues.put(0, block);
        }
        return true;
    }
};
} // namespace

ParallelWork::ParallelWork(int count) noexcept : workerCount(std::clamp(count, 1, mostWorkers)) {}

ParallelWork ParallelWork::forThisMachine() noexcept
{
    const unsigned int threads = std::thread::hardware_concurrency(); // 0 when unknown
    return ParallelWork(static_cast<int>(std::min<unsigned int>(std::max(threads, 1u), mostWorkers)));
}

ParallelWork ParallelWork::share(int ways) const noexcept { return ParallelWork(workerCount / std::max(ways, 1)); }

void ParallelWork::forEach(std::size_t taskCount, const Task& task) const
{
    const std::size_t helpers = std::min(static_cast<std::size_t>(workerCount), taskCount);
    if (helpers <= 1)
    {
        for (std::size_t i = 0; i < taskCount; ++i)
            task(i);
        return;
    }

    // Every thread takes the next task not yet begun, the calling thread too; whatever a
    // thread that could not start would have done falls to the others.
    std::atomic<std::size_t> next { 0 };
    FirstError errors;
    const auto work = [&]() noexcept {
        for (std::size_t i = next++; i < taskCount; i = next++)
        {
            try
            {
                task(i);
            }
            catch (...)
            {
                errors.keepCurrent();
                next = taskCount; // skip the tasks not yet begun
            }
        }
    };
    const bool flush = ScopedFlushDenormals::isOn();
    {
        ThreadGroup threads(helpers - 1);
        for (std::size_t t = 1; t < helpers; ++t)
            if (!threads.start([&work, flush] { inCallersMode(flush, work); }))
                break;
        work();
    }
    errors.rethrowIfAny();
}

bool ParallelWork::runPipeline(const BlockSource& source, const std::vector<BlockStage>& stages,
                               const BlockSink& sink) const
{
    if (pipelinesOnCores(stages.size()))
    {
        PipelineOnCores pipeline(source, stages, sink);
        bool started = false;
        const bool finished = pipeline.run(started);
        if (started)
            return finished;
    }
    return runPipelineHere(source, stages, sink);
}

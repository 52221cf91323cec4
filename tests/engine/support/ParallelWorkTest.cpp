/*
 * Tests ParallelWork, which runs indexed tasks across its workers with forEach, and streams
 * fixed-size blocks from a source through middle stages to a sink with runPipeline. Meeting shows
 * that tasks run at the same time by making threads wait for each other with a timeout.
 * CountingSource emits a numbered stream in blocks, and RunningSum is a stateful stage whose
 * output depends on the order of the blocks. The tests cover worker counts and sharing, each task
 * running once, order and thread with one worker, and exceptions reaching the caller. They also
 * cover the caller's denormal mode in workers, equal pipeline output for any worker count, which
 * threads run each stage, and a sink that stops early.
 */
#include "engine/support/ParallelWork.h"
#include "engine/support/ScopedFlushDenormals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
// Lets `expected` threads wait for each other; false when they did not all arrive in time
// (the work did not run side by side).
class Meeting
{
public:
    explicit Meeting(std::size_t expectedThreads) : expected(expectedThreads) {}

    bool arriveAndWait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++arrived;
        changed.notify_all();
        // Each arrival wakes the waiters. The predicate returns true once all expected threads
        // have arrived, or false after 20 seconds if some never came.
        return changed.wait_for(lock, std::chrono::seconds(20), [this] { return arrived >= expected; });
    }

private:
    std::size_t expected;
    std::size_t arrived = 0;
    std::mutex mutex;
    std::condition_variable changed;
};

// A pipeline test stream: frame i carries i (left) and -i (right), in blocks of whatever size
// the source is asked for.
class CountingSource
{
public:
    explicit CountingSource(std::size_t framesToSend) : frames(framesToSend) {}

    void operator()(ParallelWork::Block& block)
    {
        // Filling starts at block.count and stops at blockFrames or once every frame is sent. A
        // block handed in with count 0 after the last frame comes back empty, which the tests use
        // as the end of the stream.
        while (block.count < ParallelWork::blockFrames && sent < frames)
        {
            block.left[block.count] = static_cast<double>(sent);
            block.right[block.count] = -static_cast<double>(sent);
            ++block.count;
            ++sent;
        }
    }

private:
    std::size_t frames;
    std::size_t sent = 0;
};

// A stage whose output depends on every frame before it: a running sum of the left channel.
struct RunningSum
{
    // The sum persists across blocks, so blocks arriving out of order or split differently would
    // change the results.
    double sum = 0.0;
    void operator()(ParallelWork::Block& block)
    {
        for (std::size_t i = 0; i < block.count; ++i)
        {
            sum += block.left[i];
            // Results go to extra so that left and right stay untouched for the other checks.
            block.extra[i] = sum;
        }
    }
};
} // namespace

TEST(ParallelWork, WorkerCountsAndShares)
{
    // The default constructor and non-positive counts all give one worker.
    EXPECT_EQ(ParallelWork().workers(), 1);
    EXPECT_EQ(ParallelWork(0).workers(), 1);
    EXPECT_EQ(ParallelWork(-3).workers(), 1);
    EXPECT_EQ(ParallelWork(8).workers(), 8);
    EXPECT_GE(ParallelWork::forThisMachine().workers(), 1);

    // share divides the workers by the number of users, rounding down but never below one; 7
    // shared by 2 gives 3, 1 shared by 3 gives 1, and sharing by 0 leaves 6 unchanged.
    EXPECT_EQ(ParallelWork(8).share(2).workers(), 4);
    EXPECT_EQ(ParallelWork(7).share(2).workers(), 3);
    EXPECT_EQ(ParallelWork(1).share(3).workers(), 1);
    EXPECT_EQ(ParallelWork(6).share(0).workers(), 6);

    // These expectations match needing two workers plus one per middle stage: 2 workers are enough
    // for zero middle stages, 3 for one.
    EXPECT_FALSE(ParallelWork(2).pipelinesOnCores(1));
    EXPECT_TRUE(ParallelWork(3).pipelinesOnCores(1));
    EXPECT_TRUE(ParallelWork(2).pipelinesOnCores(0));
}

TEST(ParallelWork, ForEachRunsEveryTaskOnce)
{
    // 1000 workers exceeds every task count, and 0 tasks must run nothing.
    for (const int workers : { 1, 2, 3, 8, 1000 })
        for (const std::size_t tasks : { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 3 }, std::size_t { 37 } })
        {
            // The counters are atomic because several workers update them from different threads;
            // the vector is sized once, since atomics cannot be moved.
            std::vector<std::atomic<int>> runs(tasks);
            ParallelWork(workers).forEach(tasks, [&runs](std::size_t i) { ++runs[i]; });
            for (std::size_t i = 0; i < tasks; ++i)
                EXPECT_EQ(runs[i].load(), 1) << workers << " workers, task " << i << " of " << tasks;
        }
}

TEST(ParallelWork, OneWorkerRunsTheTasksInOrderOnTheCallingThread)
{
    std::vector<std::size_t> order;
    std::set<std::thread::id> threads;
    ParallelWork().forEach(5, [&](std::size_t i) {
        order.push_back(i);
        threads.insert(std::this_thread::get_id());
    });
    // With one worker the tasks run one after another, in index order, on the calling thread.
    EXPECT_EQ(order, (std::vector<std::size_t> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ(threads, std::set<std::thread::id> { std::this_thread::get_id() });
}

TEST(ParallelWork, ForEachRunsAsManyTasksSideBySideAsItHasWorkers)
{
    // Every task waits until all four have begun: only four threads at once get past it, on
    // any machine.
    Meeting meeting(4);
    std::atomic<int> met { 0 };
    // If fewer than four tasks ran at once, the early arrivals would time out and met would end
    // below four.
    ParallelWork(4).forEach(4, [&](std::size_t) {
        if (meeting.arriveAndWait())
            ++met;
    });
    EXPECT_EQ(met.load(), 4);
}

TEST(ParallelWork, AnExceptionFromATaskReachesTheCallerAfterTheOthersEnded)
{
    for (const int workers : { 1, 4 })
    {
        std::atomic<int> running { 0 };
        // Task 2 throws after its sleep, and the std::runtime_error must come out of forEach.
        EXPECT_THROW(ParallelWork(workers).forEach(8,
                                                   [&](std::size_t i) {
                                                       ++running;
                                                       std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                                       --running;
                                                       if (i == 2)
                                                           throw std::runtime_error("task failed");
                                                   }),
                     std::runtime_error)
            << workers;
        // Since running is back to zero, forEach waited for every task still sleeping before
        // rethrowing.
        EXPECT_EQ(running.load(), 0) << workers;
    }
}

TEST(ParallelWork, WorkersComputeInTheCallersDenormalMode)
{
    if (!ScopedFlushDenormals::isSupported())
        GTEST_SKIP() << "no denormal control on this architecture";
    // volatile stops the product from being folded at compile time, so each worker computes it at
    // run time under its own thread's mode.
    volatile double tiny = 1e-310; // a denormal
    volatile double factor = 0.5;
    for (const bool flush : { false, true })
    {
        // The optional holds the flush scope only in the flushing pass and ends it with that pass.
        std::optional<ScopedFlushDenormals> scope;
        if (flush)
            scope.emplace();
        // Starting at -1.0 makes a task that never ran show up as a wrong value.
        std::vector<double> products(6, -1.0);
        ParallelWork(6).forEach(products.size(), [&](std::size_t i) { products[i] = tiny * factor; });

        std::vector<double> pipelined;
        ParallelWork(3).runPipeline(
            [sent = false](ParallelWork::Block& block) mutable {
                block.count = sent ? 0 : 1;
                sent = true;
            },
            { [&](ParallelWork::Block& block) { block.left[0] = tiny * factor; } },
            [&](const ParallelWork::Block& block) {
                pipelined.push_back(block.left[0]);
                return true;
            });
        for (const double product : products)
            EXPECT_EQ(product == 0.0, flush);
        ASSERT_EQ(pipelined.size(), 1u);
        EXPECT_EQ(pipelined[0] == 0.0, flush);
    }
}

TEST(ParallelWork, PipelinesGiveTheSameStreamWithAnyNumberOfWorkers)
{
    // Three and a half blocks, through zero, one or two middle stages.
    const std::size_t frames = 3 * ParallelWork::blockFrames + ParallelWork::blockFrames / 2;
    std::vector<double> expectedSums(frames);
    double sum = 0.0;
    // Each expected value is the sum 0 + 1 + ... + i: 0, 1, 3, 6 and so on.
    for (std::size_t i = 0; i < frames; ++i)
        expectedSums[i] = sum += static_cast<double>(i);

    for (const std::size_t middle : { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 2 } })
        for (const int workers : { 1, 2, 3, 4, 8 })
        {
            std::vector<ParallelWork::BlockStage> stages;
            if (middle >= 1)
                stages.push_back(RunningSum {});
            if (middle >= 2)
                stages.push_back([](ParallelWork::Block& block) {
                    for (std::size_t i = 0; i < block.count; ++i)
                        block.right[i] *= 2.0;
                });
            std::vector<double> left, right, extra;
            std::size_t blocks = 0;
            const bool finished =
                ParallelWork(workers).runPipeline(CountingSource(frames), stages, [&](const ParallelWork::Block& b) {
                    ++blocks;
                    for (std::size_t i = 0; i < b.count; ++i)
                    {
                        left.push_back(b.left[i]);
                        right.push_back(b.right[i]);
                        extra.push_back(b.extra[i]);
                    }
                    return true;
                });
            EXPECT_TRUE(finished);
            // Three full blocks plus one half block reach the sink; the empty end block does not.
            EXPECT_EQ(blocks, 4u) << middle << " stages, " << workers << " workers";
            ASSERT_EQ(left.size(), frames) << middle << " stages, " << workers << " workers";
            for (std::size_t i = 0; i < frames; ++i)
            {
                ASSERT_EQ(left[i], static_cast<double>(i)) << i;
                // The second middle stage doubles right, so -i becomes -2i.
                ASSERT_EQ(right[i], -static_cast<double>(i) * (middle >= 2 ? 2.0 : 1.0)) << i;
                if (middle >= 1)
                {
                    ASSERT_EQ(extra[i], expectedSums[i]) << i;
                }
            }
        }
}

TEST(ParallelWork, PipelineStagesRunOnTheirOwnCoresOnlyWithAWorkerEach)
{
    struct Case
    {
        int workers;
        bool onCores;
    };
    // There is one middle stage. With 3 or more workers, the source and the stage each get a
    // thread apart from the caller and from each other, while the sink always runs on the caller.
    for (const Case c : { Case { 1, false }, Case { 2, false }, Case { 3, true }, Case { 6, true } })
    {
        std::thread::id sourceThread, stageThread, sinkThread;
        ParallelWork(c.workers).runPipeline(
            [&, sent = false](ParallelWork::Block& block) mutable {
                sourceThread = std::this_thread::get_id();
                block.count = sent ? 0 : 1;
                sent = true;
            },
            { [&](ParallelWork::Block&) { stageThread = std::this_thread::get_id(); } },
            [&](const ParallelWork::Block&) {
                sinkThread = std::this_thread::get_id();
                return true;
            });
        const auto caller = std::this_thread::get_id();
        EXPECT_EQ(sinkThread, caller) << c.workers;
        EXPECT_EQ(sourceThread != caller, c.onCores) << c.workers;
        EXPECT_EQ(stageThread != caller, c.onCores) << c.workers;
        EXPECT_EQ(sourceThread != stageThread, c.onCores) << c.workers;
    }
}

TEST(ParallelWork, ASinkThatStopsEndsAnEndlessPipeline)
{
    for (const int workers : { 1, 3 })
    {
        std::size_t taken = 0;
        const bool finished = ParallelWork(workers).runPipeline(
            [](ParallelWork::Block& block) { block.count = ParallelWork::blockFrames; }, { RunningSum {} },
            [&taken](const ParallelWork::Block&) { return ++taken < 3; });
        EXPECT_FALSE(finished) << workers;
        EXPECT_EQ(taken, 3u) << workers;
    }
}

TEST(ParallelWork, AnExceptionFromAnyPipelineStageReachesTheCaller)
{
    for (const int workers : { 1, 3 })
        for (const int failing : { 0, 1, 2 }) // source, middle stage, sink
        {
            int calls[3] = { 0, 0, 0 };
            // Each stage counts its own calls and fails on its second one, after a first block has
            // passed through, so the failure hits a pipeline in mid-stream.
            const auto maybeFail = [&calls, failing](int stage) {
                if (++calls[stage] == 2 && stage == failing)
                    throw std::runtime_error("stage failed");
            };
            EXPECT_THROW(ParallelWork(workers).runPipeline(
                             [&](ParallelWork::Block& block) {
                                 maybeFail(0);
                                 // Every block is 16 frames long and the source never ends, so
                                 // only the failure stops the run.
                                 block.count = 16;
                             },
                             { [&](ParallelWork::Block&) { maybeFail(1); } },
                             [&](const ParallelWork::Block&) {
                                 maybeFail(2);
                                 return true;
                             }),
                         std::runtime_error)
                << workers << " workers, stage " << failing;
        }
}

#include "processor/JobPool.h"
#include "tests/common/WaitFor.h"
#include "tests/processor/AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace
{
} // namespace

TEST(JobPool, JobsRunInParallelAndAreCounted)
{
    JobPool pool(2);
    std::atomic<int> inside { 0 };
    std::atomic<bool> release { false };
    for (int i = 0; i < 2; ++i)
        pool.addJob([&] {
            ++inside;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    EXPECT_TRUE(waitFor([&] { return inside == 2; }, 30.0)); // both at once on two threads
    EXPECT_EQ(pool.getNumJobs(), 2);
    release = true;
    EXPECT_TRUE(waitFor([&] { return pool.getNumJobs() == 0; }, 30.0));
}

TEST(JobPool, RemovingAllJobsDropsTheQueueAndWaitsForTheRunningOne)
{
    JobPool pool(1);
    std::atomic<bool> stop { false }, queuedRan { false };
    std::atomic<bool> started { false };
    pool.addJob([&] {
        started = true;
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    pool.addJob([&] { queuedRan = true; });
    ASSERT_TRUE(waitFor([&] { return started.load(); }, 30.0));

    EXPECT_FALSE(pool.removeAllJobs(true, 20)); // still running
    EXPECT_EQ(pool.getNumJobs(), 1);
    stop = true;
    EXPECT_TRUE(pool.removeAllJobs(true, 30000));
    EXPECT_FALSE(queuedRan.load());
}

TEST(JobPool, AThrowingJobEndsQuietlyAndTheDestructorJoinsARunningJob)
{
    std::atomic<bool> started { false }, finished { false };
    {
        JobPool pool(2);
        pool.addJob([] { throw std::runtime_error("a job that throws"); });
        pool.addJob([&] {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            finished = true;
        });
        // Running, not merely queued (a queued job is dropped): on a loaded machine or under
        // a sanitizer a thread may take a while to pick it up.
        for (int i = 0; i < 30000 && !started.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(started.load());
    } // no thread is killed: the destructor waits for the sleeping job
    EXPECT_TRUE(finished.load());
}

TEST(JobPool, AJobIsRefusedWithoutAThrowWhenNoThreadCanStart)
{
    JobPool pool(4);
    bool added = true, threw = false;
    {
        const ScopedAddressSpaceLimit limit(1u << 20); // no room for a thread's stack
        if (!limit.isActive() || ScopedAddressSpaceLimit::threadCanStart())
            GTEST_SKIP() << "no way here to keep a thread from starting";
        try
        {
            added = pool.addJob([] {});
        }
        catch (...)
        {
            threw = true;
        }
    }
    EXPECT_FALSE(threw);
    EXPECT_FALSE(added);
    EXPECT_EQ(pool.getNumJobs(), 0);

    // With room again the pool starts its threads and runs the next job.
    std::atomic<bool> ran { false };
    EXPECT_TRUE(pool.addJob([&] { ran = true; }));
    EXPECT_TRUE(waitFor([&] { return ran.load(); }, 30.0));
}

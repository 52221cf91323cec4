#include "processor/JobPool.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>

JobPool::JobPool(int numThreads)
    : threadCount(numThreads > 0 ? numThreads : std::max(1, juce::SystemStats::getNumCpus()))
{
}

JobPool::~JobPool()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        queue.clear();
    }
    jobAdded.notify_all();
    for (auto& thread : threads)
        thread.join();
}

void JobPool::startThreads() noexcept
{
    try
    {
        threads.reserve(static_cast<std::size_t>(threadCount));
        while (static_cast<int>(threads.size()) < threadCount)
            threads.emplace_back([this] { runJobs(); });
    }
    catch (...)
    {
        // No thread (std::system_error) or no room for its record: run with what started.
    }
}

bool JobPool::addJob(std::function<void()> job) noexcept
{
    try
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (stopping)
            return false;
        startThreads();
        if (threads.empty())
            return false;
        queue.push_back(std::move(job));
    }
    catch (...)
    {
        return false;
    }
    jobAdded.notify_one();
    return true;
}

int JobPool::getNumJobs() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(queue.size()) + running;
}

bool JobPool::removeAllJobs(bool, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(lock);
    queue.clear();
    return jobEnded.wait_for(guard, std::chrono::milliseconds(std::max(0, timeoutMs)), [this] { return running == 0; });
}

void JobPool::runJobs()
{
    juce::Thread::setCurrentThreadName("Pool");
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        jobAdded.wait(guard, [this] { return stopping || !queue.empty(); });
        if (stopping)
            return;
        auto job = std::move(queue.front());
        queue.pop_front();
        ++running;
        guard.unlock();
        try
        {
            job();
        }
        catch (...)
        {
            // A job reports its own failures; one that throws anyway must not end the host.
        }
        job = nullptr; // what the job captured is released outside the lock
        guard.lock();
        --running;
        jobEnded.notify_all();
    }
}

#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The processor's background threads (loading, Master It, export). Jobs start in the order
// they were added and run in parallel, one per thread.
//
// Unlike the framework's thread pool, whose destructor gives each thread half a second and
// then kills it (which aborts the whole host process), this pool always joins its threads:
// shutting down drops the queued jobs and waits for the running ones, which watch the
// processor's shut-down flag and end promptly.
class JobPool
{
public:
    // Threads are started on the first job, named "Pool"; 0 means one per logical processor.
    explicit JobPool(int numThreads = 0);
    ~JobPool();

    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    // Queues a job; false (and the job dropped) when the pool is shutting down or not one
    // of its threads could be started (a host out of threads or address space). Never
    // throws: the caller ends its job's state itself.
    bool addJob(std::function<void()> job) noexcept;

    // Jobs queued or running.
    int getNumJobs() const;

    // Drops the queued jobs and waits up to timeoutMs for the running ones; true when none
    // is left running. The running jobs are not interrupted: they end by their own flag.
    bool removeAllJobs(bool interruptRunningJobs, int timeoutMs);

private:
    // Starts the threads that are missing; keeps those that did start when one cannot.
    void startThreads() noexcept;
    void runJobs();

    const int threadCount;
    mutable std::mutex lock;
    std::condition_variable jobAdded, jobEnded;
    std::deque<std::function<void()>> queue;
    int running = 0;
    bool stopping = false;
    std::vector<std::thread> threads;
};

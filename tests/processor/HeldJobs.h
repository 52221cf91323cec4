#pragma once

// Jobs that hold their pool threads until released, so that a job posted behind them waits in
// the queue for as long as a test needs, however slow or busy the machine. The jobs share a
// gate with the holder; it stays alive until the last job has left it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class HeldJobs
{
public:
    // Posts `count` held jobs through `post` (a pool's addJob, the processor's runInBackground).
    HeldJobs(const std::function<void(std::function<void()>)>& post, int count) : jobCount(count)
    {
        for (int j = 0; j < jobCount; ++j)
            post([gate = gate] {
                std::unique_lock<std::mutex> lock(gate->mutex);
                ++gate->inside;
                gate->changed.notify_all();
                gate->changed.wait(lock, [&gate] { return gate->released; });
            });
    }
    ~HeldJobs() { release(); }
    HeldJobs(const HeldJobs&) = delete;
    HeldJobs& operator=(const HeldJobs&) = delete;

    int count() const noexcept { return jobCount; }

    // True once every held job is running (each on a thread of its own).
    bool allRunning()
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        return gate->changed.wait_for(lock, std::chrono::minutes(10), [this] { return gate->inside == jobCount; });
    }

    void release()
    {
        {
            const std::lock_guard<std::mutex> lock(gate->mutex);
            gate->released = true;
        }
        gate->changed.notify_all();
    }

private:
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        int inside = 0;
        bool released = false;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    const int jobCount;
};

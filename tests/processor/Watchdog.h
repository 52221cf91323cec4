#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// Ends the test process with a message when a scope takes longer than its deadline: a call
// that never returns would otherwise hang the whole test run until the runner's own
// timeout, with no word of which input did it. The input being tried is named with
// describe(), and the message names it.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::milliseconds deadlineToUse, std::string what)
        : deadline(deadlineToUse), description(std::move(what)), guard([this] { watch(); })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        wake.notify_one();
        guard.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Names the input now being tried and starts its deadline afresh.
    void describe(std::string what)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            description = std::move(what);
            started = Clock::now();
        }
        wake.notify_one();
    }

private:
    using Clock = std::chrono::steady_clock;

    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            if (finished)
                return;
            const auto due = started + deadline;
            if (Clock::now() >= due)
            {
                std::fprintf(stderr, "\nWatchdog: no return after %lld ms from %s\n",
                             static_cast<long long>(deadline.count()), description.c_str());
                std::fflush(stderr);
                std::abort();
            }
            wake.wait_until(lock, due);
        }
    }

    const std::chrono::milliseconds deadline;
    std::mutex mutex;
    std::condition_variable wake;
    std::string description;
    Clock::time_point started = Clock::now();
    bool finished = false;
    std::thread guard;
};

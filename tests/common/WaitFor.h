#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Polls `condition` on the calling thread until it holds or `seconds` have passed (false on the
// limit). It runs no message loop, so a window's poll runs only where a test calls it. The limit
// only keeps a hang from stalling the run, so it is generous: the sanitizer builds run
// background jobs many times slower.
inline bool waitFor(const std::function<bool()>& condition, double seconds = 600.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

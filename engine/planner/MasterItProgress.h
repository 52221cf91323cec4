#pragma once

#include <atomic>
#include <functional>

// Progress of a Master It run: fraction 0..1 and a short status text ("Shaping tone").
// May be empty.
using MasterItProgress = std::function<void(double fraction, const char* text)>;

// Calls progress(fraction, text) when a callable is set.
inline void reportProgress(const MasterItProgress& progress, double fraction, const char* text)
{
    if (progress)
        progress(fraction, text);
}

// True when the flag exists and another thread has raised it.
inline bool isCancelled(const std::atomic<bool>* cancel) noexcept { return cancel != nullptr && cancel->load(); }

// Whole-song loops poll the cancel flag this often (in samples), so that a cancel is answered
// within a fraction of a second even for long songs at high rates.
inline constexpr long long cancelPollInterval = 65536;

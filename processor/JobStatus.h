#pragma once

#include "processor/BackgroundJobState.h"

#include <atomic>
#include <cstdint>

// What the background jobs are doing, for the editor's poll; each value atomic. The states
// hold a BackgroundJobState. The texts that go with them are published before the state
// that announces them.
struct JobStatus
{
    std::atomic<bool> songLoading { false };
    std::atomic<bool> referenceLoading { false };
    std::atomic<std::int32_t> masterItState { static_cast<std::int32_t>(BackgroundJobState::idle) };
    std::atomic<float> masterItProgress { 0.0f }; // 0..1
    std::atomic<std::int32_t> exportState { static_cast<std::int32_t>(BackgroundJobState::idle) };
    std::atomic<float> exportProgress { 0.0f }; // 0..1
    // Raised when the processor goes: running jobs see it and stop.
    std::atomic<bool> shuttingDown { false };
};

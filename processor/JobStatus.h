#pragma once

#include "processor/BackgroundJobState.h"

#include <atomic>
#include <cstdint>

// What the background jobs are doing, for the editor's poll; each value atomic. The states
// hold a BackgroundJobState. The texts that go with them are published before the state
// that announces them.
//
// Every load and every export that ends with a result (a message, even an empty one for a
// load that worked) raises its counter after the message is stored, so a poll that sees a
// counter move knows there is one new result per step, even when two results in a row are
// identical or an export starts and ends between two polls.
struct JobStatus
{
    std::atomic<bool> songLoading { false };
    std::atomic<bool> referenceLoading { false };
    std::atomic<std::int32_t> masterItState { static_cast<std::int32_t>(BackgroundJobState::idle) };
    std::atomic<float> masterItProgress { 0.0f }; // 0..1
    std::atomic<std::int32_t> exportState { static_cast<std::int32_t>(BackgroundJobState::idle) };
    std::atomic<float> exportProgress { 0.0f };     // 0..1
    std::atomic<std::uint32_t> loadResults { 0 };   // song and reference loads that reported
    std::atomic<std::uint32_t> exportResults { 0 }; // exports that ended with a message
    // Master It reports made the one shown (a run's result applied, or a saved one restored),
    // raised after the report is stored: a poll copies the report only when this moves.
    std::atomic<std::uint32_t> masterItReports { 0 };
    // Raised when the processor goes: running jobs see it and stop.
    std::atomic<bool> shuttingDown { false };
};

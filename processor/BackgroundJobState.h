#pragma once

#include <cstdint>

// State of a background job (Master It, export), stored in an atomic int32.
enum class BackgroundJobState : std::int32_t
{
    idle = 0,
    running = 1,
    finished = 2, // ended with a usable result
    failed = 3    // ended without one, or was cancelled
};

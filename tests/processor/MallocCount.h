#pragma once

#include <cstddef>

// Counts calls of the C allocator (malloc, calloc, realloc, free and the aligned forms) made by
// the current thread while a ScopedMallocCount is alive: C libraries (the resampler) allocate
// through it, below operator new. The processor test binary replaces the allocator's entry
// points for this, except in sanitizer builds, which bring their own (there the count stays 0
// and isCounting() says so).
class ScopedMallocCount
{
public:
    ScopedMallocCount();
    ~ScopedMallocCount();
    ScopedMallocCount(const ScopedMallocCount&) = delete;
    ScopedMallocCount& operator=(const ScopedMallocCount&) = delete;

    std::size_t count() const;

    // Whether this build counts at all.
    static bool isCounting();
};

#pragma once

#include <cstddef>

// Counts calls of the global operator new made by the current thread while a
// ScopedAllocationCount is alive (the test binary replaces operator new).
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    std::size_t count() const;
};

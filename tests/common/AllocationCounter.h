#pragma once

#include <cstddef>

// Counts calls of the global operator new, and of operator delete on memory, made by the
// current thread while a ScopedAllocationCount is alive (the test binary replaces both).
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    std::size_t count() const;
    std::size_t frees() const;
};

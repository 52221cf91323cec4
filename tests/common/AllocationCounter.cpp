#include "tests/common/AllocationCounter.h"

// Replaces the global allocation functions of a test binary so that tests can prove a code
// path allocates (or frees) nothing. Counting is per thread, so other threads of a test (pools, timers)
// never disturb a count.
//
// The whole family is replaced (plain, array, nothrow, aligned, sized), all on malloc and
// free: a form left to the library would pair its own allocation with this free (or the
// other way round), which the address sanitizer rightly reports as a mismatch, and the
// library's algorithms use the nothrow and aligned forms (std::stable_sort's buffer).

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t deallocations = 0;

void release(void* p) noexcept
{
    if (counting && p != nullptr)
        ++deallocations;
    std::free(p);
}

void* tryAllocate(std::size_t size, std::size_t alignment) noexcept
{
    if (size == 0)
        size = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* allocate(std::size_t size, std::size_t alignment)
{
    if (counting)
        ++allocations;
    // As the standard's operator new: call the new-handler until it gives up.
    for (;;)
    {
        if (void* p = tryAllocate(size, alignment))
            return p;
        if (const auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

void* allocateOrNull(std::size_t size, std::size_t alignment) noexcept
{
    try
    {
        return allocate(size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

constexpr std::size_t defaultAlignment = alignof(std::max_align_t);

std::size_t alignmentOf(std::align_val_t alignment) noexcept { return static_cast<std::size_t>(alignment); }
} // namespace

ScopedAllocationCount::ScopedAllocationCount()
{
    allocations = 0;
    deallocations = 0;
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount() { counting = false; }

std::size_t ScopedAllocationCount::count() const { return allocations; }

std::size_t ScopedAllocationCount::frees() const { return deallocations; }

// Plain and array.
void* operator new(std::size_t size) { return allocate(size, defaultAlignment); }
void* operator new[](std::size_t size) { return allocate(size, defaultAlignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size, defaultAlignment); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, defaultAlignment);
}

// Over-aligned.
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate(size, alignmentOf(alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate(size, alignmentOf(alignment)); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, alignmentOf(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, alignmentOf(alignment));
}

// Every delete frees with free(): all of the above allocate with malloc or posix_memalign.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

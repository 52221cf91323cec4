/*
 * Counts C allocator calls per thread. A ScopedMallocCount zeroes this thread's count and raises
 * its flag, and every replaced entry point below bumps the count while the flag is up, then
 * forwards to the C library's internal allocator. Sanitizer builds leave the allocator alone, so
 * counts stay zero and isCounting reports false.
 */
#include "tests/processor/MallocCount.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESK_COUNT_MALLOC 0
#else
#define VESK_COUNT_MALLOC 1
#endif

namespace
{
// Thread-local, so allocations made on other threads never add to this thread's count.
thread_local bool counting = false;
thread_local std::size_t calls = 0;

// maybe_unused because sanitizer builds compile no entry point that calls it.
[[maybe_unused]] void note() noexcept
{
    if (counting)
        ++calls;
}
} // namespace

ScopedMallocCount::ScopedMallocCount()
{
    // Zeroed before the flag goes up. Nested scopes on one thread share this count, and the first
    // one destroyed stops counting for both.
    calls = 0;
    counting = true;
}

ScopedMallocCount::~ScopedMallocCount() { counting = false; }

std::size_t ScopedMallocCount::count() const { return calls; }

bool ScopedMallocCount::isCounting() { return VESK_COUNT_MALLOC != 0; }

#if VESK_COUNT_MALLOC
// The C library's own allocator under its internal names; every entry point is replaced so that
// each block is always freed by the allocator that made it.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void __libc_free(void*);
    void* __libc_memalign(std::size_t, std::size_t);

    void* malloc(std::size_t size)
    {
        note();
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size)
    {
        note();
        return __libc_calloc(count, size);
    }

    void* realloc(void* p, std::size_t size)
    {
        note();
        return __libc_realloc(p, size);
    }

    void free(void* p)
    {
        // free(nullptr) does nothing, so it is not counted.
        if (p != nullptr)
            note();
        __libc_free(p);
    }

    void* memalign(std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** out, std::size_t alignment, std::size_t size)
    {
        note();
        void* p = __libc_memalign(alignment, size);
        // On failure, *out is left untouched.
        if (p == nullptr)
            return 12; // ENOMEM
        *out = p;
        return 0;
    }
}
#endif

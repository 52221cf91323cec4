#pragma once

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define VESK_DENORMALS_SSE 1
#elif defined(__aarch64__)
#include <cstdint>
#define VESK_DENORMALS_AARCH64 1
#endif

// Flushes denormal numbers to zero on the calling thread for the lifetime of the object and
// restores the previous mode afterwards. Offline renders run whole songs through recursive
// filters: a long silence lets their states decay into the denormal range, where every
// operation costs many times more. Each thread needs its own instance (the mode is per thread).
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
    {
#if defined(VESK_DENORMALS_SSE)
        savedMode = _mm_getcsr();
        const unsigned int wanted = savedMode | flushToZeroBit | denormalsAreZeroBit;
        changed = wanted != savedMode;
        if (changed) // writing the mode is far dearer than reading it; nested scopes skip it
            _mm_setcsr(wanted);
#elif defined(VESK_DENORMALS_AARCH64)
        std::uint64_t fpcr;
        asm volatile("mrs %0, fpcr" : "=r"(fpcr));
        savedMode = fpcr;
        fpcr |= flushToZeroBit;
        changed = fpcr != savedMode;
        if (changed) // writing the mode is far dearer than reading it; nested scopes skip it
            asm volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
    }

    ~ScopedFlushDenormals() noexcept
    {
#if defined(VESK_DENORMALS_SSE)
        if (changed)
            _mm_setcsr(savedMode);
#elif defined(VESK_DENORMALS_AARCH64)
        if (changed)
            asm volatile("msr fpcr, %0" : : "r"(savedMode));
#endif
    }

    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

    // Whether the calling thread flushes denormals now, as an instance of this class sets it up
    // (false where the mode cannot be switched).
    static bool isOn() noexcept
    {
#if defined(VESK_DENORMALS_SSE)
        const unsigned int both = flushToZeroBit | denormalsAreZeroBit;
        return (_mm_getcsr() & both) == both;
#elif defined(VESK_DENORMALS_AARCH64)
        std::uint64_t fpcr;
        asm volatile("mrs %0, fpcr" : "=r"(fpcr));
        return (fpcr & flushToZeroBit) != 0;
#else
        return false;
#endif
    }

    // Whether this build can switch the mode at all (false on other architectures, where the
    // helper does nothing).
    static constexpr bool isSupported() noexcept
    {
#if defined(VESK_DENORMALS_SSE) || defined(VESK_DENORMALS_AARCH64)
        return true;
#else
        return false;
#endif
    }

private:
#if defined(VESK_DENORMALS_SSE)
    static constexpr unsigned int flushToZeroBit = 0x8000;      // results that would be denormal become 0
    static constexpr unsigned int denormalsAreZeroBit = 0x0040; // denormal inputs read as 0
    unsigned int savedMode = 0;
    bool changed = false;
#elif defined(VESK_DENORMALS_AARCH64)
    static constexpr std::uint64_t flushToZeroBit = std::uint64_t { 1 } << 24;
    std::uint64_t savedMode = 0;
    bool changed = false;
#endif
};

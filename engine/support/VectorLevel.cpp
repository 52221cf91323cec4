#include "engine/support/VectorLevel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
VectorLevel detect() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return VectorLevel::avx512;
    if (__builtin_cpu_supports("avx2"))
        return VectorLevel::avx2;
#endif
    return VectorLevel::baseline;
}

VectorLevel fromEnvironment(VectorLevel level) noexcept
{
    const char* wanted = std::getenv("VESK_VECTOR_LEVEL");
    if (wanted == nullptr)
        return level;
    if (std::strcmp(wanted, "baseline") == 0)
        return VectorLevel::baseline;
    if (std::strcmp(wanted, "avx2") == 0 && level > VectorLevel::avx2)
        return VectorLevel::avx2;
    return level;
}

std::atomic<int>& current() noexcept
{
    static std::atomic<int> level { static_cast<int>(fromEnvironment(detect())) };
    return level;
}
} // namespace

VectorLevel supportedVectorLevel() noexcept
{
    static const VectorLevel supported = detect();
    return supported;
}

VectorLevel vectorLevel() noexcept { return static_cast<VectorLevel>(current().load(std::memory_order_relaxed)); }

void limitVectorLevel(VectorLevel ceiling) noexcept
{
    const VectorLevel level = ceiling < supportedVectorLevel() ? ceiling : supportedVectorLevel();
    current().store(static_cast<int>(level), std::memory_order_relaxed);
}

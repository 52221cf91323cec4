#pragma once

#include <cstring>

// Fixed-width vectors of doubles for the engine's kernels (the compiler's vector extension):
// the same arithmetic written once serves two, four or eight lanes, and each lane computes
// exactly what plain scalar code computes. A kernel template is instantiated inside a function
// compiled for the instruction set of its width (see VectorLevel); the helpers are inlined into
// it, so no vector crosses a call.
using Lanes2 = double __attribute__((vector_size(16)));
using Lanes4 = double __attribute__((vector_size(32)));
using Lanes8 = double __attribute__((vector_size(64)));

template <typename V>
struct LaneCount
{
    static constexpr int value = static_cast<int>(sizeof(V) / sizeof(double));
};

template <typename V>
[[gnu::always_inline]] inline V loadLanes(const double* p) noexcept
{
    V v;
    std::memcpy(&v, p, sizeof(V));
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void storeLanes(double* p, V v) noexcept
{
    std::memcpy(p, &v, sizeof(V));
}

template <typename V>
[[gnu::always_inline]] inline V broadcastLanes(double x) noexcept
{
    return V {} + x;
}

#include "engine/dsp/NearMathBlock.h"

#include "engine/dsp/NearMath.h"
#include "engine/support/VectorLevel.h"

#include <algorithm>

namespace
{
using namespace nearmath;

enum class Function
{
    levelsToDecibels,
    levelsToDecibelsFrom,
    decibelsToGains,
    tanhOf,
    sinTurnsOf
};

template <Function F, typename V>
[[gnu::always_inline]] inline V apply(V x, double a, double b) noexcept
{
    if constexpr (F == Function::levelsToDecibels)
        return levelToDecibels(x, a);
    else if constexpr (F == Function::levelsToDecibelsFrom)
        return choose(x < lanes<V>(b), lanes<V>(0.0), levelToDecibels(x, a));
    else if constexpr (F == Function::decibelsToGains)
        return nearmath::decibelsToGain(x);
    else if constexpr (F == Function::sinTurnsOf)
        return nearmath::sinTurns(a == 1.0 ? x : lanes<V>(a) * x);
    else if (b == 0.0)
        return nearmath::tanh(x * lanes<V>(a)); // as the scalar curves write it
    else
        return nearmath::tanh(x * lanes<V>(a) + lanes<V>(b));
}

template <typename V>
[[gnu::always_inline]] inline bool allBelow(V x, double level) noexcept
{
    const auto below = x < lanes<V>(level);
    bool all = true;
    for (int i = 0; i < LaneCount<V>::value; ++i)
        all = all && below[i] != 0;
    return all;
}

template <Function F, typename V>
[[gnu::always_inline]] inline void run(const double* x, double* out, int n, double a, double b) noexcept
{
    constexpr int lanesPerVector = LaneCount<V>::value;
    int k = 0;
    for (; k + lanesPerVector <= n; k += lanesPerVector)
    {
        const V v = loadLanes<V>(x + k);
        if constexpr (F == Function::levelsToDecibelsFrom)
            if (allBelow(v, b))
            {
                storeLanes<V>(out + k, lanes<V>(0.0));
                continue;
            }
        storeLanes<V>(out + k, apply<F>(v, a, b));
    }
    for (; k < n; ++k)
        if constexpr (F == Function::levelsToDecibelsFrom)
            out[k] = x[k] < b ? 0.0 : levelToDecibels(x[k], a);
        else
            out[k] = apply<F>(x[k], a, b);
}

template <Function F>
void runBaseline(const double* x, double* out, int n, double a, double b) noexcept
{
    run<F, Lanes2>(x, out, n, a, b);
}

#if defined(__x86_64__)
template <Function F>
__attribute__((target("avx2"))) void runAvx2(const double* x, double* out, int n, double a, double b) noexcept
{
    run<F, Lanes4>(x, out, n, a, b);
}

template <Function F>
__attribute__((target("avx512f"))) void runAvx512(const double* x, double* out, int n, double a, double b) noexcept
{
    run<F, Lanes8>(x, out, n, a, b);
}
#endif

template <Function F>
void dispatch(const double* x, double* out, int n, double a, double b) noexcept
{
#if defined(__x86_64__)
    switch (vectorLevel())
    {
        case VectorLevel::avx512:
            runAvx512<F>(x, out, n, a, b);
            return;
        case VectorLevel::avx2:
            runAvx2<F>(x, out, n, a, b);
            return;
        case VectorLevel::baseline:
            break;
    }
#endif
    runBaseline<F>(x, out, n, a, b);
}
} // namespace

void nearmath::levelsToDecibels(const double* x, double* out, int n, double floorDb) noexcept
{
    dispatch<Function::levelsToDecibels>(x, out, n, floorDb, 0.0);
}

void nearmath::levelsToDecibelsFrom(const double* x, double* out, int n, double floorDb, double fromLevel) noexcept
{
    dispatch<Function::levelsToDecibelsFrom>(x, out, n, floorDb, fromLevel);
}

void nearmath::decibelsToGains(const double* db, double* out, int n) noexcept
{
    dispatch<Function::decibelsToGains>(db, out, n, 0.0, 0.0);
}

void nearmath::tanhOf(const double* x, double* out, int n, double scale, double offset) noexcept
{
    dispatch<Function::tanhOf>(x, out, n, scale, offset);
}

void nearmath::sinTurnsOf(const double* p, double* out, int n, double multiple) noexcept
{
    dispatch<Function::sinTurnsOf>(p, out, n, multiple, 0.0);
}

/*
 * Evaluates the nearmath functions over arrays, choosing at each call the widest kernel the
 * machine reports: eight lanes with AVX-512, four with AVX2, two otherwise. Each public function
 * hands its parameters as a and b to dispatch, which picks the kernel for one Function. The kernel
 * walks the array two vectors at a time, then one vector, then single values through the scalar
 * form. Square roots take a separate path through the machine's square-root instructions, scaled
 * after the root.
 */
#include "engine/dsp/NearMathBlock.h"

#include "engine/dsp/NearMath.h"
#include "engine/support/VectorLevel.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
using namespace nearmath;

// Selects at compile time which formula apply builds; each function gets its own kernel
// instantiations.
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
    // a is the decibel floor for both level forms, and b is the level below which
    // levelsToDecibelsFrom writes 0; for sinTurnsOf a multiplies the phase, and for tanhOf a
    // scales and b offsets the argument. With b zero the offset is left out, since adding 0.0
    // would turn a -0.0 product into +0.0 and change the sign of a zero result.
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
    // A lane compares nonzero where true; a NaN compares false, so a vector holding one is never
    // all below and goes through apply.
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
    // Two vectors at a time, then one, then single values.
    // Two vectors at a time, so that two of the functions' long dependency chains are in flight
    // at once; then one; then single values.
    for (; k + 2 * lanesPerVector <= n; k += 2 * lanesPerVector)
    {
        const V x0 = loadLanes<V>(x + k);
        const V x1 = loadLanes<V>(x + k + lanesPerVector);
        // When every lane is under fromLevel, this writes the zeros apply would give and skips the
        // logarithms.
        if constexpr (F == Function::levelsToDecibelsFrom)
            if (allBelow(x0, b) && allBelow(x1, b))
            {
                storeLanes<V>(out + k, lanes<V>(0.0));
                storeLanes<V>(out + k + lanesPerVector, lanes<V>(0.0));
                continue;
            }
        const V first = apply<F>(x0, a, b);
        const V second = apply<F>(x1, a, b);
        storeLanes<V>(out + k, first);
        storeLanes<V>(out + k + lanesPerVector, second);
    }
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
    // The tail uses the double form, which computes what each lane computes, so a value's result
    // does not depend on its position in the array.
    for (; k < n; ++k)
        if constexpr (F == Function::levelsToDecibelsFrom)
            out[k] = x[k] < b ? 0.0 : levelToDecibels(x[k], a);
        else
            out[k] = apply<F>(x[k], a, b);
}

// The two-lane kernel serves machines reporting no wider set and all other processors.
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
    // The level is asked on every call; baseline falls through to the two-lane kernel below.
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
    // This function does not read b, so 0 is passed.
    dispatch<Function::levelsToDecibels>(x, out, n, floorDb, 0.0);
}

void nearmath::levelsToDecibelsFrom(const double* x, double* out, int n, double floorDb, double fromLevel) noexcept
{
    dispatch<Function::levelsToDecibelsFrom>(x, out, n, floorDb, fromLevel);
}

namespace
{
// Square roots with the machine's own instruction, which rounds correctly as std::sqrt does (the
// library's sqrt is kept out of vector loops by its error reporting); one version per width.
void rootsBaseline(const double* x, double* out, int n, double scale) noexcept
{
    int k = 0;
#if defined(__x86_64__)
    // SSE2 roots two at a time; std::sqrt handles an odd last element, and every element on other
    // processors.
    const __m128d s = _mm_set1_pd(scale);
    for (; k + 2 <= n; k += 2)
        _mm_storeu_pd(out + k, _mm_mul_pd(_mm_sqrt_pd(_mm_loadu_pd(x + k)), s));
#endif
    for (; k < n; ++k)
        out[k] = std::sqrt(x[k]) * scale;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void rootsAvx2(const double* x, double* out, int n, double scale) noexcept
{
    int k = 0;
    const __m256d s = _mm256_set1_pd(scale);
    for (; k + 4 <= n; k += 4)
        _mm256_storeu_pd(out + k, _mm256_mul_pd(_mm256_sqrt_pd(_mm256_loadu_pd(x + k)), s));
    for (; k < n; ++k)
        out[k] = std::sqrt(x[k]) * scale;
}

__attribute__((target("avx512f"))) void rootsAvx512(const double* x, double* out, int n, double scale) noexcept
{
    int k = 0;
    const __m512d s = _mm512_set1_pd(scale);
    for (; k + 8 <= n; k += 8)
        _mm512_storeu_pd(out + k,
                         _mm512_mul_pd(_mm512_maskz_sqrt_pd(static_cast<__mmask8>(0xff), _mm512_loadu_pd(x + k)), s));
    for (; k < n; ++k)
        out[k] = std::sqrt(x[k]) * scale;
}
#endif
} // namespace

void nearmath::rootsOf(const double* x, double* out, int n, double scale) noexcept
{
#if defined(__x86_64__)
    // Same selection as dispatch, with separate kernels because square roots are not part of
    // apply.
    switch (vectorLevel())
    {
        case VectorLevel::avx512:
            rootsAvx512(x, out, n, scale);
            return;
        case VectorLevel::avx2:
            rootsAvx2(x, out, n, scale);
            return;
        case VectorLevel::baseline:
            break;
    }
#endif
    rootsBaseline(x, out, n, scale);
}

void nearmath::decibelsToGains(const double* db, double* out, int n) noexcept
{
    dispatch<Function::decibelsToGains>(db, out, n, 0.0, 0.0);
}

void nearmath::tanhOf(const double* x, double* out, int n, double scale, double offset) noexcept
{
    // scale and offset reach apply as a and b.
    dispatch<Function::tanhOf>(x, out, n, scale, offset);
}

void nearmath::sinTurnsOf(const double* p, double* out, int n, double multiple) noexcept
{
    // multiple reaches apply as a; with 1 the phases go to sinTurns unscaled.
    dispatch<Function::sinTurnsOf>(p, out, n, multiple, 0.0);
}

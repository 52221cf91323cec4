#pragma once

#include "engine/dsp/BiquadCoeffs.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VESK_BIQUAD_SSE2 1
#endif

// One second-order section in transposed direct form II. Designing new coefficients
// never touches the state; reset() is the separate step that clears it.
struct Biquad
{
    BiquadCoeffs c {};
    double z1 = 0.0;
    double z2 = 0.0;

    double process(double x) noexcept
    {
        const double y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }

    // A left and a right sample side by side: the two lanes of one vector where the processor
    // has them.
#if VESK_BIQUAD_SSE2
    using Lanes = __m128d;
    static Lanes lanes(double left, double right) noexcept { return _mm_set_pd(right, left); }
    static void split(Lanes v, double& left, double& right) noexcept
    {
        _mm_storel_pd(&left, v);
        _mm_storeh_pd(&right, v);
    }
#else
    struct Lanes
    {
        double left, right;
    };
    static Lanes lanes(double left, double right) noexcept { return Lanes { left, right }; }
    static void split(Lanes v, double& left, double& right) noexcept
    {
        left = v.left;
        right = v.right;
    }
#endif

    // A left and a right section, each on its own lane: exactly what process gives on each.
    static Lanes processPair(Biquad& left, Biquad& right, Lanes x) noexcept
    {
#if VESK_BIQUAD_SSE2
        const auto pair = [](const double& l, const double& r) { return _mm_loadh_pd(_mm_load_sd(&l), &r); };
        const __m128d y = _mm_add_pd(_mm_mul_pd(pair(left.c.b0, right.c.b0), x), pair(left.z1, right.z1));
        const __m128d z1 = _mm_add_pd(
            _mm_sub_pd(_mm_mul_pd(pair(left.c.b1, right.c.b1), x), _mm_mul_pd(pair(left.c.a1, right.c.a1), y)),
            pair(left.z2, right.z2));
        const __m128d z2 =
            _mm_sub_pd(_mm_mul_pd(pair(left.c.b2, right.c.b2), x), _mm_mul_pd(pair(left.c.a2, right.c.a2), y));
        _mm_storel_pd(&left.z1, z1);
        _mm_storeh_pd(&right.z1, z1);
        _mm_storel_pd(&left.z2, z2);
        _mm_storeh_pd(&right.z2, z2);
        return y;
#else
        return Lanes { left.process(x.left), right.process(x.right) };
#endif
    }

    void reset() noexcept
    {
        z1 = 0.0;
        z2 = 0.0;
    }
};

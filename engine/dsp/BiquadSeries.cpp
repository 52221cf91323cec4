#include "engine/dsp/BiquadSeries.h"

#include "engine/support/Lanes.h"
#include "engine/support/VectorLevel.h"

namespace
{
template <int N>
void runSeries(Biquad* const* left, Biquad* const* right, double* l, double* r, int n) noexcept
{
    Lanes2 b0[N], b1[N], b2[N], a1[N], a2[N], z1[N], z2[N];
    for (int k = 0; k < N; ++k)
    {
        const BiquadCoeffs& cl = left[k]->c;
        const BiquadCoeffs& cr = right[k]->c;
        b0[k] = Lanes2 { cl.b0, cr.b0 };
        b1[k] = Lanes2 { cl.b1, cr.b1 };
        b2[k] = Lanes2 { cl.b2, cr.b2 };
        a1[k] = Lanes2 { cl.a1, cr.a1 };
        a2[k] = Lanes2 { cl.a2, cr.a2 };
        z1[k] = Lanes2 { left[k]->z1, right[k]->z1 };
        z2[k] = Lanes2 { left[k]->z2, right[k]->z2 };
    }
    for (int i = 0; i < n; ++i)
    {
        Lanes2 x = Lanes2 { l[i], r[i] };
#pragma GCC unroll 10
        for (int k = 0; k < N; ++k)
        {
            // The rule of Biquad::process, operation by operation.
            const Lanes2 y = b0[k] * x + z1[k];
            z1[k] = b1[k] * x - a1[k] * y + z2[k];
            z2[k] = b2[k] * x - a2[k] * y;
            x = y;
        }
        l[i] = x[0];
        r[i] = x[1];
    }
    for (int k = 0; k < N; ++k)
    {
        left[k]->z1 = z1[k][0];
        right[k]->z1 = z1[k][1];
        left[k]->z2 = z2[k][0];
        right[k]->z2 = z2[k][1];
    }
}

using SeriesRunner = void (*)(Biquad* const*, Biquad* const*, double*, double*, int) noexcept;

constexpr SeriesRunner runners[BiquadSeries::maxSections + 1] = {
    nullptr,      runSeries<1>, runSeries<2>, runSeries<3>, runSeries<4>,  runSeries<5>,
    runSeries<6>, runSeries<7>, runSeries<8>, runSeries<9>, runSeries<10>,
};

#if defined(__x86_64__)
// Sample i passes section s at step i + s, so one step runs every section on a different sample:
// sections 2g and 2g + 1 share the four lanes of vector g (left and right of each), and the
// sections of one step are independent of each other. A section's arithmetic is the rule of
// Biquad::process, operation by operation, on the samples in their order, so every output and
// state is exactly what the pairs give; only the order in which the work is done changes. The
// first steps (each section takes its first samples while the later ones wait) and the last
// steps (the later sections finish) run section by section. With an odd count the upper half of
// the last vector runs a section of zeros whose output is never used.
template <int N>
[[gnu::always_inline]] inline void runWavefront(Biquad* const* left, Biquad* const* right, double* l, double* r,
                                                int n) noexcept
{
    constexpr int groups = (N + 1) / 2;
    // The opening: sample i (0 .. N - 2) through sections 0 .. N - 2 - i; the output of
    // section s for its last sample is what the first full step feeds section s + 1.
    double lastLeft[N], lastRight[N];
    for (int i = 0; i <= N - 2; ++i)
    {
        double x = l[i], y = r[i];
        for (int s = 0; s <= N - 2 - i; ++s)
        {
            x = left[s]->process(x);
            y = right[s]->process(y);
            lastLeft[s] = x;
            lastRight[s] = y;
        }
    }
    lastLeft[N - 1] = lastRight[N - 1] = 0.0;

    Lanes4 b0[groups], b1[groups], b2[groups], a1[groups], a2[groups], z1[groups], z2[groups], out[groups];
    for (int g = 0; g < groups; ++g)
    {
        const int s = 2 * g;
        const bool upper = s + 1 < N;
        const BiquadCoeffs none { 0.0, 0.0, 0.0, 0.0, 0.0 };
        const BiquadCoeffs& cl = left[s]->c;
        const BiquadCoeffs& cr = right[s]->c;
        const BiquadCoeffs& ul = upper ? left[s + 1]->c : none;
        const BiquadCoeffs& ur = upper ? right[s + 1]->c : none;
        b0[g] = Lanes4 { cl.b0, cr.b0, ul.b0, ur.b0 };
        b1[g] = Lanes4 { cl.b1, cr.b1, ul.b1, ur.b1 };
        b2[g] = Lanes4 { cl.b2, cr.b2, ul.b2, ur.b2 };
        a1[g] = Lanes4 { cl.a1, cr.a1, ul.a1, ur.a1 };
        a2[g] = Lanes4 { cl.a2, cr.a2, ul.a2, ur.a2 };
        z1[g] = Lanes4 { left[s]->z1, right[s]->z1, upper ? left[s + 1]->z1 : 0.0, upper ? right[s + 1]->z1 : 0.0 };
        z2[g] = Lanes4 { left[s]->z2, right[s]->z2, upper ? left[s + 1]->z2 : 0.0, upper ? right[s + 1]->z2 : 0.0 };
        out[g] = Lanes4 { lastLeft[s], lastRight[s], upper ? lastLeft[s + 1] : 0.0, upper ? lastRight[s + 1] : 0.0 };
    }

    // Full steps: at step t section s takes sample t - s.
    using Index = long long __attribute__((vector_size(32)));
    for (int t = N - 1; t < n; ++t)
    {
        Lanes4 x[groups];
        x[0] = __builtin_shuffle(Lanes4 { l[t], r[t], 0.0, 0.0 }, out[0], Index { 0, 1, 4, 5 });
#pragma GCC unroll 5
        for (int g = 1; g < groups; ++g)
            x[g] = __builtin_shuffle(out[g - 1], out[g], Index { 2, 3, 4, 5 });
#pragma GCC unroll 5
        for (int g = 0; g < groups; ++g)
        {
            const Lanes4 y = b0[g] * x[g] + z1[g];
            z1[g] = b1[g] * x[g] - a1[g] * y + z2[g];
            z2[g] = b2[g] * x[g] - a2[g] * y;
            out[g] = y;
        }
        // The last section finished sample t - (N - 1).
        constexpr int lane = (N % 2 == 0) ? 2 : 0;
        l[t - (N - 1)] = out[groups - 1][lane];
        r[t - (N - 1)] = out[groups - 1][lane + 1];
    }

    for (int g = 0; g < groups; ++g)
    {
        const int s = 2 * g;
        left[s]->z1 = z1[g][0];
        right[s]->z1 = z1[g][1];
        left[s]->z2 = z2[g][0];
        right[s]->z2 = z2[g][1];
        lastLeft[s] = out[g][0];
        lastRight[s] = out[g][1];
        if (s + 1 < N)
        {
            left[s + 1]->z1 = z1[g][2];
            right[s + 1]->z1 = z1[g][3];
            left[s + 1]->z2 = z2[g][2];
            right[s + 1]->z2 = z2[g][3];
            lastLeft[s + 1] = out[g][2];
            lastRight[s + 1] = out[g][3];
        }
    }

    // The closing: sample i (n - N + 1 .. n - 1) has passed sections 0 .. n - 1 - i; the rest.
    for (int i = n - N + 1; i < n; ++i)
    {
        const int done = n - 1 - i; // the last section that took sample i
        double x = lastLeft[done], y = lastRight[done];
        for (int s = done + 1; s < N; ++s)
        {
            x = left[s]->process(x);
            y = right[s]->process(y);
        }
        l[i] = x;
        r[i] = y;
    }
}

template <int N>
__attribute__((target("avx2"))) void runWavefrontAvx2(Biquad* const* left, Biquad* const* right, double* l, double* r,
                                                      int n) noexcept
{
    runWavefront<N>(left, right, l, r, n);
}

constexpr SeriesRunner wavefrontRunners[BiquadSeries::maxSections + 1] = {
    nullptr,
    nullptr,
    nullptr,
    runWavefrontAvx2<3>,
    runWavefrontAvx2<4>,
    runWavefrontAvx2<5>,
    runWavefrontAvx2<6>,
    runWavefrontAvx2<7>,
    runWavefrontAvx2<8>,
    runWavefrontAvx2<9>,
    runWavefrontAvx2<10>,
};
#endif
} // namespace

void BiquadSeries::run(Biquad* const* left, Biquad* const* right, int count, double* l, double* r, int n) noexcept
{
    if (count < 1 || count > maxSections || n < 1)
        return;
#if defined(__x86_64__)
    // Three or more sections over a block longer than the series: as a wavefront, where the
    // machine has four lanes.
    if (count >= 3 && n >= count && vectorLevel() >= VectorLevel::avx2)
    {
        wavefrontRunners[count](left, right, l, r, n);
        return;
    }
#endif
    runners[count](left, right, l, r, n);
}

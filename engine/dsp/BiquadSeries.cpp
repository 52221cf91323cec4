#include "engine/dsp/BiquadSeries.h"

#include "engine/support/Lanes.h"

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
} // namespace

void BiquadSeries::run(Biquad* const* left, Biquad* const* right, int count, double* l, double* r, int n) noexcept
{
    if (count < 1 || count > maxSections || n < 1)
        return;
    runners[count](left, right, l, r, n);
}

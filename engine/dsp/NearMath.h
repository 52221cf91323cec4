#pragma once

#include "engine/support/Lanes.h"

#include <cstdint>
#include <cstring>

// Elementary functions for the hot loops, within a few units in the last place of the exact
// value (far inside 1e-12 relative) over the ranges the engine uses, written once for a plain
// double and for vectors of two, four or eight lanes: every lane computes exactly what the
// scalar form computes, so a block of them in a vector kernel and one sample at a time agree to
// the bit. Plain IEEE arithmetic only (no fused multiply-add), so the results are the same on
// every machine.
//
// They stand in for the library's exp, log10, pow (of 10), tanh and sin where a stage runs
// many of them per sample: the library versions cannot run several lanes at once and spend
// much of their time on arguments the engine never passes (huge, tiny, not a number).
namespace nearmath
{
// The integer lanes of the same width, for the exponent bits.
template <typename V>
struct Bits;
template <>
struct Bits<double>
{
    using Type = std::int64_t;
};
template <>
struct Bits<Lanes2>
{
    using Type = long long __attribute__((vector_size(16)));
};
template <>
struct Bits<Lanes4>
{
    using Type = long long __attribute__((vector_size(32)));
};
template <>
struct Bits<Lanes8>
{
    using Type = long long __attribute__((vector_size(64)));
};
template <typename V>
using BitsOf = typename Bits<V>::Type;

template <typename V>
[[gnu::always_inline]] inline BitsOf<V> toBits(V x) noexcept
{
    BitsOf<V> b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

template <typename V>
[[gnu::always_inline]] inline V fromBits(BitsOf<V> b) noexcept
{
    V x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Lane by lane: a where the condition holds, b elsewhere.
template <typename V, typename Mask>
[[gnu::always_inline]] inline V choose(Mask condition, V a, V b) noexcept
{
    return condition ? a : b;
}

template <typename V>
[[gnu::always_inline]] inline V lanes(double x) noexcept
{
    return broadcastLanes<V>(x);
}

template <typename V>
[[gnu::always_inline]] inline V absolute(V x) noexcept
{
    return fromBits<V>(toBits(x) & static_cast<std::int64_t>(0x7fffffffffffffffLL));
}

// x with the sign of s.
template <typename V>
[[gnu::always_inline]] inline V withSignOf(V x, V s) noexcept
{
    const std::int64_t sign = static_cast<std::int64_t>(0x8000000000000000ULL);
    return fromBits<V>((toBits(x) & ~sign) | (toBits(s) & sign));
}

template <typename V>
[[gnu::always_inline]] inline V clampLanes(V x, double lo, double hi) noexcept
{
    x = choose(x < lanes<V>(lo), lanes<V>(lo), x);
    return choose(x > lanes<V>(hi), lanes<V>(hi), x);
}

// 1 + r + r^2/2 + ... + r^14/14!, for |r| up to ln 2 / 2 (the last term is below 2^-57).
template <typename V>
[[gnu::always_inline]] inline V expSeries(V r) noexcept
{
    V p = lanes<V>(1.0 / 87178291200.0);
    p = p * r + lanes<V>(1.0 / 6227020800.0);
    p = p * r + lanes<V>(1.0 / 479001600.0);
    p = p * r + lanes<V>(1.0 / 39916800.0);
    p = p * r + lanes<V>(1.0 / 3628800.0);
    p = p * r + lanes<V>(1.0 / 362880.0);
    p = p * r + lanes<V>(1.0 / 40320.0);
    p = p * r + lanes<V>(1.0 / 5040.0);
    p = p * r + lanes<V>(1.0 / 720.0);
    p = p * r + lanes<V>(1.0 / 120.0);
    p = p * r + lanes<V>(1.0 / 24.0);
    p = p * r + lanes<V>(1.0 / 6.0);
    p = p * r + lanes<V>(0.5);
    p = p * r + lanes<V>(1.0);
    return p; // 1 + r x (1 + r x (1/2 + ...)) without the leading 1
}

// e^x for x in -700..700 (arguments beyond are taken at those ends).
template <typename V>
[[gnu::always_inline]] inline V exp(V x) noexcept
{
    constexpr double log2e = 0x1.71547652b82fep+0;
    constexpr double ln2Hi = 0x1.62e42fee00000p-1; // k x ln2Hi is exact for the k that occur
    constexpr double ln2Lo = 0x1.a39ef35793c76p-33;
    constexpr double roundingMagic = 0x1.8p52; // adding it rounds to an integer in the low bits
    x = clampLanes(x, -700.0, 700.0);
    const V shifted = x * lanes<V>(log2e) + lanes<V>(roundingMagic);
    const V k = shifted - lanes<V>(roundingMagic);
    const V r = (x - k * lanes<V>(ln2Hi)) - k * lanes<V>(ln2Lo);
    const BitsOf<V> whole = toBits(shifted) - toBits(lanes<V>(roundingMagic));
    const V scale = fromBits<V>((whole + static_cast<std::int64_t>(1023)) << 52);
    return (lanes<V>(1.0) + r * expSeries(r)) * scale;
}

// e^x - 1, accurate relative to itself also for small x; for x in -700..700.
template <typename V>
[[gnu::always_inline]] inline V expm1(V x) noexcept
{
    constexpr double small = 0.34657359027997264; // ln 2 / 2
    const V series = x * expSeries(x);            // r + r^2/2 + ..., no cancellation
    const V large = nearmath::exp(x) - lanes<V>(1.0);
    return choose(absolute(x) < lanes<V>(small), series, large);
}

// tanh x for any finite x, from e^(2|x|) - 1 without cancellation.
template <typename V>
[[gnu::always_inline]] inline V tanh(V x) noexcept
{
    const V a = clampLanes(absolute(x), 0.0, 30.0); // tanh is 1 in doubles well before 30
    const V e = nearmath::expm1(a + a);
    return withSignOf(e / (e + lanes<V>(2.0)), x);
}

// The natural logarithm of a positive normal number, as k ln 2 + log m with m in
// sqrt(1/2)..sqrt(2), log m = 2 atanh(s), s = (m - 1)/(m + 1), |s| < 0.1716.
template <typename V>
[[gnu::always_inline]] inline void logParts(V x, V& k, V& logM) noexcept
{
    constexpr std::int64_t mantissaMask = 0x000fffffffffffffLL;
    constexpr std::int64_t exponentOfOne = 0x3ff0000000000000LL;
    constexpr double sqrtTwo = 1.4142135623730951;
    const BitsOf<V> bits = toBits(x);
    V m = fromBits<V>((bits & mantissaMask) | exponentOfOne); // 1 <= m < 2
    const BitsOf<V> exponent = ((bits >> 52) & static_cast<std::int64_t>(0x7ff)) - static_cast<std::int64_t>(1023);
    // The exponent as a double, exactly, through the bits of 1.5 x 2^52 + e.
    constexpr double integerMagic = 0x1.8p52;
    V e = fromBits<V>(exponent + toBits(lanes<V>(integerMagic))) - lanes<V>(integerMagic);
    const auto high = m > lanes<V>(sqrtTwo);
    m = choose(high, m * lanes<V>(0.5), m);
    e = choose(high, e + lanes<V>(1.0), e);
    const V f = m - lanes<V>(1.0);
    const V s = f / (m + lanes<V>(1.0));
    const V s2 = s * s;
    V p = lanes<V>(1.0 / 23.0);
    p = p * s2 + lanes<V>(1.0 / 21.0);
    p = p * s2 + lanes<V>(1.0 / 19.0);
    p = p * s2 + lanes<V>(1.0 / 17.0);
    p = p * s2 + lanes<V>(1.0 / 15.0);
    p = p * s2 + lanes<V>(1.0 / 13.0);
    p = p * s2 + lanes<V>(1.0 / 11.0);
    p = p * s2 + lanes<V>(1.0 / 9.0);
    p = p * s2 + lanes<V>(1.0 / 7.0);
    p = p * s2 + lanes<V>(1.0 / 5.0);
    p = p * s2 + lanes<V>(1.0 / 3.0);
    logM = (s + s) + (s + s) * (s2 * p);
    k = e;
}

// log10 x for a positive normal x.
template <typename V>
[[gnu::always_inline]] inline V log10(V x) noexcept
{
    constexpr double log10TwoHi = 0x1.3441350800000p-2; // k x log10TwoHi is exact
    constexpr double log10TwoLo = 0x1.f79fef311f12bp-34;
    constexpr double log10E = 0x1.bcb7b1526e50ep-2;
    V k, logM;
    logParts(x, k, logM);
    return k * lanes<V>(log10TwoHi) + (k * lanes<V>(log10TwoLo) + logM * lanes<V>(log10E));
}

// e^x for the small arguments of smoothing coefficients, exp(-1 / (time x rate)), which sit on
// the recursion of a smoothed gain, so their latency counts: where |x| <= 1/128 (the usual case
// at audio rates) a series of degree 6, up to 1/64 one of degree 8, both in halves evaluated
// side by side (their first missing terms are below 2^-58 relative), up to 1/8 one of degree
// 11, the full form elsewhere.
inline double expSmall(double x) noexcept
{
    if (x >= -0.0078125 && x <= 0.0078125)
    {
        // |x| <= 1/128: degree 6 (the first missing term is below 2^-60 relative).
        const double x2 = x * x;
        const double low = (1.0 + x) + x2 * (0.5 + x * (1.0 / 6.0));
        const double high = (1.0 / 24.0 + x * (1.0 / 120.0)) + x2 * (1.0 / 720.0);
        return low + (x2 * x2) * high;
    }
    if (x >= -0.015625 && x <= 0.015625)
    {
        const double x2 = x * x;
        const double x4 = x2 * x2;
        const double low = (1.0 + x) + x2 * (0.5 + x * (1.0 / 6.0)); // 1 + x + x^2/2 + x^3/6
        const double high = (1.0 / 24.0 + x * (1.0 / 120.0)) + x2 * (1.0 / 720.0 + x * (1.0 / 5040.0)); // x^4 ..
        return low + x4 * (high + x4 * (1.0 / 40320.0));
    }
    if (!(x >= -0.125 && x <= 0.125))
        return nearmath::exp(x);
    double p = 1.0 / 39916800.0;
    p = p * x + 1.0 / 3628800.0;
    p = p * x + 1.0 / 362880.0;
    p = p * x + 1.0 / 40320.0;
    p = p * x + 1.0 / 5040.0;
    p = p * x + 1.0 / 720.0;
    p = p * x + 1.0 / 120.0;
    p = p * x + 1.0 / 24.0;
    p = p * x + 1.0 / 6.0;
    p = p * x + 0.5;
    p = p * x + 1.0;
    return 1.0 + x * p;
}

// 20 log10 x, at least floorDb, and floorDb where x is not above 0: a level in decibels with a
// floor.
template <typename V>
[[gnu::always_inline]] inline V levelToDecibels(V x, double floorDb) noexcept
{
    const auto positive = x > lanes<V>(0.0);
    const V safe = choose(positive, x, lanes<V>(1.0)); // the others' logarithm is not used
    V db = lanes<V>(20.0) * nearmath::log10(safe);
    db = choose(db < lanes<V>(floorDb), lanes<V>(floorDb), db);
    return choose(positive, db, lanes<V>(floorDb));
}

// 10^(dB / 20): a level in decibels as a linear gain, for dB in -6000..6000.
template <typename V>
[[gnu::always_inline]] inline V decibelsToGain(V db) noexcept
{
    constexpr double ln10Over20 = 0x1.d791c5f888822p-4;
    return nearmath::exp(db * lanes<V>(ln10Over20));
}

// sin(2 pi p) for any finite p of moderate size (the engine passes phases in 0..1): the
// period is removed exactly, and the rest folded into -1/4..1/4 of a turn.
template <typename V>
[[gnu::always_inline]] inline V sinTurns(V p) noexcept
{
    constexpr double roundingMagic = 0x1.8p52;
    V y = p - ((p + lanes<V>(roundingMagic)) - lanes<V>(roundingMagic)); // -1/2..1/2
    y = choose(y > lanes<V>(0.25), lanes<V>(0.5) - y, y);
    y = choose(y < lanes<V>(-0.25), lanes<V>(-0.5) - y, y);
    const V z = y * lanes<V>(0x1.921fb54442d18p+2); // 2 pi y, |z| <= pi/2
    const V z2 = z * z;
    V q = lanes<V>(-1.0 / 25852016738884976640000.0); // -1/23!
    q = q * z2 + lanes<V>(1.0 / 51090942171709440000.0);
    q = q * z2 + lanes<V>(-1.0 / 121645100408832000.0);
    q = q * z2 + lanes<V>(1.0 / 355687428096000.0);
    q = q * z2 + lanes<V>(-1.0 / 1307674368000.0);
    q = q * z2 + lanes<V>(1.0 / 6227020800.0);
    q = q * z2 + lanes<V>(-1.0 / 39916800.0);
    q = q * z2 + lanes<V>(1.0 / 362880.0);
    q = q * z2 + lanes<V>(-1.0 / 5040.0);
    q = q * z2 + lanes<V>(1.0 / 120.0);
    q = q * z2 + lanes<V>(-1.0 / 6.0);
    return z + z * (z2 * q);
}
} // namespace nearmath

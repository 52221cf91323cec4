/*
 * Iterative radix-2 transform: the data is first reordered into bit-reversed index order, then
 * log2(N) passes of butterflies build transforms of length 2, 4, ... up to N in place, each pass
 * with its own twiddle step.
 */
#include "engine/measure/Fft.h"

#include "engine/support/DspMath.h"

#include <cmath>
#include <utility>

bool isPowerOfTwo(std::size_t n) noexcept { return n != 0 && (n & (n - 1)) == 0; }

namespace
{
using dspmath::pi;

// Plain complex product: the library operator adds a NaN recovery check on every call that
// costs more than the butterfly itself.
inline std::complex<double> multiply(std::complex<double> a, std::complex<double> b) noexcept
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}

void bitReversePermute(std::vector<std::complex<double>>& x)
{
    const std::size_t size = x.size();
    std::size_t j = 0;
    // j tracks i with its bits reversed; for size 8 the pairs run 1 to 4, 2 to 2, 3 to 6, and the
    // i < j test swaps each pair only once.
    for (std::size_t i = 1; i < size; ++i)
    {
        // Add one to the bit-reversed counter, carrying from the top bit down.
        std::size_t mask = size >> 1;
        while ((j & mask) != 0)
        {
            j &= ~mask;
            mask >>= 1;
        }
        j |= mask;
        if (i < j)
            std::swap(x[i], x[j]);
    }
}
} // namespace

bool fftInPlace(std::vector<std::complex<double>>& data)
{
    const std::size_t size = data.size();
    if (!isPowerOfTwo(size))
        return false;

    bitReversePermute(data);

    // A size of 1 skips every pass and comes back unchanged with true.
    for (std::size_t len = 2; len <= size; len <<= 1)
    {
        const double angle = -2.0 * pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        const std::size_t half = len / 2;
        for (std::size_t start = 0; start < size; start += len)
        {
            // The twiddle e^(-2 pi i k / len) advances by one multiplication per k instead of a
            // cos and sin each.
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < half; ++k)
            {
                const std::complex<double> t = multiply(data[start + k + half], w);
                data[start + k + half] = data[start + k] - t;
                data[start + k] = data[start + k] + t;
                w = multiply(w, step);
            }
        }
    }
    return true;
}

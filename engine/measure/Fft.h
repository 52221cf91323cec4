#pragma once

#include <complex>
#include <vector>

// Forward complex Fourier transform in place (radix 2, no scaling): X[k] = sum x[n] e^(-2 pi i k n / N).
// The vector's size is the transform length and must be a power of two; any other size
// (zero included) leaves the data untouched and returns false.
bool fftInPlace(std::vector<std::complex<double>>& data);

// True for 1, 2, 4, 8, ...
bool isPowerOfTwo(std::size_t n) noexcept;

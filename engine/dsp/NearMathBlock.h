#pragma once

// The near functions of NearMath.h over arrays, as vector kernels in the widest form the machine
// has (see VectorLevel); element k is exactly what the scalar function gives for element k.
// In and out may be the same array.
namespace nearmath
{
// out[k] = 20 log10(x[k]), at least floorDb, and floorDb where x[k] is not above 0: a level as
// decibels with a floor.
void levelsToDecibels(const double* x, double* out, int n, double floorDb) noexcept;
// As levelsToDecibels, but 0 where x[k] is below the given level (a compressor's detector under
// its knee, where the decibels are not needed): a run of such levels costs no logarithm.
void levelsToDecibelsFrom(const double* x, double* out, int n, double floorDb, double fromLevel) noexcept;

// out[k] = sqrt(x[k]) x scale (the square root is exact: correctly rounded, as std::sqrt).
void rootsOf(const double* x, double* out, int n, double scale) noexcept;

// out[k] = 10^(db[k] / 20).
void decibelsToGains(const double* db, double* out, int n) noexcept;

// out[k] = tanh(x[k] x scale + offset) (without the addition when offset is 0).
void tanhOf(const double* x, double* out, int n, double scale, double offset) noexcept;
// out[k] = sinTurns(multiple x p[k]) (without the multiplication when multiple is 1).
void sinTurnsOf(const double* p, double* out, int n, double multiple) noexcept;
} // namespace nearmath

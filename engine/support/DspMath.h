#pragma once

#include <cmath>

// The engine's shared constant and its one decibel conversion, in a namespace of their own so
// that they never collide with a name of the code that includes them.
namespace dspmath
{
inline constexpr double pi = 3.14159265358979323846;

// A level in dB as a linear gain, 10^(dB / 20). Every module converts with this one expression,
// so that the same level gives the same gain to the last bit everywhere.
inline double dbToGain(double db) noexcept { return std::pow(10.0, db / 20.0); }
} // namespace dspmath

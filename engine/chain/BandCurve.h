#pragma once

#include <array>

// Ten levels in dB, one per tone band (octaves from 31.5 Hz to 16 kHz), indexed like
// toneBandCentres.
using BandCurve = std::array<double, 10>;

// Centres of the ten tone bands in Hz, band 0 to band 9.
inline constexpr std::array<double, 10> toneBandCentres { 31.5,   63.0,   125.0,  250.0,  500.0,
                                                          1000.0, 2000.0, 4000.0, 8000.0, 16000.0 };

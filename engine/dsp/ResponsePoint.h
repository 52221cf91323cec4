#pragma once

#include <complex>

// The unit-circle terms e^(-jw) and e^(-2jw) of one frequency at one rate. Evaluating many
// sections at a fixed frequency (the tone-match correction, equaliser curves) reuses them
// instead of recomputing the complex exponentials for every section.
struct ResponsePoint
{
    std::complex<double> z1 { 1.0, 0.0 };
    std::complex<double> z2 { 1.0, 0.0 };

    // No limiting of the frequency.
    static ResponsePoint at(double frequencyHz, double sampleRate);
};

/*
 * Turns a filter kind, frequency, Q and gain into cookbook coefficients with a0 normalised to 1,
 * and evaluates a section's magnitude response. designBiquad limits the frequency, takes the
 * cosine and sine of the normalised angle, and hands them to designBiquadFromTrig. That function
 * builds unnormalised b and a terms and divides them all by a0 at the end. magnitudeAt divides the
 * numerator polynomial by the denominator polynomial at the point's precomputed z1 and z2.
 */
#include "engine/dsp/BiquadCoeffs.h"

#include "engine/support/DspMath.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
using dspmath::pi;
}

double limitFilterFrequency(double frequencyHz, double sampleRate)
{
    // This keeps w below pi; at 48000 Hz the top is 23995.2 Hz.
    const double top = 0.4999 * sampleRate;
    if (frequencyHz > top)
        return top;
    if (frequencyHz < 1.0)
        return 1.0;
    return frequencyHz;
}

BiquadCoeffs designBiquad(BiquadType type, double sampleRate, double frequencyHz, double q, double gainDb)
{
    const double f = limitFilterFrequency(frequencyHz, sampleRate);
    // This is the angle in radians per sample; 1000 Hz at 48000 gives about 0.1309.
    const double w = 2.0 * pi * f / sampleRate;
    return designBiquadFromTrig(type, std::cos(w), std::sin(w), q, gainDb);
}

BiquadCoeffs designBiquadFromTrig(BiquadType type, double c, double s, double q, double gainDb)
{
    // Flooring Q keeps alpha finite and positive; at Q 0.7071, alpha is sin w / 1.4142.
    const double alpha = s / (2.0 * std::max(q, 0.025));
    // A squared is the linear gain, so +6 dB gives A of about 1.413.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double beta = 2.0 * std::sqrt(A) * alpha;

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    // This denominator is shared by the low-pass, high-pass, band-pass, notch and all-pass kinds.
    const auto poles = [&] {
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
    };

    switch (type)
    {
        case BiquadType::lowPass:
            b0 = (1.0 - c) / 2.0;
            b1 = 1.0 - c;
            b2 = (1.0 - c) / 2.0;
            poles();
            break;
        case BiquadType::highPass:
            b0 = (1.0 + c) / 2.0;
            b1 = -(1.0 + c);
            b2 = (1.0 + c) / 2.0;
            poles();
            break;
        case BiquadType::bandPass:
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
            poles();
            break;
        case BiquadType::bell:
            b0 = 1.0 + alpha * A;
            b1 = -2.0 * c;
            b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A;
            a1 = -2.0 * c;
            a2 = 1.0 - alpha / A;
            break;
        case BiquadType::lowShelf:
            b0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
            b2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
            a0 = (A + 1.0) + (A - 1.0) * c + beta;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
            a2 = (A + 1.0) + (A - 1.0) * c - beta;
            break;
        case BiquadType::highShelf:
            b0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
            b2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
            a0 = (A + 1.0) - (A - 1.0) * c + beta;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
            a2 = (A + 1.0) - (A - 1.0) * c - beta;
            break;
        case BiquadType::notch:
            b0 = 1.0;
            b1 = -2.0 * c;
            b2 = 1.0;
            poles();
            break;
        case BiquadType::allPass:
            b0 = 1.0 - alpha;
            b1 = -2.0 * c;
            b2 = 1.0 + alpha;
            poles();
            break;
        // With no match, b0 and a0 stay 1 and the rest 0, so the section passes the signal
        // unchanged.
        default:
            break;
    }

    // The stored a1 and a2 keep the sign that Biquad::process subtracts.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

double BiquadCoeffs::magnitudeAt(double frequencyHz, double sampleRate) const
{
    return magnitudeAt(ResponsePoint::at(frequencyHz, sampleRate));
}

double BiquadCoeffs::magnitudeAt(const ResponsePoint& point) const
{
    const std::complex<double>& z1 = point.z1;
    const std::complex<double>& z2 = point.z2;
    const std::complex<double> n = b0 + b1 * z1 + b2 * z2;
    const std::complex<double> d = 1.0 + a1 * z1 + a2 * z2;
    const std::complex<double> h = n / d;
    // A zero or overflowing denominator gives NaN rather than infinity.
    if (!std::isfinite(h.real()) || !std::isfinite(h.imag()))
        return std::nan("");
    return std::abs(h);
}

/*
 * Turns a frequency and sample rate into the angle w per sample and returns e^(-jw) and e^(-2jw).
 */
#include "engine/dsp/ResponsePoint.h"

#include "engine/support/DspMath.h"

namespace
{
using dspmath::pi;
}

ResponsePoint ResponsePoint::at(double frequencyHz, double sampleRate)
{
    const double w = 2.0 * pi * frequencyHz / sampleRate;
    return { std::polar(1.0, -w), std::polar(1.0, -2.0 * w) };
}

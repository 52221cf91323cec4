#include "engine/dsp/ResponsePoint.h"

namespace
{
constexpr double pi = 3.14159265358979323846;
}

ResponsePoint ResponsePoint::at(double frequencyHz, double sampleRate)
{
    const double w = 2.0 * pi * frequencyHz / sampleRate;
    return { std::polar(1.0, -w), std::polar(1.0, -2.0 * w) };
}

#include "engine/dsp/Saturator.h"

#include "engine/support/DspMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// The tube curve works off-centre so that it bends its two half-waves differently.
constexpr double tubeOffset = 0.25;
// Keeps k positive so the curves stay defined (and linear) at 0 dB or less of drive.
constexpr double minimumDrive = 0.000001;
} // namespace

void Saturator::setSettings(WarmthType newType, double driveDb, double newMix) noexcept
{
    type = newType;
    // Argument order makes a NaN drive fall back to the linear minimum.
    drive = std::max(minimumDrive, dspmath::dbToGain(driveDb) - 1.0);
    mix = newMix > 0.0 ? std::min(newMix, 1.0) : 0.0; // NaN counts as fully dry
    tubeBias = std::tanh(tubeOffset);
    tubeGain = 1.0 / ((1.0 - tubeBias * tubeBias) * drive);
}

double Saturator::shape(double x) const noexcept
{
    switch (type)
    {
        case WarmthType::tape:
            return std::tanh(drive * x) / drive;
        case WarmthType::tube:
            return (std::tanh(drive * x + tubeOffset) - tubeBias) * tubeGain;
        case WarmthType::console:
            return std::atan(drive * x) / drive;
    }
    return x;
}

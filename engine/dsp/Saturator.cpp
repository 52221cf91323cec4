#include "engine/dsp/Saturator.h"

#include "engine/dsp/NearMath.h"
#include "engine/dsp/NearMathBlock.h"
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
    tubeBias = nearmath::tanh(tubeOffset);            // the curve's own tanh, so 0 maps to exactly 0
    tubeGain = 1.0 / ((1.0 - tubeBias * tubeBias) * drive);
}

double Saturator::shape(double x) const noexcept
{
    switch (type)
    {
        case WarmthType::tape:
            return nearmath::tanh(x * drive) / drive;
        case WarmthType::tube:
            return (nearmath::tanh(x * drive + tubeOffset) - tubeBias) * tubeGain;
        case WarmthType::console:
            return std::atan(drive * x) / drive;
    }
    return x;
}

void Saturator::processBlock(const double* in, double* out, int n) const noexcept
{
    if (type == WarmthType::tape || type == WarmthType::tube)
    {
        const bool tape = type == WarmthType::tape;
        constexpr int part = 64;
        double curve[part];
        for (int done = 0; done < n; done += part)
        {
            const int m = std::min(part, n - done);
            nearmath::tanhOf(in + done, curve, m, drive, tape ? 0.0 : tubeOffset);
            for (int k = 0; k < m; ++k)
            {
                const double x = in[done + k];
                const double shaped = tape ? curve[k] / drive : (curve[k] - tubeBias) * tubeGain;
                out[done + k] = x + (shaped - x) * mix;
            }
        }
        return;
    }
    for (int k = 0; k < n; ++k)
        out[k] = process(in[k]);
}

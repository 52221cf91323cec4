#include "engine/dsp/StereoStage.h"

#include <cmath>

namespace
{
constexpr double butterworthQ = 0.70710678; // alpha = sin w / 1.41421356
constexpr double unityWidthTolerance = 0.0001;
} // namespace

void StereoStage::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    designedMonoHz = -1.0;
    setSettings(monoHz, width);
    reset();
}

void StereoStage::setSettings(double cornerHz, double newWidth)
{
    // The side filter is not run while bass mono is off, so what it holds belongs to an
    // earlier moment: bass mono coming back starts it from silence instead of replaying that.
    const bool wasOn = monoHz >= lowestCornerHz;
    if (!wasOn && cornerHz >= lowestCornerHz)
        reset();
    monoHz = cornerHz;
    width = newWidth;
    // Below the lowest corner the filter is not used; its last design stays until a usable
    // corner comes back.
    if (cornerHz == designedMonoHz || cornerHz < lowestCornerHz)
        return;
    const BiquadCoeffs c = designBiquad(BiquadType::highPass, sampleRate, cornerHz, butterworthQ, 0.0);
    for (Biquad& section : sideHighPass)
        section.c = c;
    designedMonoHz = cornerHz;
}

void StereoStage::reset() noexcept
{
    for (Biquad& section : sideHighPass)
        section.reset();
}

void StereoStage::process(double& left, double& right) noexcept
{
    const bool monoOn = monoHz >= lowestCornerHz;
    if (!monoOn && std::abs(width - 1.0) < unityWidthTolerance)
        return;
    double side = (left - right) / 2.0;
    if (monoOn)
        side = sideHighPass[1].process(sideHighPass[0].process(side));
    const double mid = (left + right) / 2.0;
    left = mid + width * side;
    right = mid - width * side;
}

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
    glideLength = LinearRamp::glideSamples(sampleRate);
    designedMonoHz = -1.0;
    setSettings(monoHz, width);
    reset();
}

void StereoStage::setSettings(double cornerHz, double newWidth, bool glide)
{
    // The side filter is not run while bass mono is off (or fading out), so what it holds
    // belongs to an earlier moment: bass mono coming back starts it from silence instead of
    // replaying that.
    const bool filterRunning = monoOn() || monoShare.isMoving();
    const bool nowOn = cornerHz >= lowestCornerHz;
    if (!filterRunning && nowOn)
        reset();
    monoHz = cornerHz;
    width = newWidth;
    if (glide)
    {
        widthRamp.glideTo(width, glideLength);
        monoShare.glideTo(nowOn ? 1.0 : 0.0, glideLength);
    }
    else
    {
        widthRamp.snap(width);
        monoShare.snap(nowOn ? 1.0 : 0.0);
    }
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
    if (widthRamp.isMoving() || monoShare.isMoving())
    {
        processGliding(left, right);
        return;
    }
    const bool filtered = monoOn();
    if (!filtered && std::abs(width - 1.0) < unityWidthTolerance)
        return;
    double side = (left - right) / 2.0;
    if (filtered)
        side = sideHighPass[1].process(sideHighPass[0].process(side));
    const double mid = (left + right) / 2.0;
    left = mid + width * side;
    right = mid - width * side;
}

void StereoStage::processGliding(double& left, double& right) noexcept
{
    const double w = widthRamp.next();
    const bool filterRunning = monoOn() || monoShare.isMoving();
    const double share = monoShare.next();
    double side = (left - right) / 2.0;
    if (filterRunning)
    {
        const double filtered = sideHighPass[1].process(sideHighPass[0].process(side));
        side = share == 1.0 ? filtered : side + (filtered - side) * share;
    }
    const double mid = (left + right) / 2.0;
    left = mid + w * side;
    right = mid - w * side;
}

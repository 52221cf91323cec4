#pragma once

#include "engine/dsp/Biquad.h"
#include "engine/dsp/LinearRamp.h"

#include <array>

// Bass mono and stereo width on the mid/side split. Below the bass-mono corner the side
// signal is removed by a fourth-order Linkwitz-Riley high-pass (two Butterworth sections),
// so the lows come out mono; the width then scales what is left of the side.
class StereoStage
{
public:
    StereoStage() = default;

    // Stores the rate, redesigns the side filter for it and clears its state.
    void prepare(double newSampleRate);

    // Corner below 20 Hz switches bass mono off; width 1 leaves the image as it is.
    // Redesigns only when the corner changes, keeping the filter state; bass mono switching
    // on starts the filter from silence. With glide the width moves to its new value over a few
    // milliseconds and bass mono fades in or out, so automation does not click; without
    // glide, any glide under way ends at once.
    void setSettings(double cornerHz, double newWidth, bool glide = false);

    void reset() noexcept;

    void process(double& left, double& right) noexcept;

    // process for each of n stereo samples, in place (identical results).
    void processBlock(double* leftSamples, double* rightSamples, int n) noexcept;

    double getMonoHz() const noexcept { return monoHz; }
    double getWidth() const noexcept { return width; }

private:
    static constexpr double lowestCornerHz = 20.0;

    bool monoOn() const noexcept { return monoHz >= lowestCornerHz; }
    void processGliding(double& left, double& right) noexcept;

    double sampleRate = 48000.0;
    double monoHz = 0.0;
    double width = 1.0;
    double designedMonoHz = -1.0;
    std::array<Biquad, 2> sideHighPass {};

    int glideLength = 1;
    LinearRamp widthRamp { 1.0 };
    LinearRamp monoShare { 0.0 }; // share of the high-passed side against the plain side
};

#pragma once

#include <cmath>

// A value that moves to a new target in equal steps over a fixed number of samples and then
// holds the target exactly. Settings that act on the audio directly (gains, mixes, crossfades
// of a stage entering or leaving the path) glide with it, so a jump in a host's automation does
// not click.
class LinearRamp
{
public:
    // The time a setting takes to reach a new value when it glides: long enough that no jump
    // clicks, short enough to follow automation closely.
    static constexpr double glideMs = 5.0;

    // Samples for a glide at this rate (at least 1).
    static int glideSamples(double sampleRate) noexcept
    {
        const double n = std::round(glideMs * 0.001 * sampleRate);
        return n > 1.0 ? static_cast<int>(n) : 1;
    }

    explicit LinearRamp(double initial = 0.0) noexcept : current(initial), goal(initial) {}

    // Jumps to the value at once.
    void snap(double value) noexcept
    {
        current = goal = value;
        remaining = 0;
    }

    // Moves from wherever it is now to the target over the given number of samples.
    void glideTo(double target, int samples) noexcept
    {
        if (target == goal && remaining == 0 && current == goal)
            return;
        goal = target;
        remaining = samples > 1 ? samples : 1;
        increment = (goal - current) / remaining;
    }

    // The value for the next sample; the last step lands exactly on the target.
    double next() noexcept
    {
        if (remaining > 0)
            current = --remaining == 0 ? goal : current + increment;
        return current;
    }

    bool isMoving() const noexcept { return remaining > 0; }
    double value() const noexcept { return current; }
    double target() const noexcept { return goal; }

private:
    double current = 0.0;
    double goal = 0.0;
    double increment = 0.0;
    int remaining = 0;
};

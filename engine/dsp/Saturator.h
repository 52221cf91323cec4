#pragma once

#include "engine/chain/WarmthType.h"

#include <cstdint>

// The Warmth waveshaper with its three curves. Every curve has unity gain for small
// signals, so 0 dB of drive is practically linear; the drive only bends the top.
class Saturator
{
public:
    Saturator() = default;

    // Drive in dB (0 and below is practically linear), mix 0..1 (limited).
    void setSettings(WarmthType newType, double driveDb, double newMix) noexcept;
    // The chain stores the curve as a plain int32; any unknown value passes unshaped.
    void setSettings(std::int32_t newType, double driveDb, double newMix) noexcept
    {
        setSettings(static_cast<WarmthType>(newType), driveDb, newMix);
    }

    // The curve alone, fully wet.
    double shape(double x) const noexcept;

    // The curve blended with the dry input by the mix.
    double process(double x) const noexcept { return x + (shape(x) - x) * mix; }

    // process for each of n values (identical results), the curve as a vector kernel; in and
    // out may be the same array.
    void processBlock(const double* in, double* out, int n) const noexcept;

    WarmthType getType() const noexcept { return type; }
    double getDrive() const noexcept { return drive; }
    double getMix() const noexcept { return mix; }

private:
    WarmthType type = WarmthType::tape;
    double drive = 0.000001; // curve factor k
    double mix = 1.0;
    double tubeGain = 1.0; // restores unity slope at 0 for the tube curve
    double tubeBias = 0.0; // the tube curve's operating point, tanh(0.25)
};

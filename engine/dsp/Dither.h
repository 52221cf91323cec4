#pragma once

#include <cmath>
#include <cstdint>

// Triangular (TPDF) dither and rounding to a word length, the very last step of the chain.
// One generator serves both channels (left, then right). It is seeded once at construction
// and never again, so an offline render repeats exactly.
class Dither
{
public:
    static constexpr std::uint32_t seed = 0x9e3779b9u;

    Dither() = default;

    // Word length in bits; 0 or less passes samples through untouched.
    void setSettings(std::int32_t newBits) noexcept;

    // The dithered, quantised sample, limited to -1 .. 1 - step.
    double process(double x) noexcept
    {
        if (bits <= 0)
            return x;
        const double u1 = toUnit(nextRandom());
        const double u2 = toUnit(nextRandom());
        // Two uniform values make a triangular spread of plus or minus one step, added before
        // rounding to the nearest step; no noise shaping. The step is a power of two, so
        // multiplying by its inverse is exactly the division by it.
        const double y = std::floor(x * stepsPerUnit + u1 - u2 + 0.5) * step;
        if (y > 1.0 - step)
            return 1.0 - step;
        if (y < -1.0)
            return -1.0;
        return y;
    }

    std::int32_t getBits() const noexcept { return bits; }
    double getStep() const noexcept { return step; }
    std::uint32_t getState() const noexcept { return state; }

private:
    // 24 random bits to a uniform value in 0..1.
    static double toUnit(std::uint32_t r) noexcept { return static_cast<double>(r >> 8) * (1.0 / 16777216.0); }

    // xorshift32; the state must stay 32 bits wide (an unsigned long would give another sequence).
    std::uint32_t nextRandom() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    std::int32_t bits = 0;
    double step = 0.0;
    double stepsPerUnit = 0.0; // 1 / step
    std::uint32_t state = seed;
};

#pragma once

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
    double process(double x) noexcept;

    std::int32_t getBits() const noexcept { return bits; }
    double getStep() const noexcept { return step; }
    std::uint32_t getState() const noexcept { return state; }

private:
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
    std::uint32_t state = seed;
};

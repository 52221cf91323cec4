#pragma once

#include "engine/dsp/Biquad.h"
#include "engine/support/Lanes.h"

// Two sections side by side in the two lanes of a vector (a left and a right channel, or any two
// single-channel sections), with their coefficients and states held in registers by a block
// loop: the rule of Biquad::process, operation by operation, so each lane gives exactly what its
// section's process gives. keep() writes the states back to the sections.
class BiquadPair
{
public:
    BiquadPair() = default;

    BiquadPair(Biquad& first, Biquad& second) noexcept
        : b0 { first.c.b0, second.c.b0 }, b1 { first.c.b1, second.c.b1 }, b2 { first.c.b2, second.c.b2 },
          a1 { first.c.a1, second.c.a1 }, a2 { first.c.a2, second.c.a2 }, z1 { first.z1, second.z1 },
          z2 { first.z2, second.z2 }, sections { &first, &second }
    {
    }

    [[gnu::always_inline]] Lanes2 process(Lanes2 x) noexcept
    {
        const Lanes2 y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void keep() noexcept
    {
        if (sections[0] == nullptr)
            return;
        sections[0]->z1 = z1[0];
        sections[1]->z1 = z1[1];
        sections[0]->z2 = z2[0];
        sections[1]->z2 = z2[1];
    }

private:
    Lanes2 b0 {}, b1 {}, b2 {}, a1 {}, a2 {}, z1 {}, z2 {};
    Biquad* sections[2] { nullptr, nullptr };
};

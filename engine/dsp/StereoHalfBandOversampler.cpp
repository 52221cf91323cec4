#include "engine/dsp/StereoHalfBandOversampler.h"

StereoHalfBandOversampler::StereoHalfBandOversampler()
{
    const HalfBandOversampler design; // one place designs the filter
    for (int i = 0; i < tapCount; ++i)
        tapPairs[static_cast<std::size_t>(i)] = Pair { design.tap(i), design.tap(i) };
    reset();
}

void StereoHalfBandOversampler::reset() noexcept
{
    upHistory.fill(Pair { 0.0, 0.0 });
    firstHistory.fill(Pair { 0.0, 0.0 });
    secondHistory.fill(Pair { 0.0, 0.0 });
    upIndex = 0;
    downIndex = 0;
}

#pragma once

#include <array>
#include <cstdint>

// Distribution of detector levels in 0.25 dB bins from -120 dB to +12 dB, for placing
// compressor thresholds on the loud moments of a song.
class LevelHistogram
{
public:
    static constexpr int binCount = 528;
    static constexpr double binWidthDb = 0.25;
    static constexpr double lowestDb = -120.0;

    LevelHistogram() = default;

    // Levels below -120 dB land in the first bin, levels at or above +12 dB in the last.
    void add(double levelDb) noexcept;

    // The level below which p percent of the entries lie (the lower edge of the bin where the
    // running count reaches that share); -40 when nothing was added.
    double percentile(double p) const noexcept;

    std::int64_t getCount() const noexcept { return count; }

private:
    std::array<std::int64_t, binCount> bins {};
    std::int64_t count = 0;
};

#include "processor/LevelMatchedCompare.h"

#include <algorithm>
#include <cmath>

void LevelMatchedCompare::prepare(int latencySamples, double sampleRate)
{
    const auto delayLength = static_cast<std::size_t>(latencySamples + 1);
    dryLeft.assign(delayLength, 0.0f);
    dryRight.assign(delayLength, 0.0f);
    writeIndex = 0;
    hostRate = sampleRate;
}

float LevelMatchedCompare::matchGain() const noexcept { return static_cast<float>(std::pow(10.0, matchGainDb / 20.0)); }

void LevelMatchedCompare::updateMatchGain(double inputShortTermLufs, double outputShortTermLufs,
                                          int numSamples) noexcept
{
    if (inputShortTermLufs <= -60.0 || outputShortTermLufs <= -60.0)
        return;
    const double target = std::clamp(outputShortTermLufs - inputShortTermLufs, -30.0, 30.0);
    const double glide = std::exp(-static_cast<double>(numSamples) / (1.5 * hostRate));
    matchGainDb = target + glide * (matchGainDb - target);
}

void LevelMatchedCompare::auditionReference(TrackPlayer& player, const TrackSlot& reference, std::uint64_t generation,
                                            std::atomic<double>& position, double levelLufs, float* left, float* right,
                                            int numSamples) noexcept
{
    player.playReference(reference, generation, position, hostRate, left, right, numSamples);
    const auto gain = static_cast<float>(std::pow(10.0, referenceGainDb(reference.analysis, levelLufs) / 20.0));
    // The last word on the peak: the resampler can overshoot the measured true peak a little.
    const auto limit = static_cast<float>(std::pow(10.0, maxReferencePeakDb / 20.0));
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = std::clamp(left[i] * gain, -limit, limit);
        right[i] = std::clamp(right[i] * gain, -limit, limit);
    }
}

double LevelMatchedCompare::referenceGainDb(const SongAnalysis& analysis, double levelLufs) noexcept
{
    const double toLevel = levelLufs - analysis.integratedLufs;
    double gainDb = std::isfinite(toLevel) ? std::clamp(toLevel, -30.0, 30.0) : 0.0;
    if (std::isfinite(analysis.truePeakDbtp))
        gainDb = std::min(gainDb, maxReferencePeakDb - analysis.truePeakDbtp);
    return gainDb;
}

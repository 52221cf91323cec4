#pragma once

#include "processor/TrackPlayer.h"
#include "processor/TrackSlot.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The two comparisons the user can hear in place of the master, both at the master's
// loudness so that the ear judges the processing, not the level: the unprocessed input,
// delayed by exactly the reported latency and following the master's short-term loudness,
// and the reference track, levelled to the master's integrated loudness. Audio thread,
// except prepare.
class LevelMatchedCompare
{
public:
    // Sizes the delay lines for `latencySamples` (one sample more than that) with silence.
    // Message thread, while processing is suspended; the match gain is kept.
    void prepare(int latencySamples, double sampleRate);

    // Writes one input pair into the delay lines and returns the pair that entered them
    // exactly the latency ago.
    std::pair<float, float> delayDry(float left, float right) noexcept
    {
        const auto lineLength = static_cast<std::int32_t>(dryLeft.size());
        dryLeft[static_cast<std::size_t>(writeIndex)] = left;
        dryRight[static_cast<std::size_t>(writeIndex)] = right;
        writeIndex = (writeIndex + 1) % lineLength;
        return { dryLeft[static_cast<std::size_t>(writeIndex)], dryRight[static_cast<std::size_t>(writeIndex)] };
    }

    // The linear gain of the unprocessed signal for the current block.
    float matchGain() const noexcept;

    // Once per block: the match gain glides (1.5 s) towards the difference between the
    // master's and the input's short-term loudness, while both are above -60 LUFS.
    void updateMatchGain(double inputShortTermLufs, double outputShortTermLufs, int numSamples) noexcept;

    // The level-matched reference never peaks above this: a reference far more dynamic than
    // the master (or a hostile file) raised to the master's loudness would otherwise reach
    // the host tens of dB over full scale.
    static constexpr double maxReferencePeakDb = 12.0;

    // Replaces the block with the reference, levelled from its own integrated loudness to
    // `levelLufs` (by at most 30 dB either way, and never so far up that its true peak
    // passes maxReferencePeakDb); the samples are finite and within that peak.
    void auditionReference(TrackPlayer& player, const TrackSlot& reference, std::uint64_t generation,
                           std::atomic<double>& position, double levelLufs, float* left, float* right,
                           int numSamples) noexcept;

    // The reference's level-match gain in dB: finite whatever the analysis holds.
    static double referenceGainDb(const SongAnalysis& analysis, double levelLufs) noexcept;

    double getMatchGainDb() const noexcept { return matchGainDb; }
    void setMatchGainDb(double db) noexcept { matchGainDb = db; }
    std::size_t getDelayLength() const noexcept { return dryLeft.size(); }

private:
    std::vector<float> dryLeft, dryRight;
    std::int32_t writeIndex = 0;
    double matchGainDb = 0.0;
    double hostRate = 48000.0;
};

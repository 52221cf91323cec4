#include "engine/planner/MasterItMeasurements.h"

#include "engine/dsp/MultibandCompressor.h"
#include "engine/planner/MasterItProgress.h"
#include "engine/support/ParallelWork.h"
#include "engine/support/ScopedFlushDenormals.h"

#include <algorithm>
#include <array>

namespace
{
// Large blocks: each one ends with the band workers meeting, which costs a scheduling delay
// when the machine is busy.
constexpr size_t blockFrames = 1 << 16;
constexpr int bandCount = MultibandCompressor::numBands;

// One block of the song split into its bands, and each band's gain.
struct BandBlock
{
    std::array<std::array<std::vector<double>, 2>, bandCount> band; // [band][channel]
    std::array<std::vector<double>, bandCount> gain;

    BandBlock()
    {
        for (auto& channels : band)
            for (auto& samples : channels)
                samples.resize(blockFrames);
        for (auto& g : gain)
            g.resize(blockFrames);
    }
};

// The split of MultibandCompressor::process, channel by channel.
void split(MultibandCompressor& mb, const float* left, const float* right, size_t count, BandBlock& block)
{
    const float* input[2] = { left, right };
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < count; ++i)
        {
            const double x = input[ch][i];
            const double lowPart = mb.lowSplit[ch].processLow(x);
            const double rest = mb.lowSplit[ch].processHigh(x);
            block.band[0][ch][i] = mb.lowAllPass[ch].process(lowPart);
            block.band[1][ch][i] = mb.highSplit[ch].processLow(rest);
            block.band[2][ch][i] = mb.highSplit[ch].processHigh(rest);
        }
}

// One band's compressor over the block: its detector sees only its own band.
void bandGains(MultibandCompressor& mb, size_t b, size_t count, BandBlock& block) noexcept
{
    mb.bandCompressors[b].computeGains(block.band[b][0].data(), block.band[b][1].data(), static_cast<int>(count),
                                       block.gain[b].data());
}

// The bands summed again with their gains, in band order as MultibandCompressor::process sums.
void sum(const MultibandCompressor& mb, const BandBlock& block, size_t count, float* left, float* right)
{
    for (size_t i = 0; i < count; ++i)
    {
        double out[2] = { 0.0, 0.0 };
        for (size_t b = 0; b < static_cast<size_t>(bandCount); ++b)
        {
            const double k = (block.gain[b][i] * mb.bandGain[b] - 1.0) * mb.settings.mix + 1.0;
            out[0] += block.band[b][0][i] * k;
            out[1] += block.band[b][1][i] * k;
        }
        left[i] = static_cast<float>(out[0]);
        right[i] = static_cast<float>(out[1]);
    }
}
} // namespace

bool runMultibandOverSong(MultibandCompressor& compressor, std::vector<float>& left, std::vector<float>& right,
                          const std::atomic<bool>* cancel, const ParallelWork& parallel)
{
    const ScopedFlushDenormals flushDenormals;
    const size_t n = std::min(left.size(), right.size());
    BandBlock block;
    for (size_t start = 0; start < n; start += blockFrames)
    {
        if (isCancelled(cancel))
            return false;
        const size_t count = std::min(blockFrames, n - start);
        split(compressor, left.data() + start, right.data() + start, count, block);

        // The three band compressors are independent of each other.
        parallel.forEach(static_cast<size_t>(bandCount),
                         [&compressor, count, &block](size_t b) { bandGains(compressor, b, count, block); });

        sum(compressor, block, count, left.data() + start, right.data() + start);
    }
    return true;
}

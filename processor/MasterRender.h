#pragma once

#include "engine/chain/ChainSettings.h"
#include "processor/TrackSlot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// An offline render of a whole song through a private mastering chain at the song's own
// rate, for the export. Output sample k is the master of input sample k: the chain's delay
// (its latency plus the oversampled section's) is rendered past the song's end and dropped
// at the start. The output is measured as it is produced.
class MasterRender
{
public:
    struct Result
    {
        bool complete = false; // false when cancelled or out of memory
        double integratedLufs = -70.0;
        double truePeakDbtp = -150.0;
    };

    // Renders into output (resized to two channels of the song's length), in blocks of 4096
    // samples. The cancel flag is checked before every block; progress, when given, is
    // published every 65536 rendered samples as a fraction of the whole render.
    static Result render(const TrackSlot& song, const ChainSettings& settings, juce::AudioBuffer<float>& output,
                         const std::atomic<bool>* cancel, std::atomic<float>* progress);

    // The Dither setting a render for a file of this depth uses: a 16-bit file is always
    // dithered for 16 bits, whatever the setting; a 24-bit file keeps the setting.
    static ChainSettings forBitDepth(ChainSettings settings, int bitDepth) noexcept;
};

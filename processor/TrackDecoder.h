#pragma once

#include "processor/TrackSlot.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>

// Turns an audio file into a TrackSlot: decodes it completely into two float channels and
// measures it. Audio files are outside input, so every header field is checked before it
// is trusted and every failure becomes a message for the user, never an exception or a
// crash. Runs on a pool thread; the format manager is only read.
//
// Memory follows what the file holds, not what its header claims: an uncompressed file
// gets no more frames than its bytes can hold, and a compressed one grows piece by piece
// as it decodes, stopping where the file's data ends. The cancel flag is polled by every
// read of the file and between pieces, so a shut-down never waits on a decode.
class TrackDecoder
{
public:
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 384000.0;
    static constexpr double maxSeconds = 20.0 * 60.0;
    // Songs use the first two channels. The framework's readers crawl (or stop advancing
    // altogether) on frames of thousands of channels, so more than this is refused from
    // the header, before a sample is read.
    static constexpr unsigned int maxChannels = 64;
    // Digital silence that a compressed file decodes to after its last byte was read is
    // kept up to this length: a lying header cannot make it minutes of zeros.
    static constexpr double maxTrailingSilenceSeconds = 10.0;

    explicit TrackDecoder(juce::AudioFormatManager& formatsToUse) : formats(formatsToUse) {}

    // Decodes and analyses the file. On failure returns an empty pointer and sets message;
    // when cancel becomes true the decode stops early and returns an empty pointer without
    // touching message.
    std::shared_ptr<TrackSlot> decode(const juce::File& file, juce::String& message,
                                      const std::atomic<bool>* cancel = nullptr) const;

    // A reference is heard levelled from its integrated loudness to the master's: a file with
    // no loudness to measure (nothing above the -70 LUFS gate, as in silence with a few
    // clicks, or beyond what the meter measures) cannot be levelled and is refused as too
    // short or silent, like a song that cannot be analysed.
    std::shared_ptr<TrackSlot> decodeReference(const juce::File& file, juce::String& message,
                                               const std::atomic<bool>* cancel = nullptr) const;

    // The decoding step alone: the slot's path, rate and audio, analysis left at its default.
    std::shared_ptr<TrackSlot> readAudio(const juce::File& file, juce::String& message,
                                         const std::atomic<bool>* cancel = nullptr) const;

    // The longest accepted length in frames for a rate, or -1 for a rate outside the range.
    static std::int64_t maxFramesFor(double sampleRate) noexcept;

    // False for a WAV file whose metadata chunks claim more bytes than the file holds: the
    // framework's reader allocates such chunks at their claimed size before reading them.
    static bool metadataFitsTheFile(juce::InputStream& stream);

private:
    static constexpr int framesPerRead = 1 << 16;

    static bool cancelled(const std::atomic<bool>* cancel) noexcept { return cancel != nullptr && cancel->load(); }

    juce::AudioFormatManager& formats;
};

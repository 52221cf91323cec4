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
class TrackDecoder
{
public:
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 384000.0;
    static constexpr double maxSeconds = 20.0 * 60.0;

    explicit TrackDecoder(juce::AudioFormatManager& formatsToUse) : formats(formatsToUse) {}

    // Decodes and analyses the file. On failure returns an empty pointer and sets message;
    // when cancel becomes true the decode stops early and returns an empty pointer without
    // touching message.
    std::shared_ptr<TrackSlot> decode(const juce::File& file, juce::String& message,
                                      const std::atomic<bool>* cancel = nullptr) const;

    // The decoding step alone: the slot's path, rate and audio, analysis left at its default.
    std::shared_ptr<TrackSlot> readAudio(const juce::File& file, juce::String& message,
                                         const std::atomic<bool>* cancel = nullptr) const;

    // The longest accepted length in frames for a rate, or -1 for a rate outside the range.
    static std::int64_t maxFramesFor(double sampleRate) noexcept;

private:
    static constexpr int framesPerRead = 1 << 16;

    static bool cancelled(const std::atomic<bool>* cancel) noexcept { return cancel != nullptr && cancel->load(); }

    juce::AudioFormatManager& formats;
};

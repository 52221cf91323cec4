#include "processor/TrackDecoder.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// Float formats can carry NaN and infinities; one of them would poison the analysis and
// every filter that plays the track.
void zeroNonFinite(float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            samples[i] = 0.0f;
}
} // namespace

std::int64_t TrackDecoder::maxFramesFor(double sampleRate) noexcept
{
    if (!(sampleRate >= minSampleRate && sampleRate <= maxSampleRate))
        return -1;
    // At most 384000 x 1200 = 460.8 million frames: exact in a double, fits a 32-bit count.
    return static_cast<std::int64_t>(sampleRate * maxSeconds);
}

std::shared_ptr<TrackSlot> TrackDecoder::readAudio(const juce::File& file, juce::String& message,
                                                   const std::atomic<bool>* cancel) const
{
    const auto name = file.getFileName();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples < 0)
    {
        message = "Couldn't read " + name;
        return {};
    }

    const double rate = reader->sampleRate;
    const auto maxFrames = maxFramesFor(rate);
    if (maxFrames < 0)
    {
        message = name + " has an unsupported sample rate";
        return {};
    }
    if (reader->lengthInSamples > maxFrames)
    {
        message = name + " is longer than 20 minutes";
        return {};
    }

    const auto frames = static_cast<int>(reader->lengthInSamples);
    std::shared_ptr<TrackSlot> slot;
    try
    {
        slot = std::make_shared<TrackSlot>();
        slot->audio.setSize(2, frames);
    }
    catch (const std::bad_alloc&)
    {
        message = "Not enough memory to load " + name;
        return {};
    }
    slot->path = file.getFullPathName();
    slot->sampleRate = rate;

    // In pieces, so that a shut-down is noticed within one piece.
    for (int start = 0; start < frames; start += framesPerRead)
    {
        if (cancelled(cancel))
            return {};
        const int count = std::min(framesPerRead, frames - start);
        if (!reader->read(&slot->audio, start, count, start, true, true))
        {
            message = "Couldn't read " + name;
            return {};
        }
        zeroNonFinite(slot->audio.getWritePointer(0, start), count);
        zeroNonFinite(slot->audio.getWritePointer(1, start), count);
    }
    if (reader->numChannels == 1 && frames > 0)
        slot->audio.copyFrom(1, 0, slot->audio, 0, 0, frames);
    return slot;
}

std::shared_ptr<TrackSlot> TrackDecoder::decode(const juce::File& file, juce::String& message,
                                                const std::atomic<bool>* cancel) const
{
    auto slot = readAudio(file, message, cancel);
    if (slot == nullptr || cancelled(cancel))
        return {};

    try
    {
        slot->analysis = analyseSong(slot->audio.getReadPointer(0), slot->audio.getReadPointer(1),
                                     slot->audio.getNumSamples(), slot->sampleRate, cancel);
    }
    catch (const std::bad_alloc&)
    {
        message = "Not enough memory to load " + file.getFileName();
        return {};
    }
    if (cancelled(cancel))
        return {};
    if (!slot->analysis.valid)
    {
        message = file.getFileName() + " is too short or silent";
        return {};
    }
    return slot;
}

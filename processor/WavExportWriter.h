#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

// Writes a rendered stereo master as an integer PCM WAV file without ever losing a file:
// the data goes into a hidden temporary file beside the destination (with a short name of
// its own, so a destination name near the file system's limit still works), every write, the
// final flush and the finished file's layout and size are checked, and only then does the
// temporary file replace the destination in one rename. On any failure the destination
// keeps what it held and the temporary file is deleted.
//
// The float samples are converted to integers here, rounded to the nearest step: the
// framework's own conversion truncates, which would put dithered values one step off.
class WavExportWriter
{
public:
    // True when the file was written completely and is now at destination.
    static bool write(const juce::File& destination, const float* left, const float* right, int frames,
                      double sampleRate, int bitDepth);

    // The integer sample of a float at 16 or 24 bits: rounded to the nearest step and
    // limited to the format's range; a value that is not a number gives 0.
    static std::int32_t toInteger(float sample, int bitDepth) noexcept;

    // True when both name the same existing file, also through another path to it.
    static bool isSameFile(const juce::File& a, const juce::File& b);

    // Checks a finished WAV file: RIFF size, one data chunk of exactly dataBytes that ends
    // the file.
    static bool hasExpectedLayout(const juce::File& file, std::int64_t dataBytes);

private:
    static bool writeSamples(const juce::File& file, const float* left, const float* right, int frames,
                             double sampleRate, int bitDepth);
    static bool moveOver(const juce::File& source, const juce::File& destination);
};

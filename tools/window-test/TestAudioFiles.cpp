/*
 * Writes the test songs as 16-bit stereo WAV files at 44.1 kHz, six seconds long, with a different
 * sine tone on each channel. It also checks that a file the app wrote reads back as a non-empty
 * stereo WAV at 24 bits.
 */
#include "tools/window-test/TestAudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

bool writeSong(const juce::File& file, double frequency)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    // If no writer is made, the stream is still held by the unique_ptr and freed on return, so it
    // is released only after this check.
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 44100.0, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    // The buffer is 6 * 44100 = 264600 samples per channel.
    juce::AudioBuffer<float> buffer(2, 6 * 44100);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = i / 44100.0;
        // The left channel plays `frequency` and the right plays 1.5 times it (440 Hz gives 660
        // Hz). An amplitude of 0.2 keeps both tones well away from clipping.
        buffer.setSample(0, i,
                         0.2f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * frequency * t)));
        buffer.setSample(
            1, i, 0.2f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 1.5 * frequency * t)));
    }
    return writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}

bool isTwentyFourBitMaster(const juce::File& file)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    // Passing true lets the reader delete the released stream if opening fails, so it does not
    // leak.
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.release(), true));
    return reader != nullptr && reader->numChannels == 2 && reader->bitsPerSample == 24 && reader->lengthInSamples > 0;
}

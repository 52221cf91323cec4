#pragma once

// Audio files made by the tests themselves with the framework's own writers, in a private
// folder that disappears with the fixture.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace fixtures
{
class TemporaryFolder
{
public:
    // mkdtemp: test processes run side by side, and a merely unused name could be taken by
    // two of them at once.
    TemporaryFolder() : folder(makeUniqueFolder()) {}
    ~TemporaryFolder()
    {
        // Restore permissions a test may have taken away, so the folder can go.
        folder.setReadOnly(false, true);
        folder.deleteRecursively();
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }
    const juce::File& path() const { return folder; }

private:
    static juce::File makeUniqueFolder()
    {
        auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getChildFile("vesk-test-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (mkdtemp(pattern.data()) == nullptr)
            return {};
        return juce::File(pattern);
    }

    juce::File folder;
};

// A sine per channel, channel c at frequency (c + 1) x baseHz, so channels can be told apart.
inline juce::AudioBuffer<float> makeTones(int channels, int frames, double rate, double baseHz = 440.0,
                                          float amplitude = 0.25f)
{
    juce::AudioBuffer<float> buffer(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(c, i,
                             amplitude
                                 * static_cast<float>(
                                     std::sin(2.0 * juce::MathConstants<double>::pi * baseHz * (c + 1) * i / rate)));
    return buffer;
}

// Values on the 16-bit grid, so that 16-bit and wider files hold them exactly.
inline juce::AudioBuffer<float> quantiseTo16Bits(juce::AudioBuffer<float> buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, std::round(buffer.getSample(c, i) * 32768.0f) / 32768.0f);
    return buffer;
}

inline bool writeAudioFile(const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                           double rate, int bits, int quality = 0)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
        stream.get(), rate, static_cast<unsigned int>(audio.getNumChannels()), bits, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

inline bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 16)
{
    juce::WavAudioFormat wav;
    return writeAudioFile(file, wav, audio, rate, bits);
}

// Writes `frames` frames of silence-free 16-bit mono audio in large pieces (long files).
inline bool writeLongMonoWav(const juce::File& file, std::int64_t frames, double rate)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    const auto piece = makeTones(1, 1 << 16, rate, 1000.0, 0.1f);
    for (std::int64_t done = 0; done < frames;)
    {
        const auto count = static_cast<int>(std::min<std::int64_t>(piece.getNumSamples(), frames - done));
        if (!writer->writeFromAudioSampleBuffer(piece, 0, count))
            return false;
        done += count;
    }
    return true;
}
} // namespace fixtures

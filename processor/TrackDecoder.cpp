#include "processor/TrackDecoder.h"

#include "engine/measure/LoudnessMeter.h"
#include "processor/SampleGuard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{
bool isSilent(const juce::AudioBuffer<float>& buffer, int count) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* samples = buffer.getReadPointer(c);
        for (int i = 0; i < count; ++i)
            if (samples[i] != 0.0f)
                return false;
    }
    return true;
}

// The file as the format readers see it. Every read polls the cancel flag and reads
// nothing once it is raised, so a decoder inside a long call (a header scan, a crawl
// through huge frames) runs out of data and returns. It also tells whether the reader has
// taken the file's last byte, which is where a compressed file's own data ends whatever
// its header claims.
class DecoderInputStream : public juce::InputStream
{
public:
    DecoderInputStream(const juce::File& file, const std::atomic<bool>* cancelFlag) : source(file), cancel(cancelFlag)
    {
    }

    bool openedOk() const { return source.openedOk(); }
    bool isAtEnd() { return source.getPosition() >= source.getTotalLength(); }

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return stopped() || source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition(juce::int64 position) override { return source.setPosition(position); }

    int read(void* destination, int maxBytes) override
    {
        if (stopped() || maxBytes <= 0)
            return 0;
        return source.read(destination, maxBytes);
    }

private:
    bool stopped() const noexcept { return cancel != nullptr && cancel->load(); }

    juce::FileInputStream source;
    const std::atomic<bool>* cancel;
};

struct OpenedFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    DecoderInputStream* stream = nullptr; // owned by the reader
    bool compressed = false;
};

// The framework's create-reader-for-file, on a stream of our own: the first registered
// format that claims the file by its extension and makes a reader for it.
OpenedFile openFile(juce::AudioFormatManager& formats, const juce::File& file, const std::atomic<bool>* cancel)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat(i);
        if (!format->canHandleFile(file))
            continue;
        auto stream = std::make_unique<DecoderInputStream>(file, cancel);
        if (!stream->openedOk())
            continue;
        if (!TrackDecoder::metadataFitsTheFile(*stream))
            return {};
        stream->setPosition(0);
        auto* raw = stream.get();
        // The format deletes the stream when it cannot read it, and owns it otherwise.
        std::unique_ptr<juce::AudioFormatReader> reader(format->createReaderFor(stream.release(), true));
        if (reader != nullptr)
        {
            // A WAV file may wrap compressed data, read by another format's reader.
            const bool compressed = format->isCompressed() || reader->getFormatName() != format->getFormatName();
            return { std::move(reader), raw, compressed };
        }
    }
    return {};
}

std::uint32_t littleEndian32(const unsigned char* p) noexcept
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t littleEndian64(const unsigned char* p) noexcept
{
    return static_cast<std::uint64_t>(littleEndian32(p)) | (static_cast<std::uint64_t>(littleEndian32(p + 4)) << 32);
}

enum class ReadOutcome
{
    done,
    cancelled,
    failed
};

// Reads frames [start, start + count) of both channels into buffer at offset. Float formats
// can carry NaN and infinities, which become silence as in host input, and values up to
// 3e38, which no recording holds: garbage read as floats (random bytes, or integer data
// under a float format code) would overflow the analysis and a reference's level match,
// so a file with samples beyond +60 dBFS is not read at all.
ReadOutcome readPiece(juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, int offset, std::int64_t start,
                      int count, const std::atomic<bool>* cancel)
{
    if (cancel != nullptr && cancel->load())
        return ReadOutcome::cancelled;
    if (!reader.read(&buffer, offset, count, start, true, true))
        return ReadOutcome::failed;
    if (cancel != nullptr && cancel->load())
        return ReadOutcome::cancelled; // what the cancelled reads gave is not audio
    const int limited = SampleGuard::bound(buffer.getWritePointer(0, offset), count)
                        + SampleGuard::bound(buffer.getWritePointer(1, offset), count);
    return limited == 0 ? ReadOutcome::done : ReadOutcome::failed;
}

// An uncompressed file holds at most its size in frames: the buffer is made once.
ReadOutcome readUncompressed(juce::AudioFormatReader& reader, std::int64_t frames, int framesPerRead,
                             juce::AudioBuffer<float>& audio, const std::atomic<bool>* cancel)
{
    audio.setSize(2, static_cast<int>(frames));
    for (std::int64_t start = 0; start < frames; start += framesPerRead)
    {
        const auto count = static_cast<int>(std::min<std::int64_t>(framesPerRead, frames - start));
        const auto outcome = readPiece(reader, audio, static_cast<int>(start), start, count, cancel);
        if (outcome != ReadOutcome::done)
            return outcome;
    }
    return ReadOutcome::done;
}

// A compressed file's decoded length is only known once it is decoded: pieces are read
// until the claimed length, and pieces of pure silence after the file's last byte are only
// counted; they become audio when sound follows them, and at the end only up to
// maxTrailingFrames of them are kept.
ReadOutcome readCompressed(juce::AudioFormatReader& reader, DecoderInputStream& stream, std::int64_t claimedFrames,
                           int framesPerRead, std::int64_t maxTrailingFrames, juce::AudioBuffer<float>& audio,
                           const std::atomic<bool>* cancel)
{
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> pieces;
    std::vector<int> pieceLengths;
    std::int64_t decodedFrames = 0, pendingSilence = 0;
    const auto keep = [&](int count, bool silent) {
        auto piece = std::make_unique<juce::AudioBuffer<float>>(2, count);
        if (silent)
            piece->clear();
        pieces.push_back(std::move(piece));
        pieceLengths.push_back(count);
        decodedFrames += count;
    };
    const auto keepSilence = [&](std::int64_t frames) {
        for (; frames > 0; frames -= framesPerRead)
            keep(static_cast<int>(std::min<std::int64_t>(frames, framesPerRead)), true);
    };

    juce::AudioBuffer<float> scratch(2, framesPerRead);
    for (std::int64_t start = 0; start < claimedFrames; start += framesPerRead)
    {
        const auto count = static_cast<int>(std::min<std::int64_t>(framesPerRead, claimedFrames - start));
        const bool afterTheData = stream.isAtEnd();
        const auto outcome = readPiece(reader, scratch, 0, start, count, cancel);
        if (outcome != ReadOutcome::done)
            return outcome;
        if (afterTheData && isSilent(scratch, count))
        {
            pendingSilence += count;
            continue;
        }
        keepSilence(pendingSilence);
        pendingSilence = 0;
        keep(count, false);
        for (int c = 0; c < 2; ++c)
            pieces.back()->copyFrom(c, 0, scratch, c, 0, count);
    }
    keepSilence(std::min(pendingSilence, maxTrailingFrames));

    // One buffer of the decoded length; each piece is freed as soon as it is copied.
    audio.setSize(2, static_cast<int>(decodedFrames));
    int position = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p)
    {
        for (int c = 0; c < 2; ++c)
            audio.copyFrom(c, position, *pieces[p], c, 0, pieceLengths[p]);
        position += pieceLengths[p];
        pieces[p].reset();
    }
    return ReadOutcome::done;
}
} // namespace

std::int64_t TrackDecoder::maxFramesFor(double sampleRate) noexcept
{
    if (!(sampleRate >= minSampleRate && sampleRate <= maxSampleRate))
        return -1;
    // At most 384000 x 1200 = 460.8 million frames: exact in a double, fits a 32-bit count.
    return static_cast<std::int64_t>(sampleRate * maxSeconds);
}

bool TrackDecoder::metadataFitsTheFile(juce::InputStream& stream)
{
    const auto total = stream.getTotalLength();
    unsigned char header[12];
    if (!stream.setPosition(0) || stream.read(header, 12) != 12)
        return true; // not a WAV file: nothing to check here
    const bool rf64 = std::memcmp(header, "RF64", 4) == 0;
    if ((!rf64 && std::memcmp(header, "RIFF", 4) != 0) || std::memcmp(header + 8, "WAVE", 4) != 0)
        return true;

    // The chunks the framework's WAV reader allocates at their claimed size.
    constexpr const char* allocatedChunks[] = { "bext", "smpl", "inst", "INST", "cue " };
    std::uint64_t rf64DataSize = 0;
    for (std::int64_t position = 12; position + 8 <= total;)
    {
        unsigned char chunk[8];
        if (!stream.setPosition(position) || stream.read(chunk, 8) != 8)
            return true;
        std::uint64_t size = littleEndian32(chunk + 4);
        const auto remaining = static_cast<std::uint64_t>(total - position - 8);
        if (rf64 && std::memcmp(chunk, "ds64", 4) == 0 && size >= 16)
        {
            unsigned char sizes[16];
            if (stream.read(sizes, 16) == 16)
                rf64DataSize = littleEndian64(sizes + 8);
        }
        if (rf64 && std::memcmp(chunk, "data", 4) == 0 && size == 0xffffffffu)
            size = rf64DataSize;
        for (const char* id : allocatedChunks)
            if (std::memcmp(chunk, id, 4) == 0 && size > remaining)
                return false;
        if (size >= remaining)
            break; // the last chunk; a data chunk cut short is read as far as it goes
        position += 8 + static_cast<std::int64_t>(size + (size & 1));
    }
    return true;
}

std::shared_ptr<TrackSlot> TrackDecoder::readAudio(const juce::File& file, juce::String& message,
                                                   const std::atomic<bool>* cancel) const
{
    const auto name = file.getFileName();
    auto opened = openFile(formats, file, cancel);
    if (cancelled(cancel))
        return {};
    auto* reader = opened.reader.get();
    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > maxChannels
        || reader->lengthInSamples < 0)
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

    std::shared_ptr<TrackSlot> slot;
    ReadOutcome outcome = ReadOutcome::failed;
    try
    {
        slot = std::make_shared<TrackSlot>();
        if (opened.compressed)
        {
            const auto trailing = static_cast<std::int64_t>(rate * maxTrailingSilenceSeconds);
            outcome = readCompressed(*reader, *opened.stream, reader->lengthInSamples, framesPerRead, trailing,
                                     slot->audio, cancel);
        }
        else
        {
            const std::int64_t bytesPerFrame =
                std::max<std::int64_t>(1, static_cast<std::int64_t>(reader->numChannels) * reader->bitsPerSample / 8);
            const auto frames = std::min(reader->lengthInSamples, opened.stream->getTotalLength() / bytesPerFrame);
            outcome = readUncompressed(*reader, frames, framesPerRead, slot->audio, cancel);
        }
    }
    catch (const std::bad_alloc&)
    {
        message = "Not enough memory to load " + name;
        return {};
    }
    if (outcome == ReadOutcome::cancelled || cancelled(cancel))
        return {};
    if (outcome == ReadOutcome::failed)
    {
        message = "Couldn't read " + name;
        return {};
    }
    slot->path = file.getFullPathName();
    slot->sampleRate = rate;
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

std::shared_ptr<TrackSlot> TrackDecoder::decodeReference(const juce::File& file, juce::String& message,
                                                         const std::atomic<bool>* cancel) const
{
    auto slot = decode(file, message, cancel);
    if (slot == nullptr)
        return {};
    const double loudness = slot->analysis.integratedLufs;
    if (!(std::isfinite(loudness) && loudness > LoudnessMeter::absoluteGateLufs))
    {
        message = file.getFileName() + " is too short or silent";
        return {};
    }
    return slot;
}

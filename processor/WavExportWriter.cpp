#include "processor/WavExportWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#if !JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace
{
// Forwards to a file stream the caller keeps, remembering any failure: the WAV writer
// deletes the stream it is given and reports no error from its final header write.
class CheckedStream : public juce::OutputStream
{
public:
    CheckedStream(juce::FileOutputStream& targetStream, bool& failedFlag) : target(targetStream), failed(failedFlag) {}

    void flush() override
    {
        target.flush();
        if (target.getStatus().failed())
            failed = true;
    }
    bool setPosition(juce::int64 position) override { return check(target.setPosition(position)); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool write(const void* data, size_t numBytes) override { return check(target.write(data, numBytes)); }

private:
    bool check(bool ok)
    {
        if (!ok)
            failed = true;
        return ok;
    }

    juce::FileOutputStream& target;
    bool& failed;
};

// A hidden file of its own beside the destination, with a short name: the destination's
// name may be close to the file system's 255-byte limit, which a name built from it (as the
// framework's temporary files are) would pass. Created exclusively, so two exports into one
// folder never share it; deleted when it goes, unless it was moved into place.
class TemporarySibling
{
public:
    explicit TemporarySibling(const juce::File& destination)
    {
#if JUCE_WINDOWS
        file = destination.getParentDirectory().getNonexistentChildFile(".vesk-export", ".tmp", false);
        if (!file.create().wasOk())
            file = juce::File();
#else
        // open with O_EXCL rather than mkstemp: the file keeps the permissions the user's
        // umask gives new files, as the finished master should.
        const auto folder = destination.getParentDirectory();
        juce::Random random;
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto candidate =
                folder.getChildFile(".vesk-export-" + juce::String::toHexString(random.nextInt()).paddedLeft('0', 8));
            const int descriptor = ::open(candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (descriptor >= 0)
            {
                ::close(descriptor);
                file = candidate;
                return;
            }
            if (errno != EEXIST)
                return;
        }
#endif
    }

    ~TemporarySibling()
    {
        if (file != juce::File())
            file.deleteFile();
    }

    TemporarySibling(const TemporarySibling&) = delete;
    TemporarySibling& operator=(const TemporarySibling&) = delete;

    bool exists() const { return file != juce::File(); }
    const juce::File& getFile() const { return file; }
    // After the move into place the name is free again and may be someone else's next.
    void release() { file = juce::File(); }

private:
    juce::File file;
};

std::uint32_t readUint32(const unsigned char* p) noexcept
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
} // namespace

std::int32_t WavExportWriter::toInteger(float sample, int bitDepth) noexcept
{
    const double scale = std::ldexp(1.0, bitDepth - 1);
    if (!std::isfinite(sample))
        return sample > 0.0f ? static_cast<std::int32_t>(scale - 1.0)
                             : (sample < 0.0f ? static_cast<std::int32_t>(-scale) : 0);
    const double step = std::round(static_cast<double>(sample) * scale);
    return static_cast<std::int32_t>(std::clamp(step, -scale, scale - 1.0));
}

bool WavExportWriter::isSameFile(const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
#if JUCE_WINDOWS
    return false;
#else
    struct stat first
    {
    }, second {};
    return ::stat(a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat(b.getFullPathName().toRawUTF8(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

bool WavExportWriter::hasExpectedLayout(const juce::File& file, std::int64_t dataBytes)
{
    const auto fileSize = file.getSize();
    juce::FileInputStream in(file);
    if (!in.openedOk() || fileSize < 12)
        return false;
    unsigned char header[12];
    if (in.read(header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0
        || static_cast<std::int64_t>(readUint32(header + 4)) != fileSize - 8)
        return false;
    // Walk the chunks: the data chunk must hold exactly the samples and end the file.
    for (std::int64_t position = 12; position + 8 <= fileSize;)
    {
        unsigned char chunk[8];
        if (!in.setPosition(position) || in.read(chunk, 8) != 8)
            return false;
        const auto size = static_cast<std::int64_t>(readUint32(chunk + 4));
        if (std::memcmp(chunk, "data", 4) == 0)
            return size == dataBytes && position + 8 + size + (size & 1) == fileSize;
        position += 8 + size + (size & 1);
    }
    return false;
}

bool WavExportWriter::writeSamples(const juce::File& file, const float* left, const float* right, int frames,
                                   double sampleRate, int bitDepth)
{
    juce::FileOutputStream stream(file, 16384);
    if (!stream.openedOk())
        return false;

    bool failed = false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new CheckedStream(stream, failed), sampleRate, 2, bitDepth, {}, 0));
    if (writer == nullptr)
        return false;

    // The writer takes 32-bit integers and keeps their top bitDepth bits.
    const int shift = 32 - bitDepth;
    constexpr int piece = 8192;
    std::vector<int> leftInts(piece), rightInts(piece);
    for (int start = 0; start < frames && !failed; start += piece)
    {
        const int count = std::min(piece, frames - start);
        for (int i = 0; i < count; ++i)
        {
            leftInts[i] = static_cast<int>(static_cast<std::uint32_t>(toInteger(left[start + i], bitDepth)) << shift);
            rightInts[i] = static_cast<int>(static_cast<std::uint32_t>(toInteger(right[start + i], bitDepth)) << shift);
        }
        const int* channels[] = { leftInts.data(), rightInts.data(), nullptr };
        if (!writer->write(channels, count))
            failed = true;
    }
    writer.reset(); // writes the final header through the checked stream
    stream.flush();
    return !failed && stream.getStatus().wasOk();
}

bool WavExportWriter::moveOver(const juce::File& source, const juce::File& destination)
{
#if JUCE_WINDOWS
    return source.replaceFileIn(destination);
#else
    // rename replaces the destination in one step: readers see the old file or the new one.
    return std::rename(source.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0;
#endif
}

bool WavExportWriter::write(const juce::File& destination, const float* left, const float* right, int frames,
                            double sampleRate, int bitDepth)
{
    if ((bitDepth != 16 && bitDepth != 24) || frames < 0 || left == nullptr || right == nullptr
        || destination.isDirectory() || !destination.getParentDirectory().isDirectory())
        return false;

    TemporarySibling temporary(destination);
    if (!temporary.exists())
        return false;
    const auto& file = temporary.getFile();
    const std::int64_t dataBytes = static_cast<std::int64_t>(frames) * 2 * (bitDepth / 8);
    if (!writeSamples(file, left, right, frames, sampleRate, bitDepth) || !hasExpectedLayout(file, dataBytes)
        || !moveOver(file, destination))
        return false;
    temporary.release();
    return true;
}

#include "processor/TrackPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int extraSourceSamples = 8; // margin for the interpolator's fractional position

bool isUnity(double ratio) noexcept { return std::abs(ratio - 1.0) < 1e-9; }

std::int64_t trackLength(const TrackSlot& track) noexcept
{
    return track.audio.getNumChannels() > 0 ? track.audio.getNumSamples() : 0;
}

// A position from a shared atomic, limited to the track so it can be truncated safely.
std::int64_t wholePosition(double position, std::int64_t length) noexcept
{
    if (!(position > 0.0))
        return 0;
    if (position >= static_cast<double>(length))
        return length;
    return static_cast<std::int64_t>(position);
}
} // namespace

void TrackPlayer::prepare(int maxBlockSize)
{
    const auto size = static_cast<std::size_t>(8 * std::max(maxBlockSize, 1) + 64);
    scratchLeft.assign(size, 0.0f);
    scratchRight.assign(size, 0.0f);
    songResampler.reset();
    referenceResampler.reset();
}

int TrackPlayer::sourceNeed(double ratio, int outputSamples) noexcept
{
    return static_cast<int>(std::ceil(outputSamples * ratio)) + extraSourceSamples;
}

int TrackPlayer::pieceLength(double ratio, int wanted) const noexcept
{
    const int room = scratchSize() - extraSourceSamples - 1;
    if (room < 1 || !(ratio > 0.0))
        return 0;
    double fit = std::floor(room / ratio);
    int m = fit >= static_cast<double>(wanted) ? wanted : static_cast<int>(fit);
    while (m > 0 && sourceNeed(ratio, m) > scratchSize())
        --m;
    return m;
}

void TrackPlayer::fillScratch(const TrackSlot& track, std::int64_t p, int need, bool holdLastSample) noexcept
{
    const auto length = trackLength(track);
    const int channels = track.audio.getNumChannels();
    float* scratch[2] = { scratchLeft.data(), scratchRight.data() };
    for (int c = 0; c < 2; ++c)
    {
        const float* source = track.audio.getReadPointer(std::min(c, channels - 1));
        for (int k = 0; k < need; ++k)
        {
            const auto index = p + k;
            if (index < length)
                scratch[c][k] = source[index];
            else
                scratch[c][k] = holdLastSample && length > 0 ? source[length - 1] : 0.0f;
        }
    }
}

int TrackPlayer::convert(ResamplerPair& resamplers, double ratio, float* left, float* right, int m) noexcept
{
    if (isUnity(ratio))
    {
        // Bit-exact when the rates match.
        std::memcpy(left, scratchLeft.data(), sizeof(float) * static_cast<std::size_t>(m));
        std::memcpy(right, scratchRight.data(), sizeof(float) * static_cast<std::size_t>(m));
        return m;
    }
    const int consumed = resamplers.left.process(ratio, scratchLeft.data(), left, m);
    resamplers.right.process(ratio, scratchRight.data(), right, m);
    return consumed;
}

void TrackPlayer::playSong(const TrackSlot& song, std::uint64_t generation, const SongTransport& transport,
                           double hostRate, float* left, float* right, int n) noexcept
{
    if (generation != songGenerationSeen)
    {
        songGenerationSeen = generation;
        songResampler.reset();
    }

    const auto length = trackLength(song);
    const double seek = transport.seekRequest.exchange(-1.0);
    if (seek >= 0.0)
    {
        transport.position = std::min(seek * song.sampleRate, static_cast<double>(length));
        songResampler.reset();
    }

    const double ratio = song.sampleRate / hostRate;
    if (!transport.playing.load() || length == 0 || !(ratio > 0.0) || !std::isfinite(ratio))
    {
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        return;
    }

    auto p = wholePosition(transport.position.load(), length);
    int done = 0;
    while (done < n)
    {
        const int m = pieceLength(ratio, n - done);
        if (m == 0)
            break;
        fillScratch(song, p, sourceNeed(ratio, m), false);
        p += convert(songResampler, ratio, left + done, right + done, m);
        done += m;
        if (p >= length)
        {
            // The block that reaches the end is output whole, zeros past the end.
            if (transport.loop.load())
            {
                p = 0;
                songResampler.reset();
            }
            else
            {
                p = length;
                transport.playing = false;
            }
            break;
        }
    }
    std::fill(left + done, left + n, 0.0f);
    std::fill(right + done, right + n, 0.0f);
    transport.position = static_cast<double>(p);
}

void TrackPlayer::playReference(const TrackSlot& reference, std::uint64_t generation, std::atomic<double>& position,
                                double hostRate, float* left, float* right, int n) noexcept
{
    if (generation != referenceGenerationSeen)
    {
        // A newly installed reference starts from its beginning, whatever the last one did.
        referenceGenerationSeen = generation;
        position = 0.0;
        referenceResampler.reset();
    }

    const auto length = trackLength(reference);
    const double ratio = reference.sampleRate / hostRate;
    if (length == 0 || !(ratio > 0.0) || !std::isfinite(ratio))
    {
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        return;
    }

    auto p = wholePosition(position.load(), length);
    int done = 0;
    while (done < n)
    {
        const int m = pieceLength(ratio, n - done);
        if (m == 0)
            break;
        const int need = sourceNeed(ratio, m);
        // Loops without end; the last samples (fewer than need) are skipped at each pass.
        if (p >= length - need)
        {
            p = 0;
            referenceResampler.reset();
        }
        fillScratch(reference, p, need, true);
        p += convert(referenceResampler, ratio, left + done, right + done, m);
        done += m;
    }
    std::fill(left + done, left + n, 0.0f);
    std::fill(right + done, right + n, 0.0f);
    position = static_cast<double>(p);
}

#include "processor/TrackPlayer.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int extraSourceSamples = 8; // the reference's margin before its end

bool isUnity(double ratio) noexcept { return std::abs(ratio - 1.0) < 1e-9; }

bool usableRatio(double ratio) noexcept { return ratio > 0.0 && std::isfinite(ratio); }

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

void silence(float* left, float* right, int n) noexcept
{
    std::fill_n(left, n, 0.0f);
    std::fill_n(right, n, 0.0f);
}
} // namespace

//==============================================================================
// One resampler from a track rate to the host rate, reading the track itself through soxr's
// input callback. The resampler's output is aligned in time with what it was given, but it
// reads ahead: the samples handed to it count as a stream, output sample j lies at stream
// position j x ratio, and a jump in the track (seek, loop, new start) is recorded as the stream
// position where it happens, so the track position of any output sample is known exactly.
class TrackPlayer::Conversion
{
public:
    static Conversion* make(double trackRate, double hostRate, int maxBlock)
    {
        auto c = std::make_unique<Conversion>(trackRate, hostRate, maxBlock);
        return c->soxr != nullptr ? c.release() : nullptr;
    }

    Conversion(double trackRate, double hostRate, int maxBlock)
        : fromRate(trackRate), toRate(hostRate), ratio(trackRate / hostRate), blockLimit(maxBlock),
          zeros(static_cast<std::size_t>(maxInputChunk), 0.0f),
          interleaved(static_cast<std::size_t>(2 * maxBlock), 0.0f)
    {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr = soxr_create(trackRate, hostRate, 2, &error, &io, &quality, &runtime);
        if (error != nullptr)
        {
            soxr_delete(soxr);
            soxr = nullptr;
            return;
        }
        soxr_set_input_fn(soxr, &Conversion::input, this, maxInputChunk);
        // Run it in on silence: its buffers grow to their working size during the first few
        // hundred blocks, here on the message thread rather than later on the audio thread.
        for (int b = 0; b < runInBlocks; ++b)
            soxr_output(soxr, interleaved.data(), static_cast<std::size_t>(blockLimit));
        produced = runInBlocks * static_cast<std::int64_t>(blockLimit);
    }

    ~Conversion() { soxr_delete(soxr); }

    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    bool converts(double trackRate, double hostRate) const noexcept
    {
        return trackRate == fromRate && hostRate == toRate;
    }

    // From here on the track is read from position, and what was read ahead for the old place
    // is dropped, so the next output sample is the track at position.
    void restartAt(const TrackSlot& t, std::int64_t position) noexcept
    {
        track = &t;
        spliceStream = static_cast<double>(handed);
        spliceTrack = position;
        readPosition = position;
        // Output before the stream position of the jump belongs to the old place.
        const auto firstNew = static_cast<std::int64_t>(std::ceil(spliceStream / ratio));
        while (produced < firstNew)
        {
            const auto n = std::min<std::int64_t>(firstNew - produced, blockLimit);
            produced += static_cast<std::int64_t>(soxr_output(soxr, interleaved.data(), static_cast<std::size_t>(n)));
        }
    }

    void render(const TrackSlot& t, float* left, float* right, int n) noexcept
    {
        track = &t;
        const auto done = static_cast<int>(soxr_output(soxr, interleaved.data(), static_cast<std::size_t>(n)));
        for (int k = 0; k < done; ++k)
        {
            left[k] = interleaved[static_cast<std::size_t>(2 * k)];
            right[k] = interleaved[static_cast<std::size_t>(2 * k + 1)];
        }
        silence(left + done, right + done, n - done);
        produced += done;
    }

    // The track position of the next output sample.
    double position() const noexcept
    {
        return static_cast<double>(spliceTrack) + (static_cast<double>(produced) * ratio - spliceStream);
    }

private:
    static constexpr int maxInputChunk = 4096;
    static constexpr int runInBlocks = 400;

    // soxr's input callback: the track's own samples (both sides from a single channel), and
    // silence past its end or before a track is given.
    static size_t input(void* state, soxr_in_t* data, size_t requested)
    {
        auto& c = *static_cast<Conversion*>(state);
        std::size_t n = std::min<std::size_t>(requested, static_cast<std::size_t>(maxInputChunk));
        const std::int64_t length = c.track != nullptr ? trackLength(*c.track) : 0;
        if (c.readPosition >= 0 && c.readPosition < length)
        {
            n = std::min<std::size_t>(n, static_cast<std::size_t>(length - c.readPosition));
            const int channels = c.track->audio.getNumChannels();
            const auto at = static_cast<int>(c.readPosition);
            c.pointers[0] = c.track->audio.getReadPointer(0, at);
            c.pointers[1] = c.track->audio.getReadPointer(std::min(1, channels - 1), at);
        }
        else
        {
            c.pointers[0] = c.zeros.data();
            c.pointers[1] = c.zeros.data();
        }
        c.readPosition += static_cast<std::int64_t>(n);
        c.handed += static_cast<std::int64_t>(n);
        *data = c.pointers;
        return n;
    }

    soxr_t soxr = nullptr;
    const double fromRate, toRate;
    const double ratio; // track samples per output sample
    const int blockLimit;
    std::vector<float> zeros, interleaved;
    const float* pointers[2] { nullptr, nullptr };

    const TrackSlot* track = nullptr;
    std::int64_t readPosition = 0; // the track sample the callback hands over next
    std::int64_t handed = 0;       // samples handed to the resampler so far
    std::int64_t produced = 0;     // output samples taken from it so far
    double spliceStream = 0.0;     // the stream position of the last jump...
    std::int64_t spliceTrack = 0;  // ...and the track position it jumped to
};

//==============================================================================
TrackPlayer::TrackPlayer() = default;

TrackPlayer::~TrackPlayer()
{
    freeLane(songLane);
    freeLane(referenceLane);
}

void TrackPlayer::freeLane(Lane& l) noexcept
{
    delete l.active;
    l.active = nullptr;
    delete l.offered.exchange(nullptr);
    for (auto& slot : l.finished)
        delete slot.exchange(nullptr);
    for (Conversion*& waiting : l.waitingToGoBack)
    {
        delete waiting;
        waiting = nullptr;
    }
    l.restartPending = true;
}

void TrackPlayer::prepare(int maxBlockSize)
{
    maxBlock = std::max(maxBlockSize, 1);
    // Each conversion is run in for a block size; the caller offers them again.
    freeLane(songLane);
    freeLane(referenceLane);
}

void TrackPlayer::prepareConversion(Role role, double trackRate, double hostRate)
{
    Lane& l = lane(role);
    freeFinishedConversions();
    const double ratio = trackRate / hostRate;
    if (!usableRatio(ratio) || isUnity(ratio))
        return;
    Conversion* fresh = Conversion::make(trackRate, hostRate, maxBlock.load());
    if (fresh == nullptr)
        return;
    // An earlier offer the audio thread never took is no longer wanted.
    delete l.offered.exchange(fresh);
}

void TrackPlayer::freeFinishedConversions()
{
    for (Lane* l : { &songLane, &referenceLane })
        for (auto& slot : l->finished)
            delete slot.exchange(nullptr);
}

void TrackPlayer::giveBack(Lane& l, Conversion* c) noexcept
{
    // The audio thread never frees: finished conversions go back to the message thread, and
    // wait here while every slot back is still full.
    const auto handBack = [&l](Conversion*& pending) {
        for (auto& slot : l.finished)
        {
            Conversion* expected = nullptr;
            if (pending == nullptr || slot.compare_exchange_strong(expected, pending))
            {
                pending = nullptr;
                return;
            }
        }
    };
    for (Conversion*& waiting : l.waitingToGoBack)
        handBack(waiting);
    handBack(c);
    for (Conversion*& waiting : l.waitingToGoBack)
        if (c != nullptr && waiting == nullptr)
            std::swap(waiting, c);
}

TrackPlayer::Conversion* TrackPlayer::conversionFor(Lane& l, double trackRate, double hostRate) noexcept
{
    if (l.active != nullptr && l.active->converts(trackRate, hostRate) && !l.restartPending)
        return l.active;
    // A fresh conversion, when one is offered for these rates, serves a new start: nothing of
    // the old place remains in it.
    Conversion* offer = l.offered.exchange(nullptr);
    if (offer != nullptr && offer->converts(trackRate, hostRate))
    {
        giveBack(l, l.active);
        l.active = offer;
        l.restartPending = true;
        return l.active;
    }
    if (offer != nullptr)
    {
        // Made for another track: left on offer unless a newer one has come meanwhile.
        Conversion* expected = nullptr;
        if (!l.offered.compare_exchange_strong(expected, offer))
            giveBack(l, offer);
    }
    if (l.active != nullptr && l.active->converts(trackRate, hostRate))
        return l.active;
    return nullptr;
}

void TrackPlayer::copyUnchanged(const TrackSlot& track, std::int64_t from, float* left, float* right, int n,
                                bool holdLastSample) noexcept
{
    const auto length = trackLength(track);
    const int channels = track.audio.getNumChannels();
    float* out[2] = { left, right };
    for (int c = 0; c < 2; ++c)
    {
        const float* source = track.audio.getReadPointer(std::min(c, channels - 1));
        for (int k = 0; k < n; ++k)
        {
            const auto index = from + k;
            if (index < length)
                out[c][k] = source[index];
            else
                out[c][k] = holdLastSample && length > 0 ? source[length - 1] : 0.0f;
        }
    }
}

void TrackPlayer::playSong(const TrackSlot& song, std::uint64_t generation, const SongTransport& transport,
                           double hostRate, float* left, float* right, int n) noexcept
{
    Lane& l = songLane;
    if (generation != l.generationSeen)
    {
        l.generationSeen = generation;
        l.restartPending = true;
    }

    const auto length = trackLength(song);
    const double seek = transport.seekRequest.exchange(-1.0);
    if (seek >= 0.0)
    {
        transport.position = std::min(seek * song.sampleRate, static_cast<double>(length));
        l.restartPending = true;
    }

    const double ratio = song.sampleRate / hostRate;
    if (!transport.playing.load() || length == 0 || !usableRatio(ratio))
    {
        silence(left, right, n);
        return;
    }

    const auto p = wholePosition(transport.position.load(), length);
    double next = 0.0;
    if (isUnity(ratio))
    {
        // Bit-exact when the rates match; the block that reaches the end is output whole,
        // zeros past the end.
        copyUnchanged(song, p, left, right, n, false);
        next = static_cast<double>(p + n);
        l.restartPending = true; // a later conversion would start from the position
    }
    else
    {
        Conversion* c = conversionFor(l, song.sampleRate, hostRate);
        if (c == nullptr)
        {
            silence(left, right, n);
            return;
        }
        if (l.restartPending)
        {
            c->restartAt(song, p);
            l.restartPending = false;
        }
        c->render(song, left, right, n); // zeros past the end
        next = c->position();
    }

    if (next >= static_cast<double>(length))
    {
        l.restartPending = true;
        if (transport.loop.load())
            transport.position = 0.0;
        else
        {
            transport.position = static_cast<double>(length);
            transport.playing = false;
        }
        return;
    }
    transport.position = next;
}

void TrackPlayer::playReference(const TrackSlot& reference, std::uint64_t generation, std::atomic<double>& position,
                                double hostRate, float* left, float* right, int n) noexcept
{
    Lane& l = referenceLane;
    if (generation != l.generationSeen)
    {
        // A newly installed reference starts from its beginning, whatever the last one did.
        l.generationSeen = generation;
        position = 0.0;
        l.restartPending = true;
    }

    const auto length = trackLength(reference);
    const double ratio = reference.sampleRate / hostRate;
    if (length == 0 || !usableRatio(ratio))
    {
        silence(left, right, n);
        return;
    }

    auto p = wholePosition(position.load(), length);
    // Loops without end; its last samples (fewer than a block's need) are skipped at each pass.
    const auto need = static_cast<std::int64_t>(std::ceil(n * ratio)) + extraSourceSamples;
    if (p >= length - need)
    {
        p = 0;
        l.restartPending = true;
    }

    if (isUnity(ratio))
    {
        copyUnchanged(reference, p, left, right, n, true);
        position = static_cast<double>(p + n);
        l.restartPending = true;
        return;
    }
    Conversion* c = conversionFor(l, reference.sampleRate, hostRate);
    if (c == nullptr)
    {
        silence(left, right, n);
        return;
    }
    if (l.restartPending)
    {
        c->restartAt(reference, p);
        l.restartPending = false;
    }
    c->render(reference, left, right, n);
    position = c->position();
}

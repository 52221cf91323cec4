#include "processor/ListenCapture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <new>
#include <thread>

namespace
{
constexpr float captureOnset = 0.002f; // |L| + |R| that starts a listen capture
constexpr double hostStopEndsCaptureSeconds = 20.0;
constexpr double minimumCaptureSeconds = 5.0;

// The audio thread holds the capture for at most one block; this is far longer than any
// block a host sends, yet short enough not to freeze the window if the audio thread stalls.
constexpr auto captureWaitLimit = std::chrono::milliseconds(250);

// Zeroed a piece at a time, so that a cancelled preparation ends within milliseconds.
constexpr std::size_t preparationPiece = std::size_t { 1 } << 20;
} // namespace

ListenCapture::ListenCapture(CaptureState& sharedState, JobPool& jobPool, const std::atomic<bool>& cancel,
                             std::function<void()> whenBuffersReady)
    : state(sharedState), pool(jobPool), cancelled(cancel), buffersReady(std::move(whenBuffersReady))
{
}

void ListenCapture::store(const float* left, const float* right, int numSamples) noexcept
{
    auto position = static_cast<std::size_t>(std::max<std::int64_t>(state.capturedSamples.load(), 0));
    const std::size_t capacity = bufferLeft.size();

    for (int j = 0; j < numSamples && position < capacity; ++j)
    {
        if (!state.captureStarted.load())
        {
            if (std::abs(left[j]) + std::abs(right[j]) < captureOnset)
                continue; // leading silence before the song starts is not captured
            state.captureStarted = true;
        }
        bufferLeft[position] = left[j];
        bufferRight[position] = right[j];
        ++position;
    }

    state.capturedSamples = static_cast<std::int64_t>(position);
    if (position >= capacity)
        state.captureComplete = true;
}

void ListenCapture::followTransport(std::optional<bool> playing, double sampleRate) noexcept
{
    if (!playing.has_value())
        return;

    // The host stopping after a long enough listen ends the capture.
    if (state.listening.load() && state.hostWasPlaying.load() && !*playing)
    {
        const double seconds =
            static_cast<double>(state.capturedSamples.load()) / (sampleRate > 1.0 ? sampleRate : 1.0);
        if (seconds > hostStopEndsCaptureSeconds)
            state.captureComplete = true;
    }
    // Stored every block so that nothing else ever needs to ask the play head.
    state.hostWasPlaying = *playing;
}

bool ListenCapture::waitUntilIdle() const noexcept
{
    // listening was cleared before this wait; both are sequentially consistent, so once the
    // flag reads low the audio thread has left the capture and will not enter it again.
    const auto deadline = std::chrono::steady_clock::now() + captureWaitLimit;
    while (inUse.load())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool ListenCapture::prepareToListen(std::size_t capacity, double sampleRate)
{
    if (state.listening.load() || state.preparing.load())
        return false;
    // A block that began before listening was last cleared may still be writing: the
    // buffers and counters are touched only once it has left.
    if (!waitUntilIdle())
        return false;

    if (bufferLeft.size() != capacity)
    {
        try
        {
            bufferLeft.resize(capacity, 0.0f);
            bufferRight.resize(capacity, 0.0f);
        }
        catch (const std::bad_alloc&)
        {
            // Twelve minutes did not fit: no capture rather than a half-sized one.
            bufferLeft = {};
            bufferRight = {};
            state.capturedSamples = 0;
            return false;
        }
    }
    state.capturedSamples = 0;
    state.captureStarted = false;
    state.captureComplete = false;
    state.captureSampleRate = sampleRate;
    // hostWasPlaying already holds the transport state the audio thread saw at its last
    // block; the play head is only ever asked on the audio thread.
    return true;
}

void ListenCapture::stopListening() noexcept
{
    state.listening = false;
    waitUntilIdle();
}

bool ListenCapture::takeCompletion() noexcept
{
    return state.captureComplete.exchange(false) && state.listening.load();
}

bool ListenCapture::isLongEnough() const noexcept
{
    const auto rate = static_cast<std::int64_t>(state.captureSampleRate.load());
    return state.capturedSamples.load() > static_cast<std::int64_t>(minimumCaptureSeconds) * rate;
}

void ListenCapture::copyCaptured(std::shared_ptr<std::vector<float>>& left,
                                 std::shared_ptr<std::vector<float>>& right) const
{
    const auto counted =
        std::clamp<std::int64_t>(state.capturedSamples.load(), 0, static_cast<std::int64_t>(bufferLeft.size()));
    const auto count = static_cast<std::ptrdiff_t>(counted);
    left = std::make_shared<std::vector<float>>(bufferLeft.begin(), bufferLeft.begin() + count);
    right = std::make_shared<std::vector<float>>(bufferRight.begin(), bufferRight.begin() + count);
}

//==============================================================================
bool ListenCapture::prepareInBackground(std::size_t capacity)
{
    if (state.listening.load() || state.preparing.load())
        return false;

    const auto request = ++preparationRequest;
    state.preparing = true;
    const bool posted = pool.addJob([this, capacity, request] {
        makeBuffers(capacity, request);
        if (buffersReady)
            buffersReady();
    });
    if (!posted)
    {
        // No thread to prepare on: the preparation ends as one that found no memory would.
        const std::lock_guard<std::mutex> lock(readyLock);
        Buffers none;
        none.request = request;
        none.failed = true;
        readyBuffers = std::move(none);
    }
    return true;
}

void ListenCapture::makeBuffers(std::size_t capacity, std::uint64_t request)
{
    const auto stale = [this, request] { return cancelled.load() || preparationRequest.load() != request; };
    if (stale())
        return; // dropped, or the processor goes, before anything was made
    Buffers made;
    made.request = request;
    try
    {
        made.left.reserve(capacity);
        made.right.reserve(capacity);
        for (auto* channel : { &made.left, &made.right })
            while (channel->size() < capacity)
            {
                if (stale())
                    return; // freed here, on the pool's thread
                channel->resize(std::min(capacity, channel->size() + preparationPiece), 0.0f);
            }
    }
    catch (const std::bad_alloc&)
    {
        made = {};
        made.request = request;
        made.failed = true;
    }
    // Checked under the lock that cancelPreparation takes too, so a dropped preparation
    // never leaves its buffers behind: stale ones are freed here, on the pool's thread.
    const std::lock_guard<std::mutex> lock(readyLock);
    if (!stale())
        readyBuffers = std::move(made);
}

bool ListenCapture::finishPreparation(std::size_t capacity, double sampleRate)
{
    if (!state.preparing.load())
        return false;

    std::optional<Buffers> ready;
    {
        const std::lock_guard<std::mutex> lock(readyLock);
        ready.swap(readyBuffers);
    }
    if (!ready.has_value())
        return false; // still being made
    if (ready->request != preparationRequest.load())
    {
        releaseInBackground(std::move(*ready)); // from a preparation dropped since
        return false;
    }
    if (ready->failed)
    {
        // Twelve minutes did not fit: no capture rather than a half-sized one.
        state.preparing = false;
        return false;
    }
    if (ready->left.size() != capacity)
    {
        // The host rate changed while they were made: made again for the rate of now.
        releaseInBackground(std::move(*ready));
        state.preparing = false;
        prepareInBackground(capacity);
        return false;
    }
    // A block that began before listening was last cleared may still be writing: the buffers
    // are swapped only once it has left, else on a later tick.
    if (!waitUntilIdle())
    {
        const std::lock_guard<std::mutex> lock(readyLock);
        readyBuffers = std::move(ready);
        return false;
    }

    bufferLeft.swap(ready->left);
    bufferRight.swap(ready->right);
    releaseInBackground(std::move(*ready)); // the previous capture's buffers
    state.capturedSamples = 0;
    state.captureStarted = false;
    state.captureComplete = false;
    state.captureSampleRate = sampleRate;
    return true;
}

void ListenCapture::cancelPreparation()
{
    if (!state.preparing.load())
        return;
    std::optional<Buffers> ready;
    {
        const std::lock_guard<std::mutex> lock(readyLock);
        ++preparationRequest; // a preparation still running drops its buffers itself
        ready.swap(readyBuffers);
    }
    state.preparing = false;
    if (ready.has_value())
        releaseInBackground(std::move(*ready));
}

void ListenCapture::releaseInBackground(Buffers&& old)
{
    if (old.left.capacity() == 0 && old.right.capacity() == 0)
        return;
    // Freed when the pool has run the job (or at once, here, when it cannot take one).
    auto left = std::make_shared<std::vector<float>>(std::move(old.left));
    auto right = std::make_shared<std::vector<float>>(std::move(old.right));
    pool.addJob([left = std::move(left), right = std::move(right)]() mutable {
        left.reset();
        right.reset();
    });
}

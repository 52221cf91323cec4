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
} // namespace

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
    if (state.listening.load())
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

#pragma once

#include "processor/CaptureState.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// The listen capture for Master It: the chain input stored from the first sample loud enough
// until the buffers are full or the host stops after a long listen. The buffers are sized on
// the message thread before listening starts and read there after it has ended, so the audio
// thread only stores samples and never allocates.
class ListenCapture
{
public:
    explicit ListenCapture(CaptureState& sharedState) noexcept : state(sharedState) {}

    //==============================================================================
    // Audio thread, once per block with the chain input. hostIsPlaying() gives the host's
    // transport, or nothing when the host reports no position; it is asked inside the
    // capture step, so a listen that starts meanwhile waits for it.
    template <typename HostIsPlaying>
    void captureBlock(const float* left, const float* right, int numSamples, double sampleRate,
                      HostIsPlaying&& hostIsPlaying) noexcept
    {
        // The message thread resizes and resets the buffers only while this flag is down
        // and listening is off.
        inUse = true;
        if (state.listening.load())
            store(left, right, numSamples);
        followTransport(hostIsPlaying(), sampleRate);
        inUse = false;
    }

    //==============================================================================
    // Message thread.

    // Readies buffers of `capacity` samples per channel and clears the counters for a listen
    // at `sampleRate`. False, with nothing started, while listening, while a block is still
    // inside an earlier capture, or when the buffers do not fit in memory.
    bool prepareToListen(std::size_t capacity, double sampleRate);

    // Starts listening; last, so that the audio thread sees sized buffers and cleared counters.
    void beginListening() noexcept { state.listening = true; }

    // Ends listening and waits until the audio thread has left the capture, so that the count
    // read afterwards is final.
    void stopListening() noexcept;

    // Takes a completion the audio thread signalled; true when one was waiting while
    // listening was on. Taken every time, so a completion seen after listening was stopped
    // by hand does not linger.
    bool takeCompletion() noexcept;

    // More than five seconds of audio at the rate the capture was made at.
    bool isLongEnough() const noexcept;

    // Copies of the samples counted so far, the same number on both sides; the audio thread
    // writes only beyond them.
    void copyCaptured(std::shared_ptr<std::vector<float>>& left, std::shared_ptr<std::vector<float>>& right) const;

    const std::vector<float>& getLeft() const noexcept { return bufferLeft; }
    const std::vector<float>& getRight() const noexcept { return bufferRight; }

private:
    void store(const float* left, const float* right, int numSamples) noexcept;
    void followTransport(std::optional<bool> playing, double sampleRate) noexcept;

    // Waits briefly until the audio thread has left a capture it began before listening was
    // cleared; false when it did not leave in time, so the buffers must not be touched.
    bool waitUntilIdle() const noexcept;

    CaptureState& state;
    std::vector<float> bufferLeft, bufferRight;
    // Raised by the audio thread around its use of the buffers and counters.
    std::atomic<bool> inUse { false };
};

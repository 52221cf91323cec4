#pragma once

#include "processor/CaptureState.h"
#include "processor/JobPool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The listen capture for Master It: the chain input stored from the first sample loud enough
// until the buffers are full or the host stops after a long listen. The buffers are put in
// place on the message thread before listening starts and read there after it has ended, so
// the audio thread only stores samples and never allocates.
//
// Twelve minutes of capture are hundreds of megabytes to allocate and zero (from a tenth of a
// second to seconds): they are made on the job pool while the state says preparing, and put in
// place by the message thread once ready. Zeroed there, every page is touched before the
// audio thread writes to it.
class ListenCapture
{
public:
    // buffersReady is called on the pool's thread when a preparation has finished (ready,
    // failed or dropped), so the message thread comes to finishPreparation soon. The
    // preparation stops early once cancel is raised.
    ListenCapture(CaptureState& sharedState, JobPool& jobPool, const std::atomic<bool>& cancel,
                  std::function<void()> buffersReady);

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
    // at `sampleRate`, here and now. False, with nothing started, while listening or
    // preparing, while a block is still inside an earlier capture, or when the buffers do not
    // fit in memory.
    bool prepareToListen(std::size_t capacity, double sampleRate);

    // True when the buffers in place already hold `capacity` samples per channel, so that
    // prepareToListen needs no allocation.
    bool hasCapacity(std::size_t capacity) const noexcept { return bufferLeft.size() == capacity; }

    // Starts making buffers of `capacity` samples per channel in the background; preparing is
    // raised until finishPreparation puts them in place or cancelPreparation drops them.
    // False, with nothing started, while listening or already preparing.
    bool prepareInBackground(std::size_t capacity);

    // Message thread, after buffersReady (or on any tick): when the buffers of the running
    // preparation are ready, puts them in place, clears the counters for a listen at
    // `sampleRate` and returns true: the caller then begins listening. Buffers made for
    // another capacity than `capacity` (the host rate changed meanwhile) are made again.
    // A preparation that found no memory ends with preparing cleared and nothing started.
    bool finishPreparation(std::size_t capacity, double sampleRate);

    // Drops a preparation that is running or ready; the capture in place stays as it was.
    void cancelPreparation();

    // Starts listening; last, so that the audio thread sees sized buffers and cleared counters.
    void beginListening() noexcept
    {
        state.listening = true;
        state.preparing = false;
    }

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
    struct Buffers
    {
        std::vector<float> left, right;
        std::uint64_t request = 0;
        bool failed = false; // not enough memory
    };

    void store(const float* left, const float* right, int numSamples) noexcept;
    // Pool thread: allocates and zeroes both channels, giving up once the request is stale.
    void makeBuffers(std::size_t capacity, std::uint64_t request);
    // Lets old buffers go on the pool's thread rather than the caller's.
    void releaseInBackground(Buffers&& old);
    void followTransport(std::optional<bool> playing, double sampleRate) noexcept;

    // Waits briefly until the audio thread has left a capture it began before listening was
    // cleared; false when it did not leave in time, so the buffers must not be touched.
    bool waitUntilIdle() const noexcept;

    CaptureState& state;
    JobPool& pool;
    const std::atomic<bool>& cancelled;
    std::function<void()> buffersReady;

    std::vector<float> bufferLeft, bufferRight;

    // The preparation that counts; older ones are dropped wherever they are.
    std::atomic<std::uint64_t> preparationRequest { 0 };
    std::mutex readyLock; // between the pool's thread and the message thread
    std::optional<Buffers> readyBuffers;
    // Raised by the audio thread around its use of the buffers and counters.
    std::atomic<bool> inUse { false };
};

#pragma once

#include <atomic>
#include <cstdint>

// The listen capture as the audio thread, the timer and the editor see it; each value atomic.
struct CaptureState
{
    // LISTEN was pressed and the capture's buffers are being made in the background;
    // listening follows once they are ready (both read true for a moment in between).
    std::atomic<bool> preparing { false };
    std::atomic<bool> listening { false };
    std::atomic<bool> captureStarted { false };  // the first sample loud enough was seen
    std::atomic<bool> captureComplete { false }; // full, or the host stopped after a long listen
    std::atomic<std::int64_t> capturedSamples { 0 };
    std::atomic<double> captureSampleRate { 48000.0 }; // the host rate the capture was made at
    std::atomic<bool> hostWasPlaying { false };        // the host's transport at the last block
};

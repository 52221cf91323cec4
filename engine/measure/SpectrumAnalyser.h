#pragma once

#include "engine/chain/BandCurve.h"

#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

// Long-term tonal balance and stereo spread of programme material. Frames of 8192 samples
// are split into mid ((L + R) / 2) and side ((L - R) / 2), Hann-windowed, transformed, and
// their power spectra summed (optionally with a decay for a live display). The read-outs turn
// the sums into ten octave-band levels relative to the midrange and side-to-mid ratios.
// The sample rate is not stored: every read-out takes it.
class SpectrumAnalyser
{
public:
    SpectrumAnalyser();

    // Starts a new measurement: zero powers, no frames.
    void reset();

    // Adds one frame of fftSize samples from each pointer; the powers already held are first
    // multiplied by decay (1 keeps everything, 0 keeps only this frame; clamped to 0..1).
    // Samples that are not finite count as silence.
    void addFrame(const float* left, const float* right, double decay);

    // Ten band levels in dB relative to the mean of the 125 Hz .. 4 kHz bands, floored at -60.
    BandCurve getOctaveBands(double sampleRate) const;

    // Side energy over mid energy between loHz and hiHz, in dB (0 for an empty range).
    double getSideToMidDb(double sampleRate, double loHz, double hiHz) const;

    // Sums the long-term spectrum of a whole song at half-frame hops, skipping frames far
    // quieter than the song's average (silence, fades, gaps). True when at least one frame
    // has been accumulated. The optional cancel flag is polled between frames; a cancelled
    // call stops where it is.
    bool accumulateSong(const float* left, const float* right, std::int64_t count,
                        const std::atomic<bool>* cancel = nullptr);

    // The frames accumulateSong takes from a song: the starts of the frames at half-frame hops
    // whose mean power is at least 1 % of the song's average and above 1e-10. Empty for a song
    // shorter than one frame, or when the cancel flag is raised.
    static std::vector<std::int64_t> selectSongFrames(const float* left, const float* right, std::int64_t count,
                                                      const std::atomic<bool>* cancel = nullptr);

    // Adds one frame's mid and side power spectra (fftSize / 2 + 1 bins each, as computed
    // elsewhere by addFrame) exactly as addFrame adds its own: the powers held are first
    // multiplied by decay.
    void addFramePowers(const double* framePowerMid, const double* framePowerSide, double decay);

    std::int64_t getFrameCount() const noexcept { return frameCount; }
    const std::vector<double>& getMidPower() const noexcept { return midPower; }
    const std::vector<double>& getSidePower() const noexcept { return sidePower; }

    // Frame length N: 8192 samples, a resolution of about 5.9 Hz at 48 kHz.
    static constexpr std::int32_t fftSize = 8192;

private:
    struct BinRange
    {
        std::int32_t first = 1;
        std::int32_t last = 0;
        bool empty() const noexcept { return first > last; }
    };

    BinRange binRange(double sampleRate, double loHz, double hiHz) const;
    static double framePower(const float* left, const float* right);
    static double usableDecay(double decay) noexcept;

    std::vector<double> window;
    std::vector<double> midPower;
    std::vector<double> sidePower;
    std::vector<std::complex<double>> midSpectrum;
    std::vector<std::complex<double>> sideSpectrum;
    std::int64_t frameCount = 0;
};

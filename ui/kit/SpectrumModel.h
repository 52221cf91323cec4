#pragma once

#include "engine/chain/BandCurve.h"
#include "engine/measure/SpectrumAnalyser.h"

#include <complex>
#include <cstdint>
#include <vector>

// The editor's own analyser of the processor's output. The poll timer drains the analyser
// ring into it; it keeps
// - a live spectrum: 220 points from 20 Hz to 20 kHz (point i at 20 x 1000^(i / 219) Hz),
//   updated every 2048 samples, smoothed, tilted +3 dB per octave (pink noise reads flat) and
//   relative to its midrange;
// - a long-term tonal balance: ten octave bands and two side-to-mid ratios, with an 8 s decay.
// Everything is allocated at construction; pushing samples allocates nothing. Message thread.
class SpectrumModel
{
public:
    SpectrumModel();

    // A new rate clears both measurements (not the rings, nor the last curve and bands).
    // The current rate, or one that is not a positive finite number, changes nothing.
    void setSampleRate(double sampleRate);

    // Starts the balance and the smoothed spectrum anew, whatever the rate.
    void reset();

    // Appends count samples of each channel and runs the updates that are due: at most one
    // spectrum and one balance update per call. balanceActive is false while the listener
    // hears something other than the master (the unprocessed mix, the reference): those
    // samples do not enter the balance. Samples that are not finite count as silence.
    void pushSamples(const float* left, const float* right, int count, bool balanceActive);

    // The two halves of pushSamples, for a reader that takes its samples in several pieces
    // but wants the updates once: appendSamples only stores and counts (of more than a
    // ring's worth only the newest samples are kept, all are counted), runDueUpdates then
    // runs at most one spectrum and one balance update for everything appended since.
    void appendSamples(const float* left, const float* right, int count);
    void runDueUpdates(bool balanceActive);

    // Copies the newest count samples of each ring (at most ringSize), oldest first.
    void readLatest(int count, float* left, float* right) const;

    double getSampleRate() const noexcept { return sampleRate; }

    static constexpr int numPoints = 220;
    static constexpr int ringSize = 16384;
    static constexpr int spectrumSize = 4096;
    static constexpr int spectrumInterval = 2048;
    static constexpr int balanceInterval = 4096;
    // The balance counts as measured once frameWeight exceeds this.
    static constexpr double measuredWeight = 30.0;

    // The frequency of display point i.
    static double pointFrequency(int point);

    // The live spectrum in dB relative to its midrange, floored at -60. Points at or above
    // half the sample rate hold the floor: nothing is measured there.
    std::vector<float> curve;
    // Long-term octave-band levels (31.5 Hz .. 16 kHz) relative to the midrange, floor -60.
    BandCurve bands {};
    // Long-term side-to-mid ratios in dB, 20..120 Hz and 300..8000 Hz.
    double bassSideToMid = -60.0;
    double sideToMid = -60.0;
    // The decayed count of balance frames.
    double frameWeight = 0.0;

private:
    void clearMeasurements();
    // Windows mid (real part) and side (imaginary part) of `count` samples into `buffer`,
    // transforms them together, and leaves each one's power per bin (count / 2 + 1 bins).
    static void midSidePowers(const float* left, const float* right, const std::vector<double>& window,
                              std::vector<std::complex<double>>& buffer, std::vector<double>& midPower,
                              std::vector<double>& sidePower);
    void updateSpectrum();
    void updateBalance(int samplesSinceLastFrame);
    double levelAt(double frequencyHz) const;

    double sampleRate = 48000.0;
    std::vector<float> ringLeft, ringRight;
    int writePosition = 0;
    int samplesSinceSpectrum = 0;
    int samplesSinceBalance = 0;
    std::vector<double> pointFrequencies;
    std::vector<double> window;
    std::vector<double> powerBins;
    std::vector<std::complex<double>> transform;
    std::vector<double> spectrumMid, spectrumSide;
    SpectrumAnalyser analyser;
    // The balance frame: one transform for mid and side together (the analyser's own frame
    // takes two), handed to the analyser as powers.
    std::vector<double> balanceWindow;
    std::vector<std::complex<double>> balanceTransform;
    std::vector<double> balanceMid, balanceSide;
    std::vector<float> scratchLeft, scratchRight;
    // The display points' levels before the midrange is taken off (dB).
    std::vector<double> levels;
};

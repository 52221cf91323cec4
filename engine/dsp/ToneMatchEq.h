#pragma once

#include "engine/chain/BandCurve.h"
#include "engine/dsp/Biquad.h"
#include "engine/dsp/LinearRamp.h"
#include "engine/dsp/ResponsePoint.h"

#include <array>

// Ten overlapping octave bands (a low shelf, eight bells, a high shelf) whose design gains are
// corrected iteratively so that the summed response at each band centre equals the gain asked
// for there. Used in the chain and, as a private instance, to draw the editor's curve.
class ToneMatchEq
{
public:
    static constexpr int numBands = 10;

    ToneMatchEq();

    // Stores the rate, redesigns for it even when the gains are unchanged, clears all state.
    void prepare(double newSampleRate);

    // Clears the running state of every section.
    void reset() noexcept;

    // Redesigns only when the request differs from the previous one; keeps the running state
    // (a band becoming active again after a bypass starts from silence). With glide the
    // sections move to the new design over a few milliseconds, and a stage entering or leaving
    // the path crossfades with the dry signal, so automation does not click; once a glide is
    // over the stage is exactly what it would be without one (a flat stage leaves the signal
    // bit-exact again). Without glide, any glide under way ends at once.
    void setGains(const BandCurve& gainsDb, bool glide = false);
    void setGains(const double (&gainsDb)[numBands], bool glide = false);

    // One band's section at a design gain, before any correction.
    static BiquadCoeffs designBand(int band, double sampleRate, double gainDb);

    void process(double& leftSample, double& rightSample) noexcept
    {
        if (!running)
            return;
        if (gliding())
        {
            processGliding(leftSample, rightSample);
            return;
        }
        Biquad::Lanes x = Biquad::lanes(leftSample, rightSample);
        for (size_t k = 0; k < left.size(); ++k)
            x = Biquad::processPair(left[k], right[k], x);
        Biquad::split(x, leftSample, rightSample);
    }

    // process for each of n stereo samples, in place (identical results).
    void processBlock(double* leftSamples, double* rightSamples, int n) noexcept;

    // Whether the sections run: while active, and while a crossfade out of the path lasts.
    bool isRunning() const noexcept { return running; }

    // Summed response of all ten bands in dB at one frequency, for curves.
    double responseDbAt(double frequencyHz) const;

    double sampleRate = 48000.0;
    BandCurve requestedDb {};
    // The design for the requested gains; the running sections reach it when a glide ends.
    BandCurve designDb {};
    std::array<BiquadCoeffs, numBands> bandCoeffs {};
    std::array<Biquad, numBands> left {};
    std::array<Biquad, numBands> right {};
    bool active = false;

private:
    // Frequency-dependent terms that only change with the rate, kept so that a redesign
    // (on the audio thread while a tone control moves) costs no trigonometry.
    void precomputeForRate();
    void correctDesignGains();
    BandCurve measureAtCentres() const;
    void designAllBands();
    void installDesign(bool glide, bool wasRunning);
    void finishGlide() noexcept;
    bool gliding() const noexcept { return glideRemaining > 0 || wet.isMoving(); }
    void processGliding(double& leftSample, double& rightSample) noexcept;

    BandCurve lastRequestDb {};
    bool redesignPending = false;
    std::array<double, numBands> cosW {};
    std::array<double, numBands> sinW {};
    std::array<ResponsePoint, numBands> measuringPoints {};

    bool running = false;
    int glideLength = 1;
    int glideRemaining = 0;
    std::array<BiquadCoeffs, numBands> glideStep {};
    LinearRamp wet { 0.0 }; // share of the filtered signal against the dry one
};

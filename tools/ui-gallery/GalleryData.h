#pragma once

#include "engine/chain/BandCurve.h"
#include "processor/DravonAudioProcessor.h"

#include <vector>

// What the gallery shows, prepared once for all themes: parameter values that put each
// control in a telling state, and 10 s of programme played through the processor and polled
// as the editor does (the analyser ring into a spectrum model, the meter readings every
// 33 ms, the loudness history every 100 ms).
class GalleryData
{
public:
    explicit GalleryData(DravonAudioProcessor& processor);

    // The displays' data after the programme.
    std::vector<float> spectrumCurve;
    BandCurve measuredBands {};
    bool balanceMeasured = false;
    BandCurve targetBands {};
    BandCurve toleranceBands {};
    std::vector<float> eqCurve;
    juce::String targetTitle;
    double targetLufs = -14.0;

    struct Meters
    {
        float integrated = -70.0f, shortTerm = -70.0f, momentary = -70.0f, truePeak = -100.0f;
        float loudnessRange = 0.0f, measuredSeconds = 0.0f, correlation = 1.0f;
        float reduction[5] {};
    } meters;
    std::vector<float> history;

private:
    void setParameters(DravonAudioProcessor& processor);
    void playProgramme(DravonAudioProcessor& processor);
    void computeTarget(DravonAudioProcessor& processor);
};

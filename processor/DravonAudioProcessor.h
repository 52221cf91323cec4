#pragma once

#include "AnalyserRing.h"
#include "ChainSettings.h"
#include "MeterReadings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The audio processor the host drives: buses, the 75 parameters, the live mastering chain
// with its meters, the level-matched compare, the analyser ring and the capture for
// Master It.
class DravonAudioProcessor : public juce::AudioProcessor,
                             public juce::AsyncUpdater,
                             public juce::Timer
{
public:
    DravonAudioProcessor();
    ~DravonAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override { return "Vesk"; }
    double getTailLengthSeconds() const override { return 0.5; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    //==============================================================================
    // The body of processBlock: processes channels 0 and 1 of the buffer in place.
    void processAudio(juce::AudioBuffer<float>& buffer);

    // Copies up to maxSamples of the oldest unread output samples; message thread.
    int readAnalyserSamples(float* left, float* right, int maxSamples);

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    MeterReadings meters;

    std::atomic<bool> compareOriginal { false };
    std::atomic<bool> resetMetersRequested { false };
    std::atomic<double> currentSampleRate { 48000.0 };

private:
    void timerCallback() override {}
    void handleAsyncUpdate() override {}

    std::int32_t maxBlockSize = 512;
    AnalyserRing analyserRing;
    std::unique_ptr<juce::PropertiesFile> settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DravonAudioProcessor)
};

#include "DravonAudioProcessor.h"

namespace
{
juce::PropertiesFile::Options settingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vesk";
    options.filenameSuffix = ".settings";
    options.folderName = "Vesk";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}
} // namespace

DravonAudioProcessor::DravonAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "DRAVON", createParameterLayout())
{
    settings = std::make_unique<juce::PropertiesFile>(settingsFileOptions());
    startTimer(100);
}

DravonAudioProcessor::~DravonAudioProcessor()
{
    stopTimer();
    cancelPendingUpdate();
}

juce::AudioProcessorEditor* DravonAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

bool DravonAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono());
}

void DravonAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;
    maxBlockSize = std::max(samplesPerBlock, 1);
    analyserRing.reset();
}

void DravonAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio(buffer);
}

void DravonAudioProcessor::processAudio(juce::AudioBuffer<float>&)
{
}

int DravonAudioProcessor::readAnalyserSamples(float* left, float* right, int maxSamples)
{
    return analyserRing.read(left, right, maxSamples);
}

void DravonAudioProcessor::getStateInformation(juce::MemoryBlock&)
{
}

void DravonAudioProcessor::setStateInformation(const void*, int)
{
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DravonAudioProcessor();
}

// The processor's editor is made here, among the editor's files, so that the processor's own
// files never include editor code.
#include "processor/DravonAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::AudioProcessorEditor* DravonAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

// The processor's editor is made here, among the editor's files, so that the processor's own
// files never include editor code.
#include "processor/DravonAudioProcessor.h"
#include "ui/editor/DravonAudioProcessorEditor.h"

juce::AudioProcessorEditor* DravonAudioProcessor::createEditor()
{
    return new DravonAudioProcessorEditor(*this, *this);
}

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vesk_host_test <path to Vesk.vst3>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    auto bundle = juce::File(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    while (bundle.exists() && !bundle.hasFileExtension(".vst3"))
        bundle = bundle.getParentDirectory();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundle.getFullPathName());
    std::cout << bundle.getFullPathName() << ": found " << found.size() << " plug-in(s)\n";
    for (auto* d : found)
        std::cout << d->name << " " << d->manufacturerName << " " << d->category << " " << d->version << "\n";
    return found.isEmpty() ? 1 : 0;
}

// One process of the settings-file tests: opens a settings file as Vesk does, sets one key of
// its own `rounds` times (its value the round's number), saving after each, and ends.
//
// Usage: vesk_settings_writer <settings file> <key> <rounds>

#include "processor/SettingsFile.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: vesk_settings_writer <settings file> <key> <rounds>\n";
        return 2;
    }
    SettingsFile settings(juce::File(juce::String::fromUTF8(argv[1])), -1);
    const juce::String key = juce::String::fromUTF8(argv[2]);
    const int rounds = juce::String(argv[3]).getIntValue();
    for (int round = 1; round <= rounds; ++round)
    {
        settings.setValue(key, round);
        if (!settings.save())
            return 1;
    }
    return 0;
}

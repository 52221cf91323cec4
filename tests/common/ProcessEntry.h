#pragma once

#include <juce_core/juce_core.h>

#include <fstream>
#include <string>
#include <vector>

// A process as /proc tells it: its name, its state ("Z" once it has ended and was never waited
// for, a <defunct>) and the process that started it.
struct ProcessEntry
{
    juce::String name;
    juce::String state;
    int parent = 0;

    bool isDead() const { return state == "Z"; }

    // The processes that `parent` started, read from /proc.
    static std::vector<ProcessEntry> childrenOf(int parent)
    {
        std::vector<ProcessEntry> children;
        for (const auto& entry : juce::File("/proc").findChildFiles(juce::File::findDirectories, false, "*"))
        {
            // "pid (name) state ppid ...": the fields are read after the name, which may hold
            // spaces. (The framework's file reading stops at the size a /proc file reports: none.)
            std::ifstream stat(entry.getChildFile("stat").getFullPathName().toStdString());
            std::string text;
            std::getline(stat, text);
            const juce::String line(text);
            const auto fields =
                juce::StringArray::fromTokens(line.fromLastOccurrenceOf(")", false, false).trim(), " ", "");
            if (fields.size() < 2 || fields[1].getIntValue() != parent)
                continue;
            children.push_back({ line.fromFirstOccurrenceOf("(", false, false).upToLastOccurrenceOf(")", false, false),
                                 fields[0], parent });
        }
        return children;
    }
};

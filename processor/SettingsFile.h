#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

// A per-user settings file that several processes share: two Standalone apps, Vesk in two
// processes of a host, or two instances in one. Each keeps the values in memory and writes them
// some time after a change, and a process that wrote everything it held would drop what another
// wrote since it read the file (a theme picked in one app, then the other resized: the file held
// the scale and no theme). So a save reads the file first and writes over it only the keys this
// object changed (set or removed) since it last read or wrote it, and then holds what the file
// holds. Saves are kept apart by a lock that every process takes: within a process by a mutex,
// between processes by a lock file.
//
// The file is the framework's settings file, as juce::PropertiesFile writes it as XML: a value
// that is an XML document (the Standalone's audio device set-up) is written as an element, and
// any file either class wrote reads the same in the other. A file that cannot be read counts as
// empty, as it did for the framework's class.
class SettingsFile : public juce::PropertySet, private juce::Timer
{
public:
    // A change is written `millisecondsBeforeSaving` after it (0: at once; below 0: only by an
    // explicit save).
    SettingsFile(const juce::File& file, int millisecondsBeforeSaving);
    // Writes the changes not yet written.
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    // Whether this object changed a value since it last read or wrote the file.
    bool needsToBeSaved() const;
    // Writes this object's changes when there are any; says whether the file holds them.
    bool saveIfNeeded();
    // Writes this object's changes over what the file holds now, and takes on the rest of it.
    bool save();
    // Takes on what the file holds now, keeping this object's changes not yet written.
    void reload();

    // The values a settings file holds (none when it is missing or cannot be read).
    static juce::StringPairArray read(const juce::File& file);

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;
    // The keys set or removed since `written`, applied to `target`.
    void applyChanges(juce::StringPairArray& target);
    bool write(const juce::StringPairArray& values) const;

    const juce::File file;
    const int saveDelayMs;
    // The values as this object last read them from or wrote them to the file.
    juce::StringPairArray written { false };
    bool changed = false;
    juce::InterProcessLock processLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsFile)
};

#include "processor/SettingsFile.h"

#include <mutex>

namespace
{
// The framework's settings-file format (juce::PropertiesFile, stored as XML).
constexpr const char* fileTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";

// How long a save waits for another process's save to end. A save takes milliseconds; a
// process stopped while it held the lock must not hold the others' windows for good.
constexpr int lockWaitMs = 2000;

// The lock file's name: one for each user, whose settings files all share it (a save takes
// milliseconds). The lock files of every user lie in one folder (/var/tmp), where one user cannot
// open another's; and one for each file would leave a file there for every home a test makes.
juce::String lockName()
{
    return "Vesk.settings-lock-" + juce::String::toHexString(juce::SystemStats::getLogonName().hashCode64());
}

// The lock file keeps processes apart, not the objects of one process: its lock belongs to the
// process, and any of its objects closing the file would end it for all. Within a process,
// saves wait for each other here.
std::mutex& processSaves()
{
    static std::mutex saves;
    return saves;
}
} // namespace

SettingsFile::SettingsFile(const juce::File& settingsFile, int millisecondsBeforeSaving)
    : juce::PropertySet(false), file(settingsFile), saveDelayMs(millisecondsBeforeSaving),
      processLock(lockName())
{
    const juce::ScopedLock held(getLock());
    written = read(file);
    getAllProperties() = written;
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    saveIfNeeded();
}

juce::StringPairArray SettingsFile::read(const juce::File& settingsFile)
{
    juce::StringPairArray values(false);
    const auto document = juce::parseXMLIfTagMatches(settingsFile, fileTag);
    if (document == nullptr)
        return values;
    for (auto* element : document->getChildWithTagNameIterator(valueTag))
    {
        const auto name = element->getStringAttribute(nameAttribute);
        if (name.isEmpty())
            continue;
        const auto* xmlValue = element->getFirstChildElement();
        values.set(name, xmlValue != nullptr
                             ? xmlValue->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                             : element->getStringAttribute(valueAttribute));
    }
    return values;
}

bool SettingsFile::write(const juce::StringPairArray& values) const
{
    if (!file.getParentDirectory().createDirectory())
        return false;
    juce::XmlElement document(fileTag);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement(valueTag);
        element->setAttribute(nameAttribute, values.getAllKeys()[i]);
        if (auto xmlValue = juce::parseXML(values.getAllValues()[i]))
            element->addChildElement(xmlValue.release());
        else
            element->setAttribute(valueAttribute, values.getAllValues()[i]);
    }
    // Written to a temporary file that then replaces the old one: a reader never sees half a
    // file.
    return document.writeTo(file, {});
}

void SettingsFile::applyChanges(juce::StringPairArray& target)
{
    const auto& current = getAllProperties();
    for (int i = 0; i < current.size(); ++i)
    {
        const auto& key = current.getAllKeys()[i];
        const auto& value = current.getAllValues()[i];
        if (!written.containsKey(key) || written[key] != value)
            target.set(key, value);
    }
    for (const auto& key : written.getAllKeys())
        if (!current.containsKey(key))
            target.remove(juce::StringRef(key));
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock held(getLock());
    return changed;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock held(getLock());
    return !changed || save();
}

bool SettingsFile::save()
{
    const juce::ScopedLock held(getLock());
    stopTimer();
    const std::lock_guard<std::mutex> oneSaveInThisProcess(processSaves());
    // Without the lock (its file cannot be made, or another process held it too long) the save
    // still goes ahead: losing the user's change for good would be worse than the small chance
    // of two saves at the same moment.
    const bool locked = processLock.enter(lockWaitMs);

    auto merged = read(file);
    applyChanges(merged);
    const bool ok = write(merged);
    if (ok)
    {
        written = merged;
        getAllProperties() = merged;
        changed = false;
    }

    if (locked)
        processLock.exit();
    return ok;
}

void SettingsFile::reload()
{
    const juce::ScopedLock held(getLock());
    auto onDisk = read(file);
    auto values = onDisk;
    applyChanges(values);
    written = onDisk;
    getAllProperties() = values;
}

void SettingsFile::propertyChanged()
{
    changed = true;
    if (saveDelayMs == 0)
        save();
    else if (saveDelayMs > 0)
        startTimer(saveDelayMs);
}

void SettingsFile::timerCallback()
{
    stopTimer();
    saveIfNeeded();
}

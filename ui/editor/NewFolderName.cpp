/*
 * Checks a typed folder name against refusals in a fixed order, and makes the folder only when
 * none applies; the text returned is empty on success and otherwise says why not.
 */
#include "ui/editor/NewFolderName.h"

namespace
{
// The longest name most Linux file systems hold, in bytes.
constexpr size_t longestName = 255;
} // namespace

juce::String whyNotANewFolderName(const juce::File& parent, const juce::String& name)
{
    // The first failing check decides the message: "a/b" is refused for its slash before its
    // length or existence is looked at.
    if (name.trim().isEmpty())
        return "Type a name for the folder";
    if (name.containsChar('/'))
        return "A folder's name cannot contain \"/\"";
    if (name == "." || name == "..")
        return "\"" + name + "\" is not a name for a folder";
    // Counted in UTF-8 bytes, not in characters.
    if (name.getNumBytesAsUTF8() > longestName)
        return "The name is too long";
    if (parent.getChildFile(name).exists())
        return name + " already exists here";
    return {};
}

juce::String makeNewFolder(const juce::File& parent, const juce::String& name)
{
    if (const auto refusal = whyNotANewFolderName(parent, name); refusal.isNotEmpty())
        return refusal;
    const auto made = parent.getChildFile(name).createDirectory();
    if (made.failed())
        return "Couldn't make the folder " + name + ": " + made.getErrorMessage();
    return {};
}

/*
 * resolve turns a typed text into one action and a file. It checks in turn: a folder that exists,
 * a text that must name a folder, a file that exists, its parent folder, and saving. problem words
 * the two failing actions.
 */
#include "ui/editor/TypedPath.h"

namespace
{
// "~name" without a slash is taken as a relative name.
juce::File fileOf(const juce::File& folderShown, const juce::String& typed)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    if (typed == "~")
        return home;
    if (typed.startsWith("~/"))
        return home.getChildFile(typed.substring(2));
    return folderShown.getChildFile(typed);
}
} // namespace

TypedPath TypedPath::resolve(const juce::File& folderShown, const juce::String& typed, bool saving, bool folderOnly)
{
    if (typed.isEmpty())
        return {};
    const auto file = fileOf(folderShown, typed);
    if (file.isDirectory())
        return { Action::openFolder, file };
    if (folderOnly || typed.endsWithChar(juce::File::getSeparatorChar()))
        return { Action::noFolder, file };
    if (file.existsAsFile())
        return { Action::choose, file };
    const auto folder = file.getParentDirectory();
    // A missing parent is reported, not the file: "a/b.wav" with no folder "a" names "a".
    if (!folder.isDirectory())
        return { Action::noFolder, folder };
    if (saving)
        return { Action::choose, file };
    return { Action::noFile, file };
}

juce::String TypedPath::problem() const
{
    // A file where a folder was asked for, by a trailing separator or by folderOnly.
    if (action == Action::noFolder && file.existsAsFile())
        return file.getFullPathName() + " is a file, not a folder";
    if (action == Action::noFolder)
        return "There is no folder " + file.getFullPathName();
    if (action == Action::noFile)
        return "There is no file " + file.getFileName() + " in " + file.getParentDirectory().getFullPathName();
    return {};
}

#pragma once

#include <juce_core/juce_core.h>

// What Return does with a name or a path typed into a file dialog, as a desktop dialog does it:
// a folder is opened, a file is chosen at once (opening: one that exists; saving: any name in a
// folder that exists), and a folder or file that is not there is named, so that the dialog can
// say so instead of going somewhere else.
//
// The text is taken relative to the folder shown, or from the root when it starts with "/"; a
// leading "~" is the home folder. A text that ends in "/" asks for a folder.
struct TypedPath
{
    enum class Action
    {
        nothing,    // nothing typed
        openFolder, // `file` is the folder to show
        choose,     // `file` is the file chosen
        noFolder,   // `file` is the folder that is not there
        noFile      // `file` is the file that is not there (opening)
    };

    Action action = Action::nothing;
    juce::File file;

    // `folderOnly`: the text names a folder to show (the dialog's path box), never a file.
    static TypedPath resolve(const juce::File& folderShown, const juce::String& typed, bool saving,
                             bool folderOnly = false);

    // What the dialog says when the action is noFolder or noFile; empty otherwise.
    juce::String problem() const;
};

#pragma once

#include <juce_core/juce_core.h>

// The New Folder question of a file dialog: the name typed makes exactly one folder, in the
// folder shown, or the user is told why not. Nothing typed is changed behind the user's back
// (the framework's own question dropped a "/" and made "ab" of "a/b").

// Why `name` cannot name a new folder in `parent`, or an empty text when it can: a "/" (which
// would name a folder inside another), nothing but spaces, "." and "..", a name too long for
// the file system, and the name of something already in `parent` are refused.
juce::String whyNotANewFolderName(const juce::File& parent, const juce::String& name);

// Makes the folder `name` in `parent`; returns why it did not (the refusals above, or the
// system's answer), or an empty text when it did.
juce::String makeNewFolder(const juce::File& parent, const juce::String& name);

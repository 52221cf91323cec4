#pragma once

#include "ui/editor/FileDialogKeyboard.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

// The framework's standalone window and what it needs of the plug-in client.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <memory>

// The Standalone app's window: the framework's, but for the state dialogs of its Options menu
// and for knowing whether the user placed it.
//
// The framework's "Save current state..." proposed the Documents folder's name as the file's
// and left the keys of its drawn dialog (a window of its own) where they were, so typed names
// went nowhere and a file named "Documents" was written. Here both state dialogs propose a file
// ("Vesk state" in the Documents folder, or the file last saved or loaded), and the drawn dialog
// has the keyboard care of Vesk's own dialogs.
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    // As the framework's window, its settings (`settings`, not owned) being the app's own file.
    StandaloneWindow(const juce::String& title, juce::Colour background, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    // Whether the user moved or sized the window since it opened: a drag of its title bar,
    // border or corner, or of the window by the window manager. A window manager that places
    // the window, or tells the app late of a place or size it had a moment before, is not the
    // user; neither is the app's own placing.
    bool wasPlacedByUser() const noexcept { return placedByUser; }

    // Makes the native window anew where the window is now, before it is first shown. The
    // framework made it as the window was built, and then moved and sized it a few times while
    // the window found its screen and size; a window manager that took those requests late (on
    // a busy machine) told the app of each place and size in turn, and the app took an old one
    // as the window's own: it opened at the window manager's place with a size fitted to that.
    // Made anew, the window is placed and sized once, as it opens.
    void remakeNativeWindow();

    void moved() override;
    void resized() override;

private:
    // The Options button: the framework's menu, with the state items handled here.
    void buttonClicked(juce::Button*) override;
    void optionPicked(int item);
    // The file the state dialogs propose: the one last saved or loaded while its folder is
    // there (to load: while it is there), or else "Vesk state" in the Documents folder (the home
    // folder without one); to load, that folder alone when there is no such file.
    juce::File proposedStateFile(bool forSaving) const;
    void askToSaveState();
    void askToLoadState();
    // Once a state dialog closed: the processor, when a file was picked (then remembered as
    // the one to propose next time), or null.
    juce::AudioProcessor* processorForStateFile(const juce::File& file);
    void saveStateTo(const juce::File& file);
    void loadStateFrom(const juce::File& file);
    void careForStateDialog();
    void notePlacement();

    juce::PropertySet* settings;
    std::unique_ptr<juce::FileChooser> stateChooser;
    FileDialogKeyboard stateDialogKeyboard;
    bool placedByUser = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandaloneWindow)
};

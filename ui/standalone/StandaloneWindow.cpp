#include "ui/standalone/StandaloneWindow.h"

namespace
{
// The Options menu's items, as the framework numbers them.
enum OptionsItem
{
    audioSettingsItem = 1,
    saveStateItem = 2,
    loadStateItem = 3,
    resetStateItem = 4
};

// The settings key under which the framework keeps the state file last saved or loaded.
constexpr const char* lastStateFileKey = "lastStateFile";

// The labels of the combo boxes within `component` (the dialog's folder path) take no focus of
// their own.
void refuseFocusOfPathLabels(juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        if (dynamic_cast<juce::Label*>(child) != nullptr && dynamic_cast<juce::ComboBox*>(&component) != nullptr)
            child->setWantsKeyboardFocus(false);
        refuseFocusOfPathLabels(*child);
    }
}

juce::File stateFolder()
{
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    return documents.isDirectory() ? documents : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}
} // namespace

StandaloneWindow::StandaloneWindow(const juce::String& title, juce::Colour background, juce::PropertySet* appSettings)
    : juce::StandaloneFilterWindow(title, background, appSettings, false), settings(appSettings)
{
}

StandaloneWindow::~StandaloneWindow()
{
    stateDialogKeyboard.stop();
    stateChooser.reset();
}

void StandaloneWindow::remakeNativeWindow()
{
    removeFromDesktop();
    addToDesktop();
    if (auto* peer = getPeer())
        peer->setConstrainer(getConstrainer());
}

void StandaloneWindow::moved()
{
    juce::StandaloneFilterWindow::moved();
    notePlacement();
}

void StandaloneWindow::resized()
{
    juce::StandaloneFilterWindow::resized();
    notePlacement();
}

void StandaloneWindow::notePlacement()
{
    // The button is asked of the system, which sees it held while the window manager drags the
    // window as well as while the framework's title bar or border does.
    if (isOnDesktop() && juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
        placedByUser = true;
}

//==============================================================================
void StandaloneWindow::buttonClicked(juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem(audioSettingsItem, TRANS("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem(saveStateItem, TRANS("Save current state..."));
    menu.addItem(loadStateItem, TRANS("Load a saved state..."));
    menu.addSeparator();
    menu.addItem(resetStateItem, TRANS("Reset to default state"));
    const juce::Component::SafePointer<StandaloneWindow> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options(), [safe](int item) {
        if (auto* window = safe.getComponent(); window != nullptr && item != 0)
            window->optionPicked(item);
    });
}

void StandaloneWindow::optionPicked(int item)
{
    if (item == saveStateItem)
        askToSaveState();
    else if (item == loadStateItem)
        askToLoadState();
    else
        handleMenuResult(item);
}

juce::File StandaloneWindow::proposedStateFile(bool forSaving) const
{
    // The settings file is outside input: only a full path to a file counts.
    const auto last = settings != nullptr ? settings->getValue(lastStateFileKey) : juce::String();
    if (juce::File::isAbsolutePath(last))
    {
        const juce::File lastFile(last);
        if (forSaving ? lastFile.getParentDirectory().isDirectory() && !lastFile.isDirectory()
                      : lastFile.existsAsFile())
            return lastFile;
    }
    const auto named = stateFolder().getChildFile("Vesk state");
    return forSaving || named.existsAsFile() ? named : stateFolder();
}

void StandaloneWindow::askToSaveState()
{
    stateChooser = std::make_unique<juce::FileChooser>(TRANS("Save current state"), proposedStateFile(true));
    const int dialogFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                            | juce::FileBrowserComponent::warnAboutOverwriting;
    stateChooser->launchAsync(dialogFlags,
                              [this](const juce::FileChooser& chooser) { saveStateTo(chooser.getResult()); });
    careForStateDialog();
}

void StandaloneWindow::askToLoadState()
{
    stateChooser = std::make_unique<juce::FileChooser>(TRANS("Load a saved state"), proposedStateFile(false));
    const int dialogFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    stateChooser->launchAsync(dialogFlags,
                              [this](const juce::FileChooser& chooser) { loadStateFrom(chooser.getResult()); });
    careForStateDialog();
}

// The framework's own dialog (where the system has no native one) opens in a window of its own,
// modal: its keyboard is cared for as in Vesk's dialogs (see FileDialogKeyboard), the file-name
// box given the keys with the proposed name selected.
//
// That window can take the keys only once the window manager has shown it, which on a busy
// machine is later: the file-name box then gets none as the dialog opens, and when the window
// gets the system's focus the framework gives it to the window's first box that takes it, which
// was the folder's path, above the file name (typed names went into it and were lost). The
// path's label takes no focus of its own here, so the first is the file name; a click on the
// path, or Tab, still edits it in a box of its own.
void StandaloneWindow::careForStateDialog()
{
    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*>(juce::Component::getCurrentlyModalComponent());
    if (dialog == nullptr)
        return;
    stateDialogKeyboard.watch(*dialog);
    refuseFocusOfPathLabels(*dialog);
}

juce::AudioProcessor* StandaloneWindow::processorForStateFile(const juce::File& file)
{
    stateDialogKeyboard.stop();
    auto* processor = getAudioProcessor();
    if (file == juce::File() || processor == nullptr)
        return nullptr;
    if (settings != nullptr)
        settings->setValue(lastStateFileKey, file.getFullPathName());
    return processor;
}

void StandaloneWindow::saveStateTo(const juce::File& file)
{
    auto* processor = processorForStateFile(file);
    if (processor == nullptr)
        return;
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    if (!file.replaceWithData(state.getData(), state.getSize()))
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, TRANS("Error whilst saving"),
                                               TRANS("Couldn't write to the specified file!"));
}

void StandaloneWindow::loadStateFrom(const juce::File& file)
{
    auto* processor = processorForStateFile(file);
    if (processor == nullptr)
        return;
    juce::MemoryBlock state;
    if (file.loadFileAsData(state))
        processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    else
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, TRANS("Error whilst loading"),
                                               TRANS("Couldn't read from the specified file!"));
}

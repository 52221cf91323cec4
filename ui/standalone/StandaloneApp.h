#pragma once

#include "processor/SettingsFile.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <optional>

class StandaloneWindow;

// The Standalone app: the framework's own, but for where its window opens and what it writes.
// The framework sized the editor for the screen under the pointer and placed the window on the
// main screen (the first time) or at the stored place, each decided alone: a window could open
// centred on a small main screen with its title bar above it, or at a small screen's stored
// place sized for a large one, its lower part where there is no screen. Here the screen comes
// first (see StandaloneWindowPlace), and both the editor's scale and the window's place follow
// from it. Opening writes nothing: the window's place is written only once the user moved or
// sized the window (or, at a first start, the place it opened at), never a place a window
// manager gave it. Without a display it says so and ends with status 1.
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();
    ~StandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    void placeWindow();

    // The app's own settings (~/.config/Vesk.settings: the audio device, the plug-in's state,
    // the window's place), shared with other running apps as Vesk's own file is.
    std::unique_ptr<SettingsFile> appSettings;
    std::unique_ptr<StandaloneWindow> mainWindow;
    // The place to keep when the user does not place the window: the one stored, or else the
    // one it opened at.
    std::optional<juce::Point<int>> placeToKeep;
};

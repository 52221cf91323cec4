#include "ui/standalone/StandaloneApp.h"

#include "ui/editor/DravonAudioProcessorEditor.h"
#include "ui/editor/ScreenLayout.h"
#include "ui/editor/StandaloneWindowPlace.h"
#include "ui/standalone/StandaloneWindow.h"

#include <iostream>

namespace
{
// The framework app's keys for the window's place.
constexpr const char* placeXKey = "windowX";
constexpr const char* placeYKey = "windowY";
// A change of the app's settings is written this long after it, as the framework's did.
constexpr int appSettingsSaveDelayMs = 3000;
} // namespace

StandaloneApp::StandaloneApp()
    // Where the framework's app keeps it (not following XDG_CONFIG_HOME), so that a user's
    // audio device and state are found again.
    : appSettings(std::make_unique<SettingsFile>(juce::File("~/.config/Vesk.settings"), appSettingsSaveDelayMs))
{
}

StandaloneApp::~StandaloneApp() = default;

const juce::String StandaloneApp::getApplicationName() { return juce::CharPointer_UTF8(JucePlugin_Name); }

const juce::String StandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }

void StandaloneApp::initialise(const juce::String&)
{
    // Without a display the framework's window read a screen that is not there.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        const auto display = juce::SystemStats::getEnvironmentVariable("DISPLAY", {});
        std::cerr << "Vesk: no display to open its window on ("
                  << (display.isEmpty() ? juce::String("DISPLAY is not set")
                                        : "no X server answers at DISPLAY=" + display)
                  << "). Start Vesk from a desktop session." << std::endl;
        setApplicationReturnValue(1);
        quit();
        return;
    }

    const auto background =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    mainWindow = std::make_unique<StandaloneWindow>(getApplicationName(), background, appSettings.get());
    placeWindow();
    mainWindow->remakeNativeWindow();
    mainWindow->setVisible(true);
}

void StandaloneApp::placeWindow()
{
    std::optional<juce::Point<int>> stored;
    if (appSettings->containsKey(placeXKey) && appSettings->containsKey(placeYKey))
        stored = juce::Point<int>(appSettings->getIntValue(placeXKey), appSettings->getIntValue(placeYKey));

    placeToKeep = stored;
    const auto screen = StandaloneWindowPlace::screenFor(ScreenLayout::ofDesktop(), stored);
    if (!screen.has_value())
        return; // no screen known: the framework's place stands
    auto* processor = mainWindow->getAudioProcessor();
    if (auto* editor =
            dynamic_cast<DravonAudioProcessorEditor*>(processor != nullptr ? processor->getActiveEditor() : nullptr))
        editor->fitToScreen(screen); // the window takes its content's new size at once
    const auto bounds =
        StandaloneWindowPlace::boundsIn(*screen, { mainWindow->getWidth(), mainWindow->getHeight() }, stored);
    mainWindow->setBounds(bounds);
    // A first start keeps the place it opened at, so that the next one opens on the same screen.
    if (!placeToKeep.has_value())
        placeToKeep = bounds.getPosition();
}

void StandaloneApp::shutdown()
{
    if (mainWindow != nullptr)
    {
        const bool placedByUser = mainWindow->wasPlacedByUser();
        // The framework's window writes where it is as it goes: a window manager's place, too.
        mainWindow = nullptr;
        if (!placedByUser && placeToKeep.has_value())
        {
            appSettings->setValue(placeXKey, placeToKeep->x);
            appSettings->setValue(placeYKey, placeToKeep->y);
        }
    }
    appSettings->saveIfNeeded();
}

void StandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay(100, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}

// The framework's Standalone entry point makes this application.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }

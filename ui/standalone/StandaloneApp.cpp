#include "ui/standalone/StandaloneApp.h"

#include "ui/editor/DravonAudioProcessorEditor.h"
#include "ui/editor/ScreenLayout.h"
#include "ui/editor/StandaloneWindowPlace.h"

// The framework's standalone window and what it needs of the plug-in client.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <iostream>

StandaloneApp::StandaloneApp()
{
    // The framework app's settings file (~/.config/Vesk.settings: the audio device, the plug-in's
    // state, the window's place), kept as it was.
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    appProperties.setStorageParameters(options);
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
    mainWindow = std::make_unique<juce::StandaloneFilterWindow>(getApplicationName(), background,
                                                                appProperties.getUserSettings(), false);
    placeWindow();
    mainWindow->setVisible(true);
}

void StandaloneApp::placeWindow()
{
    auto* settings = appProperties.getUserSettings();
    std::optional<juce::Point<int>> stored;
    if (settings->containsKey("windowX") && settings->containsKey("windowY"))
        stored = juce::Point<int>(settings->getIntValue("windowX"), settings->getIntValue("windowY"));

    const auto screen = StandaloneWindowPlace::screenFor(ScreenLayout::ofDesktop(), stored);
    if (!screen.has_value())
        return; // no screen known: the framework's place stands
    auto* processor = mainWindow->getAudioProcessor();
    if (auto* editor =
            dynamic_cast<DravonAudioProcessorEditor*>(processor != nullptr ? processor->getActiveEditor() : nullptr))
        editor->fitToScreen(screen); // the window takes its content's new size at once
    mainWindow->setBounds(
        StandaloneWindowPlace::boundsIn(*screen, { mainWindow->getWidth(), mainWindow->getHeight() }, stored));
}

void StandaloneApp::shutdown()
{
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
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

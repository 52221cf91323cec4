#include "ui/standalone/StandaloneWindow.h"

StandaloneWindow::StandaloneWindow(const juce::String& title, juce::Colour background, juce::PropertySet* appSettings)
    : juce::StandaloneFilterWindow(title, background, appSettings, false)
{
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

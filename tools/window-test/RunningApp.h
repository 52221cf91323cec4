#pragma once

#include "tools/window-test/DesktopCommands.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>

// The app's shown top-level window, looked for until `timeoutMs` has passed.
std::optional<ScreenWindow> findAppWindow(int timeoutMs);

// The Standalone app started for a test on the X display, and what the test knows of its window.
class RunningApp
{
public:
    RunningApp(const juce::File& executable, const juce::File& screenFile);
    ~RunningApp();

    bool isStarted() const { return started; }
    bool isRunning() { return process.isRunning(); }
    bool waitForExit(int timeoutMs) { return process.waitForProcessToFinish(timeoutMs); }

    // Waits until the window shows an editor painted in `background` (the editor fills itself
    // with it) and returns the editor's bounds on the screen; `window` is the app's window then.
    juce::Rectangle<int> waitForEditor(juce::Colour background, int timeoutMs = 15000);

    // Points of the title bar that the framework draws above the editor at `editor`: its close
    // button (at its right end), and its middle, where the app's name is.
    juce::Point<int> closeButton(juce::Rectangle<int> editor) const;
    juce::Point<int> titleBar(juce::Rectangle<int> editor) const;

    ScreenWindow window;

private:
    juce::ChildProcess process;
    juce::File shotFile;
    bool started = false;
    juce::Rectangle<int> lastEditor;
};

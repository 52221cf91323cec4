#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

// What the window tests do on the X display through its command-line tools: run a command,
// send real clicks and keys with xdotool, find the windows shown, and wait for a condition.

// A window on the screen: its X id and its bounds.
struct ScreenWindow
{
    juce::String id;
    juce::Rectangle<int> bounds;
};

void pause(int ms);

// Runs a command to its end (ended after `timeoutMs`) and returns what it printed.
juce::String runCommand(const juce::StringArray& command, int timeoutMs = 10000);

void xdotool(const juce::StringArray& arguments);

// The shown windows whose name matches `namePattern` (a regular expression) and that have a
// size, in the order xdotool lists them.
std::vector<ScreenWindow> findShownWindows(const juce::String& namePattern);

// The popup menus shown, each a window of its own named "menu".
std::vector<ScreenWindow> findMenus();

// Makes the framework's drawn file dialog the one this process and the programs it starts
// show: `folder` is made a search path of its own, holding every program of the current one
// but the desktop's dialog programs (zenity, kdialog), and PATH is set to it. The framework
// runs one of those wherever it finds one on the search path. Says whether it could.
bool hideDesktopFileDialogs(const juce::File& folder);

// Asks again every 150 ms until `holds` answers true, at most `attempts` times; says whether
// it did.
bool eventually(const std::function<bool()>& holds, int attempts = 20);

// Whether the window manager stacks window `upper` above window `lower` (ids as xdotool gives
// them), by its list of the windows it manages in their stacking order.
bool stackedAbove(const juce::String& upper, const juce::String& lower);

// How many of the processes named `names` that process `parent` started have ended and were
// never waited for (<defunct>).
int deadChildrenOf(int parent, const juce::StringArray& names);

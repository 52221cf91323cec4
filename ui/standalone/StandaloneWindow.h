#pragma once

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

// The framework's standalone window and what it needs of the plug-in client.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

// The Standalone app's window: the framework's, but for knowing whether the user placed it.
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    // As the framework's window, its settings (`settings`, not owned) being the app's own file.
    StandaloneWindow(const juce::String& title, juce::Colour background, juce::PropertySet* settings);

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
    void notePlacement();

    bool placedByUser = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandaloneWindow)
};

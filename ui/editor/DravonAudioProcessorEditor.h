#pragma once

#include "ui/editor/DravonContent.h"
#include "ui/editor/ScreenLayout.h"
#include "ui/kit/DravonLook.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class EditorAccess;

// The window the host opens. Its content is laid out on a fixed 1280 x 820 canvas and shown
// whole through one uniform scale (0.6 to 1.6), the largest that fits the window; the window
// asks its host to keep the canvas's ratio, and where a host does not, the rest of the window
// shows the background. It remembers its scale and the colour theme in the per-user settings
// file ("scale", "style"), and loads an audio file dropped on it as the song, or as the
// reference when dropped on the reference card.
class DravonAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::FileDragAndDropTarget
{
public:
    static constexpr double minScale = 0.6;
    static constexpr double maxScale = 1.6;
    // The largest scale chosen automatically, and the scale when no display is known.
    static constexpr double automaticScaleLimit = 1.15;

    // Where the editor learns of the desktop's screens and the mouse pointer.
    using ScreenSource = std::function<ScreenLayout()>;

    // For the audio processor the host talks to, through what the editor may use of it; fitted
    // to the screen under the mouse pointer, where the user has just clicked to open it.
    DravonAudioProcessorEditor(juce::AudioProcessor& audioProcessor, EditorAccess& processor);

    // With the screens given by `screens` instead of asked of the desktop.
    DravonAudioProcessorEditor(juce::AudioProcessor& audioProcessor, EditorAccess& processor, ScreenSource screens);

    // As on one screen whose user area is `userArea` (the part the task bar leaves free), or on
    // none for nullopt.
    DravonAudioProcessorEditor(juce::AudioProcessor& audioProcessor, EditorAccess& processor,
                               std::optional<juce::Rectangle<int>> userArea);

    ~DravonAudioProcessorEditor() override;

    // The stored scale when it lies in 0.6..1.6 and its window leaves 60 px of the user area's
    // width and 90 px of its height free; a stored scale too large for that, the largest that
    // does (not below 0.6); no usable stored scale, the largest that does up to 1.15.
    static double chooseScale(double storedScale, std::optional<juce::Rectangle<int>> userArea);

    // The scale that shows the whole canvas in a window of this size.
    static double canvasScaleFor(int width, int height);

    // The window size for a scale, each side rounded with halves away from zero.
    static juce::Point<int> windowSizeFor(double scale);

    // The window opens on another screen than the one under the pointer (the Standalone app
    // opens where it was closed): the stored scale is fitted to the user area of that screen
    // instead. Like the first fit, this stores nothing.
    void fitToScreen(std::optional<juce::Rectangle<int>> userArea);

    // A scale picked from the settings menu: stored as picked. The window never grows past the
    // screen it is on: a scale that screen cannot hold shows the largest that fits, by the rule
    // of the opening fit. The app's own window (the Standalone's) is moved to lie whole on its
    // screen; a host's window, which the host places, grows only as far as the screen reaches
    // from where it is. What the window then shows is not stored: the host's answer (which may
    // be to keep its size) until the user drags a size.
    void showPickedScale(double scale);

    void parentHierarchyChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    DravonContent& getContent() noexcept { return *content; }
    zui::DravonLook& getLook() noexcept { return look; }

private:
    // The scale the canvas is shown at in the window as it is now.
    float canvasScale() const;
    // Sizes the window for `scale` as it opens; that size is no choice of the user's to store.
    void openAtScale(double scale);
    bool isOpeningSize() const;
    // Whether the size the window now shows is one the user gave it, to be stored.
    bool isUsersSize();
    // The app's own window around the editor (the Standalone's), which the editor may move;
    // nullptr in a host's window.
    juce::ResizableWindow* appWindow();

    EditorAccess& processor;
    zui::DravonLook look;
    std::unique_ptr<DravonContent> content;
    bool ready = false;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    ScreenSource screens;
    // The size the window asked for as it opened, until it first shows another: a host that
    // sizes its window to it (give or take its rounding) is not the user choosing a size.
    std::optional<juce::Point<int>> openingSize;
    // A size was picked from the menu, and the host's answer to it is not the user's.
    bool awaitingPickAnswer = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DravonAudioProcessorEditor)
};

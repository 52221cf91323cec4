#pragma once

#include "ui/editor/DravonContent.h"
#include "ui/kit/DravonLook.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class EditorAccess;

// The window the host opens. Its content is laid out on a fixed 1280 x 820 canvas and shown
// through one uniform scale (0.6 to 1.6) with the canvas's ratio kept; the window remembers
// its scale and the colour theme in the per-user settings file ("scale", "style"), and loads
// an audio file dropped on it as the song, or as the reference when dropped on the reference
// card.
class DravonAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::FileDragAndDropTarget
{
public:
    static constexpr double minScale = 0.6;
    static constexpr double maxScale = 1.6;
    // The largest scale chosen automatically, and the scale when no main display is known.
    static constexpr double automaticScaleLimit = 1.15;

    // For the audio processor the host talks to, through what the editor may use of it.
    DravonAudioProcessorEditor(juce::AudioProcessor& audioProcessor, EditorAccess& processor);

    // With the main display's user area given (the part the task bar leaves free; nullopt
    // when no main display is known) instead of asking the desktop.
    DravonAudioProcessorEditor(juce::AudioProcessor& audioProcessor, EditorAccess& processor,
                               std::optional<juce::Rectangle<int>> userArea);

    ~DravonAudioProcessorEditor() override;

    // The stored scale when it lies in 0.6..1.6, otherwise one chosen for the user area: the
    // largest (up to 1.15) that leaves 60 px of its width and 90 px of its height free.
    static double chooseScale(double storedScale, std::optional<juce::Rectangle<int>> userArea);

    // The window size for a scale, each side rounded with halves away from zero.
    static juce::Point<int> windowSizeFor(double scale);

    // The user area of the desktop's main display; nullopt when there is none.
    static std::optional<juce::Rectangle<int>> mainDisplayUserArea();

    void parentHierarchyChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    DravonContent& getContent() noexcept { return *content; }
    zui::DravonLook& getLook() noexcept { return look; }

private:
    EditorAccess& processor;
    zui::DravonLook look;
    std::unique_ptr<DravonContent> content;
    bool ready = false;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DravonAudioProcessorEditor)
};

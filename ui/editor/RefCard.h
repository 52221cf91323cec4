#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The reference track in the header: a "REFERENCE" caption, the track's name and a line of
// information, and a Hear button to audition it level-matched. While no reference is loaded
// a dashed border marks it as a place to click or drop a track. The poll feeds it through
// setState; the content wires the click and the Hear button.
class RefCard : public juce::Component, public juce::SettableTooltipClient
{
public:
    RefCard();
    ~RefCard() override;

    // Stores the texts and shows the Hear button exactly when a reference is loaded;
    // repaints only when something changed, so the poll may call it on every tick.
    void setState(const juce::String& name, const juce::String& info, bool hasReference);

    void mouseUp(const juce::MouseEvent& event) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

    // A plain click on the card (not a drag).
    std::function<void()> onClick;
    // Toggled by the poll from the processor's reference audition; never by itself.
    juce::TextButton hearButton;

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getInfo() const noexcept { return info; }

private:
    juce::String name, info;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RefCard)
};

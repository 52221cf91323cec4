#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The settings button of the header: a rounded square with a cog, darker while pressed and
// lighter under the mouse.
class CogButton : public juce::Button
{
public:
    explicit CogButton(const juce::String& name);
    ~CogButton() override;

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CogButton)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The content's keyboard traversal. Tab and Shift-Tab move between text boxes as usual, but
// nothing is ever picked as the default: the framework asks for a default component when the
// window opens or gets the system focus back and when a click lands on something that takes no
// keys (a card, an empty spot), and the answer "nothing" leaves the keys where they were,
// instead of handing them to the first text box (the coach's report) in the window.
class NoImplicitFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent(juce::Component* parentComponent) override;
};

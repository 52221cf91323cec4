#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zui
{
// The window's buttons, sliders and lists are worked with the mouse. None of them takes the
// keyboard focus, neither when it is clicked nor when the window opens, so Return, Space and
// the other keys stay with the host (or with a text box, dialog or menu of ours that has
// them): a Return meant for the host must never press the button clicked last.
void leaveKeysToHost(juce::Component& control);
} // namespace zui

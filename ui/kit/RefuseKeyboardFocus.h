#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zui
{
// The window's buttons, sliders and lists are worked with the mouse. None of them takes the
// keyboard focus, neither when it is clicked nor when the window opens, so no key presses a
// button the user did not aim it at: Return or Space after a click never presses the button
// clicked last, nor at the start the window's first button. Text boxes, dialogs and menus keep
// the keys they are given.
//
// This does not hand keys back to the host: on Linux the framework gives the plug-in's window
// the system's keyboard focus on every click in it, and keys typed then reach the window (and
// go unused there) rather than the host.
void refuseKeyboardFocus(juce::Component& control);
} // namespace zui

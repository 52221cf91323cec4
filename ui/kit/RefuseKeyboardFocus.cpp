/*
 * Clears both focus flags, so neither a click nor focus traversal gives the control keys.
 */
#include "ui/kit/RefuseKeyboardFocus.h"

namespace zui
{
void refuseKeyboardFocus(juce::Component& control)
{
    control.setWantsKeyboardFocus(false);
    control.setMouseClickGrabsKeyboardFocus(false);
}
} // namespace zui

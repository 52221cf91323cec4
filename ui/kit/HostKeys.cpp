/*
 * Turns off both ways a control could take the keyboard focus.
 */
#include "ui/kit/HostKeys.h"

namespace zui
{
void leaveKeysToHost(juce::Component& control)
{
    control.setWantsKeyboardFocus(false);
    control.setMouseClickGrabsKeyboardFocus(false);
}
} // namespace zui

/*
 * Answers every request for a default focus component with nullptr.
 */
#include "ui/editor/NoImplicitFocusTraverser.h"

juce::Component* NoImplicitFocusTraverser::getDefaultComponent(juce::Component*) { return nullptr; }

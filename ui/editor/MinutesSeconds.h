#pragma once

#include <juce_core/juce_core.h>

// A time as whole minutes (unpadded, unlimited), a colon and whole seconds padded to two
// digits; both parts truncate, and a negative or non-finite time shows as 0:00 (-3 gives
// 0:00, 59.99 gives 0:59, 75.9 gives 1:15, 3725 gives 62:05).
juce::String formatMinutesSeconds(double seconds);

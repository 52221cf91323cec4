#pragma once

#include <cstdint>

// The tonal character the user picks, in the order of the character parameter's choices.
// AssistChoices holds it as a plain int32; any other value counts as "Balanced".
enum class CharacterChoice : std::int32_t
{
    warm = 0,
    balanced = 1,
    bright = 2
};

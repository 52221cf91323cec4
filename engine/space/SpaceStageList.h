#pragma once

#include "engine/space/SpaceFilterStage.h"

#include <array>
#include <cstdint>

// The filter stages of a Space place, in processing order. Fixed capacity so that a
// profile can be copied on the audio thread (a change of place) without allocating.
class SpaceStageList
{
public:
    static constexpr std::int32_t capacity = 8;

    // Appends a stage; a stage beyond the capacity is refused (returns false).
    bool add(const SpaceFilterStage& stage) noexcept
    {
        if (count >= capacity)
            return false;
        items[static_cast<std::size_t>(count++)] = stage;
        return true;
    }

    std::int32_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }

    const SpaceFilterStage& operator[](std::int32_t index) const noexcept
    {
        return items[static_cast<std::size_t>(index)];
    }

    const SpaceFilterStage* begin() const noexcept { return items.data(); }
    const SpaceFilterStage* end() const noexcept { return items.data() + count; }

private:
    std::array<SpaceFilterStage, capacity> items {};
    std::int32_t count = 0;
};

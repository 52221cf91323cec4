#pragma once

#include <memory>

struct TrackSlot;

// The loaded song and reference, copied together under the track lock; either may be empty.
struct LoadedTracks
{
    std::shared_ptr<TrackSlot> song;
    std::shared_ptr<TrackSlot> reference;
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A host transport the tests start and stop; it can also report no position at all.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    bool playing = false;
    bool reportsPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!reportsPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying(playing);
        return info;
    }
};

#pragma once

#include "processor/DravonAudioProcessor.h"

// What the gallery shows, prepared once for all themes: parameter values that put each
// control in a telling state.
class GalleryData
{
public:
    explicit GalleryData(DravonAudioProcessor& processor);
};

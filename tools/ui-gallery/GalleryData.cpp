#include "tools/ui-gallery/GalleryData.h"

#include <utility>

GalleryData::GalleryData(DravonAudioProcessor& processor)
{
    const std::pair<const char*, float> values[] {
        { "sat_drive", 0.0f },  // a knob at its minimum
        { "sp_amt", 50.0f },    // at the middle
        { "lim_clip", 100.0f }, // at its maximum
        { "lim_push", -6.0f },  // bipolar, below the middle
        { "st_width", 150.0f }, // a band accent
        { "tb_0", 3.0f },       { "tb_1", 2.0f },     { "tb_2", 0.5f },   { "tb_3", -1.5f },
        { "tb_4", -2.5f },      { "tb_5", 0.0f },     { "tb_6", 1.0f },   { "tb_7", 2.5f },
        { "tb_8", 4.0f },       { "tb_9", 6.0f },     { "mb_on", 0.0f },  { "lim_on", 1.0f },
        { "sat_on", 1.0f },     { "sat_type", 1.0f }, { "dither", 2.0f }, { "as_loud", 3.0f },
    };
    for (const auto& [id, value] : values)
        processor.setParameterValue(id, value);
}

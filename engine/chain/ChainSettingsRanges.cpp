#include "engine/chain/ChainSettingsRanges.h"

#include <algorithm>
#include <cmath>

double ChainSettingsRanges::Range::limit(double x, double fallback) const noexcept
{
    return std::isfinite(x) ? std::clamp(x, min, max) : fallback;
}

const std::vector<ChainSettingsRanges::Field>& ChainSettingsRanges::fields()
{
    using R = ChainSettingsRanges;
    using S = ChainSettings;
    static const std::vector<Field> list {
        { "inputTrimDb", [](S& s) { return &s.inputTrimDb; }, R::inputTrimDb },
        { "toneGainDb[0]", [](S& s) { return &s.toneGainDb[0]; }, R::toneGainDb },
        { "toneGainDb[1]", [](S& s) { return &s.toneGainDb[1]; }, R::toneGainDb },
        { "toneGainDb[2]", [](S& s) { return &s.toneGainDb[2]; }, R::toneGainDb },
        { "toneGainDb[3]", [](S& s) { return &s.toneGainDb[3]; }, R::toneGainDb },
        { "toneGainDb[4]", [](S& s) { return &s.toneGainDb[4]; }, R::toneGainDb },
        { "toneGainDb[5]", [](S& s) { return &s.toneGainDb[5]; }, R::toneGainDb },
        { "toneGainDb[6]", [](S& s) { return &s.toneGainDb[6]; }, R::toneGainDb },
        { "toneGainDb[7]", [](S& s) { return &s.toneGainDb[7]; }, R::toneGainDb },
        { "toneGainDb[8]", [](S& s) { return &s.toneGainDb[8]; }, R::toneGainDb },
        { "toneGainDb[9]", [](S& s) { return &s.toneGainDb[9]; }, R::toneGainDb },
        { "toneAmount", [](S& s) { return &s.toneAmount; }, R::toneAmount },

        { "eq.lowCutHz", [](S& s) { return &s.eq.lowCutHz; }, R::lowCutHz },
        { "eq.lowShelfHz", [](S& s) { return &s.eq.lowShelfHz; }, R::lowShelfHz },
        { "eq.lowShelfDb", [](S& s) { return &s.eq.lowShelfDb; }, R::eqGainDb },
        { "eq.bellHz[0]", [](S& s) { return &s.eq.bellHz[0]; }, R::bellHz },
        { "eq.bellDb[0]", [](S& s) { return &s.eq.bellDb[0]; }, R::eqGainDb },
        { "eq.bellQ[0]", [](S& s) { return &s.eq.bellQ[0]; }, R::bellQ },
        { "eq.bellHz[1]", [](S& s) { return &s.eq.bellHz[1]; }, R::bellHz },
        { "eq.bellDb[1]", [](S& s) { return &s.eq.bellDb[1]; }, R::eqGainDb },
        { "eq.bellQ[1]", [](S& s) { return &s.eq.bellQ[1]; }, R::bellQ },
        { "eq.bellHz[2]", [](S& s) { return &s.eq.bellHz[2]; }, R::bellHz },
        { "eq.bellDb[2]", [](S& s) { return &s.eq.bellDb[2]; }, R::eqGainDb },
        { "eq.bellQ[2]", [](S& s) { return &s.eq.bellQ[2]; }, R::bellQ },
        { "eq.highShelfHz", [](S& s) { return &s.eq.highShelfHz; }, R::highShelfHz },
        { "eq.highShelfDb", [](S& s) { return &s.eq.highShelfDb; }, R::eqGainDb },

        { "bassMonoHz", [](S& s) { return &s.bassMonoHz; }, R::bassMonoHz },
        { "width", [](S& s) { return &s.width; }, R::width },

        { "multiband.split1Hz", [](S& s) { return &s.multiband.split1Hz; }, R::split1Hz },
        { "multiband.split2Hz", [](S& s) { return &s.multiband.split2Hz; }, R::split2Hz },
        { "multiband.mix", [](S& s) { return &s.multiband.mix; }, R::fraction },
        { "multiband.band[0].thresholdDb", [](S& s) { return &s.multiband.band[0].thresholdDb; }, R::bandThresholdDb },
        { "multiband.band[0].ratio", [](S& s) { return &s.multiband.band[0].ratio; }, R::ratio },
        { "multiband.band[0].attackMs", [](S& s) { return &s.multiband.band[0].attackMs; }, R::bandAttackMs },
        { "multiband.band[0].releaseMs", [](S& s) { return &s.multiband.band[0].releaseMs; }, R::bandReleaseMs },
        { "multiband.bandGainDb[0]", [](S& s) { return &s.multiband.bandGainDb[0]; }, R::bandGainDb },
        { "multiband.band[1].thresholdDb", [](S& s) { return &s.multiband.band[1].thresholdDb; }, R::bandThresholdDb },
        { "multiband.band[1].ratio", [](S& s) { return &s.multiband.band[1].ratio; }, R::ratio },
        { "multiband.band[1].attackMs", [](S& s) { return &s.multiband.band[1].attackMs; }, R::bandAttackMs },
        { "multiband.band[1].releaseMs", [](S& s) { return &s.multiband.band[1].releaseMs; }, R::bandReleaseMs },
        { "multiband.bandGainDb[1]", [](S& s) { return &s.multiband.bandGainDb[1]; }, R::bandGainDb },
        { "multiband.band[2].thresholdDb", [](S& s) { return &s.multiband.band[2].thresholdDb; }, R::bandThresholdDb },
        { "multiband.band[2].ratio", [](S& s) { return &s.multiband.band[2].ratio; }, R::ratio },
        { "multiband.band[2].attackMs", [](S& s) { return &s.multiband.band[2].attackMs; }, R::bandAttackMs },
        { "multiband.band[2].releaseMs", [](S& s) { return &s.multiband.band[2].releaseMs; }, R::bandReleaseMs },
        { "multiband.bandGainDb[2]", [](S& s) { return &s.multiband.bandGainDb[2]; }, R::bandGainDb },

        { "glue.thresholdDb", [](S& s) { return &s.glue.thresholdDb; }, R::glueThresholdDb },
        { "glue.ratio", [](S& s) { return &s.glue.ratio; }, R::ratio },
        { "glue.attackMs", [](S& s) { return &s.glue.attackMs; }, R::glueAttackMs },
        { "glue.releaseMs", [](S& s) { return &s.glue.releaseMs; }, R::glueReleaseMs },
        { "glue.mix", [](S& s) { return &s.glue.mix; }, R::fraction },
        { "glue.sidechainHz", [](S& s) { return &s.glue.sidechainHz; }, R::glueSidechainHz },
        { "glue.makeupDb", [](S& s) { return &s.glue.makeupDb; }, R::glueMakeupDb },

        { "driveDb", [](S& s) { return &s.driveDb; }, R::driveDb },
        { "warmthMix", [](S& s) { return &s.warmthMix; }, R::fraction },
        { "pushDb", [](S& s) { return &s.pushDb; }, R::pushDb },
        { "ceilingDbtp", [](S& s) { return &s.ceilingDbtp; }, R::ceilingDbtp },
        { "limiterReleaseMs", [](S& s) { return &s.limiterReleaseMs; }, R::limiterReleaseMs },
        { "clipperAmount", [](S& s) { return &s.clipperAmount; }, R::fraction },
        { "spaceAmount", [](S& s) { return &s.spaceAmount; }, R::fraction },
        { "spaceMix", [](S& s) { return &s.spaceMix; }, R::fraction },
    };
    return list;
}

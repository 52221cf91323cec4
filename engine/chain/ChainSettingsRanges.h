#pragma once

#include "engine/chain/ChainSettings.h"

#include <vector>

// The values the user can set the chain's settings to: the host parameters' ranges in the
// engine's units (fractions where the parameters show percent). The planner keeps every
// value it plans within them, so that the master it measured and reported is the master the
// user hears. The processor checks its parameter table against this one in a test; the
// engine itself knows nothing of parameters.
struct ChainSettingsRanges
{
    struct Range
    {
        double min = 0.0;
        double max = 0.0;

        // x limited to the range; fallback when x is not a number.
        double limit(double x, double fallback) const noexcept;
    };

    static constexpr Range inputTrimDb { -24.0, 24.0 };
    static constexpr Range toneGainDb { -12.0, 12.0 };
    static constexpr Range toneAmount { 0.0, 1.5 };

    static constexpr Range lowCutHz { 10.0, 300.0 };
    static constexpr Range lowShelfHz { 20.0, 500.0 };
    static constexpr Range bellHz { 30.0, 18000.0 };
    static constexpr Range bellQ { 0.3, 6.0 };
    static constexpr Range highShelfHz { 1000.0, 20000.0 };
    static constexpr Range eqGainDb { -12.0, 12.0 }; // the shelves' and bells' gains

    static constexpr Range bassMonoHz { 0.0, 300.0 };
    static constexpr Range width { 0.0, 2.0 };

    static constexpr Range split1Hz { 40.0, 1000.0 };
    static constexpr Range split2Hz { 1000.0, 12000.0 };
    static constexpr Range bandThresholdDb { -60.0, 0.0 };
    static constexpr Range ratio { 1.0, 10.0 }; // the bands' and the glue's
    static constexpr Range bandAttackMs { 0.1, 200.0 };
    static constexpr Range bandReleaseMs { 10.0, 2000.0 };
    static constexpr Range bandGainDb { -12.0, 12.0 };

    static constexpr Range glueThresholdDb { -40.0, 0.0 };
    static constexpr Range glueAttackMs { 0.1, 100.0 };
    static constexpr Range glueReleaseMs { 10.0, 1500.0 };
    static constexpr Range glueSidechainHz { 20.0, 300.0 };
    static constexpr Range glueMakeupDb { -6.0, 12.0 };

    static constexpr Range driveDb { 0.0, 18.0 };
    static constexpr Range pushDb { -12.0, 24.0 };
    static constexpr Range ceilingDbtp { -6.0, 0.0 };
    static constexpr Range limiterReleaseMs { 5.0, 1000.0 };

    static constexpr Range fraction { 0.0, 1.0 }; // the mixes, the clipper and the Space amount

    // One number of a ChainSettings with its range.
    struct Field
    {
        const char* name;
        double* (*of)(ChainSettings&);
        Range range;
    };

    // Every number of a ChainSettings that the user sets, with its range; the fixed
    // detector settings (knees, detector times, the bands' make-up) are not among them.
    static const std::vector<Field>& fields();
};

// The parameter table against the engine's ranges and the composed identifiers; Master It's
// write-back read back field by field. The parameters the table makes (identifiers, names,
// order, ranges, defaults and texts) are checked against the product's own list in
// ParameterLayoutTest.cpp, and which of them Master It writes in ParameterBridgeTest.cpp.
#include "processor/ParameterTable.h"
#include "engine/chain/ChainSettingsRanges.h"
#include "processor/DravonAudioProcessor.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>

namespace
{
using Row = ParameterTable::Row;

const Row& rowFeeding(ChainSettings& probe, const double* field)
{
    const auto index = ParameterTable::indexOfField(probe, field);
    EXPECT_LT(index, ParameterTable::size);
    return ParameterTable::rows()[std::min(index, ParameterTable::size - 1)];
}

// Parameter units per engine unit, from the two ranges alone (100 where the parameter
// shows percent of a fraction).
double unitsPerEngineUnit(const Row& row, const ChainSettingsRanges::Range& range)
{
    return range.max != 0.0 ? static_cast<double>(row.range.end) / range.max
                            : static_cast<double>(row.range.start) / range.min;
}
} // namespace

TEST(ParameterTable, RangesAreTheEnginesRanges)
{
    // Every number of the chain's settings that a parameter feeds has a range in the engine
    // (the planner keeps its plans within them) and the parameter spans exactly that range.
    ChainSettings probe;
    std::set<std::size_t> matched;
    for (const auto& field : ChainSettingsRanges::fields())
    {
        SCOPED_TRACE(field.name);
        const auto index = ParameterTable::indexOfField(probe, field.of(probe));
        ASSERT_LT(index, ParameterTable::size);
        EXPECT_TRUE(matched.insert(index).second);
        const auto& row = ParameterTable::rows()[index];
        const bool percent = row.field.conversion == ParameterTable::Field::Conversion::percent;
        const double scale = percent ? 100.0 : 1.0;
        EXPECT_FLOAT_EQ(row.range.start, static_cast<float>(field.range.min * scale));
        EXPECT_FLOAT_EQ(row.range.end, static_cast<float>(field.range.max * scale));
    }
    for (std::size_t i = 0; i < ParameterTable::size; ++i)
    {
        if (ParameterTable::rows()[i].field.number != nullptr)
        {
            EXPECT_EQ(matched.count(i), 1u) << ParameterTable::rows()[i].id << " has no range in the engine";
        }
    }
}

TEST(ParameterTable, ComposedIdentifiersNameTheRowsOfTheirFields)
{
    ChainSettings s;
    for (int band = 0; band < 10; ++band)
    {
        const auto& row = rowFeeding(s, &s.toneGainDb[band]);
        EXPECT_EQ(toneBandParamId(band), row.id);
        EXPECT_EQ(toneBandParamName(band), row.name);
    }
    for (int bell = 0; bell < 3; ++bell)
    {
        EXPECT_EQ(bellParamId(bell + 1, "f"), rowFeeding(s, &s.eq.bellHz[bell]).id);
        EXPECT_EQ(bellParamId(bell + 1, "g"), rowFeeding(s, &s.eq.bellDb[bell]).id);
        EXPECT_EQ(bellParamId(bell + 1, "q"), rowFeeding(s, &s.eq.bellQ[bell]).id);
    }
    for (int band = 0; band < 3; ++band)
    {
        auto& c = s.multiband.band[band];
        EXPECT_EQ(bandParamId(band, "thr"), rowFeeding(s, &c.thresholdDb).id);
        EXPECT_EQ(bandParamId(band, "ratio"), rowFeeding(s, &c.ratio).id);
        EXPECT_EQ(bandParamId(band, "att"), rowFeeding(s, &c.attackMs).id);
        EXPECT_EQ(bandParamId(band, "rel"), rowFeeding(s, &c.releaseMs).id);
        EXPECT_EQ(bandParamId(band, "gain"), rowFeeding(s, &s.multiband.bandGainDb[band]).id);
    }
}

TEST(ParameterTable, MasterItWriteBackReadsBackFieldByField)
{
    // Random plans inside the ranges, written as Master It writes them and read back as the
    // audio thread reads them: every field Master It sets comes back as the parameter's own
    // snapping made of it, every other field keeps what the user had.
    DravonAudioProcessor processor;
    processor.setParameterValue("eq_b2_q", 2.5f);
    processor.setParameterValue("sp_mode", 4.0f);
    processor.setParameterValue("dither", 2.0f);
    ChainSettings before = processor.getChainSettings();

    ChainSettings probe;
    const auto keptByMasterIt = [&probe](const double* field) {
        const double* kept[] { &probe.eq.lowShelfHz, &probe.eq.bellHz[0], &probe.eq.bellHz[1], &probe.eq.bellHz[2],
                               &probe.eq.bellQ[0],   &probe.eq.bellQ[1],  &probe.eq.bellQ[2],  &probe.eq.highShelfHz,
                               &probe.spaceAmount,   &probe.spaceMix };
        return std::find(std::begin(kept), std::end(kept), field) != std::end(kept);
    };

    std::mt19937 random(12);
    std::bernoulli_distribution coin(0.5);
    for (int trial = 0; trial < 40; ++trial)
    {
        SCOPED_TRACE(trial);
        ChainSettings plan;
        for (const auto& field : ChainSettingsRanges::fields())
            *field.of(plan) = std::uniform_real_distribution<double>(field.range.min, field.range.max)(random);
        for (bool* flag : { &plan.eq.lowCut24, &plan.multibandOn, &plan.glueOn, &plan.glue.autoRelease, &plan.warmthOn,
                            &plan.limiterOn, &plan.limiterAutoRelease })
            *flag = coin(random);
        plan.warmthType = std::uniform_int_distribution<std::int32_t>(0, 2)(random);
        plan.spaceMode = 9;
        plan.ditherBits = 24;

        processor.applyMasterResult(plan);
        ChainSettings back = processor.getChainSettings();

        for (const auto& field : ChainSettingsRanges::fields())
        {
            SCOPED_TRACE(field.name);
            const double actual = *field.of(back);
            if (keptByMasterIt(field.of(probe)))
            {
                EXPECT_EQ(actual, *field.of(before));
                continue;
            }
            const auto& row = rowFeeding(probe, field.of(probe));
            auto* parameter = processor.parameters.getParameter(row.id);
            ASSERT_NE(parameter, nullptr);
            const double scale = unitsPerEngineUnit(row, field.range);
            const float written = static_cast<float>(*field.of(plan) * scale);
            const float snapped = parameter->convertFrom0to1(parameter->convertTo0to1(written));
            // The parameter holds the plan's value as its own snapping makes it (the
            // logarithmic maps round in single precision on the way)...
            const float held = processor.parameters.getRawParameterValue(row.id)->load();
            EXPECT_FLOAT_EQ(held, snapped);
            // ...and the chain's settings carry exactly what the parameter holds.
            EXPECT_EQ(actual, static_cast<double>(held) / scale);
        }
        EXPECT_EQ(back.eq.lowCut24, plan.eq.lowCut24);
        EXPECT_EQ(back.multibandOn, plan.multibandOn);
        EXPECT_EQ(back.glueOn, plan.glueOn);
        EXPECT_EQ(back.glue.autoRelease, plan.glue.autoRelease);
        EXPECT_EQ(back.warmthOn, plan.warmthOn);
        EXPECT_EQ(back.limiterOn, plan.limiterOn);
        EXPECT_EQ(back.limiterAutoRelease, plan.limiterAutoRelease);
        EXPECT_EQ(back.warmthType, plan.warmthType);
        // Space and dither stay as the user set them; the detector settings are fixed.
        EXPECT_EQ(back.spaceMode, before.spaceMode);
        EXPECT_EQ(back.ditherBits, before.ditherBits);
        for (int band = 0; band < 3; ++band)
        {
            EXPECT_EQ(back.multiband.band[band].kneeDb, before.multiband.band[band].kneeDb);
            EXPECT_EQ(back.multiband.band[band].rmsMs, before.multiband.band[band].rmsMs);
        }
        EXPECT_EQ(back.glue.kneeDb, before.glue.kneeDb);
        EXPECT_EQ(back.glue.rmsMs, before.glue.rmsMs);
    }
}

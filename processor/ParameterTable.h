#pragma once

#include "engine/chain/ChainSettings.h"
#include "engine/planner/AssistChoices.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The plug-in's 75 host parameters, each declared once, in host order: identifier, name,
// range, default, value text, the field of the engine's records it feeds and whether
// Master It writes it. The layout, the per-block reader, the Master It write-back, Undo and
// the coach's fixes are all made from this table, so a parameter cannot be known to one of
// them and missing from another.
class ParameterTable
{
public:
    enum class Kind
    {
        linear,       // start..end in steps, with a skew
        logFrequency, // continuous, mapped logarithmically from start to end
        toggle,
        choice
    };

    struct Range
    {
        Kind kind = Kind::linear;
        float start = 0.0f, end = 1.0f, step = 0.0f, skew = 1.0f;
        juce::StringArray (*choices)() = nullptr; // the names of a choice list
    };

    enum class TextKind
    {
        none,      // the framework's own texts (switches and lists)
        unit,      // the number with `decimals` decimals and the unit
        frequency, // Hz below 1 kHz, kHz from there on
        lowCut,    // "Off" at the bottom of the range, whole Hz above
        bassMono   // "Off" below 20 Hz, whole Hz from there on
    };

    struct Text
    {
        TextKind kind = TextKind::none;
        const char* unit = "";
        int decimals = 0;
    };

    // Where a parameter's plain value goes, and how it is converted on the way there (read)
    // and back (written by Master It, Undo and the coach).
    struct Field
    {
        enum class Conversion
        {
            asIs,      // the plain value in the field's own unit
            percent,   // percent in the parameter, a fraction in the field
            toggle,    // above 0.5 is on; written as 1 or 0
            index,     // a list index, rounded to the nearest whole number
            ditherBits // the Dither list: 1 is 24 bits, 2 is 16 bits, anything else off
        };

        Conversion conversion = Conversion::asIs;
        // Exactly one of these is set.
        double* (*number)(ChainSettings&) = nullptr;
        bool* (*flag)(ChainSettings&) = nullptr;
        std::int32_t* (*whole)(ChainSettings&) = nullptr;
        double* (*choiceNumber)(AssistChoices&) = nullptr;
        std::int32_t* (*choiceWhole)(AssistChoices&) = nullptr;

        // The Master It choices feed the planner's input rather than the chain.
        bool feedsAssistChoices() const noexcept { return choiceNumber != nullptr || choiceWhole != nullptr; }

        // Stores a plain value into the field of a row that feeds the chain. In the header:
        // the audio thread runs it for every parameter of every block.
        void read(double plain, ChainSettings& settings) const noexcept
        {
            switch (conversion)
            {
                case Conversion::asIs:
                    *number(settings) = plain;
                    break;
                case Conversion::percent:
                    *number(settings) = plain / 100.0;
                    break;
                case Conversion::toggle:
                    *flag(settings) = plain > 0.5;
                    break;
                case Conversion::index:
                    *whole(settings) = nearestIndex(plain);
                    break;
                case Conversion::ditherBits:
                {
                    const auto index = nearestIndex(plain);
                    *whole(settings) = index == 1 ? 24 : (index == 2 ? 16 : 0);
                    break;
                }
            }
        }

        void read(double plain, AssistChoices& choices) const noexcept;

        // The plain value that gives this field of `settings` when read back.
        float plainValueOf(ChainSettings& settings) const noexcept;

        static std::int32_t nearestIndex(double plain) noexcept
        {
            return static_cast<std::int32_t>(std::nearbyint(plain));
        }
    };

    struct Row
    {
        const char* id;
        const char* name;
        Range range;
        float defaultValue; // plain: 0 or 1 for switches, the index for lists
        Text text;
        Field field;
        bool writtenByMasterIt;
    };

    static constexpr std::size_t size = 75;

    static const std::array<Row, size>& rows() noexcept;

    // The position of the row that feeds the number at `field` of `settings` (one of its
    // members, or an element of one); size when no parameter feeds it.
    static std::size_t indexOfField(ChainSettings& settings, const double* field) noexcept;
};

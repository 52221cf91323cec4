#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace uitest
{
// Counts the repaints asked of a component (its own and those its children pass up to it),
// without a display: while it lives, it stands in the component's cached image, where every
// repaint() of a visible component arrives. The component paints nothing meanwhile, so take
// renders before making one or after it is gone.
//
//   RepaintCounter repaints(content.meterPanel);
//   content.timerCallback();
//   EXPECT_EQ(repaints.count(), 0); // nothing it shows changed
class RepaintCounter
{
public:
    explicit RepaintCounter(juce::Component& component);
    ~RepaintCounter();

    int count() const noexcept { return record->count; }
    // The union of the areas asked for, in the component's coordinates (all of it for a
    // repaint of everything); empty while nothing was asked.
    juce::Rectangle<int> area() const noexcept { return record->area; }
    void clear() noexcept { *record = {}; }

    struct Record
    {
        int count = 0;
        juce::Rectangle<int> area;
    };

private:
    juce::Component& component;
    std::shared_ptr<Record> record;

    JUCE_DECLARE_NON_COPYABLE(RepaintCounter)
};
} // namespace uitest

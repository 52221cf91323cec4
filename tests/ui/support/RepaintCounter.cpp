#include "tests/ui/support/RepaintCounter.h"

namespace uitest
{
namespace
{
// Stands in the component's cached image and counts the invalidations it receives; it lets
// each one pass on to the parent as the standard image does.
class CountingImage : public juce::CachedComponentImage
{
public:
    CountingImage(juce::Component& owner, std::shared_ptr<RepaintCounter::Record> sharedRecord)
        : component(owner), record(std::move(sharedRecord))
    {
    }

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return invalidate(component.getLocalBounds()); }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        ++record->count;
        record->area = record->area.isEmpty() ? area : record->area.getUnion(area);
        return true;
    }
    void releaseResources() override {}

private:
    juce::Component& component;
    std::shared_ptr<RepaintCounter::Record> record;
};
} // namespace

RepaintCounter::RepaintCounter(juce::Component& c) : component(c), record(std::make_shared<Record>())
{
    // A cached image set through this call is owned by the component.
    component.setCachedComponentImage(new CountingImage(component, record));
    clear(); // setting it asks for a repaint of its own
}

RepaintCounter::~RepaintCounter() { component.setCachedComponentImage(nullptr); }
} // namespace uitest

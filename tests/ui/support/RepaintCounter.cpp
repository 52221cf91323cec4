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
    explicit CountingImage(std::shared_ptr<int> sharedCounter) : counter(std::move(sharedCounter)) {}

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++*counter;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>&) override
    {
        ++*counter;
        return true;
    }
    void releaseResources() override {}

private:
    std::shared_ptr<int> counter;
};
} // namespace

RepaintCounter::RepaintCounter(juce::Component& c) : component(c), counter(std::make_shared<int>(0))
{
    // A cached image set through this call is owned by the component.
    component.setCachedComponentImage(new CountingImage(counter));
    *counter = 0; // setting it asks for a repaint of its own
}

RepaintCounter::~RepaintCounter() { component.setCachedComponentImage(nullptr); }
} // namespace uitest

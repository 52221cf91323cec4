#include "tests/ui/support/SelectedText.h"

#include <vector>

namespace uitest
{
namespace
{
// A stretch of one colour along an image row.
struct Run
{
    juce::Colour colour;
    int length;
};

// The runs of a row at least `minimumLength` pixels long: anti-aliased edges drop out, and
// what is left are the fills (box, selection) and the cores of the blocks.
std::vector<Run> longRuns(const juce::Image& image, int y, int minimumLength)
{
    std::vector<Run> runs;
    int x = 0;
    while (x < image.getWidth())
    {
        const juce::Colour colour = image.getPixelAt(x, y);
        int end = x + 1;
        while (end < image.getWidth() && image.getPixelAt(end, y) == colour)
            ++end;
        if (end - x >= minimumLength)
            runs.push_back({ colour, end - x });
        x = end;
    }
    return runs;
}
} // namespace

juce::String twoBlocks() { return juce::String::fromUTF8("\xe2\x96\x88 \xe2\x96\x88"); }

std::optional<SelectedTextColours> selectedTextColours(const ComponentRender& render)
{
    const juce::Image& image = render.getImage();
    const juce::Colour boxBackground = render.getBackground();
    const int minimumLength = std::max(3, static_cast<int>(render.getScale()));
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto runs = longRuns(image, y, minimumLength);
        // Block, gap, block: the same colour either side of another one, neither of them the
        // box's own background (which a row above or below the blocks shows either side of
        // the selection).
        for (size_t i = 0; i + 2 < runs.size(); ++i)
            if (runs[i].colour == runs[i + 2].colour && runs[i + 1].colour != runs[i].colour
                && runs[i].colour != boxBackground && runs[i + 1].colour != boxBackground)
                return SelectedTextColours { runs[i].colour, runs[i + 1].colour };
    }
    return std::nullopt;
}
} // namespace uitest

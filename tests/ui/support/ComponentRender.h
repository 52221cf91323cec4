#pragma once

// Rendering without a display, for tests of widgets and pages.
//
// A ComponentRender paints a component (with its children, as the window would) into an
// opaque image at a scale, then answers questions about it. Every probe takes the
// component's own coordinates (the design pixels of the layout); the image holds `scale`
// device pixels per design pixel, and the probes map onto them.
//
// What to test with it, and what not:
// - Layout: getBounds() of the children against the layout's numbers; no pixels needed.
// - Exact colours: pixel() inside a fill, away from edges, anti-aliasing and text (a fill's
//   colour is exact there, and composited translucent fills are within a step or two, see
//   over()).
// - Presence: countInk() / hasInk() in a rectangle (pixels that differ from a reference
//   colour, normally the fill behind) for text, curves and markers.
// - Change: countDifferences() of the same region before and after an action.
// - Never glyph shapes, text widths or whole images against stored golden files: fonts and
//   their rasterisation differ between machines and framework versions.
//
// Example:
//   zui::DravonLook look;
//   zui::Knob knob(processor.parameters, "in_trim", "Input trim", true, -1);
//   knob.setLookAndFeel(&look);
//   knob.setSize(80, 100);
//   const ComponentRender render(knob, 1.6f, look.palette.panel);
//   EXPECT_TRUE(render.hasInk({ 0, 70, 80, 14 }, look.palette.panel)); // the label row
//   knob.setLookAndFeel(nullptr);

#include <juce_gui_basics/juce_gui_basics.h>

namespace uitest
{
class ComponentRender
{
public:
    // Paints `component` and its children into an image of the component's size times `scale`
    // (each side rounded up), over `background`: the colour of whatever the component sits
    // on in the window. The component is painted as it is now; render again after a change.
    explicit ComponentRender(juce::Component& component, float scale = 1.0f,
                             juce::Colour background = juce::Colours::black);

    const juce::Image& getImage() const noexcept { return image; }
    float getScale() const noexcept { return scale; }
    juce::Colour getBackground() const noexcept { return background; }

    // The colour at the centre of design pixel (x, y), or at a point in design coordinates.
    juce::Colour pixel(int x, int y) const;
    juce::Colour pixelAt(juce::Point<float> point) const;

    // Device pixels inside `area` (design coordinates) whose colour differs from `reference`
    // by more than `threshold` in some channel (0..255).
    int countInk(juce::Rectangle<int> area, juce::Colour reference, int threshold = 24) const;
    bool hasInk(juce::Rectangle<int> area, juce::Colour reference, int threshold = 24) const
    {
        return countInk(area, reference, threshold) > 0;
    }

    // Device pixels inside `area` within `tolerance` of `colour` in every channel: where a
    // colour shows (the inside of bold glyphs at a large size is exact text colour).
    int countMatching(juce::Rectangle<int> area, juce::Colour colour, int tolerance = 2) const;

    // The most frequent colour in `area`: the fill of a region that also holds some text or
    // edges. Transparent black for an empty area.
    juce::Colour dominantColour(juce::Rectangle<int> area) const;

    // Device pixels of `area` that differ by more than `threshold` between two renders of the
    // same component at the same scale (for example before and after a click).
    static int countDifferences(const ComponentRender& before, const ComponentRender& after, juce::Rectangle<int> area,
                                int threshold = 8);

    // Writes the image as PNG: handy while writing a test, never compared in CI.
    bool writePng(const juce::File& file) const;

private:
    // The device-pixel rectangle covered by a design rectangle, limited to the image.
    juce::Rectangle<int> toDevice(juce::Rectangle<int> area) const;

    juce::Image image;
    float scale;
    juce::Colour background;
};

// The largest difference of the red, green and blue channels (alpha is not compared: the
// renders are opaque).
int colourDistance(juce::Colour a, juce::Colour b);

// A translucent colour over an opaque one, as the renderer blends a fill: what pixel() reads
// inside a fill of `top` drawn over `bottom` (within one or two steps per channel).
juce::Colour over(juce::Colour top, juce::Colour bottom);

// Clicks a button as a mouse would (press and release inside it), on the calling thread. Like
// a mouse, it clicks only a visible, enabled button (components start invisible until
// setVisible or addAndMakeVisible).
void click(juce::Button& button);

// A mouse event on `component` at `position` (its own coordinates) with `modifiers` and a
// click count, for calling mouse handlers directly (e.g. mouseDown with Alt held, or
// mouseDoubleClick).
juce::MouseEvent mouseEventOn(juce::Component& component, juce::Point<float> position,
                              juce::ModifierKeys modifiers = {}, int numberOfClicks = 1);
} // namespace uitest

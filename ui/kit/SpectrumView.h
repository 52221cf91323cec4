#pragma once

#include "engine/chain/BandCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zui
{
// The large display: in spectrum mode the live master spectrum as a filled curve over the
// style's target band, with the tone and equaliser response as a second curve; in balance
// mode ten octave-band bars that place the long-term measured level against its target and
// tolerance. It computes nothing: the poll timer writes the public members, then repaints.
//
// Plot: left 36, top 30, width max(w - 72, 0) + 20, height max(h - 54, 0); +18 dB at the top,
// -30 dB at the bottom, 20 Hz to 20 kHz logarithmically.
class SpectrumView : public juce::Component
{
public:
    SpectrumView();
    ~SpectrumView() override;

    void paint(juce::Graphics& g) override;

    static constexpr int numPoints = 220;

    // 0 spectrum, anything else balance.
    int mode = 0;
    // The live spectrum in dB, point i at 20 x 1000^(i / 219) Hz.
    std::vector<float> masterCurve;
    BandCurve targetBands {};
    BandCurve toleranceBands {};
    BandCurve measuredBands {};
    // Whether the measured bands mean anything yet.
    bool hasMeasurement = false;
    // The combined tone-match and equaliser response in dB on the same points.
    std::vector<float> eqCurve;
    // The caption at the top left.
    juce::String title;
    // The characters of the title that give way first, shortened with an ellipsis, when the
    // title row is too narrow for it and the legend (a reference track's name); empty when no
    // part of it is meant to.
    juce::Range<int> titleShortenable;
    // The width, from the view's right edge, that controls laid over the title row take (the
    // window's mode buttons): the caption and the legend end a little before them.
    int titleRowReserved = 0;

    // `title` shortened in its shortenable part until it fits `width` at `font`: as many of
    // that part's first characters as fit, then an ellipsis. Unchanged when it fits; with
    // only the ellipsis left of that part when even that is too wide.
    static juce::String fitTitle(const juce::String& title, juce::Range<int> shortenable, const juce::Font& font,
                                 float width);

private:
    struct Plot
    {
        float left = 36.0f, top = 30.0f, width = 0.0f, height = 0.0f;
        float bottom() const noexcept { return top + height; }
        float right() const noexcept { return left + width; }
        float y(double db) const noexcept;
        float x(double hz) const noexcept;
    };

    Plot plotFor(float w, float h) const;
    void paintLevelGrid(juce::Graphics& g, const Plot& plot);
    void paintSpectrum(juce::Graphics& g, const Plot& plot);
    void paintBalance(juce::Graphics& g, const Plot& plot);
    void paintLegend(juce::Graphics& g, const Plot& plot, juce::Rectangle<float> titleArea, float rowRight);
    // The title as it fits the room the legend leaves, made again only when that changes.
    const juce::String& shownTitle(float room);

    // Fills an area with the master's shade, fading from the plot's top to its bottom.
    static void fillShaded(juce::Graphics& g, const juce::Path& area, const Plot& plot, juce::Colour ink);
    // Strokes a path as Graphics::strokePath does, through a kept outline path.
    void strokeInto(juce::Graphics& g, const juce::Path& path, float thickness, juce::Path& outline);

    struct FittedTitle
    {
        juce::String from, text;
        juce::Range<int> shortenable;
        float room = -1.0f;
    } fitted;

    // Kept between paints so a repaint reuses their memory (thirty paints a second).
    juce::Path targetBand, targetLine, masterArea, masterLine, eqLine;
    juce::Path targetOutline, masterOutline, eqOutline;
    // Made once: a font made for each text costs two allocations.
    const juce::Font labelFont { 10.0f, juce::Font::plain };
    const juce::Font legendFont { 10.5f, juce::Font::plain };
    const juce::Font titleFont { 11.0f, juce::Font::bold };
    const juce::Font messageFont { 13.0f, juce::Font::plain };
};
} // namespace zui

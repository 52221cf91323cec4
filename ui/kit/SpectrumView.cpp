/*
 * Draws the large display from members that are written elsewhere before each repaint. paint picks
 * a plot rectangle from the view's size and fills the rounded background. It then draws either the
 * spectrum (grids, target band, master and EQ curves) or the balance bars, and finishes with the
 * outline, the title and, in spectrum mode, the legend. Every drawing step maps decibels and hertz
 * to pixels through Plot. The paths and their stroked outlines are members that are cleared and
 * rebuilt on each paint, and the fitted title is cached and made again only when its inputs
 * change.
 */
#include "ui/kit/SpectrumView.h"

#include "ui/kit/DravonLook.h"
#include "ui/kit/OctaveBandCurve.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zui
{
namespace
{
// The clip for the measured curves in paintSpectrum is built from these, so they must stay equal
// to the defaults in Plot.
constexpr float plotLeft = 36.0f;
constexpr float plotTop = 30.0f;
// With a span of 48 the plot's bottom lies at 18 - 48 = -30 dB, which is the last entry of
// levelLines.
constexpr double topDb = 18.0;
constexpr double rangeDb = 48.0;
// Paired by index with levelLabels, so a value and its text must change together.
constexpr int levelLines[] { 18, 12, 6, 0, -6, -12, -18, -24, -30 };
// Paired by index with frequencyLabels in the same way.
constexpr double gridFrequencies[] { 30, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

// Texts made once: a paint thirty times a second need not build them again.
const std::array<juce::String, 9>& levelLabels()
{
    static const std::array<juce::String, 9> labels { "18", "12", "6", "0", "-6", "-12", "-18", "-24", "-30" };
    return labels;
}

const std::array<juce::String, 10>& frequencyLabels()
{
    static const std::array<juce::String, 10> labels {
        "30", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"
    };
    return labels;
}

// Captions of the ten balance bars, read by band index in paintBalance.
const std::array<juce::String, 10>& bandLabels()
{
    static const std::array<juce::String, 10> labels { "31", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k" };
    return labels;
}

// A level the timer wrote, made safe to draw: far outside the plot it is only clipped, and
// a value that is not a number lies below it.
double drawableDb(double db)
{
    // A NaN would pass through clamp unchanged, so it is mapped to -200 dB, which lands far below
    // the plot's bottom.
    if (std::isnan(db))
        return -200.0;
    // Bounding the value keeps the float computed in Plot::y finite even for infinite input.
    return std::clamp(db, -200.0, 200.0);
}

// The legend's entries and the widths they take, after a gap behind the title.
constexpr float legendGap = 24.0f;
constexpr float masterEntryWidth = 66.0f, targetEntryWidth = 64.0f, eqEntryWidth = 110.0f;
// 66 + 64 + 110 = 240 pixels; paint keeps this much, plus legendGap, free beside the caption.
constexpr float legendWidth = masterEntryWidth + targetEntryWidth + eqEntryWidth;
// Between the title row's end and the controls laid over it.
constexpr float reservedGap = 8.0f;

// The frequency of display point i as a fraction of the plot's width (log 20 Hz .. 20 kHz).
inline float pointFraction(int i) { return static_cast<float>(i) / 219.0f; }

} // namespace

float SpectrumView::Plot::y(double db) const noexcept
{
    // Linear in dB, from topDb at the top to topDb - rangeDb at the bottom: with height 200, a
    // level of 0 dB gives 30 + (18 / 48) * 200 = 105.
    return top + static_cast<float>((topDb - drawableDb(db)) / rangeDb) * height;
}

float SpectrumView::Plot::x(double hz) const noexcept
{
    // Logarithmic over three decades: 20 Hz falls at the left edge, 20 kHz (20 x 1000) at the
    // right edge, and about 632 Hz at the middle.
    return left + static_cast<float>(std::log(hz / 20.0) / std::log(1000.0)) * width;
}

// Until they are written, the master curve sits at -60 dB (below the plot, so it is clipped) and
// the EQ curve at 0 dB, so both can be drawn from the first paint.
SpectrumView::SpectrumView() : masterCurve(numPoints, -60.0f), eqCurve(numPoints, 0.0f)
{
    setOpaque(false);
    for (juce::Path* path : { &targetBand, &targetLine, &masterArea, &masterLine, &eqLine })
        path->preallocateSpace(3 * (2 * numPoints + 4));
    for (juce::Path* path : { &targetOutline, &masterOutline, &eqOutline })
        path->preallocateSpace(12 * (2 * numPoints + 4));
}

SpectrumView::~SpectrumView() = default;

void SpectrumView::fillShaded(juce::Graphics& g, const juce::Path& area, const Plot& plot, juce::Colour ink)
{
    // A vertical gradient from the ink at alpha 0x38 at the plot's top to 0x05 at its bottom,
    // laid down in solid bands of 8 device rows inside the area: the framework's gradient
    // filler costs a colour look-up per pixel, and over most of the plot that was a quarter
    // of a paint. A band's middle takes the gradient's alpha there, so no pixel is more than
    // one or two steps off the smooth gradient.
    const float bandHeight = 8.0f / g.getInternalContext().getPhysicalPixelScaleFactor();
    constexpr float topAlpha = 0x38 / 255.0f, bottomAlpha = 0x05 / 255.0f;
    // The clip to the area is undone by restoreState, so later drawing is not cut by it.
    g.saveState();
    g.reduceClipRegion(area);
    for (float top = plot.top; top < plot.bottom(); top += bandHeight)
    {
        // The last band is cut short at the plot's bottom.
        const float height = std::min(bandHeight, plot.bottom() - top);
        // t is the band middle's place from the plot's top to its bottom, 0 to 1: with top 30,
        // height 200 and bands of 8, the first band's middle at 34 gives t = 0.02.
        const float t = (top + height / 2.0f - plot.top) / plot.height;
        g.setColour(ink.withAlpha(topAlpha + (bottomAlpha - topAlpha) * t));
        g.fillRect(juce::Rectangle<float>(plot.left, top, plot.width, height));
    }
    g.restoreState();
}

void SpectrumView::strokeInto(juce::Graphics& g, const juce::Path& path, float thickness, juce::Path& outline)
{
    // The outline is rebuilt into the caller's kept path at the device's pixel scale, so the
    // stroke's flattening suits the physical resolution.
    juce::PathStrokeType(thickness).createStrokedPath(outline, path, {},
                                                      g.getInternalContext().getPhysicalPixelScaleFactor());
    g.fillPath(outline);
}

SpectrumView::Plot SpectrumView::plotFor(float w, float h) const
{
    Plot plot;
    // The width is the view's width less 72, plus 20; the height is the view's height less 54;
    // neither goes negative. A 400 by 300 view gives a plot of 348 by 246 at (36, 30).
    plot.width = std::max(w - 72.0f, 0.0f) + 20.0f;
    plot.height = std::max(std::max(h - 48.0f, 0.0f) - 6.0f, 0.0f);
    return plot;
}

void SpectrumView::paint(juce::Graphics& g)
{
    const Palette& p = DravonLook::paletteOf(*this);
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const Plot plot = plotFor(w, h);

    g.setColour(p.inset);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 8.0f);

    // Any mode other than 0 paints the balance bars.
    if (mode == 0)
        paintSpectrum(g, plot);
    else
        paintBalance(g, plot);

    g.setColour(p.outline);
    g.drawRoundedRectangle(0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f), 8.0f, 1.0f);

    // The title row: the caption, then in spectrum mode the legend, ending before any controls
    // laid over the view. A long caption gives way in its shortenable part first.
    const float rowRight = titleRowReserved > 0 ? w - static_cast<float>(titleRowReserved) - reservedGap : w - 14.0f;
    const juce::Rectangle<float> titleArea(14.0f, 8.0f, std::max(rowRight - 14.0f, 0.0f),
                                           std::min(std::max(h - 16.0f, 0.0f), 14.0f));
    const float legendRoom = mode == 0 ? legendGap + legendWidth : 0.0f;
    // In spectrum mode the caption is fitted to the room the legend leaves, and the legend then
    // starts after the caption's drawn width, capped at the title area.
    const juce::String& caption = shownTitle(std::max(titleArea.getWidth() - legendRoom, 0.0f));
    g.setColour(p.caption);
    g.setFont(titleFont);
    g.drawText(caption, titleArea, juce::Justification::centredLeft, true);

    if (mode == 0)
        paintLegend(g, plot,
                    titleArea.withWidth(std::min(titleArea.getWidth(), titleFont.getStringWidthFloat(caption))),
                    rowRight);
}

juce::String SpectrumView::fitTitle(const juce::String& title, juce::Range<int> shortenable, const juce::Font& font,
                                    float width)
{
    // A range that lies partly outside the title is cut to fit it; if that leaves it empty, the
    // title comes back whole even when it is too wide.
    const auto part = shortenable.getIntersectionWith({ 0, title.length() });
    if (font.getStringWidthFloat(title) <= width || part.isEmpty())
        return title;
    const auto head = title.substring(0, part.getStart());
    const auto name = title.substring(part.getStart(), part.getEnd());
    const auto tail = title.substring(part.getEnd());
    const auto shortened = [&](int kept) {
        // Trailing spaces of the kept part are dropped, so the ellipsis follows a visible
        // character.
        return head + name.substring(0, kept).trimEnd() + juce::String::charToString(0x2026) + tail;
    };
    // The longest start of the name that fits: widths grow with the characters kept.
    int fits = 0, tooLong = name.length();
    while (tooLong - fits > 1)
    {
        const int middle = (fits + tooLong) / 2;
        if (font.getStringWidthFloat(shortened(middle)) <= width)
            fits = middle;
        else
            tooLong = middle;
    }
    return shortened(fits);
}

const juce::String& SpectrumView::shownTitle(float room)
{
    // Recomputed only when the room, the range or the title differ from the last call; titleFont
    // is const, so it needs no key. The returned reference stays valid until the next change.
    if (fitted.room != room || fitted.shortenable != titleShortenable || fitted.from != title)
    {
        fitted.from = title;
        fitted.shortenable = titleShortenable;
        fitted.room = room;
        fitted.text = fitTitle(title, titleShortenable, titleFont, room);
    }
    return fitted.text;
}

void SpectrumView::paintLevelGrid(juce::Graphics& g, const Plot& plot)
{
    const Palette& p = DravonLook::paletteOf(*this);
    g.setFont(labelFont);
    for (std::size_t n = 0; n < std::size(levelLines); ++n)
    {
        // The labels are drawn even when the plot has no width; only the lines are skipped then.
        const float y = plot.y(levelLines[n]);
        if (plot.width > 0.0f)
        {
            g.setColour(levelLines[n] == 0 ? p.grid.brighter(0.25f) : p.grid);
            // Floored to a whole pixel so that the one-pixel line stays sharp.
            g.fillRect(juce::Rectangle<float>(plot.left, std::floor(y), plot.width, 1.0f));
        }
        g.setColour(p.caption);
        g.drawText(levelLabels()[n], juce::Rectangle<float>(4.0f, y - 6.0f, 26.0f, 12.0f),
                   juce::Justification::centredRight, true);
    }
}

void SpectrumView::paintSpectrum(juce::Graphics& g, const Plot& plot)
{
    const Palette& p = DravonLook::paletteOf(*this);

    g.setFont(labelFont);
    for (std::size_t n = 0; n < std::size(gridFrequencies); ++n)
    {
        const float x = plot.x(gridFrequencies[n]);
        if (plot.height > 0.0f)
        {
            g.setColour(p.grid);
            g.fillRect(juce::Rectangle<float>(std::floor(x), plot.top, 1.0f, plot.height));
        }
        g.setColour(p.caption);
        g.drawText(frequencyLabels()[n], juce::Rectangle<float>(x - 16.0f, plot.bottom() + 3.0f, 32.0f, 12.0f),
                   juce::Justification::centred, true);
    }

    paintLevelGrid(g, plot);

    // The target: a band of the tolerance around the target line, in the band colours.
    juce::ColourGradient targetColours(p.bands[0], plot.left, 0.0f, p.bands[5], plot.right(), 0.0f, false);
    for (int b = 1; b < 5; ++b)
        targetColours.addColour(0.2 * b, p.bands[b]);

    targetBand.clear();
    targetLine.clear();
    for (int i = 0; i < numPoints; ++i)
    {
        // The same frequency as point i of the curves: i = 0 gives 20 Hz and i = 219 gives 20 kHz.
        const double f = 20.0 * std::pow(1000.0, i / 219.0);
        const double target = octaveBandCurveAt(targetBands.data(), f);
        const double tolerance = octaveBandCurveAt(toleranceBands.data(), f);
        const float x = plot.left + pointFraction(i) * plot.width;
        if (i == 0)
        {
            targetBand.startNewSubPath(x, plot.y(target + tolerance));
            targetLine.startNewSubPath(x, plot.y(target));
        }
        else
        {
            targetBand.lineTo(x, plot.y(target + tolerance));
            targetLine.lineTo(x, plot.y(target));
        }
    }
    // Back along the lower edge from right to left, so the closed path encloses the region between
    // target + tolerance and target - tolerance.
    for (int i = numPoints - 1; i >= 0; --i)
    {
        const double f = 20.0 * std::pow(1000.0, i / 219.0);
        const double lower = octaveBandCurveAt(targetBands.data(), f) - octaveBandCurveAt(toleranceBands.data(), f);
        targetBand.lineTo(plot.left + pointFraction(i) * plot.width, plot.y(lower));
    }
    targetBand.closeSubPath();

    g.setGradientFill(targetColours);
    g.setOpacity(0.16f);
    g.fillPath(targetBand);
    // The line is stroked with the same gradient, so the opacity returns to 1 first; otherwise the
    // line would be as faint as the band.
    g.setOpacity(1.0f);
    strokeInto(g, targetLine, 1.0f, targetOutline);

    // The measured curves, cut at the plot's edges.
    g.saveState();
    g.reduceClipRegion(juce::Rectangle<int>(static_cast<int>(plotLeft), static_cast<int>(plotTop),
                                            juce::roundToInt(plot.width), juce::roundToInt(plot.height)));

    const juce::Colour ink = p.textOnInset();
    // A curve with fewer than numPoints values is not drawn at all.
    if (masterCurve.size() >= static_cast<std::size_t>(numPoints))
    {
        masterArea.clear();
        masterLine.clear();
        // The area starts at the bottom left, follows the curve and returns at the bottom right,
        // so the shade reaches down to the plot's bottom.
        masterArea.startNewSubPath(plot.left, plot.bottom());
        for (int i = 0; i < numPoints; ++i)
        {
            const float x = plot.left + pointFraction(i) * plot.width;
            const float y = plot.y(masterCurve[static_cast<std::size_t>(i)]);
            masterArea.lineTo(x, y);
            if (i == 0)
                masterLine.startNewSubPath(x, y);
            else
                masterLine.lineTo(x, y);
        }
        masterArea.lineTo(plot.right(), plot.bottom());
        masterArea.closeSubPath();

        // The shade is laid down first so the line is drawn over it.
        fillShaded(g, masterArea, plot, ink);
        g.setColour(ink.withAlpha(static_cast<juce::uint8>(0xd9)));
        strokeInto(g, masterLine, 1.4f, masterOutline);
    }

    if (eqCurve.size() >= static_cast<std::size_t>(numPoints))
    {
        eqLine.clear();
        for (int i = 0; i < numPoints; ++i)
        {
            const float x = plot.left + pointFraction(i) * plot.width;
            const float y = plot.y(eqCurve[static_cast<std::size_t>(i)]);
            if (i == 0)
                eqLine.startNewSubPath(x, y);
            else
                eqLine.lineTo(x, y);
        }
        g.setColour(p.accent2);
        strokeInto(g, eqLine, 1.8f, eqOutline);
    }
    g.restoreState();
}

void SpectrumView::paintLegend(juce::Graphics& g, const Plot& plot, juce::Rectangle<float> titleArea, float rowRight)
{
    // In the title row, after the caption: the three curves and their colours.
    const Palette& p = DravonLook::paletteOf(*this);
    // With no title the legend starts at the row's left; otherwise it starts legendGap after the
    // caption.
    const float left = title.isEmpty() ? titleArea.getX() : titleArea.getRight() + legendGap;
    // The entries take at most 250 pixels (their 240 plus 10) and never run past rowRight.
    const float width = std::min(legendWidth + 10.0f, rowRight - left);
    const float height = std::min(plot.height, 14.0f);
    if (width <= 0.0f || height <= 0.0f)
        return;

    const struct
    {
        const char* text;
        juce::Colour colour;
        float width;
    } entries[] { { "Master", p.textOnInset(), masterEntryWidth },
                  { "Target", p.bands[1], targetEntryWidth },
                  { "Tone/EQ curve", p.accent2, eqEntryWidth } };

    g.setFont(legendFont);
    float x = left;
    float remaining = width;
    const float top = titleArea.getY();
    for (const auto& entry : entries)
    {
        // Each entry takes its full width while room remains; later entries shrink to what is
        // left, down to 0.
        const float e = std::min(remaining, entry.width);
        const float swatch = std::min(e, 12.0f);
        g.setColour(entry.colour);
        // A 12 by 3 swatch, centred vertically; in an entry narrower than 12 it moves left by half
        // the shortfall.
        g.fillRect(juce::Rectangle<float>(x + (swatch - 12.0f) / 2.0f, top + (height - 3.0f) / 2.0f, 12.0f, 3.0f));
        g.setColour(p.caption);
        g.drawText(entry.text,
                   juce::Rectangle<float>(x + swatch + 4.0f, top, std::max(e - swatch - 4.0f, 0.0f), height),
                   juce::Justification::centredLeft, true);
        x += e;
        remaining -= e;
    }
}

void SpectrumView::paintBalance(juce::Graphics& g, const Plot& plot)
{
    const Palette& p = DravonLook::paletteOf(*this);
    paintLevelGrid(g, plot);

    const float columnWidth = plot.width / 10.0f;
    const float barWidth = std::max(0.64f * columnWidth, 0.0f);
    g.setFont(labelFont);
    for (int i = 0; i < 10; ++i)
    {
        const auto band = static_cast<std::size_t>(i);
        // Each of the ten columns holds a bar 0.64 of its width, set in by 0.18 on each side, so
        // the bar is centred.
        const float x = plot.left + static_cast<float>(i) * columnWidth + 0.18f * columnWidth;
        // Six colours over ten bars: i * 6 / 10 gives 0, 0, 1, 1, 2, 3, 3, 4, 4, 5.
        const juce::Colour c = p.bands[std::min(i * 6 / 10, 5)];
        const double target = targetBands[band];
        const double tolerance = toleranceBands[band];

        const float upper = plot.y(target + tolerance);
        const float lower = plot.y(target - tolerance);
        g.setColour(c.withAlpha(static_cast<juce::uint8>(0x38)));
        // min and max keep the rectangle's height non-negative even if the tolerance is negative.
        g.fillRoundedRectangle(x, std::min(upper, lower), barWidth, std::max(lower - upper, 0.0f), 3.0f);

        if (barWidth > 0.0f)
        {
            g.setColour(c.withAlpha(static_cast<juce::uint8>(0xb2)));
            g.fillRect(juce::Rectangle<float>(x, std::floor(plot.y(target)), barWidth, 1.0f));
        }

        if (hasMeasurement)
        {
            const double measured = measuredBands[band];
            // The marker is marked good within the tolerance on either side of the target, and
            // warn outside it.
            g.setColour(std::abs(measured - target) <= tolerance ? p.good : p.warn);
            // Clamped to the plot so that a level beyond it still shows at the nearest edge.
            const float ym = std::clamp(plot.y(measured), plot.top, plot.bottom());
            g.fillRoundedRectangle(x + 0.15f * barWidth, ym - 3.0f, 0.7f * barWidth, 6.0f, 3.0f);
        }

        g.setColour(p.caption);
        g.drawText(bandLabels()[band], juce::Rectangle<float>(x - 8.0f, plot.bottom() + 3.0f, barWidth + 16.0f, 12.0f),
                   juce::Justification::centred, true);
    }

    // The target bars are drawn regardless; only the measured markers wait for a measurement.
    if (!hasMeasurement)
    {
        g.setColour(p.caption);
        g.setFont(messageFont);
        g.drawText("Play some music to see the tonal balance against the target",
                   juce::Rectangle<float>(plot.left, plot.top, plot.width, plot.height), juce::Justification::centred,
                   true);
    }
}
} // namespace zui

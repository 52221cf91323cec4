/*
 * Draws a loudness meter card with four parts. A large integrated readout is coloured by its
 * distance from the target. Six tiles hold five readings and the Reset button. Below them are a
 * short-term history line and the gain-reduction and phase rows. Readings live in fields set from
 * outside; each paint recomputes the layout and copies them through shownValues, so non-finite
 * inputs become fallbacks, then paints the four parts in order over the card. Values are rounded
 * with roundedTo before they are both coloured and printed, so colour and text agree. Reset clears
 * the history and then calls onReset.
 */
#include "ui/kit/MeterPanel.h"

#include "ui/kit/DravonLook.h"
#include "ui/kit/DrawCard.h"
#include "ui/kit/RefuseKeyboardFocus.h"
#include "ui/kit/Text.h"

#include <algorithm>
#include <cmath>

namespace zui
{
namespace
{
// Non-finite readings (NaN or infinity) are replaced by the given fallback.
float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// A reading rounded as it is printed: it is coloured by the same value it shows, so a
// printed "-0.5" is never amber and a printed "-0.9" dBTP is always red.
double roundedTo(double value, int decimals)
{
    // Any decimals other than 2 rounds to one place. Example: -0.04 rounds to -0.0, which is
    // returned as 0.0.
    const double scale = decimals == 2 ? 100.0 : 10.0;
    const double r = std::round(value * scale) / scale;
    return r == 0.0 ? 0.0 : r; // no negative zero
}

// Labels for tiles 0..4; tile 5 holds the Reset button and has no label.
constexpr const char* tileLabels[5] { "SHORT-TERM", "MOMENTARY", "TRUE PEAK", "LRA", "PLR" };
constexpr const char* rowLabels[5] { "LOW", "MID", "HIGH", "GLUE", "LIMIT" };
// Width of the label column at the left of each reduction and phase row.
constexpr int labelWidth = 56;
} // namespace

MeterPanel::MeterPanel() : resetButton("Reset")
{
    resetButton.setButtonText("Reset");
    resetButton.setTooltip("Restart the loudness measurement");
    resetButton.onClick = [this] {
        history.clear(); // before the editor restarts the meters, so the next paint has no line
        if (onReset)
            onReset();
        repaint();
    };
    refuseKeyboardFocus(resetButton);
    addAndMakeVisible(resetButton);
    history.reserve(historyLength + 1); // the timer appends, then drops the oldest
    historyLine.preallocateSpace(3 * (historyLength + 2));
    historyOutline.preallocateSpace(24 * (historyLength + 2));
}

MeterPanel::~MeterPanel() = default;

void MeterPanel::layoutAreas()
{
    const int width = getWidth(), height = getHeight();
    // A 16 px margin on each side and 14 px at the top and bottom leave a content box of width -
    // 32 by height - 28.
    const int cw = std::max(width - 32, 0);
    const int ih = std::max(height - 28, 0);

    // From the top: the readout takes up to 60 px, then a gap of up to 10, two tile rows in 108, a
    // gap of up to 12, the history up to 54 and a gap of up to 10; the reduction rows take the
    // rest. A lower part only gets height once the parts above it are full.
    const int r = std::min(ih, 60);
    const int g1 = std::min(ih - r, 10);
    readoutArea = { 16, 14, cw, r };

    // Three tiles with two 8 px gaps fill the content width, so 3t + 16 = width - 32. Example:
    // width 400 gives t 117 and columns at 16, 141 and 266. At width 32 or less t is negative, the
    // tiles are empty and paint skips them.
    const int t = width > 32 ? (width - 48) / 3 : -16 / 3;
    const int y1 = 14 + r + g1, y2 = y1 + 54;
    const int columns[3] { 16, t + 24, 2 * t + 32 };
    for (int i = 0; i < 6; ++i)
        tileAreas[i] = { columns[i % 3], i < 3 ? y1 : y2, t, 50 };

    const int b = ih - r - g1;
    const int m2 = std::min(b, 108);
    const int m3 = std::min(b - m2, 12);
    const int rest = b - m2 - m3;
    const int m4 = std::min(rest, 54);
    // Example: a 400 by 500 panel puts the history at y 204, 54 tall, and the reduction rows from
    // y 268, 218 tall.
    historyArea = { 16, 14 + r + g1 + m2 + m3, cw, m4 };
    const int g5 = std::min(rest - m4, 10);
    reductionArea = { 16, historyArea.getY() + m4 + g5, cw, rest - m4 - g5 };
}

void MeterPanel::resized()
{
    layoutAreas();
    // The Reset button fills tile 5 less 8 px at the sides and 9 px at the top and bottom.
    const auto tile = tileAreas[5];
    resetButton.setBounds(tile.getX() + 8, tile.getY() + 9, std::max(tile.getWidth() - 16, 0),
                          std::max(tile.getHeight() - 18, 0));
}

MeterPanel::Shown MeterPanel::shownValues() const
{
    Shown v {};
    v.integrated = finiteOr(integrated, -70.0f);
    v.shortTerm = finiteOr(shortTerm, -70.0f);
    v.momentary = finiteOr(momentary, -70.0f);
    v.truePeak = finiteOr(truePeak, -100.0f);
    v.loudnessRange = finiteOr(loudnessRange, 0.0f);
    v.target = finiteOr(target, -14.0f);
    v.measuredSeconds = finiteOr(measuredSeconds, 0.0f);
    v.correlation = finiteOr(correlation, 1.0f);
    for (int i = 0; i < 5; ++i)
        v.reduction[i] = finiteOr(reduction[i], 0.0f);
    // A reading counts as measured only above -69 LUFS integrated and after more than 3 s. Until
    // then the readout and the PLR tile show dashes.
    v.measured = v.integrated > -69.0f && v.measuredSeconds > 3.0f;
    return v;
}

void MeterPanel::paint(juce::Graphics& g)
{
    const Palette& p = DravonLook::paletteOf(*this);
    drawCard(g, p, getLocalBounds(), {}, false);
    // The areas are recomputed from the current size here as well as in resized.
    layoutAreas();
    const Shown v = shownValues();
    paintReadout(g, v);
    paintTiles(g, v);
    paintHistory(g, v);
    paintReductionRows(g, v);
}

void MeterPanel::paintReadout(juce::Graphics& g, const Shown& v)
{
    const Palette& p = DravonLook::paletteOf(*this);
    const int x = readoutArea.getX(), y = readoutArea.getY(), w = readoutArea.getWidth(), h = readoutArea.getHeight();
    // The number takes up to 165 px at the left. The label and the target text share the rest,
    // each in half of the height less 12 px.
    const int valueWidth = std::min(w, 165);

    // The distance from the target is rounded once, and that one value is coloured and printed.
    const double d = roundedTo(static_cast<double>(v.integrated) - v.target, 1);
    const double distance = std::abs(d);

    g.setFont(readoutFont);
    if (v.measured)
    {
        // Within 0.5 dB of the target is good, within 1.5 dB is warn, and anything further is bad.
        // Example: -15.6 against -14.0 gives d -1.6 and the bad colour.
        g.setColour(distance <= 0.5 ? p.good : (distance <= 1.5 ? p.warn : p.bad));
        g.drawText(oneDecimal(v.integrated), juce::Rectangle<int>(x, y, valueWidth, h),
                   juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour(p.textDim);
        g.drawText("--.-", juce::Rectangle<int>(x, y, valueWidth, h), juce::Justification::centredLeft, true);
    }

    const int rightWidth = std::max(w - 165, 0);
    const int e = std::max(h - 12, 0);
    g.setColour(p.textDim);
    g.setFont(readoutLabelFont);
    g.drawText("LUFS INTEGRATED", juce::Rectangle<int>(x + valueWidth, y + 6, rightWidth, e / 2),
               juce::Justification::bottomLeft, true);

    juce::String targetText = "Target " + oneDecimal(v.target);
    // The signed distance is appended only once measured, from the same rounded d that chose the
    // colour.
    if (v.measured)
        targetText << "   (" << signedOneDecimal(d) << ")";
    g.setColour(p.text);
    g.setFont(targetFont);
    g.drawText(targetText, juce::Rectangle<int>(x + valueWidth, y + 6 + e / 2, rightWidth, e - e / 2),
               juce::Justification::topLeft, true);
}

void MeterPanel::paintTiles(juce::Graphics& g, const Shown& v)
{
    const Palette& p = DravonLook::paletteOf(*this);
    const double truePeakShown = roundedTo(v.truePeak, 1);
    // Readings at or below -69 (LUFS) or -99 (dBTP) print as dashes. PLR is true peak minus
    // integrated and needs a measured integrated value. LRA always prints.
    const juce::String values[5] {
        v.shortTerm > -69.0f ? oneDecimal(v.shortTerm) : juce::String("--"),
        v.momentary > -69.0f ? oneDecimal(v.momentary) : juce::String("--"),
        v.truePeak > -99.0f ? oneDecimal(truePeakShown) : juce::String("--"),
        oneDecimal(v.loudnessRange),
        v.measured && v.truePeak > -99.0f ? oneDecimal(static_cast<double>(v.truePeak) - v.integrated)
                                          : juce::String("--"),
    };

    for (int i = 0; i < 6; ++i)
    {
        const auto tile = tileAreas[i];
        if (tile.isEmpty())
            continue;
        g.setColour(p.control);
        g.fillRoundedRectangle(tile.toFloat(), 7.0f);
        if (i == 5)
            continue; // the Reset button's tile

        const int x = tile.getX(), y = tile.getY(), w = tile.getWidth(), h = tile.getHeight();
        // The label row is up to 14 px. The value takes the rest of the tile less 6 px of padding
        // at the top and the bottom.
        const int l = std::min(std::max(h - 12, 0), 14);
        g.setColour(p.textDim);
        g.setFont(tileLabelFont);
        g.drawText(tileLabels[i], juce::Rectangle<int>(x + 10, y + 6, std::max(w - 20, 0), l),
                   juce::Justification::centredLeft, true);

        // Red from a printed -0.9 dBTP up: the peak is within 1 dB of full scale.
        const bool hot = i == 2 && v.truePeak > -99.0f && truePeakShown > -0.95;
        // Example: -0.96 dBTP shows -1.0 and stays plain; -0.94 shows -0.9 and turns red.
        g.setColour(hot ? p.bad : p.text);
        g.setFont(tileValueFont);
        g.drawText(values[i], juce::Rectangle<int>(x + 10, y + 6 + l, std::max(w - 20, 0), std::max(h - 12, 0) - l),
                   juce::Justification::centredLeft, true);
    }
}

void MeterPanel::paintHistory(juce::Graphics& g, const Shown& v)
{
    const Palette& p = DravonLook::paletteOf(*this);
    const auto area = historyArea.toFloat();
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // -4 LUFS at the top, -34 LUFS at the bottom.
    const auto levelY = [y, h](float level) {
        const float l = std::isfinite(level) ? level : -70.0f;
        // Example: with h 54, -19 LUFS maps halfway down, to y + 27. Values below -34, and
        // non-finite ones taken as -70, sit on the bottom edge.
        return y + 4.0f + (h - 8.0f) * juce::jlimit(0.0f, 1.0f, (-4.0f - l) / 30.0f);
    };

    g.setColour(p.inset);
    g.fillRoundedRectangle(area, 6.0f);

    if (w > 0.0f)
    {
        g.setColour(p.bands[1].withAlpha(static_cast<juce::uint8>(0xcc)));
        // The target line is floored to a whole pixel, so the 1 px fill covers a single pixel row.
        g.fillRect(juce::Rectangle<float>(x, std::floor(levelY(v.target)), w, 1.0f));
    }

    // The newest value at the right edge; 600 values span the width (the step in floating
    // point: w / 599 is well under one pixel).
    const int n = static_cast<int>(std::min<std::size_t>(history.size(), historyLength));
    // Fewer than two values draw no line. Only the newest historyLength values are drawn, and
    // first is the index of the oldest of them.
    if (n >= 2)
    {
        const auto first = history.size() - static_cast<std::size_t>(n);
        const float step = w / static_cast<float>(historyLength - 1);
        historyLine.clear();
        for (int j = 0; j < n; ++j)
        {
            // The j-th point sits n - 1 - j steps left of the right edge, so the newest value is
            // at x + w.
            const float px = (x + w) - static_cast<float>(n - 1 - j) * step;
            const float py = levelY(history[first + static_cast<std::size_t>(j)]);
            if (j == 0)
                historyLine.startNewSubPath(px, py);
            else
                historyLine.lineTo(px, py);
        }
        // The line is stroked into an outline path at the device's pixel scale and then filled;
        // both paths are members reused on each paint.
        juce::PathStrokeType(1.4f).createStrokedPath(historyOutline, historyLine, {},
                                                     g.getInternalContext().getPhysicalPixelScaleFactor());
        g.setColour(p.textOnInset().withAlpha(static_cast<juce::uint8>(0xd9)));
        g.fillPath(historyOutline);
    }

    const juce::Rectangle<int> text(historyArea.getX() + 8, historyArea.getY() + 3,
                                    std::max(historyArea.getWidth() - 16, 0), std::max(historyArea.getHeight() - 6, 0));
    g.setColour(p.caption);
    g.setFont(captionFont);
    g.drawText("short-term, last 60 s", text, juce::Justification::topLeft, true);

    // When both flags are set, the A/B notice is shown instead of the reference notice.
    if (abOriginal || referencePlaying)
    {
        g.setColour(p.warn);
        g.setFont(noticeFont);
        g.drawText(abOriginal ? "A/B: original, level-matched" : "Reference playing, level-matched", text,
                   juce::Justification::bottomLeft, true);
    }
}

juce::Rectangle<float> MeterPanel::paintRowFrame(juce::Graphics& g, juce::Rectangle<int> row, const juce::String& label,
                                                 const juce::String& value)
{
    const Palette& p = DravonLook::paletteOf(*this);
    const int x = row.getX(), y = row.getY(), w = row.getWidth(), h = row.getHeight();

    g.setColour(p.textDim);
    g.setFont(rowLabelFont);
    g.drawText(label, juce::Rectangle<int>(x, y, std::min(w, labelWidth), h), juce::Justification::centredLeft, true);

    // The value column is up to 48 px at the right. The track fills the space between it and the
    // 56 px label, from 28% to 72% of the row height, and is returned for the caller's bar or
    // marker.
    const int vw = std::max(std::min(w - labelWidth, 48), 0);
    const juce::Rectangle<float> track(
        static_cast<float>(x + labelWidth), static_cast<float>(y) + 0.28f * static_cast<float>(h),
        static_cast<float>(std::max(w - labelWidth - vw, 0)), std::max(0.44f * static_cast<float>(h), 0.0f));
    g.setColour(p.inset);
    g.fillRoundedRectangle(track, 3.0f);

    g.setColour(p.text);
    g.setFont(rowValueFont);
    g.drawText(value, juce::Rectangle<int>(x + w - vw, y, vw, h), juce::Justification::centredRight, true);
    return track;
}

void MeterPanel::paintReductionRows(juce::Graphics& g, const Shown& v)
{
    const Palette& p = DravonLook::paletteOf(*this);
    auto area = reductionArea;
    // Each of the five reduction rows gets a sixth of the height, and the phase row takes what is
    // left, remainder included. Example: 218 px gives five 36 px rows and a 38 px phase row.
    const int rowHeight = area.getHeight() / 6;

    for (int i = 0; i < 5; ++i)
    {
        const auto row = area.removeFromTop(std::min(area.getHeight(), rowHeight));
        // The bar shows the value as printed: a row that reads 0.0 has no sliver of a bar.
        const auto r = static_cast<float>(roundedTo(v.reduction[i], 1));
        const auto track = paintRowFrame(g, row, rowLabels[i], oneDecimal(r));

        g.setColour(p.grid.brighter(0.2f));
        // Tick marks at 3, 6 and 9 dB of reduction, measured from the right end of the track.
        for (int k : { 3, 6, 9 })
            g.fillRect(
                juce::Rectangle<float>(std::floor(track.getRight() - static_cast<float>(k) / 12.0f * track.getWidth()),
                                       track.getY(), 1.0f, track.getHeight()));

        // The bar grows leftwards from the right end, full at 12 dB of reduction.
        const float f = juce::jlimit(0.0f, 1.0f, -r / 12.0f);
        // Reductions are negative dB: -3 gives f 0.25, a quarter of the track; zero or positive
        // values draw no bar.
        if (f > 0.0f)
        {
            g.setColour(p.bands[i]);
            g.fillRoundedRectangle(track.getRight() - f * track.getWidth(), track.getY(), f * track.getWidth(),
                                   track.getHeight(), 3.0f);
        }
    }

    // The phase row takes what is left.
    const double shownCorrelation = roundedTo(v.correlation, 2);
    const auto track = paintRowFrame(g, area, "PHASE", twoDecimals(shownCorrelation));
    if (track.getHeight() > 0.0f)
    {
        g.setColour(p.textDim);
        g.fillRect(juce::Rectangle<float>(std::floor(track.getCentreX()), track.getY(), 1.0f, track.getHeight()));
    }
    // Correlation below 0 is bad, below 0.3 is warn, and anything higher is good, judged on the
    // two-decimal value: 0.296 shows 0.30 and is good.
    g.setColour(shownCorrelation < 0.0 ? p.bad : (shownCorrelation < 0.3 ? p.warn : p.good));
    // The marker sits at the centre plus the correlation times half the track width: -1 at the
    // left end and +1 at the right.
    const float marker =
        track.getCentreX() + juce::jlimit(-1.0f, 1.0f, static_cast<float>(shownCorrelation)) * track.getWidth() / 2.0f;
    g.fillRoundedRectangle(marker - 3.0f, track.getY() - 3.0f, 6.0f, track.getHeight() + 6.0f, 2.0f);
}
} // namespace zui

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zui
{
// The loudness and dynamics panel: the integrated loudness against its target, six tiles
// (short-term, momentary, true peak, loudness range, peak-to-loudness ratio, Reset), the last
// 60 s of short-term loudness, five gain-reduction rows and the phase meter. It computes
// nothing: the poll timer writes the public values and the history, then repaints. A value
// that is not a finite number shows as it does before any measurement.
class MeterPanel : public juce::Component
{
public:
    MeterPanel();
    ~MeterPanel() override;

    // Computes the areas below from the panel's size.
    void layoutAreas();

    void resized() override;
    void paint(juce::Graphics& g) override;

    float integrated = -70.0f;    // LUFS
    float shortTerm = -70.0f;     // LUFS
    float momentary = -70.0f;     // LUFS
    float truePeak = -100.0f;     // dBTP
    float loudnessRange = 0.0f;   // LU
    float target = -14.0f;        // LUFS: what the readout is judged against
    float measuredSeconds = 0.0f; // programme in the integrated measurement
    // Gain reduction in dB (0 or below): low, mid and high band, glue, limiter.
    float reduction[5] { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float correlation = 1.0f;      // -1..1
    bool abOriginal = false;       // the unprocessed mix is heard, level-matched
    bool referencePlaying = false; // the reference is heard, level-matched
    std::function<void()> onReset; // after the history is cleared
    juce::TextButton resetButton;  // "Reset"
    // Short-term loudness in LUFS, oldest first; the timer keeps the newest 600 (60 s).
    std::vector<float> history;

    static constexpr int historyLength = 600;

    juce::Rectangle<int> getReadoutArea() const noexcept { return readoutArea; }
    juce::Rectangle<int> getTileArea(int tile) const noexcept { return tileAreas[juce::jlimit(0, 5, tile)]; }
    juce::Rectangle<int> getHistoryArea() const noexcept { return historyArea; }
    juce::Rectangle<int> getReductionArea() const noexcept { return reductionArea; }

private:
    // The values as they are shown: a non-finite one as before any measurement.
    struct Shown
    {
        float integrated, shortTerm, momentary, truePeak, loudnessRange, target, measuredSeconds, correlation;
        float reduction[5];
        bool measured;
    };
    Shown shownValues() const;

    void paintReadout(juce::Graphics& g, const Shown& v);
    void paintTiles(juce::Graphics& g, const Shown& v);
    void paintHistory(juce::Graphics& g, const Shown& v);
    void paintReductionRows(juce::Graphics& g, const Shown& v);
    // A meter row: label at the left, track, value at the right; returns the track.
    juce::Rectangle<float> paintRowFrame(juce::Graphics& g, juce::Rectangle<int> row, const juce::String& label,
                                         const juce::String& value);

    juce::Rectangle<int> readoutArea, tileAreas[6], historyArea, reductionArea;

    // Kept between paints (thirty a second): the history line and the fonts.
    juce::Path historyLine, historyOutline;
    const juce::Font readoutFont { 54.0f, juce::Font::bold };
    const juce::Font readoutLabelFont { 12.0f, juce::Font::bold };
    const juce::Font targetFont { 14.0f, juce::Font::plain };
    const juce::Font tileLabelFont { 11.0f, juce::Font::bold };
    const juce::Font tileValueFont { 19.0f, juce::Font::bold };
    const juce::Font captionFont { 10.5f, juce::Font::plain };
    const juce::Font noticeFont { 11.5f, juce::Font::bold };
    const juce::Font rowLabelFont { 11.5f, juce::Font::bold };
    const juce::Font rowValueFont { 12.5f, juce::Font::plain };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MeterPanel)
};
} // namespace zui

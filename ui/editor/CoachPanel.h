#pragma once

#include "engine/coach/CoachFix.h"
#include "engine/coach/CoachIssue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace zui
{
// The coach's card: two views under the COACH and REPORT tabs. COACH lists up to four issues,
// each with a severity dot, its title and explanation, and a fix button when it has a fix;
// REPORT shows the Master It report in a read-only text editor. The panel only shows what it
// is given: its owner writes `issues`, `issueSignature`, `reportText` (and the report editor's
// text) and `showReport`, then calls refresh(); a fix button hands its fix to `onFix`.
class CoachPanel : public juce::Component, public juce::TooltipClient
{
public:
    CoachPanel();
    ~CoachPanel() override;

    // The tabs' toggle states and the report editor's visibility follow `showReport`; the rows
    // and fix buttons are laid out for `issues`; the panel repaints.
    void refresh();

    // Colours and font of the report editor from the look's palette, applied to new text and
    // to the text already shown. A text editor keeps colours of its own, so the owner calls
    // this after every theme change.
    void updateReportColours();

    // One row per issue in the list area (one to three issues get the height three rows would
    // have), and the fix buttons placed in their rows.
    void layoutRows();

    void resized() override;
    void paint(juce::Graphics& g) override;
    // A new look (or a theme announced as a look change) recolours the report at once. So does
    // a new parent: the panel is made before it joins the window, whose look it then inherits
    // without being told.
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

    // A row's title and body in full, for the tooltip of the row under the mouse (a row shows
    // as much of them as fits); empty elsewhere and in the REPORT view.
    juce::String tooltipAt(juce::Point<int> position) const;
    // What the tooltip window shows: tooltipAt() where the mouse last moved over the panel
    // itself; nothing once it has left the panel (for one of its fix buttons, too).
    juce::String getTooltip() override;

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;

    static constexpr int maxRows = 4;
    // The explanation's text size, kept however little room a row has.
    static constexpr float bodyFontHeight = 12.0f;

    // Called with the fix of the clicked row.
    std::function<void(const dravon::CoachFix&)> onFix;

    juce::TextButton coachTab { "COACH" };
    juce::TextButton reportTab { "REPORT" };
    juce::TextEditor report;
    // The fix buttons of rows 0..3.
    juce::OwnedArray<juce::TextButton> fixButtons;

    // The issues shown; rows beyond the fourth are not shown.
    std::vector<CoachIssue> issues;
    // One rectangle per shown issue, made by layoutRows().
    std::vector<juce::Rectangle<int>> rows;
    // Under the tabs: the rows or the report.
    juce::Rectangle<int> listArea;
    // The signature of the shown issues and the report text shown, kept for the owner to
    // compare against before it changes them.
    juce::String issueSignature;
    juce::String reportText;
    // false: the COACH view; true: the REPORT view.
    bool showReport = false;

private:
    // Where the mouse is over the panel, as its own mouse events tell it; empty while it is
    // elsewhere.
    std::optional<juce::Point<int>> mousePosition;

    void showView(bool reportView);
    void fixClicked(size_t row);
    void paintRow(juce::Graphics& g, const CoachIssue& issue, juce::Rectangle<int> row) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CoachPanel)
};
} // namespace zui

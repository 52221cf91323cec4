/*
 * Shows a coach panel with two tabs: a list of issue rows with optional fix buttons, and a
 * read-only report text editor. Every view change goes through refresh, which syncs the tab
 * toggles and the editor's visibility, then lays the rows out again. layoutRows derives the row
 * rectangles from the issues and listArea and positions a fixed pool of fix buttons, made once,
 * for them. A fix click copies that row's fix to onFix. Tooltips come from the mouse position the
 * panel's own events recorded.
 */
#include "ui/editor/CoachPanel.h"

#include "ui/kit/DravonLook.h"
#include "ui/kit/DrawCard.h"
#include "ui/kit/RefuseKeyboardFocus.h"
#include "ui/kit/Text.h"
#include "ui/kit/WrappedText.h"

#include <algorithm>

namespace zui
{
namespace
{
// The tab sizes, the gap between rows, the row height cap and the width reserved for a fix button.
constexpr int tabHeight = 22;
constexpr int tabWidth = 70;
constexpr int rowGap = 6;
constexpr int maxRowHeight = 70;
constexpr int fixColumnWidth = 112;

bool hasFix(const CoachIssue& issue) { return issue.fix.kind != CoachFixKind::none; }
} // namespace

CoachPanel::CoachPanel()
{
    for (auto* tab : { &coachTab, &reportTab })
    {
        // Toggle states are set only by refresh, so a click changes the view without flipping the
        // button.
        tab->setClickingTogglesState(false); // the tabs show the view, nothing else
        refuseKeyboardFocus(*tab);
        addAndMakeVisible(tab);
    }
    coachTab.setButtonText("COACH");
    reportTab.setButtonText("REPORT");
    coachTab.onClick = [this] { showView(false); };
    reportTab.onClick = [this] { showView(true); };

    report.setMultiLine(true, true);
    report.setReadOnly(true);
    report.setScrollbarsShown(true);
    report.setCaretVisible(false);
    addChildComponent(report);

    // One button per possible row, each capturing its row index. Buttons are hidden or shown later
    // rather than created or destroyed.
    for (size_t i = 0; i < maxRows; ++i)
    {
        auto* button = fixButtons.add(new juce::TextButton());
        button->onClick = [this, i] { fixClicked(i); };
        refuseKeyboardFocus(*button);
        addChildComponent(button);
    }

    // Brings the tabs, editor visibility and rows into line with the initial view.
    refresh();
}

CoachPanel::~CoachPanel() = default;

void CoachPanel::showView(bool reportView)
{
    showReport = reportView;
    refresh();
}

void CoachPanel::fixClicked(size_t row)
{
    // The list may have become shorter since the button was shown.
    if (row >= issues.size() || !onFix)
        return;
    // The fix is copied before the call, because the handler may replace the issue list the
    // reference would point into.
    const dravon::CoachFix fix = issues[row].fix; // the handler may replace the list
    onFix(fix);
}

void CoachPanel::refresh()
{
    coachTab.setToggleState(!showReport, juce::dontSendNotification);
    reportTab.setToggleState(showReport, juce::dontSendNotification);
    report.setVisible(showReport);
    layoutRows();
    repaint();
}

// The editor's colours and font are applied to existing text as well as new text, so a palette
// change restyles what is already shown.
void CoachPanel::updateReportColours()
{
    const Palette& palette = DravonLook::paletteOf(*this);
    report.setColour(juce::TextEditor::backgroundColourId, palette.panel);
    report.setColour(juce::TextEditor::textColourId, palette.text);
    report.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    report.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    const juce::Font font(12.5f, juce::Font::plain);
    report.setFont(font);
    report.applyFontToAllText(font, true);
    report.applyColourToAllText(palette.text, true);
}

// The palette is looked up from the component, so it is read again when the look and feel changes
// and when the panel moves in the hierarchy.
void CoachPanel::lookAndFeelChanged() { updateReportColours(); }

void CoachPanel::parentHierarchyChanged() { updateReportColours(); }

void CoachPanel::resized()
{
    // The content area is inset 10 pixels on each side and 8 at top and bottom. With a width of
    // 200, the tabs are 70 pixels wide at x 10 and x 84.
    const int iw = std::max(0, getWidth() - 20);
    const int ih = std::max(0, getHeight() - 16);

    const int th = std::min(tabHeight, ih);
    const int cw = std::min(tabWidth, iw);
    const int g = std::min(4, iw - cw);
    coachTab.setBounds(10, 8, cw, th);
    reportTab.setBounds(10 + cw + g, 8, std::min(tabWidth, iw - cw - g), th);

    // The list takes the height below the tabs after a gap of up to 6 pixels, and the report
    // editor covers exactly the same area.
    const int g2 = std::min(6, ih - th);
    listArea = { 10, 8 + th + g2, iw, ih - th - g2 };
    report.setBounds(listArea);

    layoutRows();
}

void CoachPanel::layoutRows()
{
    rows.clear();
    const int n = static_cast<int>(std::min(issues.size(), static_cast<size_t>(maxRows)));
    const auto a = listArea;
    if (n > 0)
    {
        // The height is divided by at least 3 rows after 18 pixels are held back, and capped at
        // 70. For a 258-pixel area, two issues give 70-pixel rows and five give 48.
        const int rowHeight = std::max(0, std::min(maxRowHeight, (a.getHeight() - 18) / std::max(n, 3)));
        int y = a.getY();
        int remaining = a.getHeight();
        for (int i = 0; i < n; ++i)
        {
            // Each row and gap is clipped to the remaining height, so rows never run past the list
            // area, though the last ones may shrink to zero.
            const int h = std::min(rowHeight, remaining);
            rows.emplace_back(a.getX(), y, a.getWidth(), h);
            remaining -= h;
            const int gap = std::min(rowGap, remaining);
            y += h + gap;
            remaining -= gap;
        }
    }

    for (int i = 0; i < fixButtons.size(); ++i)
    {
        auto& button = *fixButtons[i];
        const auto index = static_cast<size_t>(i);
        // Buttons are hidden in the report view, past the laid-out rows, or for issues without a
        // fix. Since i is less than n here, rows[index] always exists.
        if (showReport || i >= n || !hasFix(issues[index]))
        {
            button.setVisible(false);
            continue;
        }
        button.setButtonText(utf8(issues[index].fix.label)); // repaints only when it changed
        const auto& r = rows[index];
        const int fixWidth = std::min(fixColumnWidth, r.getWidth());
        // Centres a 26-pixel-high button with at least 6 pixels above it. A 70-pixel row gives an
        // offset of 22 and a height of 26, and a 30-pixel row gives an offset of 6 and a height of
        // 18.
        const int dy = std::max(6, (r.getHeight() - 26) / 2);
        button.setBounds(r.getRight() - fixWidth + 6, r.getY() + dy, std::max(0, fixWidth - 12),
                         std::max(0, r.getHeight() - 2 * dy));
        button.setVisible(true);
    }
}

void CoachPanel::paint(juce::Graphics& g)
{
    const Palette& palette = DravonLook::paletteOf(*this);
    drawCard(g, palette, getLocalBounds(), {}, false);
    if (showReport)
        return; // the report editor covers the list area

    // With no rows laid out, a hint fills the list area instead.
    if (rows.empty())
    {
        g.setColour(palette.textDim);
        g.setFont(juce::Font(13.0f, juce::Font::plain));
        g.drawFittedText("Nothing to fix right now. Play the song through with Vesk on the master and the coach will "
                         "flag anything off-target.",
                         listArea.reduced(6), juce::Justification::centred, 4);
        return;
    }

    for (size_t i = 0; i < rows.size(); ++i)
        paintRow(g, issues[i], rows[i]);
}

void CoachPanel::paintRow(juce::Graphics& g, const CoachIssue& issue, juce::Rectangle<int> r) const
{
    const Palette& palette = DravonLook::paletteOf(*this);
    g.setColour(palette.control);
    g.fillRoundedRectangle(r.toFloat(), 6.0f);

    // Severity 2 and above uses the bad colour, 1 the warning colour, and anything lower the
    // second accent.
    const juce::Colour dot = issue.severity >= 2 ? palette.bad : issue.severity == 1 ? palette.warn : palette.accent2;
    g.setColour(dot);
    g.fillEllipse(static_cast<float>(r.getX() + 8), static_cast<float>(r.getY() + 9), 8.0f, 8.0f);

    // The text column leaves room for the fix button when there is one.
    const int x = r.getX() + 24;
    // Leaves 118 pixels for the fix button and its margins when the issue has a fix, and 8 pixels
    // otherwise.
    const int tw = std::max(0, std::max(0, r.getWidth() - 24) - (hasFix(issue) ? 118 : 8));
    const int ih = std::max(0, r.getHeight() - 8);
    const int t = std::min(16, ih);

    g.setColour(palette.text);
    g.setFont(juce::Font(13.5f, juce::Font::bold));
    g.drawText(utf8(issue.title), juce::Rectangle<int>(x, r.getY() + 4, tw, t), juce::Justification::centredLeft, true);

    // At its own size, in the lines that fit (two in the rows of four issues); the row's
    // tooltip has the whole text.
    g.setColour(palette.textDim);
    // The body is drawn in at most three lines, within the space below the title.
    WrappedText::draw(g, utf8(issue.body), juce::Font(bodyFontHeight, juce::Font::plain),
                      juce::Rectangle<int>(x, r.getY() + 4 + t, tw, ih - t), 3);
}

// Gives the title and body of the row under the point, on two lines, and nothing in the report
// view or between rows.
juce::String CoachPanel::tooltipAt(juce::Point<int> position) const
{
    if (showReport)
        return {};
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].contains(position))
            return utf8(issues[i].title) + "\n" + utf8(issues[i].body);
    return {};
}

// Without a recorded position, for instance after the mouse left, the tooltip is empty.
juce::String CoachPanel::getTooltip() { return mousePosition ? tooltipAt(*mousePosition) : juce::String(); }

// The panel keeps the position its own mouse events gave rather than asking the desktop where
// the pointer is now: the tooltip then answers for the row those events were over, and a panel
// the mouse has left (for a fix button, say) answers nothing.
void CoachPanel::mouseEnter(const juce::MouseEvent& event)
{
    mousePosition = event.getEventRelativeTo(this).getPosition();
}

void CoachPanel::mouseMove(const juce::MouseEvent& event)
{
    mousePosition = event.getEventRelativeTo(this).getPosition();
}

void CoachPanel::mouseExit(const juce::MouseEvent&) { mousePosition.reset(); }
} // namespace zui

#include "ui/editor/CoachPanel.h"
#include "tests/ui/editor/PageTestBase.h"
#include "ui/kit/Text.h"

#include <utility>
#include <vector>

namespace
{
CoachIssue makeIssue(int severity, const char* title, const char* body, CoachFixKind kind, const char* label = "",
                     double value = 0.0)
{
    CoachIssue issue;
    issue.severity = severity;
    issue.title = title;
    issue.body = body;
    issue.fix.kind = kind;
    issue.fix.value = value;
    issue.fix.label = label;
    return issue;
}

std::vector<CoachIssue> someIssues(int count)
{
    const std::vector<CoachIssue> all {
        makeIssue(2, "Your mix is clipping",
                  "The signal arrives at Vesk already clipped (3 spots). Turn the mix down before the master bus; "
                  "Vesk can't undo clipping.",
                  CoachFixKind::none),
        makeIssue(1, "Limiter working hard",
                  "Averaging 5.0 dB of reduction. Transients lose their snap past about 3 dB.", CoachFixKind::push,
                  "Ease push 2.0 dB", 8.0),
        makeIssue(1, "Bass isn't mono",
                  "There's stereo energy under 120 Hz. It wastes headroom and can vanish on club systems and vinyl.",
                  CoachFixKind::bassMono, "Mono below 120 Hz", 120.0),
        makeIssue(0, "Streaming will turn this down",
                  "Spotify and YouTube play it about 2.0 dB quieter (they level to -14 LUFS).", CoachFixKind::none),
        makeIssue(0, "Narrow image", "The master is close to mono. A touch of width can help if the mix allows.",
                  CoachFixKind::width, "Width 120%", 1.2),
    };
    return { all.begin(), all.begin() + count };
}

// The heights, in device pixels, of the bands of rows that hold ink in `area` (a line of text
// each, for text of one line height per band).
std::vector<int> inkBands(const uitest::ComponentRender& render, juce::Rectangle<int> area, juce::Colour background)
{
    const auto scale = render.getScale();
    const auto device = (area.toFloat() * scale).getSmallestIntegerContainer();
    std::vector<int> bands;
    int run = 0;
    for (int y = device.getY(); y < device.getBottom(); ++y)
    {
        bool ink = false;
        for (int x = device.getX(); x < device.getRight() && !ink; ++x)
            ink = uitest::colourDistance(render.getImage().getPixelAt(x, y), background) > 24;
        if (ink)
            ++run;
        else if (run > 0)
            bands.push_back(std::exchange(run, 0));
    }
    if (run > 0)
        bands.push_back(run);
    return bands;
}

// Asks a component for its tooltip as the framework's tooltip window does when the mouse rests
// on it. The window answers only while the process is in the foreground, which a test
// without a display never is; there this takes the window's remaining steps itself: the
// component as a tooltip client, unless a mouse button is down or a modal component blocks
// it.
class TooltipProbe : public juce::TooltipWindow
{
public:
    juce::String getTipFor(juce::Component& component) override
    {
        if (juce::Process::isForegroundProcess())
            return juce::TooltipWindow::getTipFor(component);
        if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
            || component.isCurrentlyBlockedByAnotherModalComponent())
            return {};
        auto* client = dynamic_cast<juce::TooltipClient*>(&component);
        return client != nullptr ? client->getTooltip() : juce::String();
    }
};

// The tip the window shows once the mouse has moved over `panel` to `position` and rests there.
juce::String tipAfterMovingTo(zui::CoachPanel& panel, juce::Point<int> position)
{
    panel.mouseMove(uitest::mouseEventOn(panel, position.toFloat()));
    TooltipProbe probe;
    juce::TooltipWindow& window = probe;
    return window.getTipFor(panel);
}

// The panel as the content places it: 380 x 270.
class CoachPanelTest : public PageTestBase
{
protected:
    zui::CoachPanel panel;

    void SetUp() override { panel.setSize(380, 270); }
    void TearDown() override { panel.setLookAndFeel(nullptr); }

    void show(std::vector<CoachIssue> list)
    {
        panel.issues = std::move(list);
        panel.refresh();
    }
};
} // namespace

TEST_F(CoachPanelTest, TabsAndListArea)
{
    EXPECT_EQ(panel.coachTab.getBounds(), juce::Rectangle<int>(10, 8, 70, 22));
    EXPECT_EQ(panel.reportTab.getBounds(), juce::Rectangle<int>(84, 8, 70, 22));
    EXPECT_EQ(panel.listArea, juce::Rectangle<int>(10, 36, 360, 226));
    EXPECT_EQ(panel.report.getBounds(), panel.listArea);
    EXPECT_EQ(panel.coachTab.getButtonText(), "COACH");
    EXPECT_EQ(panel.reportTab.getButtonText(), "REPORT");
}

TEST_F(CoachPanelTest, OneToThreeIssuesGetThreeRowHeightsAndFourFillTheArea)
{
    const struct
    {
        int count;
        int height;
        std::vector<int> ys;
    } cases[] {
        { 1, 69, { 36 } },
        { 2, 69, { 36, 111 } },
        { 3, 69, { 36, 111, 186 } },
        { 4, 52, { 36, 94, 152, 210 } },
    };
    for (const auto& c : cases)
    {
        show(someIssues(c.count));
        ASSERT_EQ(panel.rows.size(), c.ys.size()) << c.count;
        for (size_t i = 0; i < c.ys.size(); ++i)
            EXPECT_EQ(panel.rows[i], juce::Rectangle<int>(10, c.ys[i], 360, c.height)) << c.count << " row " << i;
    }
    EXPECT_EQ(panel.rows.back().getBottom(), panel.listArea.getBottom()); // four fill it exactly
}

TEST_F(CoachPanelTest, FixButtonsSitAtTheRightEndOfRowsThatHaveAFix)
{
    show(someIssues(4));
    // Rows 1 and 2 have fixes; rows 0 and 3 none.
    EXPECT_FALSE(panel.fixButtons[0]->isVisible());
    EXPECT_EQ(panel.fixButtons[1]->getBounds(), juce::Rectangle<int>(264, 94 + 13, 100, 26));
    EXPECT_EQ(panel.fixButtons[2]->getBounds(), juce::Rectangle<int>(264, 152 + 13, 100, 26));
    EXPECT_TRUE(panel.fixButtons[1]->isVisible());
    EXPECT_TRUE(panel.fixButtons[2]->isVisible());
    EXPECT_FALSE(panel.fixButtons[3]->isVisible());
    EXPECT_EQ(panel.fixButtons[1]->getButtonText(), "Ease push 2.0 dB");
    EXPECT_EQ(panel.fixButtons[2]->getButtonText(), "Mono below 120 Hz");

    // In 69 px rows the button is 27 high, centred.
    show(someIssues(2));
    EXPECT_EQ(panel.fixButtons[1]->getBounds(), juce::Rectangle<int>(264, 111 + 21, 100, 27));
    EXPECT_FALSE(panel.fixButtons[2]->isVisible());
}

TEST_F(CoachPanelTest, FixButtonHandsItsRowsFixOver)
{
    std::vector<dravon::CoachFix> received;
    panel.onFix = [&](const dravon::CoachFix& fix) { received.push_back(fix); };
    show(someIssues(3));
    uitest::click(*panel.fixButtons[2]);
    uitest::click(*panel.fixButtons[1]);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].kind, CoachFixKind::bassMono);
    EXPECT_EQ(received[0].value, 120.0);
    EXPECT_EQ(received[1].kind, CoachFixKind::push);
    EXPECT_EQ(received[1].value, 8.0);

    // The list became shorter after the button was shown: the click does nothing.
    panel.issues.resize(1);
    uitest::click(*panel.fixButtons[2]);
    EXPECT_EQ(received.size(), 2u);

    // A handler that replaces the list while it runs still got the fix it was shown.
    show(someIssues(3));
    panel.onFix = [&](const dravon::CoachFix& fix) {
        panel.issues.clear();
        panel.refresh();
        received.push_back(fix);
    };
    uitest::click(*panel.fixButtons[1]);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].label, "Ease push 2.0 dB");
}

TEST_F(CoachPanelTest, ReportTabHidesTheFixButtonsAndShowsTheReport)
{
    show(someIssues(3));
    EXPECT_TRUE(panel.coachTab.getToggleState());
    EXPECT_FALSE(panel.reportTab.getToggleState());
    EXPECT_FALSE(panel.report.isVisible());

    uitest::click(panel.reportTab);
    EXPECT_TRUE(panel.showReport);
    EXPECT_TRUE(panel.reportTab.getToggleState());
    EXPECT_FALSE(panel.coachTab.getToggleState());
    EXPECT_TRUE(panel.report.isVisible());
    for (auto* button : panel.fixButtons)
        EXPECT_FALSE(button->isVisible());

    uitest::click(panel.coachTab);
    EXPECT_FALSE(panel.showReport);
    EXPECT_FALSE(panel.report.isVisible());
    EXPECT_TRUE(panel.fixButtons[1]->isVisible());
    EXPECT_TRUE(panel.fixButtons[2]->isVisible());
    EXPECT_FALSE(panel.fixButtons[0]->isVisible());

    // The report editor is for reading only.
    EXPECT_TRUE(panel.report.isReadOnly());
    EXPECT_TRUE(panel.report.isMultiLine());
    EXPECT_FALSE(panel.report.isCaretVisible());
}

TEST_F(CoachPanelTest, NeverMoreRowsThanFixButtons)
{
    show(someIssues(5));
    EXPECT_EQ(panel.rows.size(), 4u);
    EXPECT_FALSE(panel.fixButtons[3]->isVisible()); // "Streaming..." has no fix
}

TEST_F(CoachPanelTest, EmptyListShowsTheNothingToFixText)
{
    show({});
    for (int theme = 0; theme < themeCount; ++theme)
    {
        const auto render = snapshot(panel, theme, "coach-empty");
        const zui::Palette& p = look.palette;
        const auto context = zui::Palette::themeName(theme);
        EXPECT_EQ(render.pixel(20, 250), p.panel) << context; // the card, no rows
        EXPECT_TRUE(render.hasInk(panel.listArea.reduced(6), p.panel)) << context;
        EXPECT_GT(render.countMatching(panel.listArea, p.textDim, 40), 20) << context;
        EXPECT_EQ(render.pixel(14, 19), p.accent) << context;  // COACH on
        EXPECT_EQ(render.pixel(88, 19), p.control) << context; // REPORT off
        for (auto* button : panel.fixButtons)
            EXPECT_FALSE(button->isVisible());
    }
}

TEST_F(CoachPanelTest, RowsShowSeverityTitleBodyAndFixInEveryTheme)
{
    show(someIssues(4));
    for (int theme = 0; theme < themeCount; ++theme)
    {
        const auto render = snapshot(panel, theme, "coach-issues");
        const zui::Palette& p = look.palette;
        const auto context = zui::Palette::themeName(theme);
        const juce::Colour dots[] { p.bad, p.warn, p.warn, p.accent2 };
        for (size_t i = 0; i < 4; ++i)
        {
            const auto& r = panel.rows[i];
            EXPECT_EQ(render.pixel(r.getX() + 12, r.getY() + 13), dots[i]) << context << " dot " << i;
            EXPECT_EQ(render.pixel(r.getX() + 3, r.getBottom() - 3), p.control) << context << " fill " << i;
            EXPECT_GT(render.countMatching({ r.getX() + 24, r.getY() + 4, 150, 16 }, p.text, 40), 10)
                << context << " title " << i;
            EXPECT_TRUE(render.hasInk({ r.getX() + 24, r.getY() + 20, 200, r.getHeight() - 24 }, p.control))
                << context << " body " << i;
        }
    }
}

TEST_F(CoachPanelTest, BodiesKeepAReadableSizeAndTheRowsTooltipHasTheWholeText)
{
    // Bodies of three lines or more, in the rows of four issues (52 px high) and of three
    // (69 px): the text is cut to the lines that fit at its own size, never squeezed smaller.
    // Each ink band of the body is one line; at a 12 px font its glyphs (ascenders and
    // descenders in every line) stand about 11 px tall, at 10.5 px about 9.8 (drawn at twice
    // the size here). Squeezed into three lines of a 52 px row, they were 8.7.
    const char* body = "Typically gritty highs by the hi-hat and plucky ghost notes, heavy on the left; play "
                       "the chorus loud, judge the glue by ear and keep the hype in the kick pattern.";
    for (const int count : { 4, 3 })
    {
        auto issues = someIssues(count);
        for (auto& issue : issues)
            issue.body = body;
        show(issues);
        const auto render = snapshot(panel, 2, "coach-long-bodies-" + juce::String(count), 2.0f);
        const zui::Palette& p = look.palette;
        for (size_t i = 0; i < panel.rows.size(); ++i)
        {
            const auto& r = panel.rows[i];
            const juce::Rectangle<int> bodyArea(r.getX() + 24, r.getY() + 20, 200, r.getHeight() - 20);
            const auto bands = inkBands(render, bodyArea, p.control);
            ASSERT_FALSE(bands.empty()) << count << " issues, row " << i;
            EXPECT_LE(bands.size(), count == 4 ? 2u : 3u) << count << " issues, row " << i;
            for (const int band : bands)
                EXPECT_GE(band, 2 * 9.8 - 1) << count << " issues, row " << i;
        }

        for (size_t i = 0; i < panel.rows.size(); ++i)
            EXPECT_EQ(panel.tooltipAt(panel.rows[i].getCentre()), zui::utf8(issues[i].title + "\n" + body)) << i;

        // What the tooltip window shows where the mouse rests: the row under it, anywhere in
        // the row (its text column, the corner by the dot), and nothing between the rows.
        for (size_t i = 0; i < panel.rows.size(); ++i)
        {
            const auto& r = panel.rows[i];
            const auto whole = zui::utf8(issues[i].title + "\n" + body);
            EXPECT_EQ(tipAfterMovingTo(panel, r.getCentre()), whole) << count << " issues, row " << i;
            EXPECT_EQ(tipAfterMovingTo(panel, r.getTopLeft() + juce::Point<int>(2, 2)), whole)
                << count << " issues, row " << i;
            EXPECT_EQ(tipAfterMovingTo(panel, r.getBottomLeft() + juce::Point<int>(40, -2)), whole)
                << count << " issues, row " << i;
        }
        EXPECT_TRUE(tipAfterMovingTo(panel, { panel.rows[0].getCentreX(), panel.rows[0].getBottom() + 2 }).isEmpty())
            << count << " issues, in the gap under row 0";
    }
    EXPECT_TRUE(panel.tooltipAt({ 5, 5 }).isEmpty()); // outside the rows
    EXPECT_TRUE(tipAfterMovingTo(panel, { 5, 5 }).isEmpty());

    // The mouse enters on a row and rests: that row's tip. Once it has left the panel (for a
    // fix button or out of the card), no tip, though it last moved over a row.
    TooltipProbe probe;
    juce::TooltipWindow& window = probe;
    panel.mouseEnter(uitest::mouseEventOn(panel, panel.rows[2].getCentre().toFloat()));
    EXPECT_TRUE(window.getTipFor(panel).startsWith(zui::utf8(panel.issues[2].title) + "\n"));
    EXPECT_TRUE(tipAfterMovingTo(panel, panel.rows[1].getCentre()).startsWith(zui::utf8(panel.issues[1].title)));
    panel.mouseExit(uitest::mouseEventOn(panel, panel.fixButtons[1]->getBounds().getCentre().toFloat()));
    EXPECT_TRUE(window.getTipFor(panel).isEmpty());

    uitest::click(panel.reportTab);
    EXPECT_TRUE(panel.tooltipAt(panel.rows[0].getCentre()).isEmpty());
    EXPECT_TRUE(tipAfterMovingTo(panel, panel.rows[0].getCentre()).isEmpty());
}

TEST_F(CoachPanelTest, RowWithoutAFixGivesItsTextTheButtonsRoom)
{
    // A title too long for either column: cut with an ellipsis where the text column ends,
    // at x 252 beside a fix button (which starts at 264), at x 362 without one.
    const auto titleRight = [this](CoachFixKind kind) {
        auto issue = someIssues(2)[1];
        issue.title = "Limiter working hard on every single peak of the chorus, all the way through";
        issue.fix.kind = kind;
        show({ issue });
        return snapshot(panel, 0, kind == CoachFixKind::none ? "coach-long-title" : "coach-long-title-fix");
    };
    const zui::Palette& p = look.palette;
    const auto withFix = titleRight(CoachFixKind::push);
    EXPECT_TRUE(withFix.hasInk({ 200, 40, 52, 16 }, p.control));
    EXPECT_FALSE(withFix.hasInk({ 253, 40, 10, 16 }, p.control));
    const auto withoutFix = titleRight(CoachFixKind::none);
    EXPECT_TRUE(withoutFix.hasInk({ 253, 40, 100, 16 }, p.control));
    EXPECT_FALSE(panel.fixButtons[0]->isVisible());
}

TEST_F(CoachPanelTest, ReportTakesTheThemesColoursAfterAThemeChange)
{
    panel.setLookAndFeel(&look);
    panel.updateReportColours();
    const juce::String text = zui::utf8("WHAT VESK DID\n  \xe2\x80\xa2 Input trim -3.0 dB to bring the mix to "
                                        "the right level\n  \xe2\x80\xa2 Glue 2.0:1 for cohesion\n");
    panel.reportText = text;
    panel.report.setText(text, juce::dontSendNotification);
    panel.showReport = true;
    panel.refresh();

    juce::Colour previousText;
    for (const int theme : { 0, 2, 3, 1 })
    {
        look.setTheme(theme);
        panel.updateReportColours();
        const auto render = snapshot(panel, theme, "coach-report");
        const zui::Palette& p = look.palette;
        const auto context = zui::Palette::themeName(theme);
        const auto area = panel.listArea.withTrimmedRight(20); // leave the scroll bar out
        EXPECT_EQ(render.dominantColour(area), p.panel) << context;
        EXPECT_GT(render.countMatching(area, p.text, 30), 40) << context;
        if (previousText.isOpaque() && uitest::colourDistance(previousText, p.text) > 60)
        {
            EXPECT_EQ(render.countMatching(area, previousText, 2), 0) << context;
        }
        // The tab row shows REPORT on.
        EXPECT_EQ(render.pixel(88, 19), p.accent) << context;
        previousText = p.text;
    }
    EXPECT_EQ(panel.report.getText(), text);
}

TEST_F(CoachPanelTest, LayoutClampsAtAnySize)
{
    show(someIssues(4));
    for (const auto& size : { juce::Point<int>(0, 0), juce::Point<int>(15, 10), juce::Point<int>(100, 40),
                              juce::Point<int>(120, 80), juce::Point<int>(380, 270), juce::Point<int>(600, 600) })
    {
        panel.setSize(size.x, size.y);
        expectChildrenInside(panel, size.toString());
        for (const auto& r : panel.rows)
        {
            EXPECT_GE(r.getHeight(), 0) << size.toString();
            EXPECT_TRUE(r.isEmpty() || panel.listArea.contains(r)) << size.toString();
        }
    }
}

TEST_F(CoachPanelTest, ReportFollowsALookChangeWithoutBeingAsked)
{
    panel.report.setText("WHAT VESK DID\n", juce::dontSendNotification);
    look.setTheme(2);
    panel.setLookAndFeel(&look); // announces the look to the panel and its children
    EXPECT_EQ(panel.report.findColour(juce::TextEditor::backgroundColourId), look.palette.panel);
    EXPECT_EQ(panel.report.findColour(juce::TextEditor::textColourId), look.palette.text);
    EXPECT_EQ(panel.report.findColour(juce::TextEditor::outlineColourId).getAlpha(), 0);
}

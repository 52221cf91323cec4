#include "ui/editor/DravonAudioProcessorEditor.h"

#include "processor/EditorAccess.h"
#include "processor/SettingsFile.h"
#include "ui/editor/AudioFileName.h"
#include "ui/kit/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr int canvasWidth = DravonContent::canvasWidth;
constexpr int canvasHeight = DravonContent::canvasHeight;
constexpr int tooltipDelayMs = 600;
// Screen kept free around a window whose scale is chosen automatically.
constexpr int freeWidth = 60;
constexpr int freeHeight = 90;

bool isUsableScale(double scale)
{
    return scale >= DravonAudioProcessorEditor::minScale && scale <= DravonAudioProcessorEditor::maxScale;
}

// The largest scale whose window leaves the free margins of the user area.
double largestFittingScale(juce::Rectangle<int> userArea)
{
    return DravonAudioProcessorEditor::canvasScaleFor(userArea.getWidth() - freeWidth,
                                                      userArea.getHeight() - freeHeight);
}

bool fitsUserArea(juce::Point<int> windowSize, juce::Rectangle<int> userArea)
{
    return windowSize.x <= userArea.getWidth() - freeWidth && windowSize.y <= userArea.getHeight() - freeHeight;
}
} // namespace

DravonAudioProcessorEditor::DravonAudioProcessorEditor(juce::AudioProcessor& audioProcessor, EditorAccess& owner)
    : DravonAudioProcessorEditor(audioProcessor, owner, ScreenSource(&ScreenLayout::ofDesktop))
{
}

DravonAudioProcessorEditor::DravonAudioProcessorEditor(juce::AudioProcessor& audioProcessor, EditorAccess& owner,
                                                       std::optional<juce::Rectangle<int>> userArea)
    : DravonAudioProcessorEditor(audioProcessor, owner, [userArea] { return ScreenLayout::ofOneScreen(userArea); })
{
}

DravonAudioProcessorEditor::DravonAudioProcessorEditor(juce::AudioProcessor& audioProcessor, EditorAccess& owner,
                                                       ScreenSource screenSource)
    : juce::AudioProcessorEditor(audioProcessor), processor(owner), screens(std::move(screenSource))
{
    auto& settings = processor.getSettings();
    // The theme and size last chosen in any process that runs Vesk (another app, or the host's
    // other process), not only in this one.
    settings.reload();
    // The settings file is outside input: a theme index out of range shows the nearest theme.
    look.setTheme(juce::jlimit(0, zui::Palette::themeCount - 1, settings.getIntValue("style", 0)));
    setLookAndFeel(&look);

    content = std::make_unique<DravonContent>(processor, look);
    content->onScaleChanged = [this](double picked) { showPickedScale(picked); };
    addAndMakeVisible(*content);

    setResizable(true, true);
    setResizeLimits(juce::roundToInt(canvasWidth * minScale), juce::roundToInt(canvasHeight * minScale),
                    juce::roundToInt(canvasWidth * maxScale), juce::roundToInt(canvasHeight * maxScale));
    if (auto* ratioKeeper = getConstrainer())
        ratioKeeper->setFixedAspectRatio(static_cast<double>(canvasWidth) / canvasHeight);

    // Fitted to the main display instead, a window opened on a larger screen beside it came up
    // small. Built before `ready`: making the window writes no scale.
    fitToScreen(screens().userAreaUnderPointer());
    ready = true;
}

DravonAudioProcessorEditor::~DravonAudioProcessorEditor()
{
    // The last scale reaches the file even when the window closes before the delayed save.
    processor.getSettings().saveIfNeeded();
    tooltipWindow.reset();
    content.reset();
    setLookAndFeel(nullptr);
}

double DravonAudioProcessorEditor::chooseScale(double storedScale, std::optional<juce::Rectangle<int>> userArea)
{
    // Written this way round so that a stored NaN (or any other non-number) fails the test.
    if (isUsableScale(storedScale))
    {
        // A scale stored on a larger screen, or picked too large for this one, would open the
        // window past the screen's edge, where some hosts never let it shrink again.
        if (!userArea.has_value() || fitsUserArea(windowSizeFor(storedScale), *userArea))
            return storedScale;
        return std::max(minScale, largestFittingScale(*userArea));
    }
    if (!userArea.has_value())
        return automaticScaleLimit;
    return juce::jlimit(minScale, maxScale, std::min(automaticScaleLimit, largestFittingScale(*userArea)));
}

double DravonAudioProcessorEditor::canvasScaleFor(int width, int height)
{
    return std::min(width / static_cast<double>(canvasWidth), height / static_cast<double>(canvasHeight));
}

juce::Point<int> DravonAudioProcessorEditor::windowSizeFor(double scale)
{
    return { static_cast<int>(std::round(canvasWidth * scale)), static_cast<int>(std::round(canvasHeight * scale)) };
}

void DravonAudioProcessorEditor::fitToScreen(std::optional<juce::Rectangle<int>> userArea)
{
    openAtScale(chooseScale(processor.getSettings().getDoubleValue("scale", 0.0), userArea));
}

void DravonAudioProcessorEditor::showPickedScale(double picked)
{
    // The user's choice is the scale picked, whatever the screen or the host lets the window
    // show: fitted to a small screen, it must not become the size of the next window on a
    // large one.
    if (isUsableScale(picked))
        processor.getSettings().setValue("scale", picked);
    awaitingPickAnswer = true;

    const auto shownAt = getScreenBounds();
    const auto userArea = screens().userAreaAt(shownAt.getCentre());
    double scale = chooseScale(picked, userArea);
    auto* window = appWindow();
    if (userArea.has_value() && window == nullptr)
    {
        const double room =
            canvasScaleFor(userArea->getRight() - shownAt.getX(), userArea->getBottom() - shownAt.getY());
        scale = std::max(minScale, std::min(scale, room));
    }
    const auto size = windowSizeFor(scale);
    setSize(size.x, size.y);
    if (userArea.has_value() && window != nullptr)
        window->setBounds(window->getBounds().constrainedWithin(*userArea));
}

void DravonAudioProcessorEditor::openAtScale(double scale)
{
    const auto size = windowSizeFor(scale);
    openingSize = size;
    setSize(size.x, size.y);
}

bool DravonAudioProcessorEditor::isOpeningSize() const
{
    // A host's sizing of its window through its own rounding or scale lands within this of the
    // size asked for.
    constexpr int roundingSlack = 3;
    return openingSize.has_value() && std::abs(getWidth() - openingSize->x) <= roundingSlack
           && std::abs(getHeight() - openingSize->y) <= roundingSlack;
}

bool DravonAudioProcessorEditor::isUsersSize()
{
    // A drag: of the editor's corner, of the app window's border, or of a host's window or the
    // app's by the window manager. The button is asked of the system, which sees it held while
    // the window manager drags a window too.
    const bool dragged = juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    // The app's own window is sized by the app as it opens, by a window manager that places it
    // or answers the app's requests late (a size the window had a moment before), and by the
    // user: only a drag is the user's.
    if (appWindow() != nullptr)
        return dragged;
    // A host answers a picked size with what it allows, which may be the size it had before:
    // the pick was stored, and the host's answer is not the user's until the user drags a size.
    if (awaitingPickAnswer)
        return dragged;
    return !isOpeningSize();
}

juce::ResizableWindow* DravonAudioProcessorEditor::appWindow()
{
    auto* outermost = getTopLevelComponent();
    return outermost != this ? dynamic_cast<juce::ResizableWindow*>(outermost) : nullptr;
}

//==============================================================================
void DravonAudioProcessorEditor::parentHierarchyChanged()
{
    if (tooltipWindow == nullptr && getPeer() != nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow>(this, tooltipDelayMs);
}

void DravonAudioProcessorEditor::paint(juce::Graphics& g) { g.fillAll(look.palette.background); }

void DravonAudioProcessorEditor::resized()
{
    if (content == nullptr)
        return;
    content->setBounds(0, 0, canvasWidth, canvasHeight);

    // The whole canvas shows whatever shape the host gives the window: not every host keeps
    // the window's ratio. The rest of the window shows the background.
    const float k = canvasScale();
    if (k > 0.0f) // a window of no size has no transform to show it through
        content->setTransform(juce::AffineTransform::scale(k));

    // Only a size the user gives is remembered (see isUsersSize): not the one the window opened
    // at (which a host sizes its window to, and which may be a stored scale fitted to a smaller
    // screen), nor a window manager's, nor a host's answer to a picked size; and only a scale
    // the next window would accept, so a host that briefly makes the window tiny or huge does
    // not wipe out the size the user chose.
    if (!ready || !isUsableScale(static_cast<double>(k)) || !isUsersSize())
        return;
    openingSize.reset();
    awaitingPickAnswer = false;
    processor.getSettings().setValue("scale", static_cast<double>(k));
}

float DravonAudioProcessorEditor::canvasScale() const
{
    return static_cast<float>(canvasScaleFor(getWidth(), getHeight()));
}

//==============================================================================
bool DravonAudioProcessorEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    return std::any_of(files.begin(), files.end(), [](const juce::String& f) { return isAudioFileName(f); });
}

void DravonAudioProcessorEditor::filesDropped(const juce::StringArray& files, int x, int y)
{
    const auto* path =
        std::find_if(files.begin(), files.end(), [](const juce::String& f) { return isAudioFileName(f); });
    if (path == files.end())
        return;
    const juce::File file(*path);
    if (!file.existsAsFile())
        return;

    // The drop point on the canvas; a window of no size puts it nowhere on the card.
    const float k = canvasScale();
    bool onReferenceCard = false;
    if (k > 0.0f)
    {
        const juce::Point<int> canvasPoint(static_cast<int>(static_cast<float>(x) / k),
                                           static_cast<int>(static_cast<float>(y) / k));
        onReferenceCard = content->refCard.getBounds().contains(canvasPoint);
    }

    if (onReferenceCard)
        processor.loadReference(file);
    else
        processor.loadSong(file);
}

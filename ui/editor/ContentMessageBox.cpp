/*
 * Shows and answers the content's message box. show() and ask() both go through open(), which
 * first dismisses any earlier box, then stores the text, icon and callbacks and stretches the veil
 * over its parent. A button or key goes to answer(), which hides the box and posts answered() to
 * the message thread. The serial, bumped by dismiss(), by open() through it and by each answer,
 * lets answered() drop a reply meant for a box that has since been replaced or dismissed.
 * resized() sizes the card to the wrapped message, and paint() draws the veil, the card, the icon
 * and the text.
 */
#include "ui/editor/ContentMessageBox.h"

#include "ui/kit/DravonLook.h"
#include "ui/kit/DrawCard.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr int cardWidth = 460;
constexpr int padding = 22;
constexpr int iconSize = 34;
constexpr int iconGap = 16;
constexpr int titleHeight = 22;
constexpr int titleGap = 6;
constexpr int buttonHeight = 32;
constexpr int buttonWidth = 100;
constexpr int buttonGap = 10;
constexpr int textToButtons = 20;
constexpr float messageFontHeight = 14.0f;

// The message column is 460 - 2 * 22 - 34 - 16 = 366 px: what the card leaves after its padding
// and the icon with its gap.
int textWidth() { return cardWidth - 2 * padding - iconSize - iconGap; }

// The mark inside an icon: the background or the text colour, whichever reads better on it.
juce::Colour markOn(const zui::Palette& palette, juce::Colour fill)
{
    // On a tie the background colour is chosen.
    return zui::Palette::contrastRatio(palette.background, fill) >= zui::Palette::contrastRatio(palette.text, fill)
               ? palette.background
               : palette.text;
}
} // namespace

ContentMessageBox::ContentMessageBox()
{
    // Taking clicks on itself and its children lets the veil swallow every click meant for the
    // content beneath.
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);
    okButton.getProperties().set("primary", true);
    okButton.onClick = [this] { answer(true); };
    cancelButton.setButtonText(TRANS("Cancel"));
    cancelButton.onClick = [this] { answer(false); };
    addAndMakeVisible(okButton);
    // Cancel starts hidden; open() shows it only for a question.
    addChildComponent(cancelButton);
    setVisible(false);
}

ContentMessageBox::~ContentMessageBox() = default;

void ContentMessageBox::show(const juce::String& newTitle, const juce::String& newMessage,
                             juce::MessageBoxIconType newIcon)
{
    open(newTitle, newMessage, newIcon, {}, nullptr, nullptr);
}

void ContentMessageBox::ask(const juce::String& newTitle, const juce::String& newMessage, const juce::String& yesText,
                            std::function<void()> onYes, std::function<void()> onCancel)
{
    open(newTitle, newMessage, juce::MessageBoxIconType::QuestionIcon, yesText, std::move(onYes), std::move(onCancel));
}

void ContentMessageBox::dismiss()
{
    // Bumping the serial turns any answer already posted for the box being taken away stale, so
    // its callbacks never run.
    ++serial;
    pendingYes = nullptr;
    pendingCancel = nullptr;
    setVisible(false);
}

void ContentMessageBox::open(const juce::String& newTitle, const juce::String& newMessage,
                             juce::MessageBoxIconType newIcon, const juce::String& yesText, std::function<void()> onYes,
                             std::function<void()> onCancel)
{
    // Dismissing first drops the previous box's callbacks without calling them, so a replaced
    // question answers no silently.
    dismiss();
    title = newTitle;
    message = newMessage;
    icon = newIcon;
    pendingYes = std::move(onYes);
    pendingCancel = std::move(onCancel);
    ++shownCount;

    // A question is told apart by a non-empty yes text; show() passes none, so a message gets only
    // OK.
    const bool question = yesText.isNotEmpty();
    okButton.setButtonText(question ? yesText : TRANS("OK"));
    cancelButton.setVisible(question);

    // Without a parent the bounds stay as they were. resized() is called directly because the
    // card's height depends on the new message even when the bounds do not change.
    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
    resized();
    setVisible(true);
    // Brought to the front with focus so that Return and Escape reach keyPressed().
    toFront(true);
    repaint();
}

void ContentMessageBox::answer(bool yes)
{
    setVisible(false);
    // The click's own call stack is left first; the box may be gone by the time this runs.
    const juce::Component::SafePointer<ContentMessageBox> safe(this);
    // The serial is captured now: a box opened or dismissed before the posted call runs bumps it,
    // and the answer is then dropped.
    const int answeredSerial = serial;
    juce::MessageManager::callAsync([safe, answeredSerial, yes] {
        if (auto* box = safe.getComponent())
            box->answered(answeredSerial, yes);
    });
}

void ContentMessageBox::answered(int answeredSerial, bool yes)
{
    if (answeredSerial != serial)
        return; // replaced or dismissed meanwhile: no answer
    // The callbacks are moved out and the serial is bumped before either runs, so a callback that
    // opens a new box keeps that box's callbacks, and a second answer to this one is ignored.
    auto onYes = std::move(pendingYes);
    auto onCancel = std::move(pendingCancel);
    pendingYes = nullptr;
    pendingCancel = nullptr;
    ++serial;
    if (yes && onYes)
        onYes();
    else if (!yes && onCancel)
        onCancel();
}

bool ContentMessageBox::keyPressed(const juce::KeyPress& key)
{
    // Keys other than Return and Escape return false so they pass on to the parent.
    if (key == juce::KeyPress::returnKey)
        answer(true);
    else if (key == juce::KeyPress::escapeKey)
        answer(!isQuestion()); // Escape closes a message and says no to a question
    else
        return false;
    return true;
}

// Keeps the veil covering the whole parent as the content is resized.
void ContentMessageBox::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
}

juce::TextLayout ContentMessageBox::layoutMessage(float width) const
{
    juce::AttributedString text;
    text.setJustification(juce::Justification::topLeft);
    text.setWordWrap(juce::AttributedString::byWord);
    text.append(message, juce::Font(messageFontHeight, juce::Font::plain), zui::DravonLook::paletteOf(*this).text);
    juce::TextLayout layout;
    layout.createLayout(text, width);
    return layout;
}

void ContentMessageBox::resized()
{
    // The card grows with the message. A message wrapped to 40 px gives 2 * 22 + max(34, 22 + 6 +
    // 40) + 20 + 32 = 164 px. The height is capped at the box's height less 40, but the cap is
    // never below 120.
    const int messageHeight = static_cast<int>(std::ceil(layoutMessage(static_cast<float>(textWidth())).getHeight()));
    const int textHeight = titleHeight + titleGap + messageHeight;
    const int height = 2 * padding + std::max(iconSize, textHeight) + textToButtons + buttonHeight;
    card = getLocalBounds().withSizeKeepingCentre(cardWidth, std::min(height, std::max(getHeight() - 40, 120)));

    // Buttons sit at the padded card's bottom right: OK rightmost, then Cancel after a 10 px gap.
    // Cancel is placed even while hidden.
    auto buttons = card.reduced(padding).removeFromBottom(buttonHeight);
    okButton.setBounds(buttons.removeFromRight(buttonWidth));
    buttons.removeFromRight(buttonGap);
    cancelButton.setBounds(buttons.removeFromRight(buttonWidth));
}

void ContentMessageBox::paint(juce::Graphics& g)
{
    const auto& palette = zui::DravonLook::paletteOf(*this);
    // A veil of the background at 60% opacity dims the whole content behind the card.
    g.fillAll(palette.background.withAlpha(0.6f));
    zui::drawCard(g, palette, card, {}, false);

    auto inner = card.reduced(padding);
    // The button strip and the gap above it are taken off first, so the icon and text share what
    // remains; the icon takes the top-left 34 px square.
    inner.removeFromBottom(buttonHeight + textToButtons);
    auto iconArea = inner.removeFromLeft(iconSize).removeFromTop(iconSize);
    inner.removeFromLeft(iconGap);
    paintIcon(g, iconArea.toFloat());

    g.setColour(palette.text);
    g.setFont(juce::Font(16.0f, juce::Font::bold));
    g.drawText(title, inner.removeFromTop(titleHeight), juce::Justification::centredLeft, true);
    inner.removeFromTop(titleGap);
    // The message is laid out again at the width left beside the icon, the same 366 px that
    // resized() measured, so the drawn text fits the card's height.
    layoutMessage(static_cast<float>(inner.getWidth())).draw(g, inner.toFloat());
}

void ContentMessageBox::paintIcon(juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto& palette = zui::DravonLook::paletteOf(*this);
    juce::String mark;
    switch (icon)
    {
        case juce::MessageBoxIconType::WarningIcon:
        {
            juce::Path triangle;
            // The apex sits 1 px below the top and the base 2 px above the bottom. The "!" is
            // drawn with 8 px trimmed from the top so it sits lower, in the triangle's wider part.
            triangle.addTriangle(area.getCentreX(), area.getY() + 1.0f, area.getRight(), area.getBottom() - 2.0f,
                                 area.getX(), area.getBottom() - 2.0f);
            g.setColour(palette.warn);
            g.fillPath(triangle);
            g.setColour(markOn(palette, palette.warn));
            g.setFont(juce::Font(18.0f, juce::Font::bold));
            g.drawText("!", area.withTrimmedTop(8.0f), juce::Justification::centred, false);
            return;
        }
        case juce::MessageBoxIconType::QuestionIcon:
            mark = "?";
            break;
        case juce::MessageBoxIconType::InfoIcon:
            mark = "i";
            break;
        case juce::MessageBoxIconType::NoIcon:
        // NoIcon and any other type draw nothing, leaving the icon column blank.
        default:
            return;
    }
    // Question and info icons share an accent-filled circle, with their mark in whichever colour
    // reads better on it.
    g.setColour(palette.accent);
    g.fillEllipse(area);
    g.setColour(markOn(palette, palette.accent));
    g.setFont(juce::Font(20.0f, juce::Font::bold));
    g.drawText(mark, area, juce::Justification::centred, false);
}

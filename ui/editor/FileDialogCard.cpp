#include "ui/editor/FileDialogCard.h"

#include "ui/kit/DravonLook.h"
#include "ui/kit/DrawCard.h"
#include "ui/kit/RefuseKeyboardFocus.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr int widestCard = 420;
constexpr int padding = 20;
constexpr int titleHeight = 22;
constexpr int titleGap = 6;
constexpr int boxGap = 12;
constexpr int boxHeight = 28;
constexpr int problemGap = 8;
constexpr int textToButtons = 18;
constexpr int buttonHeight = 30;
constexpr int buttonWidth = 110;
constexpr int buttonGap = 10;
constexpr float textHeight = 14.0f;
constexpr float problemIndent = 12.0f;

// The framework's text layout breaks lines at spaces only, so a word too wide for `width` (a
// folder's path) would run past the card: it is broken here, after a "/" where one fits, else
// where the width ends.
juce::String breakLongWords(const juce::String& text, const juce::Font& font, float width)
{
    juce::StringArray words;
    words.addTokens(text, " ", {});
    for (auto& word : words)
    {
        juce::String broken;
        while (word.length() > 1 && font.getStringWidthFloat(word) > width)
        {
            int fits = 1;
            while (fits < word.length() && font.getStringWidthFloat(word.substring(0, fits + 1)) <= width)
                ++fits;
            const int slash = word.substring(0, fits).lastIndexOfChar('/');
            const int cut = slash > 0 ? slash + 1 : fits;
            broken << word.substring(0, cut) << "\n";
            word = word.substring(cut);
        }
        word = broken + word;
    }
    return words.joinIntoString(" ");
}
} // namespace

FileDialogCard::FileDialogCard()
{
    setInterceptsMouseClicks(true, true);
    // It keeps the keys while it shows (a notice has no box to give them to), but a click on the
    // card or its veil leaves them where they are, in the name box.
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(false);
    // Tab stays on the card: the dialog's boxes behind the veil are not for typing now.
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    // Over the dialog's resize corner too, which stays in front of the dialog's other parts.
    setAlwaysOnTop(true);

    nameBox.setMultiLine(false);
    nameBox.setSelectAllWhenFocused(false);
    nameBox.onReturnKey = [this] { answerYes(); };
    nameBox.onEscapeKey = [this] { answerNo(); };
    addChildComponent(nameBox);

    okButton.getProperties().set("primary", true);
    okButton.onClick = [this] { answerYes(); };
    cancelButton.setButtonText(TRANS("Cancel"));
    cancelButton.onClick = [this] { answerNo(); };
    for (auto* button : { &okButton, &cancelButton })
    {
        zui::refuseKeyboardFocus(*button);
        addAndMakeVisible(*button);
    }
    setVisible(false);
}

FileDialogCard::~FileDialogCard() = default;

void FileDialogCard::showNotice(juce::Component& dialog, const juce::String& newTitle, const juce::String& newMessage,
                                std::function<void()> onClosed)
{
    open(dialog, newTitle, newMessage, {}, nullptr, std::move(onClosed));
}

void FileDialogCard::askForName(juce::Component& dialog, const juce::String& newTitle, const juce::String& newMessage,
                                const juce::String& yesText, NameAnswer onYes, std::function<void()> onClosed)
{
    open(dialog, newTitle, newMessage, yesText, std::move(onYes), std::move(onClosed));
}

void FileDialogCard::open(juce::Component& dialog, const juce::String& newTitle, const juce::String& newMessage,
                          const juce::String& yesText, NameAnswer onYes, std::function<void()> onClosed)
{
    dismiss();
    title = newTitle;
    message = newMessage;
    problem = {};
    pendingYes = std::move(onYes);
    pendingClosed = std::move(onClosed);

    const bool question = yesText.isNotEmpty();
    okButton.setButtonText(question ? yesText : TRANS("OK"));
    cancelButton.setVisible(question);
    nameBox.clear();
    nameBox.setVisible(question);

    if (getParentComponent() != &dialog)
        dialog.addChildComponent(this);
    setBounds(dialog.getLocalBounds());
    lookAndFeelChanged();
    setVisible(true);
    toFront(false);
    if (question)
        nameBox.grabKeyboardFocus();
    else
        grabKeyboardFocus();
    repaint();
}

void FileDialogCard::dismiss()
{
    pendingYes = nullptr;
    pendingClosed = nullptr;
    setVisible(false);
}

void FileDialogCard::close()
{
    auto onClosed = std::move(pendingClosed);
    dismiss();
    if (onClosed)
        onClosed();
}

void FileDialogCard::answerYes()
{
    if (!isShowing())
        return;
    if (isQuestion() && pendingYes)
    {
        const auto refusal = pendingYes(nameBox.getText());
        if (refusal.isNotEmpty())
        {
            problem = refusal;
            resized();
            repaint();
            nameBox.grabKeyboardFocus();
            return;
        }
    }
    close();
}

void FileDialogCard::answerNo()
{
    if (isShowing())
        close();
}

bool FileDialogCard::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
        answerYes();
    else if (key == juce::KeyPress::escapeKey)
        answerNo();
    // Every other key the name box left unused ends here too: none is for the dialog behind.
    return true;
}

bool FileDialogCard::keyStateChanged(bool)
{
    // The dialog's Save, Open and Cancel answer Return and Escape through the window's key
    // states, which would otherwise pass through the card on their way up.
    return true;
}

void FileDialogCard::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
}

void FileDialogCard::lookAndFeelChanged()
{
    const auto& palette = zui::DravonLook::paletteOf(*this);
    nameBox.setColour(juce::TextEditor::backgroundColourId, palette.control);
    nameBox.setColour(juce::TextEditor::textColourId, palette.text);
    nameBox.applyColourToAllText(palette.text);
    nameBox.applyFontToAllText(juce::Font(textHeight, juce::Font::plain));
    resized();
    repaint();
}

juce::TextLayout FileDialogCard::layoutText(const juce::String& text, juce::Colour colour, float width, bool bold) const
{
    const juce::Font font(textHeight, bold ? juce::Font::bold : juce::Font::plain);
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::topLeft);
    attributed.setWordWrap(juce::AttributedString::byWord);
    attributed.append(breakLongWords(text, font, width), font, colour);
    juce::TextLayout layout;
    layout.createLayout(attributed, width);
    return layout;
}

void FileDialogCard::resized()
{
    const auto& palette = zui::DravonLook::paletteOf(*this);
    const int width = std::max(0, std::min(widestCard, getWidth() - 2 * padding));
    const float textWidth = static_cast<float>(std::max(0, width - 2 * padding));
    const auto heightOf = [&](const juce::String& text, float within, bool bold) {
        return text.isEmpty() ? 0
                              : static_cast<int>(std::ceil(layoutText(text, palette.text, within, bold).getHeight()));
    };
    const int messageHeight = heightOf(message, textWidth, false);
    const int problemHeight = heightOf(problem, textWidth - problemIndent, true);
    const bool question = isQuestion();

    int height = 2 * padding + titleHeight + titleGap + messageHeight + textToButtons + buttonHeight;
    if (question)
        height += boxGap + boxHeight;
    if (problemHeight > 0)
        height += problemGap + problemHeight;
    card = getLocalBounds().withSizeKeepingCentre(width, std::min(height, getHeight()));

    auto inner = card.reduced(padding);
    auto buttons = inner.removeFromBottom(buttonHeight);
    okButton.setBounds(buttons.removeFromRight(buttonWidth));
    buttons.removeFromRight(buttonGap);
    cancelButton.setBounds(buttons.removeFromRight(buttonWidth));

    inner.removeFromTop(titleHeight + titleGap);
    textArea = inner.removeFromTop(messageHeight);
    if (question)
    {
        inner.removeFromTop(boxGap);
        nameBox.setBounds(inner.removeFromTop(boxHeight));
    }
    inner.removeFromTop(problemGap);
    problemArea = inner.removeFromTop(problemHeight);
}

void FileDialogCard::paint(juce::Graphics& g)
{
    const auto& palette = zui::DravonLook::paletteOf(*this);
    g.fillAll(palette.background.withAlpha(0.6f));
    zui::drawCard(g, palette, card, {}, false);

    auto inner = card.reduced(padding);
    g.setColour(palette.text);
    g.setFont(juce::Font(16.0f, juce::Font::bold));
    g.drawText(title, inner.removeFromTop(titleHeight), juce::Justification::centredLeft, true);
    layoutText(message, palette.text, static_cast<float>(textArea.getWidth())).draw(g, textArea.toFloat());
    if (problem.isNotEmpty())
    {
        // The reason in the text colour, which reads on the card in every theme, marked by a bar
        // in the warning colour.
        g.setColour(palette.warn);
        g.fillRoundedRectangle(problemArea.withWidth(4).toFloat(), 2.0f);
        const auto reason = problemArea.withTrimmedLeft(static_cast<int>(problemIndent));
        layoutText(problem, palette.text, static_cast<float>(reason.getWidth()), true).draw(g, reason.toFloat());
    }
}

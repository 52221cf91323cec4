#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The one message box of the content: a card with an icon, a title, the message and its
// buttons, over a veil that covers the whole content. It is a child of the content (made by it,
// hidden until there is a message), so it draws with the editor's look, moves and scales with
// the window, cannot get lost behind a host's windows, and goes when the content goes. While
// it shows, the veil takes every click meant for the content; nothing else in the process is
// blocked (a framework modal state would also freeze other plug-in windows of the host).
//
// A new message replaces the one shown. The buttons answer asynchronously: an answer that
// arrives after the box is gone, or for a message that was replaced meanwhile, does nothing.
class ContentMessageBox : public juce::Component
{
public:
    ContentMessageBox();
    ~ContentMessageBox() override;

    // A message with a single OK button.
    void show(const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon);

    // A question with `yesText` and "Cancel": `onYes` runs once the user answers `yesText`.
    // Cancel, Escape, a message that replaces the question and the content's end answer no;
    // `onCancel` runs only for the user's own no, Cancel or Escape.
    void ask(const juce::String& title, const juce::String& message, const juce::String& yesText,
             std::function<void()> onYes, std::function<void()> onCancel = nullptr);

    // Takes the box away without an answer.
    void dismiss();

    bool isShowing() const noexcept { return isVisible(); }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getMessage() const noexcept { return message; }
    juce::MessageBoxIconType getIcon() const noexcept { return icon; }
    bool isQuestion() const noexcept { return cancelButton.isVisible(); }
    // Messages and questions shown since the box was made.
    int getShownCount() const noexcept { return shownCount; }
    // The card in the box's own coordinates (the veil is the rest).
    juce::Rectangle<int> getCardBounds() const noexcept { return card; }

    // "OK" or the question's yes, and "Cancel" (hidden for a message).
    juce::TextButton okButton, cancelButton;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void parentSizeChanged() override;

private:
    void open(const juce::String& newTitle, const juce::String& newMessage, juce::MessageBoxIconType newIcon,
              const juce::String& yesText, std::function<void()> onYes, std::function<void()> onCancel);
    void answer(bool yes);
    void answered(int answeredSerial, bool yes);
    juce::TextLayout layoutMessage(float width) const;
    void paintIcon(juce::Graphics& g, juce::Rectangle<float> area) const;

    juce::String title, message;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
    std::function<void()> pendingYes, pendingCancel;
    juce::Rectangle<int> card;
    int shownCount = 0;
    // Tells the answer to the message shown from that to a message it replaced.
    int serial = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ContentMessageBox)
};

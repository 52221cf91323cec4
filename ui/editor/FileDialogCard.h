#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A card over the framework's own file dialog, in the editor's look: a notice with OK ("There is
// no folder ..."), or a question with a name box (the dialog's New Folder).
//
// It is a child of the dialog. The dialog holds the process's modal state while it is open, and
// then only the dialog and its children get clicks and keys: a child is the one thing that can
// take them without a modal state of its own. So the card lies in the editor's window, in front
// of its dialog whatever the user clicks elsewhere (it cannot fall behind another window), it
// blocks no other window of the process (another plug-in instance's, in a host), and it goes
// with its dialog, and so with the editor's window and its plug-in instance. A card in a window
// of its own would do none of that.
//
// While it shows, its veil takes the clicks meant for the dialog and it keeps the keys: Return
// answers yes and Escape no, and neither reaches the dialog's Save, Open or Cancel. A question's
// name box has the keys as the card opens.
class FileDialogCard : public juce::Component
{
public:
    // Gets a name typed and answered yes; returns why nothing was done with it (the card shows
    // that and stays, the name kept for editing) or an empty text (the card goes).
    using NameAnswer = std::function<juce::String(const juce::String& name)>;

    FileDialogCard();
    ~FileDialogCard() override;

    // A notice with OK, over `dialog`; `onClosed` runs as it goes (OK, Return or Escape).
    void showNotice(juce::Component& dialog, const juce::String& title, const juce::String& message,
                    std::function<void()> onClosed);

    // A question with an empty name box, `yesText` and Cancel, over `dialog`. `onClosed` runs as
    // it goes, with either answer.
    void askForName(juce::Component& dialog, const juce::String& title, const juce::String& message,
                    const juce::String& yesText, NameAnswer onYes, std::function<void()> onClosed);

    // Takes the card away without an answer (`onClosed` does not run).
    void dismiss();

    bool isShowing() const noexcept { return isVisible() && getParentComponent() != nullptr; }
    bool isQuestion() const noexcept { return nameBox.isVisible(); }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getMessage() const noexcept { return message; }
    // Why the name answered last was refused; empty when none was.
    const juce::String& getProblem() const noexcept { return problem; }
    // The card in the card's own coordinates (the veil is the rest).
    juce::Rectangle<int> getCardBounds() const noexcept { return card; }

    // The question's name box, "OK" or the question's yes, and "Cancel" (hidden for a notice).
    juce::TextEditor nameBox;
    juce::TextButton okButton, cancelButton;

    // Yes (OK, or the question's yes with the name in the box) and no, as the buttons and keys
    // answer.
    void answerYes();
    void answerNo();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void parentSizeChanged() override;
    void lookAndFeelChanged() override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;

private:
    void open(juce::Component& dialog, const juce::String& newTitle, const juce::String& newMessage,
              const juce::String& yesText, NameAnswer onYes, std::function<void()> onClosed);
    void close();
    juce::TextLayout layoutText(const juce::String& text, juce::Colour colour, float width, bool bold = false) const;

    juce::String title, message, problem;
    NameAnswer pendingYes;
    std::function<void()> pendingClosed;
    juce::Rectangle<int> card, textArea, problemArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FileDialogCard)
};

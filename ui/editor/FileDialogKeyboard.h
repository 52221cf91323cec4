#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The keyboard in the framework's own file dialog, as in a desktop dialog.
//
// - The file-name box has the keys when the dialog opens, its proposed name selected, so that
//   typing at once replaces it. From then on it edits as a desktop text box: a click places the
//   caret where it lands (the first one too), a drag selects from where it starts, and the
//   window losing and regaining the system focus (another application, the title bar, or a host
//   whose window manager focuses the host's window on every click) leaves text, caret and
//   selection as they were. The framework's box selected all its text on every focus gain, and
//   in an open dialog put the list's selected name back into it whenever it lost the focus.
// - Only the text boxes take the keys: a click on the list, a button or the dialog's background
//   leaves them where they are. Tab and Shift-Tab move them between the file-name box and the
//   folder's path box, each showing its text selected and its caret; Return in the path box
//   takes the dialog to the folder typed and the keys back to the file-name box.
// - Escape anywhere cancels the dialog, as its Cancel button does. That button answers Escape
//   only once the key has passed through the focused component unused, but the text boxes use
//   Escape themselves, so the key is taken before they see it.
class FileDialogKeyboard : private juce::KeyListener, private juce::Label::Listener
{
public:
    FileDialogKeyboard() = default;
    ~FileDialogKeyboard() override;

    // Takes care of `dialog`'s keyboard from now on and gives the file-name box the keys;
    // replaces the dialog cared for before.
    void watch(juce::Component& dialog);
    // Leaves the dialog's keys to the framework again.
    void stop();

private:
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    void labelTextChanged(juce::Label*) override {}
    // An editable label (the path box) makes its text box only when editing starts.
    void editorShown(juce::Label*, juce::TextEditor& editor) override;
    void listenTo(juce::Component& component);
    void giveKeysToFileNameBox();
    void giveKeysToPathBox();

    juce::Component::SafePointer<juce::Button> cancelButton;
    juce::Component::SafePointer<juce::TextEditor> fileNameBox;
    juce::Component::SafePointer<juce::ComboBox> pathBox;
    juce::Array<juce::Component::SafePointer<juce::Component>> keySources;
    juce::Array<juce::Component::SafePointer<juce::Label>> labels;

    JUCE_DECLARE_NON_COPYABLE(FileDialogKeyboard)
};

#pragma once

#include "ui/editor/FileDialogCard.h"
#include "ui/editor/TypedPath.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The keyboard and the typed names in the framework's own file dialog, as in a desktop dialog.
//
// - The file-name box has the keys when the dialog opens, its proposed name selected, so that
//   typing at once replaces it. From then on it edits as a desktop text box: a click places the
//   caret where it lands (the first one too), a drag selects from where it starts, and the
//   window losing and regaining the system focus (another application, the title bar, or a host
//   whose window manager focuses the host's window on every click) leaves text, caret and
//   selection as they were. The framework's box selected all its text on every focus gain, and
//   in an open dialog put the list's selected name back into it whenever it lost the focus.
//   The folder's path box edits the same way: its first click places the caret too.
// - Only the text boxes take the keys: a click on the list, a button, or the dialog's title or
//   background leaves them where they are. In a host's window under a window manager, where
//   every click first focuses the host's window, such a click gives them back to the box that
//   had them, as a click into the box would: nothing else would ask for them. Tab and Shift-Tab move them between the file-name box
//   and the path box, each showing its text selected and its caret.
// - Return does what a typed text asks for, at once (see TypedPath): in the file-name box a file
//   that exists (or, saving, any name in a folder that exists) is opened or saved with one
//   Return, a folder is shown; in the path box a folder is shown and the keys go back to the
//   file-name box. A folder or a file that is not there is named in a notice over the dialog,
//   and the keys come back to the text typed. The framework's dialog went to the file's folder
//   and waited for a second Return, and silently showed the nearest existing folder instead of
//   one that is not there.
// - New Folder asks for the name on a card over the dialog (see FileDialogCard), its box with
//   the keys; the folder is made as named (a "/" is refused with a message, see
//   NewFolderName.h) and shown, and the keys go back to the file-name box.
// - Escape anywhere cancels the dialog, as its Cancel button does. That button answers Escape
//   only once the key has passed through the focused component unused, but the text boxes use
//   Escape themselves, so the key is taken before they see it. On a card, Escape closes only
//   the card.
class FileDialogKeyboard : private juce::KeyListener, private juce::Label::Listener, private juce::MouseListener
{
public:
    FileDialogKeyboard() = default;
    ~FileDialogKeyboard() override;

    // Takes care of `dialog`'s keyboard from now on and gives the file-name box the keys;
    // replaces the dialog cared for before.
    void watch(juce::Component& dialog);
    // Leaves the dialog's keys to the framework again.
    void stop();

    // The card over the dialog: a notice, or the New Folder question.
    FileDialogCard& getCard() noexcept { return card; }

private:
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    void labelTextChanged(juce::Label*) override {}
    // An editable label (the path box) makes its text box only when editing starts.
    void editorShown(juce::Label*, juce::TextEditor& editor) override;
    void listenTo(juce::Component& component);
    // A press anywhere in the dialog but in a text box.
    void mouseDown(const juce::MouseEvent& event) override;
    void giveKeysToFileNameBox(bool selectName = true);
    void giveKeysToPathBox(const juce::String& typed = {});

    void returnInFileNameBox();
    void returnInPathBox(juce::Label& pathLabel, const juce::String& typed);
    void pathChosen(const std::function<void()>& framework);
    void askForNewFolder();
    void showProblem(const TypedPath& typed, std::function<void()> afterwards);

    juce::Component::SafePointer<juce::Component> dialog;
    juce::Component::SafePointer<juce::FileBrowserComponent> browser;
    juce::Component::SafePointer<juce::Button> okButton, cancelButton;
    juce::Component::SafePointer<juce::TextEditor> fileNameBox;
    juce::Component::SafePointer<juce::ComboBox> pathBox;
    juce::Array<juce::Component::SafePointer<juce::Component>> keySources;
    juce::Array<juce::Component::SafePointer<juce::Label>> labels;
    // The path box's editor is being opened by the keys, not by a click: its text selected.
    bool openingPathBoxByKeys = false;
    FileDialogCard card;

    JUCE_DECLARE_NON_COPYABLE(FileDialogKeyboard)
};

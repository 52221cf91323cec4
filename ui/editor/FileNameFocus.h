#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps the keyboard in the file-name box of the framework's own file dialog from the moment
// the dialog opens until the user does something in it, so that a name or a path typed at once
// lands in the box.
//
// Giving the box the keyboard once is not enough. A menu item clicked with the mouse took the
// system's keyboard focus into the menu's own window; when the editor's window gets it back,
// which may be only when the first key arrives, the framework hands it back to the component
// that had it before the menu, or to the dialog itself. Everything outside the dialog is
// blocked while it is open, so its keys are sent to the dialog; either way a key reaches the
// dialog, not the box, and Return pressed the dialog's default button with the proposed name.
// So until the user clicks in the dialog or a key has reached the box, a key that goes down
// anywhere else in the dialog first gives the box the keyboard, and is then delivered there.
class FileNameFocus : private juce::MouseListener, private juce::KeyListener
{
public:
    FileNameFocus() = default;
    ~FileNameFocus() override;

    // Gives `nameBox` of `dialog` the keyboard and keeps it there as above; replaces any dialog
    // held before.
    void hold(juce::Component& dialog, juce::TextEditor& nameBox);
    // Stops keeping the keyboard in the box (the box keeps it if it has it).
    void release();

private:
    // A click anywhere in the dialog is the user's own choice of where the keyboard goes.
    void mouseDown(const juce::MouseEvent&) override;
    // A key reached the box: from then on the keyboard goes where the user sends it (Tab, say).
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    // A key went down in the dialog outside the box: the box takes the keyboard before the key
    // itself is delivered, so the dialog's buttons see nothing of it.
    bool keyStateChanged(bool isKeyDown, juce::Component* origin) override;

    juce::Component::SafePointer<juce::Component> dialog;
    juce::Component::SafePointer<juce::TextEditor> nameBox;

    JUCE_DECLARE_NON_COPYABLE(FileNameFocus)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps the keyboard in the file-name box of the framework's own file dialog from the moment
// the dialog opens until the user does something in it, so that a name or a path typed at once
// lands in the box.
//
// Giving the box the keyboard once is not enough. A menu item clicked with the mouse took the
// system's keyboard focus into the menu's own window; when the editor's window gets it back,
// which may be only when the first key arrives, the framework hands it to the component that
// had it before the menu, or to the dialog itself, and the keys went there (Return then pressed
// the dialog's default button with the proposed name). So until the user clicks in the dialog
// or a key has reached the box, a key that arrives anywhere else in the dialog is sent to the
// box, and a focus change elsewhere in the window is turned back to it. A change to another
// window (another application, another plug-in) is left alone.
class FileNameFocus : private juce::FocusChangeListener, private juce::MouseListener, private juce::KeyListener
{
public:
    FileNameFocus() = default;
    ~FileNameFocus() override;

    // Gives `nameBox` of `dialog` the keyboard and keeps it there as above; replaces any dialog
    // held before.
    void hold(juce::Component& dialog, juce::TextEditor& nameBox);
    // Stops keeping the keyboard in the box (the box keeps it if it has it).
    void release();
    bool isHolding() const noexcept { return nameBox != nullptr; }

private:
    void globalFocusChanged(juce::Component* focused) override;
    void mouseDown(const juce::MouseEvent&) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged(bool isKeyDown, juce::Component* origin) override;
    // The box, when it is still held, is showing and has not got the keyboard.
    juce::TextEditor* boxWithoutKeyboard() const;

    juce::Component::SafePointer<juce::Component> dialog;
    juce::Component::SafePointer<juce::TextEditor> nameBox;

    JUCE_DECLARE_NON_COPYABLE(FileNameFocus)
};

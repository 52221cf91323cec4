#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Escape pressed anywhere in the framework's own file dialog cancels it, as its Cancel button
// does. The dialog's Cancel button answers Escape only once the key has passed through the
// focused component unused, but its text boxes (the file name, and the path while it is being
// edited) use Escape themselves: with the keyboard in the file-name box, where the dialog puts
// it, Escape only dropped the name's selection. So the key is taken before the boxes see it.
class FileDialogEscape : private juce::KeyListener, private juce::Label::Listener
{
public:
    FileDialogEscape() = default;
    ~FileDialogEscape() override;

    // Watches `dialog`, whose Cancel button is the one that answers Escape; replaces the dialog
    // watched before. Nothing happens when the dialog has no such button.
    void watch(juce::Component& dialog);
    // Stops watching: Escape is the dialog's own again.
    void stop();

private:
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    void labelTextChanged(juce::Label*) override {}
    // An editable label (the dialog's path box) makes its text box only when editing starts.
    void editorShown(juce::Label*, juce::TextEditor& editor) override;
    void listenTo(juce::Component& component);

    juce::Component::SafePointer<juce::Button> cancelButton;
    juce::Array<juce::Component::SafePointer<juce::Component>> keySources;
    juce::Array<juce::Component::SafePointer<juce::Label>> labels;

    JUCE_DECLARE_NON_COPYABLE(FileDialogEscape)
};

#include "ui/editor/FileNameFocus.h"

FileNameFocus::~FileNameFocus() { release(); }

void FileNameFocus::hold(juce::Component& newDialog, juce::TextEditor& newNameBox)
{
    release();
    dialog = &newDialog;
    nameBox = &newNameBox;
    newDialog.addMouseListener(this, true);
    // Keys that go down in the dialog outside the box pass here on their way up; those that
    // reach the box pass here first.
    newDialog.addKeyListener(this);
    newNameBox.addKeyListener(this);
    newNameBox.grabKeyboardFocus();
}

void FileNameFocus::release()
{
    if (auto* box = nameBox.getComponent())
        box->removeKeyListener(this);
    if (auto* held = dialog.getComponent())
    {
        held->removeKeyListener(this);
        held->removeMouseListener(this);
    }
    nameBox = nullptr;
    dialog = nullptr;
}

void FileNameFocus::mouseDown(const juce::MouseEvent&) { release(); }

bool FileNameFocus::keyPressed(const juce::KeyPress&, juce::Component* origin)
{
    if (origin != nullptr && origin == nameBox.getComponent())
        release();
    return false; // the key goes on to whoever has it
}

bool FileNameFocus::keyStateChanged(bool isKeyDown, juce::Component* origin)
{
    auto* box = nameBox.getComponent();
    if (!isKeyDown || box == nullptr || origin == box || !box->isShowing())
        return false;
    box->grabKeyboardFocus();
    return true;
}

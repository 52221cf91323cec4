#include "ui/editor/FileNameFocus.h"

FileNameFocus::~FileNameFocus() { release(); }

void FileNameFocus::hold(juce::Component& newDialog, juce::TextEditor& newNameBox)
{
    release();
    dialog = &newDialog;
    nameBox = &newNameBox;
    // A click anywhere in the dialog (its list, its path box, its buttons) is the user's own
    // choice of where the keyboard goes.
    newDialog.addMouseListener(this, true);
    // Keys that arrive in the dialog outside the box pass here on their way up; those that
    // reach the box pass here first.
    newDialog.addKeyListener(this);
    newNameBox.addKeyListener(this);
    juce::Desktop::getInstance().addFocusChangeListener(this);
    newNameBox.grabKeyboardFocus();
}

void FileNameFocus::release()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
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

juce::TextEditor* FileNameFocus::boxWithoutKeyboard() const
{
    auto* box = nameBox.getComponent();
    if (box == nullptr || dialog == nullptr || !box->isShowing() || box->hasKeyboardFocus(false))
        return nullptr;
    return box;
}

void FileNameFocus::globalFocusChanged(juce::Component* focused)
{
    if (nameBox == nullptr || dialog == nullptr)
    {
        release(); // the dialog is gone
        return;
    }
    auto* box = boxWithoutKeyboard();
    // Nothing of this process has the keyboard (another application has it), or the box has
    // it already: nothing to mend.
    if (box == nullptr || focused == nullptr)
        return;
    // Another window of the process (another plug-in's, say) took it: the user's choice.
    auto* window = box->getTopLevelComponent();
    if (window == focused || window->isParentOf(focused))
        box->grabKeyboardFocus();
}

void FileNameFocus::mouseDown(const juce::MouseEvent&) { release(); }

bool FileNameFocus::keyStateChanged(bool, juce::Component* origin)
{
    if (origin == nameBox.getComponent())
        return false;
    // A key went down while something else in the dialog had the keyboard: the box takes it
    // before the key itself is delivered, and the dialog's buttons see nothing of it (Return
    // would press Save).
    if (auto* box = boxWithoutKeyboard())
    {
        box->grabKeyboardFocus();
        return true;
    }
    return false;
}

bool FileNameFocus::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    auto* box = nameBox.getComponent();
    if (box == nullptr)
        return false;
    if (origin == box)
    {
        // Keys reach the box: from here on the keyboard goes where the user sends it (Tab, say).
        release();
        return false; // the box handles the key
    }
    if (boxWithoutKeyboard() == nullptr)
        return false; // the box has the keyboard; this key passed it by
    release();
    box->grabKeyboardFocus();
    return box->keyPressed(key);
}

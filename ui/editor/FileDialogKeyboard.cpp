#include "ui/editor/FileDialogKeyboard.h"

#include "ui/kit/RefuseKeyboardFocus.h"

#include <functional>

namespace
{
const juce::KeyPress escape(juce::KeyPress::escapeKey);

void forEachWithin(juce::Component& root, const std::function<void(juce::Component&)>& visit)
{
    visit(root);
    for (auto* child : root.getChildren())
        forEachWithin(*child, visit);
}

bool isEditableLabel(juce::Component& c)
{
    auto* label = dynamic_cast<juce::Label*>(&c);
    return label != nullptr && label->isEditable();
}

// A box that selects all its text whenever it gets the focus loses what was typed to the next
// key after any focus change it did not ask for: it only ever gets the keys as a text box does.
void editAsOnTheDesktop(juce::TextEditor& box) { box.setSelectAllWhenFocused(false); }

// The framework's "New Folder" question has a name box of its own, made when it is asked.
void keepNewFolderNameAsTyped(juce::Button& newFolderButton)
{
    newFolderButton.onClick = [ask = newFolderButton.onClick] {
        if (ask)
            ask();
        auto& modal = *juce::ModalComponentManager::getInstance();
        if (auto* question = dynamic_cast<juce::AlertWindow*>(modal.getModalComponent(0)))
            forEachWithin(*question, [](juce::Component& c) {
                if (auto* box = dynamic_cast<juce::TextEditor*>(&c))
                    editAsOnTheDesktop(*box);
            });
    };
}
} // namespace

FileDialogKeyboard::~FileDialogKeyboard() { stop(); }

void FileDialogKeyboard::watch(juce::Component& dialog)
{
    stop();
    forEachWithin(dialog, [this](juce::Component& c) {
        // The parts of a text box (its viewport and text) are the box's own business.
        if (c.findParentComponentOfClass<juce::TextEditor>() != nullptr)
            return;
        const bool inBrowser = dynamic_cast<juce::FileBrowserComponent*>(c.getParentComponent()) != nullptr;
        if (auto* box = dynamic_cast<juce::TextEditor*>(&c))
        {
            editAsOnTheDesktop(*box);
            listenTo(*box);
            if (inBrowser && fileNameBox == nullptr)
                fileNameBox = box; // the browser's one text box
        }
        else if (isEditableLabel(c))
        {
            auto& label = dynamic_cast<juce::Label&>(c);
            label.addListener(this);
            labels.add(&label);
        }
        else
        {
            zui::refuseKeyboardFocus(c);
        }
        if (auto* combo = dynamic_cast<juce::ComboBox*>(&c); combo != nullptr && inBrowser && pathBox == nullptr)
            pathBox = combo;
        if (auto* button = dynamic_cast<juce::Button*>(&c))
        {
            if (button->isRegisteredForShortcut(escape))
                cancelButton = button;
            if (button->getButtonText() == "New Folder")
                keepNewFolderNameAsTyped(*button);
        }
    });

    if (auto* box = fileNameBox.getComponent())
    {
        // Leaving the box for another window is no edit of the file's name: only a move of the
        // keys inside the window puts the list's selected name back, as the framework does.
        box->onFocusLost = [nameFromList = box->onFocusLost] {
            if (nameFromList && juce::Component::getCurrentlyFocusedComponent() != nullptr)
                nameFromList();
        };
        giveKeysToFileNameBox();
    }
}

void FileDialogKeyboard::stop()
{
    for (auto& source : keySources)
        if (auto* c = source.getComponent())
            c->removeKeyListener(this);
    for (auto& label : labels)
        if (auto* l = label.getComponent())
            l->removeListener(this);
    keySources.clear();
    labels.clear();
    cancelButton = nullptr;
    fileNameBox = nullptr;
    pathBox = nullptr;
}

void FileDialogKeyboard::listenTo(juce::Component& component)
{
    component.addKeyListener(this);
    keySources.addIfNotAlreadyThere(&component);
}

void FileDialogKeyboard::editorShown(juce::Label*, juce::TextEditor& editor) { listenTo(editor); }

void FileDialogKeyboard::giveKeysToFileNameBox()
{
    if (auto* box = fileNameBox.getComponent())
    {
        box->grabKeyboardFocus();
        box->selectAll();
    }
}

void FileDialogKeyboard::giveKeysToPathBox()
{
    if (auto* box = pathBox.getComponent(); box != nullptr && box->isTextEditable())
        box->showEditor(); // which selects the path
}

bool FileDialogKeyboard::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    if (key == escape)
    {
        auto* cancel = cancelButton.getComponent();
        if (cancel == nullptr)
            return false;
        cancel->triggerClick();
        return true;
    }
    if (key == juce::KeyPress(juce::KeyPress::returnKey) && origin != fileNameBox.getComponent())
    {
        // A path typed into the path box takes the dialog to its folder, and the keys go back
        // to the file name, as they would have nowhere to go once the path's editor closes.
        if (auto* label = dynamic_cast<juce::Label*>(origin->getParentComponent()))
        {
            label->hideEditor(false);
            giveKeysToFileNameBox();
            return true;
        }
        return false;
    }
    if (key.getKeyCode() == juce::KeyPress::tabKey && !key.getModifiers().isCommandDown()
        && !key.getModifiers().isAltDown())
    {
        // Two boxes: forwards and backwards both lead to the other one.
        if (origin == fileNameBox.getComponent())
            giveKeysToPathBox();
        else
            giveKeysToFileNameBox();
        return true;
    }
    return false;
}

#include "ui/editor/FileDialogEscape.h"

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
} // namespace

FileDialogEscape::~FileDialogEscape() { stop(); }

void FileDialogEscape::watch(juce::Component& dialog)
{
    stop();
    forEachWithin(dialog, [this](juce::Component& c) {
        if (auto* button = dynamic_cast<juce::Button*>(&c);
            button != nullptr && button->isRegisteredForShortcut(escape))
            cancelButton = button;
    });
    if (cancelButton == nullptr)
        return;
    // Escape that no text box takes reaches the Cancel button on its own.
    forEachWithin(dialog, [this](juce::Component& c) {
        if (dynamic_cast<juce::TextEditor*>(&c) != nullptr)
            listenTo(c);
        else if (auto* label = dynamic_cast<juce::Label*>(&c); label != nullptr && label->isEditable())
        {
            label->addListener(this);
            labels.add(label);
        }
    });
}

void FileDialogEscape::stop()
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
}

void FileDialogEscape::listenTo(juce::Component& component)
{
    component.addKeyListener(this);
    keySources.addIfNotAlreadyThere(&component);
}

void FileDialogEscape::editorShown(juce::Label*, juce::TextEditor& editor) { listenTo(editor); }

bool FileDialogEscape::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    auto* cancel = cancelButton.getComponent();
    if (key != escape || cancel == nullptr)
        return false;
    cancel->triggerClick();
    return true;
}

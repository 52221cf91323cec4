#include "ui/editor/FileDialogKeyboard.h"

#include "ui/editor/NewFolderName.h"
#include "ui/editor/TypedPath.h"
#include "ui/kit/RefuseKeyboardFocus.h"

#include <functional>
#include <utility>

namespace
{
const juce::KeyPress escape(juce::KeyPress::escapeKey);
const juce::KeyPress returnKey(juce::KeyPress::returnKey);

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
} // namespace

FileDialogKeyboard::~FileDialogKeyboard() { stop(); }

void FileDialogKeyboard::watch(juce::Component& newDialog)
{
    stop();
    dialog = &newDialog;
    // A click on the dialog's title or background brought it to the front with the keys, which
    // it passes on to the editor's content (behind the dialog, so the next key went nowhere)
    // whenever the window had just lost the system focus, as in a host's window under a window
    // manager on every click. The dialog is the content's front child anyway.
    newDialog.setBroughtToFrontOnMouseClick(false);
    newDialog.addMouseListener(this, true);
    forEachWithin(newDialog, [this](juce::Component& c) {
        // The parts of a text box (its viewport and text) are the box's own business.
        if (c.findParentComponentOfClass<juce::TextEditor>() != nullptr)
            return;
        if (auto* found = dynamic_cast<juce::FileBrowserComponent*>(&c); found != nullptr && browser == nullptr)
            browser = found;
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
            if (button->isRegisteredForShortcut(returnKey))
                okButton = button;
            if (button->getButtonText() == "New Folder")
                button->onClick = [this] { askForNewFolder(); };
        }
    });

    if (auto* path = pathBox.getComponent())
        path->onChange = [this, framework = path->onChange] { pathChosen(framework); };

    if (auto* box = fileNameBox.getComponent())
    {
        // Leaving the box for another window is no edit of the file's name: only a move of the
        // keys inside the window puts the list's selected name back, as the framework does.
        box->onFocusLost = [nameFromList = box->onFocusLost] {
            if (nameFromList && juce::Component::getCurrentlyFocusedComponent() != nullptr)
                nameFromList();
        };
        box->onReturnKey = [this] { returnInFileNameBox(); };
        giveKeysToFileNameBox();
    }
}

void FileDialogKeyboard::stop()
{
    card.dismiss();
    if (auto* parent = card.getParentComponent())
        parent->removeChildComponent(&card);
    if (auto* d = dialog.getComponent())
        d->removeMouseListener(this);
    for (auto& source : keySources)
        if (auto* c = source.getComponent())
            c->removeKeyListener(this);
    for (auto& label : labels)
        if (auto* l = label.getComponent())
            l->removeListener(this);
    keySources.clear();
    labels.clear();
    dialog = nullptr;
    browser = nullptr;
    okButton = nullptr;
    cancelButton = nullptr;
    fileNameBox = nullptr;
    pathBox = nullptr;
}

void FileDialogKeyboard::listenTo(juce::Component& component)
{
    component.addKeyListener(this);
    keySources.addIfNotAlreadyThere(&component);
}

void FileDialogKeyboard::editorShown(juce::Label*, juce::TextEditor& editor)
{
    listenTo(editor);
    editAsOnTheDesktop(editor);
    if (openingPathBoxByKeys)
        return;
    // Opened by a click (on its release), which the framework answers by selecting the whole
    // path: the caret goes where the click landed instead, as in any text box.
    const auto clicked = editor.getMouseXYRelative();
    if (editor.getLocalBounds().contains(clicked))
        editor.setCaretPosition(editor.getTextIndexAt(clicked.x, clicked.y));
}

void FileDialogKeyboard::mouseDown(const juce::MouseEvent& event)
{
    auto* pressed = event.eventComponent;
    if (pressed == nullptr || dynamic_cast<juce::TextEditor*>(pressed) != nullptr
        || pressed->findParentComponentOfClass<juce::TextEditor>() != nullptr || isEditableLabel(*pressed)
        || pressed->findParentComponentOfClass<juce::ComboBox>() != nullptr
        || dynamic_cast<juce::ComboBox*>(pressed) != nullptr)
        return; // a text box takes the keys itself
    juce::Component* holder = fileNameBox.getComponent();
    if (card.isShowing())
        holder = card.isQuestion() ? static_cast<juce::Component*>(&card.nameBox) : &card;
    if (holder != nullptr && holder->isShowing() && !holder->hasKeyboardFocus(true))
        holder->grabKeyboardFocus();
}

void FileDialogKeyboard::giveKeysToFileNameBox(bool selectName)
{
    if (auto* box = fileNameBox.getComponent())
    {
        box->grabKeyboardFocus();
        if (selectName)
            box->selectAll();
    }
}

void FileDialogKeyboard::giveKeysToPathBox(const juce::String& typed)
{
    auto* box = pathBox.getComponent();
    if (box == nullptr || !box->isTextEditable())
        return;
    const juce::ScopedValueSetter<bool> byKeys(openingPathBoxByKeys, true);
    box->showEditor(); // which selects the path
    if (typed.isEmpty())
        return;
    for (auto& label : labels)
        if (auto* l = label.getComponent(); l != nullptr && l->getParentComponent() == box)
            if (auto* editor = l->getCurrentTextEditor())
            {
                editor->setText(typed, false);
                editor->moveCaretToEnd();
            }
}

void FileDialogKeyboard::showProblem(const TypedPath& typed, std::function<void()> afterwards)
{
    if (auto* d = dialog.getComponent())
        card.showNotice(*d, typed.action == TypedPath::Action::noFile ? "File not found" : "Folder not found",
                        typed.problem(), std::move(afterwards));
}

void FileDialogKeyboard::returnInFileNameBox()
{
    auto* box = fileNameBox.getComponent();
    auto* files = browser.getComponent();
    if (box == nullptr || files == nullptr)
        return;
    const auto typed = TypedPath::resolve(files->getRoot(), box->getText(), files->isSaveMode());
    switch (typed.action)
    {
        case TypedPath::Action::nothing:
            return;
        case TypedPath::Action::openFolder:
            files->setRoot(typed.file);
            box->setText({});
            return;
        case TypedPath::Action::choose:
        {
            // The dialog hands over the file-name box's text taken in the folder shown.
            const auto folder = typed.file.getParentDirectory();
            if (folder != files->getRoot())
                files->setRoot(folder);
            box->setText(typed.file.getFileName());
            if (auto* ok = okButton.getComponent(); ok != nullptr && ok->onClick)
                ok->onClick();
            return;
        }
        case TypedPath::Action::noFolder:
        case TypedPath::Action::noFile:
            showProblem(typed, [this] { giveKeysToFileNameBox(false); });
            return;
    }
}

void FileDialogKeyboard::returnInPathBox(juce::Label& pathLabel, const juce::String& typed)
{
    auto* files = browser.getComponent();
    if (files == nullptr)
        return;
    const auto resolved = TypedPath::resolve(files->getRoot(), typed.trim().unquoted(), files->isSaveMode(), true);
    // The box shows the folder shown until another one is.
    pathLabel.hideEditor(true);
    if (resolved.action == TypedPath::Action::noFolder)
    {
        showProblem(resolved, [this, typed] { giveKeysToPathBox(typed); });
        return;
    }
    if (resolved.action == TypedPath::Action::openFolder)
        files->setRoot(resolved.file);
    // Once the path's editor closes, the keys would have nowhere to go.
    giveKeysToFileNameBox();
}

// The path box's text changed: a folder picked from its list, or a typed path left by a click
// elsewhere (Return is taken care of before).
void FileDialogKeyboard::pathChosen(const std::function<void()>& framework)
{
    auto* box = pathBox.getComponent();
    auto* files = browser.getComponent();
    if (box == nullptr || files == nullptr)
        return;
    if (box->getSelectedId() != 0)
    {
        if (framework)
            framework(); // the folders listed are there
        return;
    }
    const auto resolved =
        TypedPath::resolve(files->getRoot(), box->getText().trim().unquoted(), files->isSaveMode(), true);
    if (resolved.action == TypedPath::Action::openFolder)
    {
        files->setRoot(resolved.file);
        return;
    }
    box->setText(files->getRoot().getFullPathName(), juce::dontSendNotification);
    if (resolved.action == TypedPath::Action::noFolder)
        showProblem(resolved, [this] { giveKeysToFileNameBox(false); });
}

void FileDialogKeyboard::askForNewFolder()
{
    auto* d = dialog.getComponent();
    auto* files = browser.getComponent();
    if (d == nullptr || files == nullptr || !files->getRoot().isDirectory())
        return;
    const auto parent = files->getRoot();
    auto made = std::make_shared<juce::File>();
    card.askForName(
        *d, TRANS("New Folder"),
        "A new folder in " + (parent.getFileName().isEmpty() ? parent.getFullPathName() : parent.getFileName()),
        TRANS("Create"),
        [parent, made](const juce::String& name) {
            const auto refusal = makeNewFolder(parent, name);
            if (refusal.isEmpty())
                *made = parent.getChildFile(name);
            return refusal;
        },
        [this, made] {
            // A new folder is made to put something in: the dialog shows it.
            if (auto* shown = browser.getComponent(); shown != nullptr && made->isDirectory())
                shown->setRoot(*made);
            giveKeysToFileNameBox();
        });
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
    if (key == returnKey && origin != fileNameBox.getComponent())
    {
        // A path typed into the path box.
        auto* label = origin != nullptr ? dynamic_cast<juce::Label*>(origin->getParentComponent()) : nullptr;
        auto* editor = dynamic_cast<juce::TextEditor*>(origin);
        if (label == nullptr || editor == nullptr)
            return false;
        returnInPathBox(*label, editor->getText());
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::tabKey && !key.getModifiers().isCommandDown()
        && !key.getModifiers().isAltDown())
    {
        // Two boxes: forwards and backwards both lead to the other one. The framework's own
        // traversal gets there too (nothing else takes the keys), but a text box reached by Tab
        // shows its text selected, so that typing replaces it, as on a desktop; the file-name box
        // does not select on the focus it gains (see editAsOnTheDesktop).
        if (origin == fileNameBox.getComponent())
            giveKeysToPathBox();
        else
            giveKeysToFileNameBox();
        return true;
    }
    return false;
}

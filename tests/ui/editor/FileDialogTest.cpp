// The framework's own file dialog as Vesk fits it, without a display: what a typed name or path
// asks for, the New Folder question and the notices on their card over the dialog. The real
// keys and clicks are checked on an X server by the window tests.
#include "tests/processor/AudioFileFixtures.h"
#include "tests/ui/support/ComponentRender.h"
#include "ui/editor/FileDialogKeyboard.h"
#include "ui/editor/NewFolderName.h"
#include "ui/editor/TypedPath.h"
#include "ui/kit/DravonLook.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Action = TypedPath::Action;

// A Music folder with a song, a folder and a song inside it.
class MusicFolder : public ::testing::Test
{
protected:
    MusicFolder()
    {
        music.getChildFile("More").createDirectory();
        music.getChildFile("Mix.wav").replaceWithText("a song");
        music.getChildFile("More/Other mix.wav").replaceWithText("another");
    }

    fixtures::TemporaryFolder folder;
    juce::File music = folder.file("Music");
};

using TypedPaths = MusicFolder;

TEST_F(TypedPaths, ReturnOpensChoosesOrNamesWhatIsNotThere)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const struct
    {
        juce::String typed;
        bool saving;
        Action action;
        juce::File file;
    } cases[] {
        { "", false, Action::nothing, {} },
        { "Mix.wav", false, Action::choose, music.getChildFile("Mix.wav") },
        { music.getChildFile("Mix.wav").getFullPathName(), false, Action::choose, music.getChildFile("Mix.wav") },
        { "More/Other mix.wav", false, Action::choose, music.getChildFile("More/Other mix.wav") },
        { "../Music/Mix.wav", false, Action::choose, music.getChildFile("Mix.wav") },
        { "More", false, Action::openFolder, music.getChildFile("More") },
        { "More/", true, Action::openFolder, music.getChildFile("More") },
        { folder.path().getFullPathName(), true, Action::openFolder, folder.path() },
        { "~", false, Action::openFolder, home },
        // Opening needs a file that is there; saving, only its folder.
        { "Gone.wav", false, Action::noFile, music.getChildFile("Gone.wav") },
        { "Gone.wav", true, Action::choose, music.getChildFile("Gone.wav") },
        { "Song v1.2", true, Action::choose, music.getChildFile("Song v1.2") },
        { "More/master", true, Action::choose, music.getChildFile("More/master") },
        // A folder that is not there is named, in either mode, never replaced by one that is.
        { "Nowhere/x.wav", false, Action::noFolder, music.getChildFile("Nowhere") },
        { "Nowhere/x.wav", true, Action::noFolder, music.getChildFile("Nowhere") },
        { "/no/such/folder/", true, Action::noFolder, juce::File("/no/such/folder") },
        { "Mix.wav/", false, Action::noFolder, music.getChildFile("Mix.wav") },
    };
    for (const auto& item : cases)
    {
        const auto typed = TypedPath::resolve(music, item.typed, item.saving);
        const auto what = "\"" + item.typed + "\"" + (item.saving ? " saving" : " opening");
        EXPECT_EQ(static_cast<int>(typed.action), static_cast<int>(item.action)) << what;
        EXPECT_EQ(typed.file, item.file) << what;
    }
}

TEST_F(TypedPaths, ThePathBoxTakesOnlyFolders)
{
    EXPECT_EQ(TypedPath::resolve(music, "More", false, true).action, Action::openFolder);
    EXPECT_EQ(TypedPath::resolve(music, folder.path().getFullPathName(), true, true).file, folder.path());
    const auto file = TypedPath::resolve(music, "Mix.wav", false, true);
    EXPECT_EQ(file.action, Action::noFolder);
    EXPECT_EQ(file.problem(), music.getChildFile("Mix.wav").getFullPathName() + " is a file, not a folder");
    const auto missing = TypedPath::resolve(music, "Musik", true, true);
    EXPECT_EQ(missing.action, Action::noFolder);
    EXPECT_EQ(missing.problem(), "There is no folder " + music.getChildFile("Musik").getFullPathName());
    EXPECT_EQ(TypedPath::resolve(music, "Gone.wav", false).problem(),
              "There is no file Gone.wav in " + music.getFullPathName());
    EXPECT_EQ(TypedPath::resolve(music, "Mix.wav", false).problem(), "");
}

//==============================================================================
using NewFolderNames = MusicFolder;

TEST_F(NewFolderNames, ANameMakesOneFolderAsTypedOrIsRefusedWithAReason)
{
    const struct
    {
        juce::String name;
        const char* refusal;
    } cases[] {
        { "Masters 2", "" },
        { "v1.2 final", "" },
        { "a/b", "A folder's name cannot contain \"/\"" },
        { "/Masters", "A folder's name cannot contain \"/\"" },
        { "", "Type a name for the folder" },
        { "   ", "Type a name for the folder" },
        { ".", "\".\" is not a name for a folder" },
        { "..", "\"..\" is not a name for a folder" },
        { juce::String::repeatedString("a", 256), "The name is too long" },
        { "More", "More already exists here" },
        { "Mix.wav", "Mix.wav already exists here" },
    };
    for (const auto& item : cases)
        EXPECT_EQ(whyNotANewFolderName(music, item.name), item.refusal) << item.name;

    // Refused names make nothing, not even something like them.
    EXPECT_EQ(makeNewFolder(music, "a/b"), "A folder's name cannot contain \"/\"");
    EXPECT_FALSE(music.getChildFile("a").exists());
    EXPECT_FALSE(music.getChildFile("ab").exists());
    EXPECT_EQ(makeNewFolder(music, "Masters 2"), "");
    EXPECT_TRUE(music.getChildFile("Masters 2").isDirectory());
    EXPECT_EQ(makeNewFolder(music, "Masters 2"), "Masters 2 already exists here");

    // The system's own refusal is passed on.
    const auto locked = music.getChildFile("Locked");
    ASSERT_TRUE(locked.createDirectory());
    ASSERT_TRUE(locked.setReadOnly(true));
    if (!locked.getChildFile("probe").createDirectory()) // not when the tests run as root
    {
        EXPECT_TRUE(makeNewFolder(locked, "Masters").startsWith("Couldn't make the folder Masters: "));
    }
}

//==============================================================================
// The dialog as the framework makes it for an open or a save (a browser in a dialog box that is
// a child of the editor's content), in Vesk's look, cared for by FileDialogKeyboard.
class DrawnDialog : public MusicFolder
{
protected:
    DrawnDialog()
    {
        content.setLookAndFeel(&look);
        content.setBounds(0, 0, 1280, 820);
        content.setVisible(true);
    }

    ~DrawnDialog() override
    {
        dialog.reset();
        browser.reset();
        content.setLookAndFeel(nullptr);
    }

    void open(bool saving, const juce::File& start)
    {
        const int mode = (saving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                         | juce::FileBrowserComponent::canSelectFiles;
        browser = std::make_unique<juce::FileBrowserComponent>(mode, start, &filter, nullptr);
        dialog =
            std::make_unique<juce::FileChooserDialogBox>(saving ? "Save the master as" : "Choose a song to master",
                                                         juce::String(), *browser, false, look.palette.panel, &content);
        dialog->setBounds(340, 160, 600, 500);
        dialog->sendLookAndFeelChange();
        keyboard.watch(*dialog);
    }

    template <typename Kind>
    Kind* find(const std::function<bool(Kind&)>& wanted)
    {
        Kind* found = nullptr;
        std::function<void(juce::Component&)> walk = [&](juce::Component& c) {
            if (auto* k = dynamic_cast<Kind*>(&c); k != nullptr && found == nullptr && wanted(*k))
                found = k;
            for (auto* child : c.getChildren())
                walk(*child);
        };
        walk(*dialog);
        return found;
    }

    juce::Button* button(const juce::String& text)
    {
        return find<juce::Button>([&text](juce::Button& b) { return b.getButtonText() == text; });
    }

    juce::TextEditor* fileNameBox()
    {
        return find<juce::TextEditor>([](juce::TextEditor& box) {
            return dynamic_cast<juce::FileBrowserComponent*>(box.getParentComponent()) != nullptr;
        });
    }

    void pump(int ms = 50) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    FileDialogCard& card() { return keyboard.getCard(); }

    // The card's spot in the content's coordinates.
    juce::Rectangle<int> cardInContent() { return card().getCardBounds() + dialog->getPosition(); }

    zui::DravonLook look;
    juce::Component content;
    juce::WildcardFileFilter filter { "*.wav", "*", "audio" };
    FileDialogKeyboard keyboard;
    std::unique_ptr<juce::FileBrowserComponent> browser;
    std::unique_ptr<juce::FileChooserDialogBox> dialog;
};

TEST_F(DrawnDialog, NewFolderAsksOnACardOverItsDialogInVesksLook)
{
    open(true, music.getChildFile("Mix (Vesk master).wav"));
    auto* newFolder = button("New Folder");
    ASSERT_NE(newFolder, nullptr);
    uitest::click(*newFolder);

    ASSERT_TRUE(card().isShowing());
    EXPECT_TRUE(card().isQuestion());
    EXPECT_EQ(card().getTitle(), "New Folder");
    EXPECT_EQ(card().okButton.getButtonText(), "Create");
    // Inside the editor, in front of its dialog and over the whole of it: no window of its own.
    EXPECT_EQ(card().getParentComponent(), dialog.get());
    EXPECT_EQ(dialog->getChildren().getLast(), &card());
    EXPECT_FALSE(card().isOnDesktop());
    EXPECT_EQ(card().getBounds(), dialog->getLocalBounds());
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // Its veil takes the clicks meant for the dialog: here the list, beside the card.
    const auto besideCard = dialog->getPosition() + juce::Point<int>(20, card().getCardBounds().getBottom() + 20);
    EXPECT_EQ(content.getComponentAt(besideCard), &card());

    for (const int theme : { 0, 1, 2, 3 })
    {
        look.setTheme(theme);
        content.sendLookAndFeelChange();
        dialog->setBackgroundColour(look.palette.panel); // as the editor fits its dialog
        const auto& p = look.palette;
        const uitest::ComponentRender picture(content, 1.0f, p.background);
        const auto spot = cardInContent();
        EXPECT_EQ(picture.pixel(spot.getX() + 6, spot.getBottom() - 6), p.panel) << theme;
        EXPECT_GT(picture.countInk(spot.withHeight(60).reduced(20, 10), p.panel), 100) << theme; // title, message
        EXPECT_EQ(uitest::colourDistance(picture.pixel(card().nameBox.getX() + dialog->getX() + 200,
                                                       card().nameBox.getBottom() + dialog->getY() - 4),
                                         p.control),
                  0)
            << theme;
        // The dialog shows through the veil: its panel darkened or lightened towards the background.
        EXPECT_LE(uitest::colourDistance(picture.pixel(dialog->getX() + 4, dialog->getY() + 100),
                                         uitest::over(p.background.withAlpha(0.6f), p.panel)),
                  2)
            << theme;
    }
}

TEST_F(DrawnDialog, NewFolderMakesTheFolderAsNamedShowsItOrSaysWhy)
{
    open(true, music.getChildFile("Mix (Vesk master).wav"));
    ASSERT_NE(button("New Folder"), nullptr);
    uitest::click(*button("New Folder"));
    ASSERT_TRUE(card().isQuestion());

    // A refused name keeps the card, with the reason shown under the box, and the name for
    // editing.
    const auto underTheBox = [this] {
        const auto box = card().nameBox.getBounds() + dialog->getPosition();
        return juce::Rectangle<int>(box.getX(), box.getBottom() + 4, box.getWidth(), 12);
    };
    EXPECT_FALSE(
        uitest::ComponentRender(content, 1.0f, look.palette.background).hasInk(underTheBox(), look.palette.panel));
    for (const char* name : { "a/b", "More", "" })
    {
        card().nameBox.setText(name);
        uitest::click(card().okButton);
        EXPECT_TRUE(card().isShowing()) << name;
        EXPECT_EQ(card().getProblem(), whyNotANewFolderName(music, name)) << name;
        EXPECT_EQ(card().nameBox.getText(), name);
        EXPECT_GT(
            uitest::ComponentRender(content, 1.0f, look.palette.background).countInk(underTheBox(), look.palette.panel),
            100)
            << name;
    }
    EXPECT_FALSE(music.getChildFile("a").exists());
    EXPECT_FALSE(music.getChildFile("ab").exists());
    EXPECT_EQ(browser->getRoot(), music);

    // Return in its box makes it; the dialog shows it, the proposed name kept.
    card().nameBox.setText("Masters 2");
    ASSERT_TRUE(card().nameBox.onReturnKey);
    card().nameBox.onReturnKey();
    EXPECT_FALSE(card().isShowing());
    EXPECT_TRUE(music.getChildFile("Masters 2").isDirectory());
    EXPECT_EQ(browser->getRoot(), music.getChildFile("Masters 2"));
    EXPECT_EQ(fileNameBox()->getText(), "Mix (Vesk master).wav");

    // Escape in its box, or Cancel, answers no: no folder, and the dialog stays.
    for (const bool escape : { true, false })
    {
        uitest::click(*button("New Folder"));
        ASSERT_TRUE(card().isShowing());
        EXPECT_EQ(card().getProblem(), "");
        EXPECT_EQ(card().nameBox.getText(), "");
        card().nameBox.setText("Not made");
        if (escape)
            card().nameBox.onEscapeKey();
        else
            uitest::click(card().cancelButton);
        EXPECT_FALSE(card().isShowing());
        EXPECT_FALSE(music.getChildFile("Masters 2/Not made").exists());
        EXPECT_TRUE(dialog->isVisible());
    }
}

TEST_F(DrawnDialog, TheCardGoesWithItsDialog)
{
    open(true, music.getChildFile("Mix (Vesk master).wav"));
    uitest::click(*button("New Folder"));
    ASSERT_TRUE(card().isShowing());
    dialog.reset();
    EXPECT_EQ(card().getParentComponent(), nullptr);
    EXPECT_FALSE(card().isShowing());
}

TEST_F(DrawnDialog, AMissingFolderTypedIsNamedOverTheDialog)
{
    open(false, music);
    auto* box = fileNameBox();
    ASSERT_NE(box, nullptr);
    box->setText("Nowhere/x.wav");
    box->onReturnKey();
    ASSERT_TRUE(card().isShowing());
    EXPECT_FALSE(card().isQuestion());
    EXPECT_EQ(card().getTitle(), "Folder not found");
    EXPECT_EQ(card().getMessage(), "There is no folder " + music.getChildFile("Nowhere").getFullPathName());
    EXPECT_EQ(browser->getRoot(), music); // not somewhere else
    uitest::click(card().okButton);
    EXPECT_FALSE(card().isShowing());
    EXPECT_EQ(box->getText(), "Nowhere/x.wav"); // kept for mending

    // A long path without spaces breaks inside the card, not past its edge.
    const auto longName = juce::String::repeatedString("LongFolderName", 8);
    box->setText("/" + longName + "/x.wav");
    box->onReturnKey();
    ASSERT_TRUE(card().isShowing());
    EXPECT_EQ(card().getMessage(), "There is no folder /" + longName);
    {
        const auto& p = look.palette;
        const uitest::ComponentRender picture(content, 1.0f, p.background);
        const auto spot = cardInContent();
        const auto veiledList = uitest::over(p.background.withAlpha(0.6f), p.inset);
        EXPECT_EQ(picture.countInk(spot.withX(spot.getRight() + 2).withWidth(30).reduced(0, 4), veiledList), 0);
    }
    uitest::click(card().okButton);

    // A typed folder is shown; a file there is chosen with the same one Return.
    box->setText("More");
    box->onReturnKey();
    EXPECT_FALSE(card().isShowing());
    EXPECT_EQ(browser->getRoot(), music.getChildFile("More"));
    EXPECT_EQ(box->getText(), "");

    // The path box, left with a folder that is not there: named, and the folder shown stays.
    auto* path = find<juce::ComboBox>([](juce::ComboBox&) { return true; });
    ASSERT_NE(path, nullptr);
    path->setText("/no/such/folder", juce::sendNotification);
    pump();
    ASSERT_TRUE(card().isShowing());
    EXPECT_EQ(card().getMessage(), "There is no folder /no/such/folder");
    EXPECT_EQ(browser->getRoot(), music.getChildFile("More"));
    EXPECT_EQ(path->getText(), music.getChildFile("More").getFullPathName());
    uitest::click(card().okButton);
    path->setText(music.getFullPathName(), juce::sendNotification);
    pump();
    EXPECT_FALSE(card().isShowing());
    EXPECT_EQ(browser->getRoot(), music);
}
} // namespace

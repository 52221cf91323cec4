#include "processor/SettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
class SettingsFileTest : public ::testing::Test
{
protected:
    SettingsFileTest() { folder.createDirectory(); }
    ~SettingsFileTest() override { folder.deleteRecursively(); }

    // What another reader finds in the file: the framework's own settings class.
    juce::String onDisk(const juce::String& key) const
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        return juce::PropertiesFile(file, options).getValue(key, "(none)");
    }

    const juce::File folder {
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("vesk-settings-test", "")
    };
    const juce::File file { folder.getChildFile("Vesk/Vesk.settings") };
};
} // namespace

TEST_F(SettingsFileTest, ASaveKeepsWhatAnotherProcessWrote)
{
    // Two apps that read the file before either wrote: one picks the Paper theme, the other is
    // resized. Each save writes its own change over what the file holds by then.
    SettingsFile appA(file, -1), appB(file, -1);
    appA.setValue("style", 2);
    ASSERT_TRUE(appA.save());
    appB.setValue("scale", 1.3);
    ASSERT_TRUE(appB.save());
    EXPECT_EQ(onDisk("style"), "2");
    EXPECT_EQ(onDisk("scale"), "1.3");
    EXPECT_EQ(appB.getValue("style"), "2") << "the saving app takes on the other's values";

    // A value this object did not change is not written back over a newer one.
    appB.setValue("scale", 1.5);
    ASSERT_TRUE(appB.save());
    appA.setValue("style", 3);
    ASSERT_TRUE(appA.save());
    EXPECT_EQ(onDisk("scale"), "1.5") << "appA never changed the scale it read as missing";
    EXPECT_EQ(onDisk("style"), "3");

    // A removal is a change like any other, and removes only its key.
    appB.removeValue("style");
    appA.setValue("scale", 0.75);
    ASSERT_TRUE(appA.save());
    ASSERT_TRUE(appB.save());
    EXPECT_EQ(onDisk("style"), "(none)");
    EXPECT_EQ(onDisk("scale"), "0.75");
}

TEST_F(SettingsFileTest, AReloadTakesOnTheFileAndKeepsUnsavedChanges)
{
    SettingsFile app(file, -1), other(file, -1);
    other.setValue("style", 1);
    other.setValue("scale", 1.2);
    ASSERT_TRUE(other.save());

    app.setValue("scale", 0.9); // not saved yet
    app.reload();
    EXPECT_EQ(app.getValue("style"), "1");
    EXPECT_EQ(app.getValue("scale"), "0.9");
    EXPECT_TRUE(app.needsToBeSaved());
    ASSERT_TRUE(app.saveIfNeeded());
    EXPECT_FALSE(app.needsToBeSaved());
    EXPECT_EQ(onDisk("scale"), "0.9");
    EXPECT_EQ(onDisk("style"), "1");
}

TEST_F(SettingsFileTest, TheFileReadsTheSameAsTheFrameworksOwn)
{
    // The Standalone's device set-up is an XML value; plain values include one with markup
    // characters. What either class writes, the other reads unchanged.
    auto setup = juce::parseXML(R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Out &amp; more"/>)");
    ASSERT_NE(setup, nullptr);
    {
        SettingsFile ours(file, -1);
        ours.setValue("audioSetup", setup.get());
        ours.setValue("lastStateFile", "/home/me/Vesk <state> & \"more\".xml");
        ours.setValue("windowX", -120);
        ASSERT_TRUE(ours.save());
    }
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    {
        juce::PropertiesFile framework(file, options);
        const auto read = framework.getXmlValue("audioSetup");
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->isEquivalentTo(setup.get(), false));
        EXPECT_EQ(framework.getValue("lastStateFile"), "/home/me/Vesk <state> & \"more\".xml");
        EXPECT_EQ(framework.getIntValue("windowX"), -120);
        framework.setValue("shouldMuteInput", true);
        ASSERT_TRUE(framework.save());
    }
    SettingsFile again(file, -1);
    const auto read = again.getXmlValue("audioSetup");
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isEquivalentTo(setup.get(), false));
    EXPECT_EQ(again.getValue("lastStateFile"), "/home/me/Vesk <state> & \"more\".xml");
    EXPECT_TRUE(again.getBoolValue("shouldMuteInput"));
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadCountsAsEmpty)
{
    // Outside input: whatever lies there, the values read are only what parses as the
    // settings file, and a save writes a whole file again.
    const char* const contents[] {
        "", "not xml at all", "<PROPERTIES><VALUE name=\"scale\" val=\"1.2\"", "<OTHER/>",
        "<PROPERTIES><VALUE val=\"no name\"/><VALUE name=\"style\" val=\"2\"/></PROPERTIES>"
    };
    for (const char* content : contents)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(file.replaceWithText(content));
        SettingsFile settings(file, -1);
        const auto keys = settings.getAllProperties().getAllKeys();
        EXPECT_TRUE(keys.isEmpty() || keys == juce::StringArray { "style" }) << content;
        settings.setValue("scale", 1.1);
        ASSERT_TRUE(settings.save()) << content;
        EXPECT_EQ(onDisk("scale"), "1.1") << content;
    }
}

TEST_F(SettingsFileTest, AChangeIsWrittenAfterItsDelay)
{
    SettingsFile settings(file, 100);
    settings.setValue("style", 1);
    EXPECT_EQ(onDisk("style"), "(none)") << "not at once";
    juce::MessageManager::getInstance()->runDispatchLoopUntil(600);
    EXPECT_EQ(onDisk("style"), "1");
    EXPECT_FALSE(settings.needsToBeSaved());

    SettingsFile atOnce(file, 0);
    atOnce.setValue("scale", 1.4);
    EXPECT_EQ(onDisk("scale"), "1.4");
    EXPECT_EQ(onDisk("style"), "1");
}

TEST_F(SettingsFileTest, ManyProcessesSavingAtOnceLoseNoValue)
{
    // Real processes, each setting a key of its own and saving it over and over, all at once:
    // without the lock two saves read the same file and the later one writes the earlier's
    // key back out; without the merge only the last writer's key would be left.
    constexpr int writers = 12;
    constexpr int rounds = 25;
    std::vector<std::unique_ptr<juce::ChildProcess>> processes;
    for (int i = 0; i < writers; ++i)
    {
        processes.push_back(std::make_unique<juce::ChildProcess>());
        ASSERT_TRUE(processes.back()->start(juce::StringArray { VESK_SETTINGS_WRITER, file.getFullPathName(),
                                                                "writer" + juce::String(i), juce::String(rounds) },
                                            0));
    }
    for (auto& process : processes)
    {
        ASSERT_TRUE(process->waitForProcessToFinish(60000));
        EXPECT_EQ(process->getExitCode(), 0u);
    }
    for (int i = 0; i < writers; ++i)
        EXPECT_EQ(onDisk("writer" + juce::String(i)), juce::String(rounds)) << "writer " << i;
}

// The newest change of a key wins, wherever it reaches the file from: this process's changes still on their way,
// changes other processes kept beside the file when they ended, and what the file holds. Driven the program's own
// way (take the shared preferences, set a value, let go) in processes of their own.
#include "presets/AppDataFolders.h"
#include "presets/FolderLock.h"
#include "presets/PreferencesFile.h"
#include "presets/PreferencesPendingFiles.h"
#include "presets/PreferencesWriter.h"
#include "presets/WumpPrefs.h"
#include "support/ChildTestProcess.h"
#include "support/ForeignFolderLock.h"
#include "support/ForkedExit.h"
#include "support/ImmutableFlag.h"
#include "support/MessageWaits.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace WUMP_UNIT_ID
{
namespace
{
void changeSetting(const juce::String& key, const juce::var& value)
{
    juce::SharedResourcePointer<WumpPrefs> prefs;
    prefs->properties->setValue(key, value);
}

juce::String seenByANewHolder(const juce::String& key)
{
    const juce::SharedResourcePointer<WumpPrefs> prefs;
    return prefs->properties->getValue(key);
}

class PreferencesNewestWinsTest : public ::testing::Test
{
protected:
    static juce::File settingsFile() { return WumpPrefs::getPreferencesFile(); }
    static juce::StringPairArray stored() { return presets_test::storedPreferences(settingsFile()); }
    static int keptFiles()
    {
        return settingsFile().getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "ui.settings.pending-*");
    }
    // Where a child waits for the parent's word before it ends.
    juce::File goFile(const char* name) const { return folders.user().getChildFile(juce::String("go-") + name); }

    // A host process of its own that sets `key` to `value` and reports; with `failingWrites`, its settings cannot be
    // read or written from before that change to its end (a network home gone for a moment); with `waitFor`, it
    // ends only once that file exists.
    std::unique_ptr<ChildTestProcess> startChild(const juce::String& key, const juce::String& value, bool failingWrites,
                                                 const juce::File& waitFor = {}) const
    {
        auto variables = std::map<std::string, std::string>{
            {"WUMP_CHILD_USER", folders.user().getFullPathName().toStdString()},
            {"WUMP_CHILD_COMMON", folders.common().getFullPathName().toStdString()},
            {"WUMP_CHILD_KEY", key.toStdString()},
            {"WUMP_CHILD_VALUE", value.toStdString()},
            {"WUMP_CHILD_FAILING", failingWrites ? "1" : "0"},
            {"WUMP_CHILD_GO", waitFor.getFullPathName().toStdString()}};
        return std::make_unique<ChildTestProcess>("DISABLED_PreferencesNewestWinsChild.ChangesOneSettingAndEnds",
                                                  variables);
    }

    void SetUp() override { ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory()); }

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
};
} // namespace

TEST(DISABLED_PreferencesNewestWinsChild, ChangesOneSettingAndEnds)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    AppDataFolders::setOverridesForTesting(juce::File(ChildTestProcess::variable("WUMP_CHILD_USER")),
                                           juce::File(ChildTestProcess::variable("WUMP_CHILD_COMMON")));
    // Made before the writer, so it outlasts the writer's end at the process's end.
    static std::optional<PreferencesFile::ScopedReadFailureForTesting> failing;
    if (ChildTestProcess::variable("WUMP_CHILD_FAILING") == "1")
        failing.emplace(EIO);
    changeSetting(juce::String(ChildTestProcess::variable("WUMP_CHILD_KEY")),
                  juce::String(ChildTestProcess::variable("WUMP_CHILD_VALUE")));
    ChildTestProcess::reportToParent();
    if (const auto go = ChildTestProcess::variable("WUMP_CHILD_GO"); !go.empty())
        ASSERT_TRUE(messages::runUntil([&go] { return juce::File(juce::String(go)).exists(); }, 5 * 60 * 1000));
}

TEST_F(PreferencesNewestWinsTest, AChangeKeptAtAnEndNeverReplacesANewerValueAnotherProcessWrote)
{
    changeSetting(WumpPrefs::themeNameKey, "MOSS");
    ASSERT_TRUE(presets_test::preferencesWritten());

    // Host A changes the theme while its writes fail; the user then changes it in this host, which is written;
    // only then does A end, keeping its older change beside the file.
    const auto go = goFile("a");
    auto a = startChild(WumpPrefs::themeNameKey, "OLDER", true, go);
    ASSERT_TRUE(a->isRunning());
    ASSERT_TRUE(a->waitForReport());
    changeSetting(WumpPrefs::themeNameKey, "NEWER");
    ASSERT_TRUE(presets_test::preferencesWritten());
    ASSERT_EQ(stored()[WumpPrefs::themeNameKey], "NEWER");
    ASSERT_TRUE(go.create());
    ASSERT_TRUE(a->wait());
    ASSERT_EQ(keptFiles(), 1); // what A could not write, kept for the next writer

    EXPECT_EQ(seenByANewHolder(WumpPrefs::themeNameKey), "NEWER");
    // The next write of any setting takes the kept file in, and the older change loses to the newer value.
    changeSetting(WumpPrefs::vfxHzKey, 30);
    ASSERT_TRUE(presets_test::preferencesWritten());
    EXPECT_EQ(stored()[WumpPrefs::themeNameKey], "NEWER");
    EXPECT_EQ(stored()[WumpPrefs::vfxHzKey], "30");
    EXPECT_EQ(keptFiles(), 0);
    EXPECT_EQ(seenByANewHolder(WumpPrefs::themeNameKey), "NEWER");
}

TEST_F(PreferencesNewestWinsTest, KeptChangesTakeTheNewestWhateverOrderTheirProcessesEndIn)
{
    // Another process holds the lock through every end below, so each keeps its change beside the file.
    std::optional<ForeignFolderLock> other;
    other.emplace(settingsFile().getParentDirectory(), ForeignFolderLock::Where::childProcess);
    ASSERT_TRUE(other->isHeld());

    // A changes the theme first and ends last; B changes it after A and ends first.
    const auto go = goFile("first");
    auto first = startChild(WumpPrefs::themeNameKey, "FIRST", false, go);
    ASSERT_TRUE(first->waitForReport());
    auto second = startChild(WumpPrefs::themeNameKey, "SECOND", false);
    ASSERT_TRUE(second->waitForReport());
    ASSERT_TRUE(second->wait());
    ASSERT_TRUE(go.create());
    ASSERT_TRUE(first->wait());
    ASSERT_GE(keptFiles(), 1);

    EXPECT_EQ(seenByANewHolder(WumpPrefs::themeNameKey), "SECOND");
    other.reset();
    changeSetting(WumpPrefs::vfxHzKey, 45);
    ASSERT_TRUE(presets_test::preferencesWritten());
    EXPECT_EQ(stored()[WumpPrefs::themeNameKey], "SECOND");
    EXPECT_EQ(keptFiles(), 0);
}

TEST_F(PreferencesNewestWinsTest, KeptChangesAndThisProcesssPendingOnesMeetByWhenTheyWereMade)
{
    std::optional<ForeignFolderLock> other;
    other.emplace(settingsFile().getParentDirectory(), ForeignFolderLock::Where::childProcess);
    ASSERT_TRUE(other->isHeld());

    // "mineLater": another process's change, kept at its end, then this process's own, pending behind the lock.
    auto before = startChild("mineLater", "kept", false);
    ASSERT_TRUE(before->waitForReport());
    ASSERT_TRUE(before->wait());
    changeSetting("mineLater", "mine");
    // "keptLater": this process's own first, pending, then another's, kept at its end.
    changeSetting("keptLater", "mine");
    auto after = startChild("keptLater", "kept", false);
    ASSERT_TRUE(after->waitForReport());
    ASSERT_TRUE(after->wait());
    ASSERT_GE(keptFiles(), 1);

    EXPECT_EQ(seenByANewHolder("mineLater"), "mine");
    EXPECT_EQ(seenByANewHolder("keptLater"), "kept");

    other.reset();
    ASSERT_TRUE(presets_test::preferencesWritten());
    changeSetting("after", 1);
    ASSERT_TRUE(presets_test::preferencesWritten());
    EXPECT_EQ(stored()["mineLater"], "mine");
    EXPECT_EQ(stored()["keptLater"], "kept");
    EXPECT_EQ(keptFiles(), 0);
}

TEST_F(PreferencesNewestWinsTest, KeptFilesFromOlderBuildsAndOnesNoReaderTakesAreHandledOnce)
{
    changeSetting(WumpPrefs::themeNameKey, "MOSS");
    ASSERT_TRUE(presets_test::preferencesWritten());
    const auto folder = settingsFile().getParentDirectory();

    // An older build's kept change carries no stamp: it counts as made when its file was written, after the file.
    ASSERT_TRUE(folder.getChildFile("ui.settings.pending-000000000001-1-legacy-0000")
                    .replaceWithText("<PENDING><VALUE name=\"fromAnOlderBuild\" val=\"1\"/></PENDING>"));
    // One no reader takes: set aside once, under a name no reader looks for, its bytes kept.
    const auto corrupt = folder.getChildFile("ui.settings.pending-000000000002-1-corrupt-0000");
    ASSERT_TRUE(corrupt.replaceWithText("<PENDING><VALUE name="));

    EXPECT_EQ(seenByANewHolder("fromAnOlderBuild"), "1");
    EXPECT_FALSE(corrupt.exists());
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "ui.settings.unreadable-pending-*"), 1);
    changeSetting(WumpPrefs::vfxHzKey, 20);
    ASSERT_TRUE(presets_test::preferencesWritten());
    EXPECT_EQ(stored()["fromAnOlderBuild"], "1");
    EXPECT_EQ(keptFiles(), 0);
}

TEST_F(PreferencesNewestWinsTest, AForkedChildNeverKeepsOrWritesItsParentsPendingChanges)
{
    changeSetting(WumpPrefs::themeNameKey, "MOSS");
    ASSERT_TRUE(presets_test::preferencesWritten());
    std::optional<ForeignFolderLock> other;
    other.emplace(settingsFile().getParentDirectory(), ForeignFolderLock::Where::childProcess);
    ASSERT_TRUE(other->isHeld());
    changeSetting("parentsOwn", "pending");

    // The child ends while the lock is held: what it held would be kept beside the file.
    const auto end = test_support::forkAndExit();
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(keptFiles(), 0);
    EXPECT_FALSE(stored().containsKey("parentsOwn"));

    other.reset();
    ASSERT_TRUE(presets_test::preferencesWritten());
    EXPECT_EQ(stored()["parentsOwn"], "pending");
}

namespace
{
} // namespace

// A host process of its own whose settings folder is a read-only mount (its own mount namespace): changes a
// setting, reports 'n' when it is told the change is not stored, 's' when no such mount can be made here.
TEST(DISABLED_PreferencesNewestWinsChild, ChangesASettingOnAReadOnlyMount)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const auto folder = ChildTestProcess::variable("WUMP_CHILD_FOLDER");
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    {
        ChildTestProcess::reportToParent('s');
        return;
    }
    AppDataFolders::setOverridesForTesting(juce::File(ChildTestProcess::variable("WUMP_CHILD_USER")),
                                           juce::File(ChildTestProcess::variable("WUMP_CHILD_COMMON")));
    juce::SharedResourcePointer<WumpPrefs> prefs;
    prefs->properties->setValue("onAReadOnlyMount", 1);
    const auto outcome = prefs->properties->waitUntilStored(messages::generousLimitMs);
    ChildTestProcess::reportToParent(outcome == PreferencesWriter::Outcome::notStored ? 'n' : 'x');
}

TEST_F(PreferencesNewestWinsTest, AFileTheSystemWillNotReplaceIsReportedNotStoredAndKeepsNothingBesideIt)
{
    changeSetting(WumpPrefs::themeNameKey, "MOSS");
    ASSERT_TRUE(presets_test::preferencesWritten());
    const auto bytesBefore = presets_test::fileBytes(settingsFile());

    {
        if (!test_support::setImmutableFlag(settingsFile(), true))
            GTEST_SKIP() << "the file system here grants no immutable flag";
        struct Unpin
        {
            ~Unpin() { test_support::setImmutableFlag(WumpPrefs::getPreferencesFile(), false); }
        } unpinAtTheEnd;

        juce::SharedResourcePointer<WumpPrefs> prefs;
        prefs->properties->setValue(WumpPrefs::themeNameKey, "HEAT");
        EXPECT_EQ(prefs->properties->waitUntilStored(messages::generousLimitMs), PreferencesWriter::Outcome::notStored);
        // Not tried without end, and another process ending with its change keeps nothing beside the file.
        const auto tries = PreferencesWriter::getInstance().attemptsFinished(settingsFile());
        ASSERT_TRUE(presets_test::preferencesWritten());
        EXPECT_EQ(PreferencesWriter::getInstance().attemptsFinished(settingsFile()), tries);
        auto child = startChild("fromAnother", "1", false);
        ASSERT_TRUE(child->waitForReport());
        EXPECT_TRUE(child->wait());
        EXPECT_EQ(keptFiles(), 0);
        EXPECT_EQ(presets_test::fileBytes(settingsFile()), bytesBefore);
    }

    // On a read-only mount, as root too.
    auto variables = std::map<std::string, std::string>{
        {"WUMP_CHILD_USER", folders.user().getFullPathName().toStdString()},
        {"WUMP_CHILD_COMMON", folders.common().getFullPathName().toStdString()},
        {"WUMP_CHILD_FOLDER", settingsFile().getParentDirectory().getFullPathName().toStdString()}};
    ChildTestProcess child("DISABLED_PreferencesNewestWinsChild.ChangesASettingOnAReadOnlyMount", variables);
    const auto said = child.nextReport();
    EXPECT_TRUE(child.wait());
    ASSERT_TRUE(said.has_value());
    if (*said == 's')
        GTEST_SKIP() << "no read-only mount can be made here";
    EXPECT_EQ(*said, 'n');
    EXPECT_EQ(keptFiles(), 0);
    EXPECT_EQ(presets_test::fileBytes(settingsFile()), bytesBefore);
}
} // namespace WUMP_UNIT_ID

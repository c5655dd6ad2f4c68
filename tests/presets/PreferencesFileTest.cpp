// The preferences file: JUCE's properties-file format, read and written without JUCE's XML parser.
#include "presets/PreferencesFile.h"
#include "presets/FolderLock.h"
#include "support/ChildTestProcess.h"
#include "support/FileSizeLimit.h"
#include "support/ForeignFolderLock.h"
#include "support/HostileInputs.h"
#include "presets/SafeXml.h"
#include "support/MessageWaits.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <filesystem>
#include <regex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
class PreferencesFileTest : public ::testing::Test
{
protected:
    juce::File file() const { return folders.user().getChildFile("ui.settings"); }
    std::string bytes() const { return hostile::readRaw(file().getFullPathName().toStdString()); }

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
};

using Outcome = PreferencesWriter::Outcome;

// Every change the holder handed over is in the file: waited for as the preset bar waits after SET AS DEFAULT.
Outcome holderStored(PreferencesFile& holder, int limitMs = messages::generousLimitMs)
{
    return holder.waitUntilStored(limitMs);
}

bool inTheFile(PreferencesFile& holder)
{
    return holderStored(holder) == Outcome::stored;
}

ino_t inodeOf(const juce::File& file)
{
    struct stat status
    {
    };
    return ::stat(file.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_ino : ino_t(0);
}

void fill(juce::PropertySet& set)
{
    set.setValue("themeName", "HEAT & <co>");
    set.setValue("vfxHz", 30);
    set.setValue("editorScale", 1.75);
    set.setValue("tooltips", false);
    set.setValue("defaultState", "<Parameters><PARAM id=\"wump\" value=\"3\"/></Parameters>");
}
} // namespace

TEST_F(PreferencesFileTest, WritesExactlyWhatJucesPropertiesFileWrites)
{
    // JUCE would store the XML text of "defaultState" as elements; this file stores every value as text (see
    // TextThatReadsAsXmlIsStoredAsTextAndEveryKeyComesBack), so the comparison leaves that key out.
    const auto fill = [](juce::PropertySet& set)
    {
        ::fill(set);
        set.removeValue("defaultState");
    };
    const auto theirs = folders.user().getChildFile("juce.settings");
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile juceFile(theirs, options);
        fill(juceFile);
        ASSERT_TRUE(juceFile.save());
    }
    {
        PreferencesFile ours(file(), true);
        fill(ours);
        ASSERT_TRUE(inTheFile(ours));
    }
    // Beside JUCE's bytes, the file says when each key was changed (and removed), in ways JUCE's reader and older
    // builds pass over: without that, the bytes are JUCE's own.
    const auto withoutWhen = [](std::string text)
    {
        text = std::regex_replace(text, std::regex(" changed=\"[0-9.]*\""), "");
        return std::regex_replace(text, std::regex("  <REMOVED [^>]*/>\r\n"), "");
    };
    EXPECT_EQ(withoutWhen(bytes()), hostile::readRaw(theirs.getFullPathName().toStdString()));
    EXPECT_NE(withoutWhen(bytes()), bytes());
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile juceReadsOurs(file(), options);
    juce::PropertiesFile juceReadsTheirs(theirs, options);
    EXPECT_EQ(juceReadsOurs.getAllProperties(), juceReadsTheirs.getAllProperties());
}

TEST_F(PreferencesFileTest, ReadsBackWhatItWroteAndReadingArmsNoSave)
{
    {
        PreferencesFile ours(file(), true);
        fill(ours);
    } // saved when it goes
    ASSERT_TRUE(presets_test::preferencesWritten());
    const auto written = inodeOf(file());

    PreferencesFile again(file(), true);
    EXPECT_TRUE(again.isValidFile());
    EXPECT_EQ(again.getValue("themeName"), "HEAT & <co>");
    EXPECT_EQ(again.getValue("vfxHz"), "30");
    EXPECT_EQ(again.getValue("defaultState"), "<Parameters><PARAM id=\"wump\" value=\"3\"/></Parameters>");
    // Reading handed nothing over: the file is the one written before.
    ASSERT_TRUE(presets_test::preferencesWritten());
    EXPECT_EQ(inodeOf(file()), written);
    again.setValue("vfxHz", 60);
    EXPECT_TRUE(inTheFile(again));
    EXPECT_NE(inodeOf(file()), written);
}

TEST_F(PreferencesFileTest, AFileItCannotReadLoadsNothingAndStaysUntilAChangeIsSaved)
{
    const std::string unreadable[] = {
        "<PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/>",
        std::string("PROP\x01\x00\x00\x00vfxHz\x00"
                    "30\x00",
                    17),
        "<OTHER><VALUE name=\"vfxHz\" val=\"30\"/></OTHER>",
        "<PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/>" + hostile::opened("a", 100),
    };

    for (const auto& content : unreadable)
    {
        ASSERT_TRUE(hostile::writeRaw(file().getFullPathName().toStdString(), content));
        {
            PreferencesFile ours(file(), true);
            EXPECT_FALSE(ours.isValidFile());
            EXPECT_FALSE(ours.containsKey("vfxHz"));
        }
        EXPECT_EQ(bytes(), content);
        {
            PreferencesFile ours(file(), true);
            ours.setValue("vfxHz", 45);
        }
        // Saved when it goes, by the writer, shortly after.
        ASSERT_TRUE(presets_test::preferencesWritten());
        PreferencesFile after(file(), false);
        EXPECT_EQ(after.getValue("vfxHz"), "45");
    }
}

TEST_F(PreferencesFileTest, AnElementValueWithTextBesideElementsReadsWithoutTheText)
{
    ASSERT_TRUE(hostile::writeRaw(file().getFullPathName().toStdString(),
                                  "<PROPERTIES><VALUE name=\"x\"><a>t<b>u<c/></b></a></VALUE>"
                                  "<VALUE name=\"y\"><a>only text</a></VALUE></PROPERTIES>"));
    PreferencesFile ours(file(), true);
    EXPECT_EQ(ours.getValue("x"), "<a><b><c/></b></a>");
    EXPECT_EQ(ours.getValue("y"), "<a>only text</a>");
}

TEST_F(PreferencesFileTest, NothingIsWrittenWhenSavingIsOff)
{
    {
        PreferencesFile ours(file(), false);
        ours.setValue("vfxHz", 30);
        EXPECT_EQ(holderStored(ours, 0), Outcome::notStored);
    }
    EXPECT_FALSE(file().exists());
}

namespace
{
// The other keys of a preferences file, as the program writes them.
void fillOthers(juce::PropertySet& set)
{
    set.setValue("editorScale", 1.75);
    set.setValue("tooltips", false);
    set.setValue("defaultPreset", "Warm Pad");
    set.setValue("vfxHz", 30);
}

void expectOthers(const PreferencesFile& set)
{
    EXPECT_EQ(set.getValue("editorScale"), "1.75");
    EXPECT_EQ(set.getValue("tooltips"), "0");
    EXPECT_EQ(set.getValue("defaultPreset"), "Warm Pad");
    EXPECT_EQ(set.getValue("vfxHz"), "30");
}

// Text that reads as an XML document and, stored as elements, would break one of the reader's caps.
struct XmlText
{
    const char* what;
    std::string text;
};

// Each of these is a document the reader takes on its own, and one the file could not hold as elements.
std::vector<XmlText> xmlTexts()
{
    return {
        {"nested 62 deep", hostile::nested("n", 61)},
        {"nested 63 deep", hostile::nested("n", 62)},
        {"as many distinct tags as the name cap", presets_test::distinctTags(maxXmlNames)},
        {"as many elements as the element cap", "<n>" + hostile::repeat("<a/>", maxXmlElements - 1) + "</n>"},
        {"a parameter tree", "<Parameters><PARAM id=\"wump\" value=\"3\"/></Parameters>"},
    };
}

std::vector<std::filesystem::path> filesIn(const juce::File& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(folder.getFullPathName().toStdString()), error))
        found.push_back(entry.path());
    return found;
}

std::filesystem::perms modeOf(const juce::File& file)
{
    return std::filesystem::status(std::filesystem::path(file.getFullPathName().toStdString())).permissions();
}
} // namespace

TEST_F(PreferencesFileTest, TextThatReadsAsXmlIsStoredAsTextAndEveryKeyComesBack)
{
    for (const auto& c : xmlTexts())
    {
        SCOPED_TRACE(c.what);
        ASSERT_NE(parseXmlTextSafely(c.text), nullptr);
        file().deleteFile();
        {
            PreferencesFile ours(file(), true);
            fillOthers(ours);
            ours.setValue("themeName", juce::String(c.text));
            EXPECT_TRUE(inTheFile(ours));
        }
        PreferencesFile next(file(), true);
        EXPECT_TRUE(next.isValidFile());
        EXPECT_EQ(next.getValue("themeName"), juce::String(c.text));
        expectOthers(next);
    }
}

TEST_F(PreferencesFileTest, JucesPropertiesFileReadsWhatItWrites)
{
    {
        PreferencesFile ours(file(), true);
        fill(ours);
    }
    ASSERT_TRUE(presets_test::preferencesWritten());
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile theirs(file(), options);
    EXPECT_EQ(theirs.getValue("themeName"), "HEAT & <co>");
    EXPECT_EQ(theirs.getValue("vfxHz"), "30");
    EXPECT_EQ(theirs.getValue("defaultState"), "<Parameters><PARAM id=\"wump\" value=\"3\"/></Parameters>");
}

TEST_F(PreferencesFileTest, AValueTheReaderWouldRefuseIsLeftOutAloneAndEveryOtherKeyIsWritten)
{
    const auto megabyte = (size_t)maxXmlFileBytes;
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, std::string>> values;
        int leftOut; // how many of the values the file cannot hold
    };
    const Case cases[] = {
        {"a value larger than the file may be", {{"big", std::string(megabyte + 1, 'x')}}, 1},
        {"a control character", {{"ctl", "a\x01z"}}, 1},
        {"a character XML has no place for", {{"nonchar", "a\xEF\xBF\xBEz"}}, 1},
        {"two values that fit only one at a time",
         {{"half1", std::string(megabyte * 3 / 5, 'x')}, {"half2", std::string(megabyte * 3 / 5, 'y')}},
         1},
        {"a large value that fits", {{"large", std::string(megabyte / 2, 'x')}}, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        file().deleteFile();
        {
            PreferencesFile ours(file(), true);
            fillOthers(ours);
            for (const auto& [key, value] : c.values)
                ours.setValue(key, juce::String::fromUTF8(value.data(), (int)value.size()));
            // A value left out is a change not stored.
            EXPECT_EQ(holderStored(ours), c.leftOut == 0 ? Outcome::stored : Outcome::notStored);
            for (const auto& [key, value] : c.values) // the session keeps them all
                EXPECT_EQ(ours.getValue(key).getNumBytesAsUTF8(), value.size());
        }
        PreferencesFile next(file(), true);
        EXPECT_TRUE(next.isValidFile());
        expectOthers(next);
        int missing = 0;
        for (const auto& [key, value] : c.values)
        {
            if (!next.containsKey(key))
                ++missing;
            else
                EXPECT_EQ(next.getValue(key), juce::String::fromUTF8(value.data(), (int)value.size()));
        }
        EXPECT_EQ(missing, c.leftOut);
    }
}

TEST_F(PreferencesFileTest, AFileTheReaderRefusedIsKeptBesideTheNewOne)
{
    const std::string refused[] = {
        "<!DOCTYPE PROPERTIES><PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/></PROPERTIES>",
        "<PROPERTIES><VALUE name=\"x\" val=\"" + std::string((size_t)maxXmlFileBytes, 'x') + "\"/></PROPERTIES>",
        "<PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/>",
        std::string("PROP\x01\x00\x00\x00vfxHz\x00"
                    "30\x00",
                    17),
        "<PROPERTIES><VALUE name=\"x\">" + hostile::nested("a", 70) + "</VALUE></PROPERTIES>",
    };

    // All in one folder, within the same second: no kept file may take another's place.
    std::vector<std::string> kept;
    for (const auto& content : refused)
    {
        ASSERT_TRUE(hostile::writeRaw(file().getFullPathName().toStdString(), content));
        {
            PreferencesFile ours(file(), true);
            EXPECT_FALSE(ours.isValidFile());
            ours.setValue("tooltips", false);
            EXPECT_TRUE(inTheFile(ours));
            ours.setValue("vfxHz", 45); // the file there now is its own: nothing more to keep
            EXPECT_TRUE(inTheFile(ours));
        }
        kept.push_back(content);

        std::vector<std::string> found;
        for (const auto& path : filesIn(folders.user()))
            if (path.filename().string().rfind("ui.settings.unreadable-", 0) == 0)
                found.push_back(hostile::readRaw(path.string()));
        std::sort(found.begin(), found.end());
        auto expected = kept;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);

        PreferencesFile next(file(), true);
        EXPECT_TRUE(next.isValidFile());
        EXPECT_EQ(next.getValue("tooltips"), "0");
        EXPECT_EQ(next.getValue("vfxHz"), "45");
    }

    // A refused file that is gone by the time of the save leaves nothing to keep, then or later.
    ASSERT_TRUE(hostile::writeRaw(file().getFullPathName().toStdString(), refused[0]));
    const auto before = filesIn(folders.user()).size();
    {
        PreferencesFile ours(file(), true);
        ASSERT_TRUE(file().deleteFile());
        ours.setValue("tooltips", true);
        EXPECT_TRUE(inTheFile(ours));
        ours.setValue("vfxHz", 15);
        EXPECT_TRUE(inTheFile(ours));
    }
    EXPECT_EQ(filesIn(folders.user()).size(), before);
    EXPECT_EQ(PreferencesFile(file(), true).getValue("vfxHz"), "15");
}

TEST_F(PreferencesFileTest, AReadOnlyFileIsNotReplacedAndTheChangeLivesOnInMemory)
{
    // As root, a write-protected file can still be opened for writing: the mode bits are what the user set.
    const std::string contents[] = {
        "<PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/></PROPERTIES>",
        "<!DOCTYPE PROPERTIES><PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/></PROPERTIES>",
    };
    for (const auto& content : contents)
    {
        SCOPED_TRACE(content);
        for (const auto& path : filesIn(folders.user()))
            std::filesystem::remove(path);
        ASSERT_TRUE(hostile::writeRaw(file().getFullPathName().toStdString(), content));
        ASSERT_TRUE(file().setReadOnly(true));
        const auto mode = modeOf(file());
        {
            PreferencesFile ours(file(), true);
            ours.setValue("vfxHz", 60);
            EXPECT_EQ(ours.getValue("vfxHz"), "60");
            EXPECT_EQ(holderStored(ours), Outcome::notStored);
        }
        EXPECT_EQ(bytes(), content);
        EXPECT_EQ(modeOf(file()), mode);
        EXPECT_EQ(filesIn(folders.user()).size(), 1u);
        file().setReadOnly(false);
    }
}

TEST_F(PreferencesFileTest, TwoHoldersOfOneFileKeepEachOthersChangesAndTheLaterSaveWinsAKeyBothChanged)
{
    {
        PreferencesFile first(file(), true);
        fillOthers(first);
        first.setValue("themeName", "MOSS");
        first.setValue("advancedOpen", true);
        ASSERT_TRUE(inTheFile(first));
    }

    PreferencesFile a(file(), true), b(file(), true);
    a.setValue("themeName", "HEAT");
    a.setValue("both", "from a");
    b.setValue("advancedOpen", false);
    b.setValue("both", "from b");
    b.removeValue("tooltips");
    EXPECT_TRUE(inTheFile(a));
    EXPECT_TRUE(inTheFile(b));

    PreferencesFile fresh(file(), true);
    EXPECT_EQ(fresh.getValue("themeName"), "HEAT");
    EXPECT_EQ(fresh.getValue("advancedOpen"), "0");
    EXPECT_EQ(fresh.getValue("both"), "from b");
    EXPECT_FALSE(fresh.containsKey("tooltips"));
    EXPECT_EQ(fresh.getValue("editorScale"), "1.75");
    EXPECT_EQ(fresh.getValue("defaultPreset"), "Warm Pad");
    EXPECT_EQ(fresh.getValue("vfxHz"), "30");

    // A holder read again holds what the file holds.
    b.reload();
    EXPECT_EQ(b.getValue("themeName"), "HEAT");
}

namespace
{
// Each holder changes keys of its own, saving after every change, while the others do the same. They wait for
// each other as long as it takes: what is shown is that a save under the lock loses nothing of the others'.
constexpr int keysEach = 8;

bool saveKeys(const juce::File& file, const juce::String& prefix)
{
    PreferencesFile holder(file, true);
    bool allSaved = true;
    for (int i = 0; i < keysEach; ++i)
    {
        holder.setValue(prefix + juce::String(i), i);
        allSaved = inTheFile(holder) && allSaved;
    }
    return allSaved;
}
} // namespace

// The other process's part: saves its keys into WUMP_CHILD_FILE.
TEST(DISABLED_PreferencesFileChild, SavesKeys)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    EXPECT_TRUE(saveKeys(juce::File(ChildTestProcess::variable("WUMP_CHILD_FILE")), "process"));
}

TEST_F(PreferencesFileTest, HoldersInTwoProcessesAndOnTwoThreadsSavingAtOnceKeepEveryChange)
{
    {
        PreferencesFile first(file(), true);
        fillOthers(first);
        ASSERT_TRUE(inTheFile(first));
    }

    ChildTestProcess child("DISABLED_PreferencesFileChild.SavesKeys",
                           {{"WUMP_CHILD_FILE", file().getFullPathName().toStdString()}});
    ASSERT_TRUE(child.isRunning());
    bool threadSaved = false;
    std::thread other([&] { threadSaved = saveKeys(file(), "thread"); });
    EXPECT_TRUE(saveKeys(file(), "main"));
    other.join();
    EXPECT_TRUE(threadSaved);
    EXPECT_TRUE(child.wait());

    PreferencesFile fresh(file(), true);
    for (const auto* prefix : {"process", "thread", "main"})
        for (int i = 0; i < keysEach; ++i)
            EXPECT_EQ(fresh.getValue(prefix + juce::String(i)), juce::String(i)) << prefix << i;
    expectOthers(fresh);
}

TEST_F(PreferencesFileTest, WhereTheFileSystemGrantsNoLockSavesGoOnAndKeepEveryHoldersChange)
{
    // NFS refuses the lock of a folder opened for reading with EBADF, a mount without a lock daemon with ENOLCK,
    // some SMB mounts with EOPNOTSUPP.
    for (const int error : {ENOLCK, EBADF, EOPNOTSUPP, EINVAL})
    {
        SCOPED_TRACE(std::strerror(error));
        file().deleteFile();
        {
            PreferencesFile first(file(), true);
            fillOthers(first);
            ASSERT_TRUE(inTheFile(first));
        }

        const FolderLock::ScopedFailureForTesting noLocks(error);
        PreferencesFile a(file(), true), b(file(), true);
        a.setValue("themeName", "HEAT");
        b.setValue("advancedOpen", false);
        EXPECT_TRUE(inTheFile(a));
        EXPECT_TRUE(inTheFile(b)); // read again and laid over, not written over a's change

        bool ran = false;
        EXPECT_TRUE(a.updateExclusively(
            [&]
            {
                ran = true;
                a.setValue("defaultPreset", "Cold Lead");
            }));
        EXPECT_TRUE(ran);

        PreferencesFile fresh(file(), true);
        EXPECT_EQ(fresh.getValue("themeName"), "HEAT");
        EXPECT_EQ(fresh.getValue("advancedOpen"), "0");
        EXPECT_EQ(fresh.getValue("defaultPreset"), "Cold Lead");
        EXPECT_EQ(fresh.getValue("tooltips"), "0");
        EXPECT_EQ(fresh.getValue("vfxHz"), "30");
    }
}

namespace
{
// Saves a change into a folder that cannot be listed: 0 saved, 1 not saved, 2 no other user to save as, 3 the folder
// could be listed after all (the case is not shown). Root may list any folder, so a root run gives up root first,
// for good.
int saveInAnUnlistableFolder(const juce::File& file, bool giveUpRoot)
{
    if (giveUpRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 2;
    if (auto* listing = ::opendir(file.getParentDirectory().getFullPathName().toRawUTF8()))
    {
        ::closedir(listing);
        return 3;
    }
    PreferencesFile ours(file, true);
    ours.setValue("themeName", "HEAT");
    return inTheFile(ours) ? 0 : 1;
}
} // namespace

// Another user's process: reports what saveInAnUnlistableFolder gave.
TEST(DISABLED_PreferencesFileChild, SavesAsAnotherUserInAFolderItCannotList)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    ChildTestProcess::reportToParent(
        (char)('0' + saveInAnUnlistableFolder(juce::File(ChildTestProcess::variable("WUMP_CHILD_FILE")), true)));
}

TEST_F(PreferencesFileTest, AFolderThatCanBeWrittenButNotListedTakesTheSave)
{
    {
        PreferencesFile first(file(), true);
        fillOthers(first);
        ASSERT_TRUE(inTheFile(first));
    }

    // The folder is its owner's to write and enter, nobody's to list (mode 0311). A root run saves as another
    // user, in a process of its own.
    const auto folder = nativePathOf(folders.user());
    int result = 0;
    if (::geteuid() != 0)
    {
        std::filesystem::permissions(folder, std::filesystem::perms(0311));
        result = saveInAnUnlistableFolder(file(), false);
    }
    else
    {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(nativePathOf(file()).c_str(), 65534, 65534), 0);
        std::filesystem::permissions(folder, std::filesystem::perms(0311));
        ChildTestProcess child("DISABLED_PreferencesFileChild.SavesAsAnotherUserInAFolderItCannotList",
                               {{"WUMP_CHILD_FILE", file().getFullPathName().toStdString()}});
        ASSERT_TRUE(child.isRunning());
        const auto said = child.nextReport();
        child.wait();
        ASSERT_TRUE(said.has_value());
        result = *said - '0';
    }
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    if (result == 2 || result == 3)
        GTEST_SKIP() << "no other user to save as, or the folder could be listed";

    EXPECT_EQ(result, 0);
    PreferencesFile fresh(file(), true);
    EXPECT_EQ(fresh.getValue("themeName"), "HEAT");
    expectOthers(fresh);
}

TEST_F(PreferencesFileTest, ALinkedFileTheReaderRefusesHasItsTargetSetAsideAndTheLinkStays)
{
    // A dotfiles repository left the file mid-merge: the reader refuses it.
    const auto dotfiles = folders.root.getChildFile("dotfiles");
    const auto own = dotfiles.getChildFile("wump.settings");
    ASSERT_TRUE(dotfiles.createDirectory());
    const std::string conflicted = "<<<<<<< HEAD\n<PROPERTIES><VALUE name=\"vfxHz\" val=\"30\"/></PROPERTIES>\n"
                                   "=======\n<PROPERTIES/>\n>>>>>>> theirs\n";
    ASSERT_TRUE(hostile::writeRaw(own.getFullPathName().toStdString(), conflicted));
    std::filesystem::create_symlink(nativePathOf(own), nativePathOf(file()));

    {
        PreferencesFile ours(file(), true);
        EXPECT_FALSE(ours.isValidFile());
        ours.setValue("themeName", "HEAT");
        EXPECT_TRUE(inTheFile(ours));
    }

    std::error_code error;
    EXPECT_TRUE(std::filesystem::is_symlink(nativePathOf(file())));
    EXPECT_EQ(std::filesystem::read_symlink(nativePathOf(file()), error), nativePathOf(own));
    EXPECT_EQ(filesIn(folders.user()).size(), 1u);

    // The refused bytes sit beside the target, under the name that says so; the target holds the new file.
    int keptCopies = 0;
    for (const auto& path : filesIn(dotfiles))
        if (path.filename().string().rfind("wump.settings.unreadable-", 0) == 0)
            keptCopies += hostile::readRaw(path.string()) == conflicted ? 1 : 0;
    EXPECT_EQ(keptCopies, 1);
    EXPECT_EQ(filesIn(dotfiles).size(), 2u);
    EXPECT_FALSE(std::filesystem::is_symlink(nativePathOf(own)));
    PreferencesFile theirs(own, true);
    EXPECT_TRUE(theirs.isValidFile());
    EXPECT_EQ(theirs.getValue("themeName"), "HEAT");
}

TEST_F(PreferencesFileTest, AReadThatFailsForAMomentSetsNothingAsideAndTheChangeIsSavedLater)
{
    for (const int error : {EMFILE, ENFILE, EINTR, EIO})
    {
        SCOPED_TRACE(std::strerror(error));
        for (const auto& path : filesIn(folders.user()))
            std::filesystem::remove(path);
        {
            PreferencesFile first(file(), true);
            fillOthers(first);
            ASSERT_TRUE(inTheFile(first));
        }
        const auto before = bytes();

        PreferencesFile ours(file(), true);
        {
            const PreferencesFile::ScopedReadFailureForTesting failing(error);
            ours.setValue("themeName", "HEAT");
            // Said to be on its way, not lost.
            EXPECT_EQ(holderStored(ours), Outcome::stillWriting);
        }
        EXPECT_EQ(bytes(), before);
        EXPECT_EQ(filesIn(folders.user()).size(), 1u); // nothing set aside

        EXPECT_TRUE(inTheFile(ours));
        PreferencesFile fresh(file(), true);
        EXPECT_EQ(fresh.getValue("themeName"), "HEAT");
        expectOthers(fresh);
        EXPECT_EQ(filesIn(folders.user()).size(), 1u);
    }
}

TEST_F(PreferencesFileTest, AChangeASaveCouldNotLockReachesTheFileAsSoonAsTheLockIsFree)
{
    {
        PreferencesFile first(file(), true);
        fillOthers(first);
        ASSERT_TRUE(inTheFile(first));
    }

    PreferencesFile ours(file(), true);
    ForeignFolderLock other(folders.user(), ForeignFolderLock::Where::thisProcess);
    ASSERT_TRUE(other.isHeld());
    ours.setValue("themeName", "HEAT");
    const auto started = std::chrono::steady_clock::now();
    // Still on its way, whether the writer has met the held lock yet or not.
    const auto outcome = holderStored(ours, FolderLock::momentMilliseconds);
    EXPECT_TRUE(outcome == Outcome::waitingForLock || outcome == Outcome::stillWriting);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    other.release();

    // Tried again by the writer, with no further change or wait asked for. The file is replaced in one step, so
    // the change is in what is read from it, or not yet.
    const auto onDisk = [this] { return PreferencesFile(file(), false).getValue("themeName"); };
    EXPECT_TRUE(messages::runUntil([&] { return onDisk() == "HEAT"; }));
    expectOthers(PreferencesFile(file(), false));
}

// Every way the program replaces a file on disk, each under the same faults: the raw writer, the preferences file
// and a preset save. A save is whole or leaves the file as it was; a link stays a link; a file keeps its mode.
#include "presets/PreferencesFile.h"
#include "presets/PresetManager.h"
#include "presets/ReplaceFileSafely.h"
#include "presets/WumpPrefs.h"
#include "support/FileSizeLimit.h"
#include "support/MessageWaits.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// One writer of a file. Its saves are numbered: each writes a body of the same length as every other, and which
// save a file holds can be told from it.
class SaveWriter
{
public:
    virtual ~SaveWriter() = default;

    // The file the writer replaces.
    virtual juce::File target() const = 0;
    // Writes what save `round` writes; true when the writer reports the file saved.
    virtual bool save(int round) = 0;
    // Whether `file` (or the file a link there points at) holds what save `round` wrote.
    virtual bool holds(const juce::File& file, int round) const = 0;
    // After a save that failed, and while the disk still refuses: whether the writer still has the change to
    // save and still sees the file as it was.
    virtual bool keptTheChange() { return true; }
    // Whether a change kept after a failed save is written by itself once the disk takes it again. Then, with
    // the disk taking it again, waits until it is.
    virtual bool writesLater() { return false; }
};

// replaceFileSafely itself, with a body of its own.
class RawWriter : public SaveWriter
{
public:
    explicit RawWriter(const presets_test::TemporaryAppData& folders) : folders(folders)
    {
        target().getParentDirectory().createDirectory();
    }

    juce::File target() const override { return folders.root.getChildFile("raw").getChildFile("Target.xml"); }

    bool save(int round) override
    {
        const auto text = body(round);
        return replaceFileSafely(target(),
                                 [&text](juce::OutputStream& out) { return out.write(text.data(), text.size()); });
    }

    bool holds(const juce::File& file, int round) const override
    {
        return presets_test::fileBytes(file) == body(round);
    }

private:
    static std::string body(int round)
    {
        return "<Body round=\"" + std::to_string(round) + "\">" + std::string(300, 'x') + "</Body>\n";
    }

    const presets_test::TemporaryAppData& folders;
};

// A preferences file holding every key the program writes; a save is a holder's change of one of them.
class PreferencesSaveWriter : public SaveWriter
{
public:
    explicit PreferencesSaveWriter(const presets_test::TemporaryAppData& folders) : folders(folders) {}

    juce::File target() const override { return folders.user().getChildFile("ui.settings"); }

    bool save(int round) override
    {
        holder = std::make_unique<PreferencesFile>(target(), true);
        holder->setValue(WumpPrefs::themeNameKey, "HEAT");
        holder->setValue(WumpPrefs::vfxEnabledKey, false);
        holder->setValue(WumpPrefs::vfxHzKey, hzOf(round));
        holder->setValue(WumpPrefs::tooltipsKey, false);
        holder->setValue(WumpPrefs::editorScaleKey, 1.35);
        holder->setValue(WumpPrefs::advancedOpenKey, false);
        holder->setValue(WumpPrefs::defaultPresetKey, "Warm Pad (dark)");
        return holder->waitUntilStored(messages::generousLimitMs) == PreferencesWriter::Outcome::stored;
    }

    bool holds(const juce::File& file, int round) const override
    {
        const PreferencesFile read(file, false); // what the file holds, without changes on their way
        return read.getValue(WumpPrefs::vfxHzKey) == juce::String(hzOf(round)) &&
               read.getValue(WumpPrefs::themeNameKey) == "HEAT" && read.getValue(WumpPrefs::editorScaleKey) == "1.35" &&
               read.getValue(WumpPrefs::defaultPresetKey) == "Warm Pad (dark)";
    }

    // Still on its way, and still failing.
    bool keptTheChange() override
    {
        return holder->waitUntilStored(messages::generousLimitMs) == PreferencesWriter::Outcome::stillWriting;
    }

    // The process's preferences writer tries a failed write again, later.
    bool writesLater() override { return presets_test::preferencesWritten(); }

private:
    static int hzOf(int round) { return 30 + round; }

    const presets_test::TemporaryAppData& folders;
    std::unique_ptr<PreferencesFile> holder;
};

// A preset of the user's, saved under its name from the parameters as they are.
class PresetWriter : public SaveWriter
{
public:
    explicit PresetWriter(const presets_test::TemporaryAppData&) { presets_test::listTakenIn(manager); }

    juce::File target() const override { return PresetManager::getUserPresetFolder().getChildFile("Mine.xml"); }

    bool save(int round) override
    {
        processor.moveParameter("buzz", buzzOf(round));
        return manager.savePreset("Mine");
    }

    bool holds(const juce::File& file, int round) const override
    {
        const auto xml = juce::parseXML(file.loadFileAsString());
        const auto* buzz = xml != nullptr ? xml->getChildByAttribute("id", "buzz") : nullptr;
        return buzz != nullptr && static_cast<float>(buzz->getDoubleAttribute("value")) == buzzOf(round);
    }

    bool keptTheChange() override
    {
        if (!manager.isModified())
            return false;
        manager.refreshPresetList();
        return manager.getPresetNames() == juce::StringArray("Mine");
    }

private:
    static float buzzOf(int round) { return 10.0f + static_cast<float>(round); }

    presets_test::PresetTestProcessor processor;
    PresetManager manager{processor.apvts};
};

struct WriterKind
{
    const char* name;
    std::function<std::unique_ptr<SaveWriter>(const presets_test::TemporaryAppData&)> make;
};

void PrintTo(const WriterKind& kind, std::ostream* os)
{
    *os << kind.name;
}

template <typename Writer> WriterKind kind(const char* name)
{
    return {name, [](const presets_test::TemporaryAppData& folders) { return std::make_unique<Writer>(folders); }};
}

class SaveWritersTest : public ::testing::TestWithParam<WriterKind>
{
protected:
    SaveWritersTest() : writer(GetParam().make(folders)) {}

    // The names in a folder, links and temporaries included.
    static std::vector<std::string> namesIn(const juce::File& folder)
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(nativePathOf(folder), error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
    std::unique_ptr<SaveWriter> writer;
};
} // namespace

TEST_P(SaveWritersTest, ASaveCutShortAtAnyByteNeverReplacesTheFileAndSaysSo)
{
    const auto target = writer->target();
    ASSERT_TRUE(writer->save(0));
    const auto before = presets_test::fileBytes(target);
    const auto names = namesIn(target.getParentDirectory());
    ASSERT_GT(before.size(), 200u);

    // Every count short of the whole: the disk takes that many bytes of the temporary, then no more.
    for (size_t cut = 0; cut < before.size(); ++cut)
    {
        bool saved = false, kept = false;
        {
            const FileSizeLimit limit(cut);
            saved = writer->save(1);
            kept = writer->keptTheChange();
        }
        // A change kept is written whole once the disk takes it again, or not at all.
        const bool later = writer->writesLater();
        const auto now = presets_test::fileBytes(target);
        const bool intact = now == before || (later && writer->holds(target, 1));
        if (saved || !kept || !intact || namesIn(target.getParentDirectory()) != names)
        {
            ADD_FAILURE() << "cut at " << cut << " of " << before.size()
                          << " bytes: " << (saved ? "reported success" : "reported failure")
                          << (kept ? "" : ", change lost") << ", " << now.size() << " bytes in place, "
                          << namesIn(target.getParentDirectory()).size() << " names in the folder";
            break;
        }
        if (now != before)
            ASSERT_TRUE(hostile::writeRaw(target.getFullPathName().toStdString(), before));
    }

    {
        const FileSizeLimit limit(before.size());
        EXPECT_TRUE(writer->save(1));
    }
    EXPECT_TRUE(writer->holds(target, 1));
    EXPECT_EQ(presets_test::fileBytes(target).size(), before.size());
    EXPECT_EQ(namesIn(target.getParentDirectory()), names);
}

TEST_P(SaveWritersTest, ALinkStaysALinkAndTheFileItPointsAtTakesTheSave)
{
    // The user keeps the file in a folder of their own and links it into place, by its whole path or a relative one.
    const auto target = writer->target();
    const auto folder = target.getParentDirectory();
    for (const bool relative : {false, true})
    {
        SCOPED_TRACE(relative ? "a relative link" : "a link by the whole path");
        std::filesystem::remove(nativePathOf(target));
        ASSERT_TRUE(writer->save(0));
        const auto own =
            folders.root.getChildFile(relative ? "dotfiles relative" : "dotfiles").getChildFile(target.getFileName());
        ASSERT_TRUE(own.getParentDirectory().createDirectory());
        ASSERT_TRUE(target.moveFileTo(own));
        const auto pointsAt =
            relative ? std::filesystem::path(own.getRelativePathFrom(folder).toStdString()) : nativePathOf(own);
        std::filesystem::create_symlink(pointsAt, nativePathOf(target));
        const auto names = namesIn(folder);
        const auto ownNames = namesIn(own.getParentDirectory());
        std::error_code error; // a link that became a file is a failure, not an exception
        EXPECT_TRUE(writer->holds(target, 0));

        EXPECT_TRUE(writer->save(1));
        EXPECT_TRUE(std::filesystem::is_symlink(nativePathOf(target)));
        EXPECT_EQ(std::filesystem::read_symlink(nativePathOf(target), error), pointsAt);
        EXPECT_TRUE(writer->holds(own, 1));
        EXPECT_EQ(namesIn(folder), names);
        EXPECT_EQ(namesIn(own.getParentDirectory()), ownNames);

        // A link into a folder that cannot be written fails, and both stay as they were. (Root may write into any
        // folder whatever its mode.)
        if (::geteuid() != 0)
        {
            std::filesystem::permissions(nativePathOf(own.getParentDirectory()),
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            EXPECT_FALSE(writer->save(2));
            std::filesystem::permissions(nativePathOf(own.getParentDirectory()), std::filesystem::perms::owner_all);
            EXPECT_TRUE(std::filesystem::is_symlink(nativePathOf(target)));
            EXPECT_TRUE(writer->holds(own, 1));
            EXPECT_EQ(namesIn(own.getParentDirectory()), ownNames);
        }
    }

    // A link whose file is gone fails and stays as it was: nothing is made where it points.
    const auto nowhere = folders.root.getChildFile("dotfiles").getChildFile("Gone " + target.getFileName());
    std::filesystem::remove(nativePathOf(target));
    std::filesystem::create_symlink(nativePathOf(nowhere), nativePathOf(target));
    const auto names = namesIn(folder);
    const auto ownNames = namesIn(nowhere.getParentDirectory());
    std::error_code error;

    EXPECT_FALSE(writer->save(3));

    EXPECT_TRUE(std::filesystem::is_symlink(nativePathOf(target)));
    EXPECT_EQ(std::filesystem::read_symlink(nativePathOf(target), error), nativePathOf(nowhere));
    EXPECT_FALSE(nowhere.exists());
    EXPECT_EQ(namesIn(folder), names);
    EXPECT_EQ(namesIn(nowhere.getParentDirectory()), ownNames);
}

TEST_P(SaveWritersTest, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask)
{
    const auto target = writer->target();
    const auto modeOf = [&] { return std::filesystem::status(nativePathOf(target)).permissions(); };
    const auto mask = ::umask(0);
    ::umask(mask);

    ASSERT_TRUE(writer->save(0));
    EXPECT_EQ(static_cast<unsigned>(modeOf()), 0666u & ~static_cast<unsigned>(mask));

    const auto privateMode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    std::filesystem::permissions(nativePathOf(target), privateMode);
    ASSERT_TRUE(writer->save(1));
    EXPECT_EQ(modeOf(), privateMode);
    EXPECT_TRUE(writer->holds(target, 1));
}

INSTANTIATE_TEST_SUITE_P(Writers, SaveWritersTest,
                         ::testing::Values(kind<RawWriter>("RawWriter"), kind<PreferencesSaveWriter>("PreferencesFile"),
                                           kind<PresetWriter>("PresetSave")),
                         [](const ::testing::TestParamInfo<WriterKind>& info) { return std::string(info.param.name); });

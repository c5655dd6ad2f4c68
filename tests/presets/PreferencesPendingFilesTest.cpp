// Changes kept beside the preferences file for its next writer: whatever a process keeps, the next reader takes.
#include "presets/PreferencesFile.h"
#include "presets/PreferencesPendingFiles.h"
#include "presets/SafeXml.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace
{
class PreferencesPendingFilesTest : public ::testing::Test
{
protected:
    juce::File settings() const { return folders.user().getChildFile("ui.settings"); }

    int keptFiles() const
    {
        return folders.user().getNumberOfChildFiles(juce::File::findFiles, "ui.settings.pending-*");
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    presets_test::TemporaryAppData folders;
};
} // namespace

TEST_F(PreferencesPendingFilesTest, EverySetOfChangesKeptIsTakenWholeByTheReader)
{
    // A set past what one file the reader takes may hold (each change is an element of two attributes), in
    // number or in bytes, and one value no such file could hold at all.
    const auto many = [](int count, int valueBytes)
    {
        PreferencesPendingFiles::Changes changes;
        for (int i = 0; i < count; ++i)
            changes.emplace_back("key" + juce::String(i),
                                 i % 7 == 3 ? std::nullopt
                                            : std::optional<juce::String>(juce::String(i).paddedLeft('v', valueBytes)));
        return changes;
    };
    const struct
    {
        const char* what;
        PreferencesPendingFiles::Changes changes;
        int leftOut;
    } cases[] = {
        {"a few", many(10, 8), 0},
        {"more than the attributes one file may hold", many(maxXmlAttributesInAll + 5, 8), 0},
        {"more than the bytes one file may hold", many(300, (int)(maxXmlFileBytes / 100)), 0},
        {"one value too large for any file", [] {
             auto changes = PreferencesPendingFiles::Changes{{"small", juce::String("1")}};
             changes.emplace_back("huge", juce::String::repeatedString("x", (int)maxXmlFileBytes + 1));
             return changes;
         }(), 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& kept : folders.user().findChildFiles(juce::File::findFiles, false, "ui.settings.pending-*"))
            kept.deleteFile();
        ASSERT_TRUE(PreferencesPendingFiles::keep(settings(), c.changes));

        const auto found = PreferencesPendingFiles::find(settings());
        EXPECT_EQ((int)found.files.size(), keptFiles()); // every file kept is one the reader takes
        EXPECT_EQ(found.changes.size() + (size_t)c.leftOut, c.changes.size());
        std::map<juce::String, std::optional<juce::String>> expected(c.changes.begin(), c.changes.end()),
            read(found.changes.begin(), found.changes.end());
        if (c.leftOut != 0)
            expected.erase("huge");
        EXPECT_TRUE(read == expected);

        // A reader of the file lays them over it.
        const PreferencesFile reader(settings(), false);
        int seen = 0;
        for (const auto& [key, value] : expected)
            seen += value.has_value() ? (reader.getValue(key) == *value ? 1 : 0) : (reader.containsKey(key) ? 0 : 1);
        EXPECT_EQ(seen, (int)expected.size());
    }
}

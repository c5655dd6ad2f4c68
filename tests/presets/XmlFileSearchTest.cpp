// The walk of the user's preset and theme folders.
#include "presets/XmlFileSearch.h"
#include "support/HostileInputs.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace
{
juce::StringArray namesOf(const juce::Array<juce::File>& files, const juce::File& base)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add(file.getRelativePathFrom(base));
    names.sort(false);
    return names;
}
} // namespace

TEST(XmlFileSearch, AnEntryWhoseNameIsNotUtf8IsSkippedLeftAloneAndMakesTheWalkSaySoWhereItCouldBeAPreset)
{
    // Each beside a preset at the top and one in a subfolder. A file of another kind is no preset either way.
    struct Case
    {
        const char* what;
        std::string path; // below the walked folder, with a file of the same bytes there
        bool completeWithSubfolders, completeAtTheTop;
    };
    const Case cases[] = {
        {"a preset", hostile::badFileName(), false, false},
        {"a preset in a subfolder", "sub/" + hostile::badFileName(), false, true},
        {"a subfolder", std::string("bad\xFF") + "folder/inside.xml", false, true},
        {"a file of another kind", "b\xC0\x80.wav", true, true},
    };
    const auto accented = juce::String(juce::CharPointer_UTF8("sub/\xC3\xA9t\xC3\xA9.xml"));
    for (const auto& [what, path, completeWithSubfolders, completeAtTheTop] : cases)
    {
        presets_test::TemporaryAppData folders;
        const auto base = folders.user();
        const auto raw = base.getFullPathName().toStdString() + "/";
        presets_test::writeText(base.getChildFile("good.xml"), "<Parameters/>");
        presets_test::writeText(base.getChildFile(accented), "<Parameters/>");
        const auto slash = path.rfind('/');
        if (slash != std::string::npos)
            ::mkdir((raw + path.substr(0, slash)).c_str(), 0755);
        ASSERT_TRUE(hostile::writeRaw(raw + path, "<Parameters/>")) << what;

        for (const bool recursive : {false, true})
        {
            const auto search = searchXmlFiles(base, recursive);
            juce::StringArray expected{"good.xml"};
            if (recursive)
                expected.add(accented);
            EXPECT_EQ(namesOf(search.files, base), expected) << what << ", " << recursive;
            EXPECT_EQ(search.complete, recursive ? completeWithSubfolders : completeAtTheTop)
                << what << ", " << recursive;
        }
        EXPECT_EQ(hostile::readRaw(raw + path), "<Parameters/>") << what;
    }
}

TEST(XmlFileSearch, ALeadingTildeNamesAFileInTheFolder)
{
    presets_test::TemporaryAppData folders;
    const auto base = folders.user();
    // Written by raw path: juce::File::getChildFile would itself read the "~" as the home folder.
    ASSERT_TRUE(base.getChildFile("x").createDirectory());
    ASSERT_TRUE(hostile::writeRaw(base.getFullPathName().toStdString() + "/x/~home.xml", "<Parameters/>"));

    const auto files = findXmlFiles(base, true);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].getParentDirectory(), base.getChildFile("x"));
    EXPECT_TRUE(files[0].existsAsFile());
}

TEST(XmlFileSearch, OnlyLowerCaseXmlEndingsAndFollowedLinksAreListed)
{
    presets_test::TemporaryAppData folders;
    const auto base = folders.user();
    presets_test::writeText(base.getChildFile("a.xml"), "<a/>");
    presets_test::writeText(base.getChildFile("b.txt"), "<a/>");
    presets_test::writeText(base.getChildFile(".hidden.xml"), "<a/>");
    presets_test::writeText(folders.common().getChildFile("linked").getChildFile("c.xml"), "<a/>");
    ASSERT_TRUE(folders.common().getChildFile("linked").createSymbolicLink(base.getChildFile("link"), false));

    EXPECT_EQ(namesOf(findXmlFiles(base, true), base), (juce::StringArray{".hidden.xml", "a.xml", "link/c.xml"}));
}

TEST(XmlFileSearch, TheWalkStopsAtItsEntryCapWhereverTheEntriesAreAndSaysSo)
{
    constexpr int cap = 300;
    const ScopedFolderEntryLimitForTesting limit(cap);
    presets_test::TemporaryAppData folders;
    const auto base = folders.user();
    const auto outside = folders.common().getChildFile("large");
    ASSERT_TRUE(outside.createDirectory());
    for (int i = 0; i < cap + 10; ++i)
        ASSERT_TRUE(
            hostile::writeRaw(outside.getChildFile(juce::String(i) + ".xml").getFullPathName().toStdString(), "<a/>"));

    // A link to a large tree outside the folder is followed, under the same cap.
    ASSERT_TRUE(outside.createSymbolicLink(base.getChildFile("link"), false));
    const auto linked = searchXmlFiles(base, true);
    EXPECT_EQ(linked.files.size(), cap - 1); // the link is an entry too
    EXPECT_FALSE(linked.complete);

    // The cap counts every entry, folders and other files too.
    const auto flat = searchXmlFiles(outside, false);
    EXPECT_EQ(flat.files.size(), cap);
    EXPECT_FALSE(flat.complete);

    // At the cap exactly, nothing is left out.
    ASSERT_TRUE(outside.getChildFile("0.xml").deleteFile());
    for (int i = cap; i < cap + 10; ++i)
        ASSERT_TRUE(outside.getChildFile(juce::String(i) + ".xml").deleteFile());
    const auto whole = searchXmlFiles(outside, false);
    EXPECT_EQ(whole.files.size(), cap - 1);
    EXPECT_TRUE(whole.complete);
}

// The library a producer may have: 50,000 presets in 20 folders with a sound or a picture beside each, some
// 100,000 entries in all, is listed whole, and one more preset saved into it is listed too. (Empty files: the walk
// only names them.)
TEST(XmlFileSearch, FiftyThousandPresetsInTwentyFoldersWithAFileBesideEachAreListedWhole)
{
    presets_test::TemporaryAppData folders;
    const auto base = folders.user();
    const auto root = base.getFullPathName().toStdString();
    const auto touch = [](const std::string& path) { return hostile::writeRaw(path, {}); };
    constexpr int presets = 50000, packs = 20;
    for (int p = 0; p < packs; ++p)
        ASSERT_EQ(::mkdir((root + "/Pack " + std::to_string(p)).c_str(), 0755), 0);
    for (int i = 0; i < presets; ++i)
    {
        const auto stem = root + "/Pack " + std::to_string(i % packs) + "/Preset " + std::to_string(i);
        ASSERT_TRUE(touch(stem + ".xml") && touch(stem + (i % 2 == 0 ? ".wav" : ".png"))) << i;
    }

    const auto search = searchXmlFiles(base, true);
    EXPECT_EQ(search.files.size(), presets);
    EXPECT_TRUE(search.complete);

    ASSERT_TRUE(touch(root + "/Pack 0/One More.xml"));
    const auto grown = searchXmlFiles(base, true);
    EXPECT_EQ(grown.files.size(), presets + 1);
    EXPECT_TRUE(grown.complete);
}

// XML files, each of which the caller reads, have a bound of their own below the entries': a tree of them stops the
// walk there, and says so, however few other entries it holds.
TEST(XmlFileSearch, TheWalkListsNoMoreXmlFilesThanItsFileBoundAndSaysSo)
{
    constexpr int entryCap = 1000, fileCap = 100;
    const ScopedFolderEntryLimitForTesting limit(entryCap, fileCap);
    presets_test::TemporaryAppData folders;
    const auto base = folders.user();
    for (int i = 0; i < fileCap; ++i)
        ASSERT_TRUE(hostile::writeRaw(base.getChildFile(juce::String(i) + ".xml").getFullPathName().toStdString(), "<a/>"));
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(hostile::writeRaw(base.getChildFile(juce::String(i) + ".wav").getFullPathName().toStdString(), "x"));

    const auto atTheBound = searchXmlFiles(base, true);
    EXPECT_EQ(atTheBound.files.size(), fileCap);
    EXPECT_TRUE(atTheBound.complete);

    ASSERT_TRUE(hostile::writeRaw(base.getChildFile("one more.xml").getFullPathName().toStdString(), "<a/>"));
    const auto past = searchXmlFiles(base, true);
    EXPECT_EQ(past.files.size(), fileCap);
    EXPECT_FALSE(past.complete);
}

// Both promises of the bounds, scaled down twentyfold: a library with a sound and a picture beside each preset,
// three times the entry bound in all, is listed whole; a linked tree of as many entries that holds few XML files
// stops the walk just past the entry bound.
TEST(XmlFileSearch, APresetLibraryEarnsTheRoomItTakesAndATreeOfOtherFilesStopsTheWalk)
{
    constexpr int scale = 20, entryCap = maxFolderEntries / scale, presets = entryCap, packs = 20;
    const ScopedFolderEntryLimitForTesting limit(entryCap, maxPresetFiles / scale, entriesPerPresetFile);
    presets_test::TemporaryAppData folders;
    const auto write = [](const juce::File& file)
    { return hostile::writeRaw(file.getFullPathName().toStdString(), ""); };

    const auto library = folders.user().getChildFile("library");
    const auto tree = folders.user().getChildFile("tree");
    for (int p = 0; p < packs; ++p)
    {
        ASSERT_TRUE(library.getChildFile("Pack " + juce::String(p)).createDirectory());
        ASSERT_TRUE(tree.getChildFile("share " + juce::String(p)).createDirectory());
    }
    for (int i = 0; i < presets; ++i)
    {
        const auto pack = library.getChildFile("Pack " + juce::String(i % packs));
        for (const auto* ending : {".xml", ".wav", ".png"})
            ASSERT_TRUE(write(pack.getChildFile("Preset " + juce::String(i) + ending)));
        const auto share = tree.getChildFile("share " + juce::String(i % packs));
        for (const auto* ending : {".so", ".txt", i % 100 == 0 ? ".xml" : ".h"})
            ASSERT_TRUE(write(share.getChildFile("file " + juce::String(i) + ending)));
    }

    const auto whole = searchXmlFiles(library, true);
    EXPECT_EQ(whole.files.size(), presets);
    EXPECT_TRUE(whole.complete);

    const auto linked = folders.user().getChildFile("presets");
    ASSERT_TRUE(linked.createDirectory());
    ASSERT_TRUE(tree.createSymbolicLink(linked.getChildFile("system"), false));
    const auto stopped = searchXmlFiles(linked, true);
    EXPECT_FALSE(stopped.complete);
    // At most the XML files among the entry bound and what they earned: far fewer than the tree's.
    EXPECT_LE(stopped.files.size(), entryCap / 100 * 2);
}

TEST(XmlFileSearch, FilesOfANameAreFoundWhateverTheCapLeftOut)
{
    constexpr int cap = 100;
    const ScopedFolderEntryLimitForTesting limit(cap);
    presets_test::TemporaryAppData folders;
    const auto base = folders.user();
    // A subfolder that fills the cap by itself, beside the folder's own presets.
    for (int i = 0; i < cap; ++i)
        presets_test::writeText(base.getChildFile("aaa").getChildFile("filler " + juce::String(i) + ".wav"), "x");
    for (int i = 0; i < 50; ++i)
        presets_test::writeText(base.getChildFile("Top " + juce::String(i) + ".xml"), "<a/>");
    ASSERT_FALSE(searchXmlFiles(base, true).complete);

    for (int i = 0; i < 50; ++i)
    {
        const auto found = findXmlFilesNamed(base, "TOP " + juce::String(i));
        ASSERT_EQ(found.size(), 1) << i;
        EXPECT_EQ(found[0], base.getChildFile("Top " + juce::String(i) + ".xml"));
    }
    EXPECT_TRUE(findXmlFilesNamed(base, "Top").isEmpty());
    EXPECT_TRUE(findXmlFilesNamed(base, "filler 1").isEmpty()); // not an XML file
}

TEST(XmlFileSearch, TheWalkStopsAtItsDepthCap)
{
    presets_test::TemporaryAppData folders;
    auto folder = folders.user();
    for (int depth = 0; depth <= maxFolderDepth + 2; ++depth)
    {
        presets_test::writeText(folder.getChildFile("at" + juce::String(depth) + ".xml"), "<a/>");
        folder = folder.getChildFile("d");
    }

    const auto search = searchXmlFiles(folders.user(), true);
    EXPECT_EQ(search.files.size(), maxFolderDepth + 1);
    EXPECT_FALSE(search.complete);
}

TEST(XmlFileSearch, AFolderRenamedAsTheWalkReachesItMakesTheWalkSaySo)
{
    presets_test::TemporaryAppData folders;
    const auto base = folders.user();
    for (const auto* pack : {"Pack A", "Pack B", "Pack C"})
        for (int i = 0; i < 20; ++i)
            presets_test::writeText(base.getChildFile(pack).getChildFile(juce::String(i) + ".xml"), "<a/>");

    // Each subfolder in turn is renamed just as the walk is about to open it.
    for (int renamedIndex = 0; renamedIndex < 3; ++renamedIndex)
    {
        int subfolderCount = 0;
        XmlWalkOptions options;
        options.beforeOpeningFolder = [&](const juce::File& folder)
        {
            if (folder != base && subfolderCount++ == renamedIndex)
                ASSERT_TRUE(folder.moveFileTo(folder.getSiblingFile(folder.getFileName() + " moved")));
        };
        const auto search = searchXmlFiles(base, true, options);
        // The folder is gone from where the walk found it, so it cannot be opened: the walk says it is not whole.
        // The two folders left alone are listed; the renamed one may be too, if the walk met it under its new name.
        EXPECT_FALSE(search.complete) << renamedIndex << ": " << search.files.size() << " of 60";
        EXPECT_TRUE(search.files.size() == 40 || search.files.size() == 60) << renamedIndex << ": " << search.files.size();
        for (const auto& file : search.files)
            EXPECT_TRUE(file.existsAsFile()) << file.getFullPathName();
    }
}

TEST(XmlFileSearch, AFileLiesBelowAFolderOnlyPastASeparator)
{
    struct Case
    {
        const char* path;
        const char* folder;
        std::optional<juce::String> below;
    };
    const Case cases[] = {
        {"/p/User/A.xml", "/p/User", juce::String()},
        {"/p/User/Pack/Deep/A.xml", "/p/User", juce::String("Pack/Deep")},
        {"/p/User/Pack/A.xml", "/p/User/", juce::String("Pack")},
        {"/A.xml", "/", juce::String()},
        {"/p/Users/A.xml", "/p/User", std::nullopt}, // a name that only begins like the folder's
        {"/p/User", "/p/User", std::nullopt},
        {"/p/User/", "/p/User", std::nullopt},
        {"/q/User/A.xml", "/p/User", std::nullopt},
        {"/p/User/A.xml", "", std::nullopt},
    };
    for (const auto& [path, folder, below] : cases)
        EXPECT_EQ(folderBelow(path, folder), below) << path << " below " << folder;
}

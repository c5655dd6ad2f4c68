/*
 * Tests the process-wide scheme registry and the reading of theme files. Registry tests check the
 * six built-ins against a table of exact colours, the clamping of indexes, lookup by name and the
 * order in which a stored name and a legacy index are resolved. The registry is filled only once,
 * so every test in this process shares it; the death tests run in a fresh child process to see the
 * first registration. The theme-file tests cover colour text, tag and name matching, roots that
 * are refused, and which files in a folder are read.
 */
#include "presets/Scheme.h"
#include "presets/SafeXml.h"
#include "presets/ThemeFiles.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using presets_test::TemporaryAppData;
using presets_test::writeText;

namespace
{
using ColourMember = juce::Colour Scheme::*;

// Maps each colour's name to its Scheme member. Its order sets the rows of builtInColours, and the
// ParsesTags test walks it to compare every member a file did not set.
const std::pair<const char*, ColourMember> colourNames[] = {
    {"bg", &Scheme::bg},
    {"bgAccent", &Scheme::bgAccent},
    {"panel", &Scheme::panel},
    {"panelAccent", &Scheme::panelAccent},
    {"primary", &Scheme::primary},
    {"secondary", &Scheme::secondary},
    {"text", &Scheme::text},
    {"dim", &Scheme::dim},
    {"stripe", &Scheme::stripe},
    {"fxAccent", &Scheme::fxAccent},
    {"knobHiTop", &Scheme::knobHiTop},
    {"knobHiMid", &Scheme::knobHiMid},
    {"knobHiDeep", &Scheme::knobHiDeep},
};

// One row per colour, one column per built-in scheme in registry order.
const char* const builtInNames[] = {"RELAY", "VOID", "HEAT", "GLACIER", "MOSS", "PRISM"};
// Indexed [colour][scheme]. Rows follow colourNames and columns follow builtInNames, so
// builtInColours[4][2] is HEAT's primary.
const juce::uint32 builtInColours[13][6] = {
    {0xFF000200, 0xFF15081F, 0xFF2E1412, 0xFF05100F, 0xFF0B0B0A, 0xFFFBF9FC},
    {0xFF07140C, 0xFF3A1247, 0xFF52201B, 0xFF0D2321, 0xFF1A1A1A, 0xFFF2ECF6},
    {0xFF06120A, 0xFF26103A, 0xFF421815, 0xFF091A18, 0xFF121211, 0xFFF6F1F9},
    {0xFF0F2216, 0xFF471858, 0xFF602622, 0xFF16322E, 0xFF201F1B, 0xFFE7DFEE},
    {0xFF9EEA61, 0xFFD658E5, 0xFFFFC34C, 0xFF7FD3E4, 0xFFF7D32A, 0xFFC03A8E},
    {0xFF4EDADA, 0xFF4DE5B0, 0xFFE85B2E, 0xFFC9D4EE, 0xFF5BAE3A, 0xFF3B55D9},
    {0xFFD7FFDF, 0xFFF5E9FA, 0xFFFFF3DC, 0xFFE9F4F7, 0xFFFBF9F0, 0xFF1A1222},
    {0xFF638E72, 0xFF8A5598, 0xFF8C5940, 0xFF5E7C7E, 0xFF7C7663, 0xFF8B7F95},
    {0xFF054841, 0xFF4DE5B0, 0xFFFFC34C, 0xFF0F3B3A, 0xFFE5B91A, 0xFFE8365B},
    {0xFFC0FFB0, 0xFFD0FFE0, 0xFFFFE5B0, 0xFFDCF4FA, 0xFFFFE970, 0xFFD95CA8},
    {0xFF4A5872, 0xFF583A72, 0xFF724A38, 0xFF3E5C66, 0xFF4A4432, 0xFFC9BDD6},
    {0xFF26334E, 0xFF33204E, 0xFF4E2E22, 0xFF223A44, 0xFF2A2718, 0xFFA899B8},
    {0xFF0B1220, 0xFF120B20, 0xFF20100B, 0xFF0A1418, 0xFF12110A, 0xFF7A6B8C},
};

// The result may be null, so each caller asserts it is not null before dereferencing it.
std::unique_ptr<juce::XmlElement> xml(const char* text)
{
    return parseXmlTextSafely(text);
}
} // namespace

TEST(SchemeRegistry, StartsWithTheSixBuiltInSchemesAndTheirExactColours)
{
    // Registration is called first because the tests may run in any order. The check is only "at
    // least six" since other entries may come after the built-ins, so only the first six are
    // compared.
    registerBuiltInSchemes();
    ASSERT_GE(getNumSchemes(), 6);

    // The colours are compared as hex strings so that a failure prints readable ARGB values next
    // to the scheme and colour name.
    for (int scheme = 0; scheme < 6; ++scheme)
    {
        EXPECT_EQ(getScheme(scheme).name, builtInNames[scheme]);
        for (int colour = 0; colour < 13; ++colour)
            EXPECT_EQ(juce::String::toHexString((getScheme(scheme).*colourNames[colour].second).getARGB()),
                      juce::String::toHexString(builtInColours[colour][scheme]))
                << builtInNames[scheme] << " " << colourNames[colour].first;
    }
}

TEST(SchemeRegistry, OutOfRangeIndexesClampToTheEnds)
{
    // Negative indexes, down to the int minimum, give the first scheme. Indexes of getNumSchemes()
    // or more give the last one, compared by address to show that the same entry is returned.
    EXPECT_EQ(getScheme(-1).name, "RELAY");
    EXPECT_EQ(getScheme(std::numeric_limits<int>::min()).name, "RELAY");
    EXPECT_EQ(&getScheme(99), &getSchemes().back());
    EXPECT_EQ(&getScheme(getNumSchemes()), &getSchemes().back());
}

TEST(SchemeRegistry, FindsSchemesByNameIgnoringCase)
{
    // The indexes follow builtInNames order. An empty name and an unknown name both give -1;
    // NAUTICA is a legacy name that the registry does not hold.
    EXPECT_EQ(findSchemeIndex("moss"), 4);
    EXPECT_EQ(findSchemeIndex("Prism"), 5);
    EXPECT_EQ(findSchemeIndex(""), -1);
    EXPECT_EQ(findSchemeIndex("NAUTICA"), -1);
}

TEST(SchemeRegistry, ResolvesAStoredNameThenTheLegacyIndexThenTheFirstScheme)
{
    struct Case
    {
        const char* name;
        int legacyIndex;
        int expected;
    };
    // A name that is found wins over any index: "heat" gives 2 and "glacier" with index 9 gives 3.
    // Otherwise the legacy index is turned into a name: "unknown" with 3 becomes VOID, which is 1,
    // and with 1 becomes NAUTICA, which is not found, so 0. An empty name with 2 becomes HEAT,
    // which is 2. Indexes 7 and -1 have no legacy name, so they give 0.
    const Case cases[] = {
        {"heat", 0, 2}, {"VOID", 2, 1}, {"unknown", 3, 1}, {"unknown", 1, 0}, {"", 2, 2},
        {"", 7, 0},     {"", -1, 0},    {"", 0, 0},        {"glacier", 9, 3},
    };

    for (const auto& c : cases)
        EXPECT_EQ(resolveSchemeIndex(c.name, c.legacyIndex), c.expected) << c.name << " " << c.legacyIndex;
}

TEST(SchemeRegistry, LegacyIndexesNameTheOldSchemes)
{
    // Index 1 names NAUTICA, which findSchemeIndex does not find, so resolving it falls back to
    // the first scheme.
    EXPECT_EQ(legacyThemeName(0), "RELAY");
    EXPECT_EQ(legacyThemeName(1), "NAUTICA");
    EXPECT_EQ(legacyThemeName(2), "HEAT");
    EXPECT_EQ(legacyThemeName(3), "VOID");
    EXPECT_EQ(legacyThemeName(4), "");
    EXPECT_EQ(legacyThemeName(-1), "");
}

TEST(SchemeRegistry, IsFilledOnceWhenManyThreadsAskAtOnce)
{
    // Every thread spins on this flag so that all of them call registerBuiltInSchemes at almost
    // the same moment, which makes overlapping calls as likely as possible.
    std::atomic<bool> go{false};
    // Both vectors are sized before any thread starts, so each thread writes only its own slot and
    // nothing reallocates. The -1 fill shows a thread that never wrote its result.
    std::vector<int> counts(8, -1), mossIndexes(8, -1);
    std::vector<std::thread> threads;

    for (size_t i = 0; i < counts.size(); ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                while (!go.load())
                    std::this_thread::yield();
                registerBuiltInSchemes();
                counts[i] = getNumSchemes();
                mossIndexes[i] = findSchemeIndex("MOSS");
            });
    }

    go = true;
    for (auto& thread : threads)
        thread.join();

    for (size_t i = 0; i < counts.size(); ++i)
    {
        EXPECT_EQ(counts[i], getNumSchemes());
        EXPECT_EQ(mossIndexes[i], 4);
    }

    // Once filled, the registry never changes: neither a second registration nor an editor's theme request
    // adds anything or moves an entry.
    const auto* first = &getScheme(0);
    const auto count = getNumSchemes();
    TemporaryAppData folders;
    // Late.xml is a valid scheme file, written only after the registry is filled. Finding it
    // afterwards would mean the registry had been extended.
    writeText(folders.themes().getChildFile("Late.xml"), "<scheme name=\"Late\"/>");
    registerBuiltInSchemes();
    loadUserThemes(folders.themes());
    EXPECT_EQ(getNumSchemes(), count);
    // Entry 0 keeps the same address, so the entries were neither reallocated nor moved.
    EXPECT_EQ(&getScheme(0), first);
    EXPECT_EQ(findSchemeIndex("Late"), -1);
}

// The registry is process-wide and filled once, so a fresh process shows what a new host session sees:
// the user's theme files are there from the first registration, before any editor opens.
TEST(SchemeRegistryDeathTest, UserThemesJoinTheBuiltInsAtTheFirstRegistrationInAProcess)
{
    // The threadsafe style makes the child re-run the test binary instead of forking. The child
    // therefore starts with an empty registry, whereas a fork would inherit the registry this
    // process has already filled.
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    // Broken.xml has no closing tag and is skipped, which leaves seven schemes with Mine at index
    // 6. Mine gives only bg, so its text is RELAY's, and index 99 clamps to Mine. The inner scope
    // ends before std::_Exit, so TemporaryAppData is destroyed first; _Exit itself runs no
    // destructors.
    EXPECT_EXIT(
        {
            bool ok = false;
            {
                TemporaryAppData folders;
                writeText(folders.themes().getChildFile("Mine.xml"),
                          "<scheme name=\"Mine\"><color name=\"bg\" value=\"#123456\"/></scheme>");
                writeText(folders.themes().getChildFile("Broken.xml"), "<scheme>");

                registerBuiltInSchemes();
                ok = getNumSchemes() == 7 && getScheme(5).name == "PRISM" && findSchemeIndex("MINE") == 6 &&
                     resolveSchemeIndex("mine", 0) == 6 && getScheme(6).bg == juce::Colour(0xFF123456u) &&
                     getScheme(6).text == getScheme(0).text && &getScheme(99) == &getScheme(6);
            }
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SchemeRegistryDeathTest, NoThemesFolderGivesTheBuiltInsOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    // With both overrides empty there is no themes folder: getThemesFolder gives an empty File,
    // and only the six built-ins are registered.
    EXPECT_EXIT(
        {
            AppDataFolders::setOverridesForTesting(juce::File(), juce::File());
            registerBuiltInSchemes();
            std::_Exit(getNumSchemes() == 6 && getThemesFolder("WUMP", "CopperMoss") == juce::File() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

//==============================================================================
TEST(ThemeFiles, ColourTextFollowsTheLengthRules)
{
    const auto fallback = juce::Colour(0x11223344u);
    // Surrounding whitespace is trimmed and a leading # is optional. Six digits get an alpha of
    // FF, while eight digits keep their own alpha. Three digits, a doubled #, eleven digits and
    // empty text all give the fallback.
    const std::pair<const char*, juce::uint32> cases[] = {
        {"#abc", 0x11223344u},     {"  #A1B2C3 ", 0xFFA1B2C3u},  {"a1b2c3", 0xFFA1B2C3u},
        {"80a1b2c3", 0x80A1B2C3u}, {"#80A1B2C3", 0x80A1B2C3u},   {"", 0x11223344u},
        {"##A1B2C3", 0x11223344u}, {"#A1B2C3D4E5", 0x11223344u}, {"\t00000000\n", 0x00000000u},
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseSchemeColour(text, fallback).getARGB(), expected) << text;
}

TEST(ThemeFiles, ParsesTagsIgnoringCaseButColourNamesExactly)
{
    // Tag names match regardless of case, but colour names must match exactly, so "BG" leaves bg
    // at 112233. Of the two text entries, the later one wins. The dim colour under a colour tag
    // and the two-digit primary are both ignored, so the loop below finds them equal to RELAY's.
    const auto root = xml("<SCHEME name=\"Dusk\">"
                          "<Color name=\"bg\" value=\"#112233\"/>"
                          "<COLOR name=\"BG\" value=\"#445566\"/>"
                          "<color name=\"text\" value=\"#010203\"/>"
                          "<color name=\"text\" value=\"#040506\"/>"
                          "<colour name=\"dim\" value=\"#070809\"/>"
                          "<color name=\"primary\" value=\"#12\"/>"
                          "</SCHEME>");
    ASSERT_NE(root, nullptr);

    const auto scheme = parseScheme(*root);
    ASSERT_TRUE(scheme.has_value());
    EXPECT_EQ(scheme->name, "Dusk");
    EXPECT_EQ(scheme->bg, juce::Colour(0xFF112233u));
    EXPECT_EQ(scheme->text, juce::Colour(0xFF040506u));

    // Everything the file does not give properly is RELAY's.
    const auto& relay = getScheme(0);
    for (const auto& [name, member] : colourNames)
        if (juce::String(name) != "bg" && juce::String(name) != "text")
            EXPECT_EQ((*scheme).*member, relay.*member) << name;
}

TEST(ThemeFiles, RefusesRootsThatAreNoNamedScheme)
{
    // Each of these is refused: a wrong root tag, a missing name, an empty name, and the near-miss
    // tag "schemes".
    for (const auto* text : {"<theme name=\"X\"/>", "<scheme/>", "<scheme name=\"\"/>", "<schemes name=\"X\"/>"})
    {
        const auto root = xml(text);
        ASSERT_NE(root, nullptr) << text;
        EXPECT_FALSE(parseScheme(*root).has_value()) << text;
    }
}

TEST(ThemeFiles, ReadsEveryValidThemeDirectlyInTheFolder)
{
    TemporaryAppData folders;
    const auto dir = folders.themes();
    // Only a.xml and b.xml are read. A file named MOSS is kept even though a built-in has that
    // name. The results leave out a wrong root, text that is not XML, a .txt file, a file in a
    // subfolder, a file with an external entity and a file over a megabyte.
    writeText(dir.getChildFile("a.xml"), "<scheme name=\"Alpha\"><color name=\"bg\" value=\"FF0000\"/></scheme>");
    writeText(dir.getChildFile("b.xml"), "<scheme name=\"MOSS\"/>");
    writeText(dir.getChildFile("c.xml"), "<palette name=\"Nope\"/>");
    writeText(dir.getChildFile("d.xml"), "not xml");
    writeText(dir.getChildFile("e.txt"), "<scheme name=\"Text\"/>");
    writeText(dir.getChildFile("sub/f.xml"), "<scheme name=\"Nested\"/>");
    writeText(dir.getChildFile("g.xml"), "<!DOCTYPE s [<!ENTITY x SYSTEM \"a.xml\">]><scheme name=\"&x;\"/>");
    writeText(dir.getChildFile("h.xml"),
              "<scheme name=\"Big\"><!--" + juce::String::repeatedString("x", 1 << 20) + "--></scheme>");

    // Only bg is given here, so every read scheme's text equals base.text, showing that colours a
    // file does not give come from the base that is passed in.
    const Scheme base{"base", juce::Colour(0xFF010101u)};
    juce::StringArray names;
    for (const auto& scheme : readThemeFiles(dir, base))
    {
        names.add(scheme.name);
        EXPECT_EQ(scheme.text, base.text);
    }
    names.sort(false);

    EXPECT_EQ(names, juce::StringArray({"Alpha", "MOSS"}));
    // A missing folder and an empty File both give no schemes.
    EXPECT_TRUE(readThemeFiles(dir.getChildFile("missing"), base).empty());
    EXPECT_TRUE(readThemeFiles(juce::File(), base).empty());
}

TEST(ThemeFiles, FolderSitsBesideThePreferences)
{
    TemporaryAppData folders;
    EXPECT_EQ(getThemesFolder("WUMP", "CopperMoss"), folders.themes());
    // With an empty second argument, the folder sits under user()/WUMP/Themes.
    EXPECT_EQ(getThemesFolder("WUMP", ""), folders.user().getChildFile("WUMP").getChildFile("Themes"));
}

// The source folders are rooms with one-way doors: the GUI foundation knows nothing of the controls or the
// editor, the controls nothing of the editor, the DSP side (dsp <- chains <- plugin) no GUI at all, and the
// preset stores nothing of the plug-in, the DSP side or the GUI. This reads every source file of the tree and
// fails on any include that walks through a door the wrong way.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#ifndef WUMP_SOURCE_DIR
#error "WUMP_SOURCE_DIR must name the source tree"
#endif

namespace
{
// The folder named by a quoted include ("controls/WumpKnob.h" gives "controls"), or by the JUCE module of an
// angle-bracket one (<juce_gui_basics/juce_gui_basics.h> gives "juce_gui_basics"); empty for anything else.
std::vector<juce::String> includedFolders(const juce::String& source)
{
    std::vector<juce::String> folders;
    for (auto line : juce::StringArray::fromLines(source))
    {
        line = line.trimStart();
        if (!line.startsWithChar('#'))
            continue;
        line = line.substring(1).trimStart();
        if (!line.startsWith("include"))
            continue;
        line = line.substring(7).trimStart();
        const auto open = line[0];
        if (open != '"' && open != '<')
            continue;
        const auto path = line.substring(1).upToFirstOccurrenceOf(open == '"' ? "\"" : ">", false, false);
        if (path.containsChar('/'))
            folders.push_back(path.upToFirstOccurrenceOf("/", false, false));
    }
    return folders;
}

struct Room
{
    const char* folder;
    std::vector<const char*> forbidden;
};

const std::vector<Room>& rooms()
{
    static const std::vector<Room> table = {
        {"gui", {"controls", "editor", "plugin", "chains", "dsp"}},
        {"controls", {"editor"}},
        {"dsp", {"gui", "controls", "editor", "chains", "plugin", "juce_gui_basics", "juce_gui_extra"}},
        {"chains", {"gui", "controls", "editor", "plugin", "juce_gui_basics", "juce_gui_extra"}},
        // The preset, scheme and preference stores lie below everything that uses them, the plug-in included:
        // what they need of the plug-in is handed to them.
        {"presets", {"gui", "controls", "editor", "plugin", "chains", "dsp", "juce_gui_basics", "juce_gui_extra"}},
    };
    return table;
}

juce::File sourceRoot()
{
    return juce::File(juce::String(WUMP_SOURCE_DIR));
}
} // namespace

TEST(RoomIncludes, TheIncludeReaderFindsEveryForm)
{
    const auto folders = includedFolders("#include \"editor/EditorLayout.h\"\n"
                                         "  #  include \"controls/WumpKnob.h\" // trailing\n"
                                         "#include <juce_gui_basics/juce_gui_basics.h>\n"
                                         "#include <vector>\n"
                                         "#include \"Local.h\"\n"
                                         "// #include \"plugin/Commented.h\"\n"
                                         "#pragma once\n");
    EXPECT_EQ(folders, (std::vector<juce::String>{"editor", "controls", "juce_gui_basics"}));
}

TEST(RoomIncludes, NoRoomIncludesThroughADoorTheWrongWay)
{
    ASSERT_TRUE(sourceRoot().getChildFile("CMakeLists.txt").existsAsFile()) << sourceRoot().getFullPathName();

    for (const auto& room : rooms())
    {
        const auto dir = sourceRoot().getChildFile(room.folder);
        const auto files = dir.findChildFiles(juce::File::findFiles, true, "*.h;*.cpp");
        // An empty room would pass whatever the tree did.
        EXPECT_GT(files.size(), 3) << room.folder;

        std::map<juce::String, int> seen;
        for (const auto& file : files)
            for (const auto& folder : includedFolders(file.loadFileAsString()))
            {
                ++seen[folder];
                for (const auto* wrong : room.forbidden)
                    if (folder == wrong)
                        ADD_FAILURE() << file.getRelativePathFrom(sourceRoot()) << " includes from " << wrong;
            }
        // Every room includes its own headers: the reader did see the files' includes.
        EXPECT_GT(seen[room.folder], 0) << room.folder;
    }
}

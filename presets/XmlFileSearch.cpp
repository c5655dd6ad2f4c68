#include "presets/XmlFileSearch.h"

#include "presets/Utf8Text.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace
{
namespace fs = std::filesystem;

std::string realPathOf(const fs::path& folder)
{
    std::error_code error;
    const auto real = fs::canonical(folder, error);
    return error ? std::string() : real.string();
}

bool isXmlFileName(const juce::String& fileName)
{
    return fileName.matchesWildcard("*.xml", !juce::File::areFileNamesCaseSensitive());
}

// One walk's state: the caps hold for the walk as a whole, not per folder.
struct FolderWalk
{
    bool recursive = false;
    int entriesSeen = 0;
    std::set<std::string> visited;
    juce::Array<juce::File> results;
};

// The folder is listed with std::filesystem, not JUCE's directory iterator: JUCE turns every name into a
// juce::String as it is, and a name that is not UTF-8 (names are any bytes on Linux) overruns its buffers.
// Such names are skipped: the file stays exactly as it is, it is merely never listed.
void walkFolder(const fs::path& folder, const juce::String& folderName, int depth, FolderWalk& walk)
{
    const auto real = realPathOf(folder);
    if (real.empty() || !walk.visited.insert(real).second)
        return;

    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (const fs::directory_iterator end; !error && entries != end; entries.increment(error))
    {
        // Every entry counts, whatever it is and wherever it lies: the cap bounds the whole walk.
        if (++walk.entriesSeen > maxFolderEntries)
            return;

        const auto& entry = *entries;
        const auto name = entry.path().filename().string();
        if (name.empty() || !isWellFormedUtf8(name.data(), name.size()))
            continue;

        // Joined as text rather than through File::getChildFile, which would read a leading "~" as home.
        const auto childName =
            folderName + juce::File::getSeparatorString() + juce::String::fromUTF8(name.data(), (int)name.size());
        const juce::File file(childName);

        std::error_code typeError;
        if (entry.is_directory(typeError)) // follows symbolic links
        {
            if (walk.recursive && depth < maxFolderDepth)
                walkFolder(entry.path(), file.getFullPathName(), depth + 1, walk);
        }
        else if (isXmlFileName(file.getFileName()))
        {
            walk.results.add(file);
        }
    }
}
} // namespace

juce::Array<juce::File> findXmlFiles(const juce::File& folder, bool recursive)
{
    if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
        return {};

    FolderWalk walk;
    walk.recursive = recursive;
    walkFolder(fs::path(folder.getFullPathName().toStdString()), folder.getFullPathName(), 0, walk);
    return std::move(walk.results);
}

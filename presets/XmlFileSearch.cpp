#include "presets/XmlFileSearch.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace
{
// Deeper than any folder tree a person builds by hand; stops pathological trees without links.
constexpr int maxFolderDepth = 32;

std::string realPathOf(const juce::File& folder)
{
    std::error_code error;
    const auto real = std::filesystem::canonical(std::filesystem::path(folder.getFullPathName().toStdString()), error);
    return error ? std::string() : real.string();
}

bool isXmlFileName(const juce::String& fileName)
{
    return fileName.matchesWildcard("*.xml", !juce::File::areFileNamesCaseSensitive());
}

void walkFolder(const juce::File& folder, bool recursive, int depth, std::set<std::string>& visited,
                juce::Array<juce::File>& results)
{
    const auto real = realPathOf(folder);
    if (real.empty() || !visited.insert(real).second)
        return;

    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();

        if (entry.isDirectory())
        {
            if (recursive && depth < maxFolderDepth)
                walkFolder(file, recursive, depth + 1, visited, results);
        }
        else if (isXmlFileName(file.getFileName()))
        {
            results.add(file);
        }
    }
}
} // namespace

juce::Array<juce::File> findXmlFiles(const juce::File& folder, bool recursive)
{
    juce::Array<juce::File> results;

    if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
        return results;

    std::set<std::string> visited;
    walkFolder(folder, recursive, 0, visited, results);
    return results;
}

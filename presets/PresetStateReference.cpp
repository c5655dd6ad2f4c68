#include "presets/PresetStateReference.h"

#include "presets/NumberText.h"
#include "presets/PresetFiles.h"
#include "presets/XmlFileSearch.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace
{
const juce::Identifier folderAttribute("presetFolder");
const juce::Identifier pathAttribute("presetFile");
const juce::Identifier nameAttribute("presetName");
const juce::Identifier changedAttribute("presetChanged");

const juce::String userFolderText("user"), factoryFolderText("factory"), noneText("none");

// A file name holds at most 255 bytes; a walk goes no deeper than its bound, so no listed file lies deeper.
constexpr size_t longestPart = 255;
constexpr int mostParts = maxFolderDepth + 1;

size_t utf8Bytes(const juce::String& text)
{
    return text.getNumBytesAsUTF8();
}

// Every part a plain name: nothing that climbs, stays put, is empty or holds a separator of its own.
bool isPlainRelativePath(const juce::String& path)
{
    if (path.isEmpty() || path.startsWithChar('/') || utf8Bytes(path) > longestPart * (size_t)mostParts)
        return false;
    const auto parts = juce::StringArray::fromTokens(path, "/", {});
    if (parts.isEmpty() || parts.size() > mostParts)
        return false;
    for (const auto& part : parts)
        if (part.isEmpty() || part == "." || part == ".." || utf8Bytes(part) > longestPart ||
            part.containsChar(juce::File::getSeparatorChar()))
            return false;
    return parts[parts.size() - 1].endsWithIgnoreCase(".xml");
}

// The path with every link on the way followed; empty where the system cannot give it (the file is not there).
juce::String realPathOf(const juce::File& file)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(file.getFullPathName().toRawUTF8(), nullptr),
                                                         &std::free);
    return resolved != nullptr ? juce::String::fromUTF8(resolved.get()) : juce::String();
}
} // namespace

std::optional<PresetStateReference> PresetStateReference::of(const juce::File& file, bool isFactory,
                                                             const juce::String& name)
{
    const auto folder = PresetFiles::folderOf(isFactory);
    if (folder == juce::File() || !file.isAChildOf(folder))
        return std::nullopt;
    const auto path = file.getRelativePathFrom(folder).replaceCharacter(juce::File::getSeparatorChar(), '/');
    if (!isPlainRelativePath(path))
        return std::nullopt;
    return PresetStateReference{isFactory, path, name, false};
}

void PresetStateReference::write(juce::ValueTree& state, const std::optional<PresetStateReference>& reference)
{
    if (!reference.has_value())
    {
        state.setProperty(folderAttribute, noneText, nullptr);
        return;
    }
    state.setProperty(folderAttribute, reference->isFactory ? factoryFolderText : userFolderText, nullptr);
    state.setProperty(pathAttribute, reference->path, nullptr);
    state.setProperty(nameAttribute, reference->name, nullptr);
    state.setProperty(changedAttribute, reference->changed, nullptr);
}

std::optional<PresetStateReference> PresetStateReference::read(const juce::ValueTree& state)
{
    const auto folder = state.getProperty(folderAttribute).toString();
    if (folder != userFolderText && folder != factoryFolderText)
        return std::nullopt;

    PresetStateReference reference;
    reference.isFactory = folder == factoryFolderText;
    reference.path = state.getProperty(pathAttribute).toString();
    reference.name = state.getProperty(nameAttribute).toString();
    reference.changed = parseBoolText(state.getProperty(changedAttribute).toString());
    if (!isPlainRelativePath(reference.path))
        return std::nullopt;

    // The name is the file's own: a state whose name and file disagree was not written by a save.
    const auto fileName = reference.path.fromLastOccurrenceOf("/", false, false);
    if (reference.name.isEmpty() || reference.name != fileName.dropLastCharacters(4))
        return std::nullopt;
    return reference;
}

juce::File PresetStateReference::file() const
{
    const auto folder = PresetFiles::folderOf(isFactory);
    if (folder == juce::File() || !isPlainRelativePath(path))
        return {};
    const auto file = folder.getChildFile(path);
    if (!file.isAChildOf(folder))
        return {};

    // Every link on the way must keep it inside the folder (itself followed to where it lies). A file that is not
    // there is none.
    const auto real = realPathOf(file);
    const auto realFolder = realPathOf(folder);
    if (real.isEmpty() || realFolder.isEmpty() || !juce::File(real).isAChildOf(juce::File(realFolder)))
        return {};
    return file;
}

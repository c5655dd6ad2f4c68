#include "presets/PresetManager.h"

#include "presets/FileProtection.h"
#include "presets/LegacyDefaultMigration.h"
#include "presets/NumberText.h"
#include "presets/PresetScan.h"
#include "presets/XmlFileSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <system_error>

namespace
{
const juce::Identifier idProperty("id");
const juce::Identifier valueProperty("value");

// A value of a tree counts only when it is a finite number; text that merely starts with digits does not.
std::optional<float> parseFiniteValue(const juce::var& value)
{
    if (value.isString())
        return parseFiniteFloatText(value.toString().toStdString());
    if (!(value.isDouble() || value.isInt() || value.isInt64() || value.isBool()))
        return std::nullopt;

    // Beyond float's range the conversion itself would be undefined, not merely infinite.
    const auto number = static_cast<double>(value);
    if (!std::isfinite(number) || std::abs(number) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(number);
}

template <typename Visitor> void forEachTreeParameter(juce::AudioProcessorValueTreeState& tree, Visitor&& visit)
{
    for (auto* parameter : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (tree.getParameter(ranged->paramID) == ranged)
                visit(ranged->paramID);
}

juce::StringArray idsOfTree(juce::AudioProcessorValueTreeState& tree)
{
    juce::StringArray ids;
    for (auto& id : PresetParameterTable::idsOf(tree))
        ids.add(std::move(id));
    return ids;
}

// Calls a hook through a copy, so a hook that replaces or clears its own slot does not destroy itself mid-call.
void callHook(const std::function<void()>& hook)
{
    if (auto copy = hook)
        copy();
}
} // namespace

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& parameterTree)
    : PresetManager(parameterTree, idsOfTree(parameterTree))
{
}

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& parameterTree, juce::StringArray presetParameterIds)
    : apvts(parameterTree), table(library->tableFor(parameterTree)),
      modified(apvts.state, loading, isNonUserChange, std::move(presetParameterIds),
               [this] { callHook(onPresetChanged); })
{
    refreshPresetList();
}

PresetManager::~PresetManager()
{
    // A reading still under way is told that its list is wanted no more, and not waited for. The list of a large
    // library takes a while to free while the reading's threads are busy: the reading lets go of it where it ends.
    if (isRefreshingInBackground())
        reading->letGoOfWhenDone(presets);
    reading.reset();
}

//==============================================================================
void PresetManager::refreshPresetList()
{
    const auto remembered = juce::isPositiveAndBelow(currentIndex, static_cast<int>(presets.size()))
                                ? std::optional<PresetEntry>(presets[static_cast<size_t>(currentIndex)])
                                : std::nullopt;

    presets.clear();
    currentIndex = -1;
    listComplete = true;
    scanPresetFolder(getFactoryPresetFolder(), true);
    scanPresetFolder(getUserPresetFolder(), false);

    keepListed(remembered);
    sortAndFindCurrent();
}

void PresetManager::keepListed(const std::optional<PresetEntry>& remembered)
{
    // The current preset stays listed where the walk left it out, as long as its file still holds it.
    if (!remembered.has_value() || listComplete || indexOfFile(remembered->file) >= 0)
        return;

    if (auto entry = PresetScan(*library, *table)
                         .entryOf(remembered->file, PresetFiles::folderOf(remembered->isFactory), remembered->isFactory))
        addFoundEntry(std::move(*entry));
}

void PresetManager::refreshPresetListInBackground()
{
    if (isRefreshingInBackground())
        return;

    // The folders as this thread sees them now (created here where missing), and the list's state to compare
    // with when the reading comes back.
    reading.reset();
    try
    {
        reading = std::make_unique<PresetListReading>(
            getFactoryPresetFolder(), getUserPresetFolder(), table, &PresetListOrder::sort,
            [this, changesWhenStarted = listChanges](PresetListReading::Result read)
            { takeList(std::move(read), changesWhenStarted); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the list stays as read, and the next call tries again. Reading it here instead
        // would hold up whatever asked (the menu) for as long as the library takes.
    }
}

void PresetManager::takeList(PresetListReading::Result read, unsigned long changesWhenStarted)
{
    if (listChanges != changesWhenStarted)
        return;

    const auto remembered = juce::isPositiveAndBelow(currentIndex, static_cast<int>(presets.size()))
                                ? std::optional<PresetEntry>(presets[static_cast<size_t>(currentIndex)])
                                : std::nullopt;
    const auto shownAsBefore = std::equal(presets.begin(), presets.end(), read.presets.begin(), read.presets.end(),
                                          [](const PresetEntry& before, const PresetEntry& now)
                                          {
                                              return before.isFactory == now.isFactory && before.file == now.file &&
                                                     before.name == now.name && before.folder == now.folder;
                                          });
    presets = std::move(read.presets);
    listComplete = read.complete;
    ++listChanges;
    if (!shownAsBefore)
        ++listGeneration;
    keepListed(remembered);
    findCurrent();
}

void PresetManager::sortAndFindCurrent()
{
    PresetListOrder::sort(presets);
    listChanged();
}

void PresetManager::listChanged()
{
    ++listChanges;
    ++listGeneration;
    findCurrent();
}

void PresetManager::findCurrent()
{
    // The current preset is its file: where that left the list, nothing is current, and the sound loaded is kept
    // as it was read (for its reset values and its place in the order) until the file is listed again or another
    // preset is loaded.
    currentIndex = soundLoaded.has_value() ? indexOfFile(soundLoaded->file) : -1;
    if (currentIndex < 0)
    {
        currentFile = juce::File();
        return;
    }
    currentFile = soundLoaded->file;
    soundLoaded = presets[static_cast<size_t>(currentIndex)];
}

int PresetManager::addFoundEntry(PresetEntry entry)
{
    // A factory preset stays hidden behind a user preset of its name.
    if (entry.isFactory && std::any_of(presets.begin(), presets.end(),
                                       [&](const PresetEntry& listed)
                                       { return !listed.isFactory && listed.name.equalsIgnoreCase(entry.name); }))
        return -1;

    // The rest of the list stays in order: the entry goes to its place in it, without the whole list sorted again.
    PresetScan::addShadowing(presets, std::move(entry));
    auto added = std::move(presets.back());
    presets.pop_back();
    const auto place = std::upper_bound(presets.begin(), presets.end(), added, &PresetListOrder::comesBefore);
    const auto index = static_cast<int>(place - presets.begin());
    presets.insert(place, std::move(added));
    listChanged();
    return index;
}

int PresetManager::indexOfFile(const juce::File& file) const
{
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].file == file)
            return static_cast<int>(i);
    return -1;
}

juce::StringArray PresetManager::getPresetNames() const
{
    juce::StringArray names;
    for (const auto& entry : presets)
        names.add(entry.name);
    return names;
}

juce::String PresetManager::getCurrentPresetName() const
{
    return juce::isPositiveAndBelow(currentIndex, static_cast<int>(presets.size()))
               ? presets[static_cast<size_t>(currentIndex)].name
               : juce::String();
}

//==============================================================================
void PresetManager::loadPreset(int index)
{
    loadListedPreset(index);
}

bool PresetManager::loadListedPreset(int index)
{
    if (!juce::isPositiveAndBelow(index, static_cast<int>(presets.size())) || !readAgainIfChanged(index))
        return false;

    const auto file = presets[static_cast<size_t>(index)].file;
    callHook(onBeforePresetLoad);

    // The hook may have read the list again: the preset is found again by its file.
    index = indexOfFile(file);
    if (index < 0)
        return false;

    currentIndex = index;
    currentFile = presets[static_cast<size_t>(index)].file;
    soundLoaded = presets[static_cast<size_t>(index)];
    loading = true;

    // replaceState takes the tree's own lock; the parameter writes it causes reach our listener while
    // `loading` is set and are ignored.
    apvts.replaceState(makeLoadableTree(presets[static_cast<size_t>(index)]));

    callHook(onAfterPresetLoad);

    loading = false;
    modified.clear();
    callHook(onPresetChanged);
    return true;
}

// What the list keeps of a preset was read once, maybe by another instance, maybe long ago: a file changed since
// is read again before it is loaded, and one that is gone or holds no preset now leaves the list, which the
// preset bar is told of; nothing is loaded then. A file that is still there but could not be read leaves it too,
// and the list then says at once that it is not whole, as the next reading of the folders would.
bool PresetManager::readAgainIfChanged(int index)
{
    auto& entry = presets[static_cast<size_t>(index)];
    const auto now = FileStamp::ofPath(entry.file.getFullPathName().toRawUTF8());
    if (now.has_value() && entry.values != nullptr && *now == entry.values->stamp())
        return true;

    const auto read = library->readNow(*table, entry.file);
    if (read.kind == PresetLibraryCache::Kind::preset && read.name.isNotEmpty())
    {
        entry.values = read.values;
        return true;
    }

    if (read.kind == PresetLibraryCache::Kind::unreadable && (entry.file.exists() || entry.file.isSymbolicLink()))
        listComplete = false;

    presets.erase(presets.begin() + index);
    sortAndFindCurrent();
    callHook(onPresetChanged);
    return false;
}

bool PresetManager::loadPresetFile(const juce::File& file)
{
    auto index = indexOfFile(file);
    if (index < 0)
    {
        for (const bool isFactory : {false, true})
        {
            const auto folder = PresetFiles::folderOf(isFactory);
            if (folder == juce::File() || !file.isAChildOf(folder))
                continue;
            if (auto entry = PresetScan(*library, *table).entryOf(file, folder, isFactory))
                index = addFoundEntry(std::move(*entry));
            break;
        }
    }
    return index >= 0 && loadListedPreset(index);
}

bool PresetManager::loadPresetByName(const juce::String& name)
{
    if (name.isEmpty())
        return false;

    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return loadListedPreset(static_cast<int>(i));

    // A walk cut short may have left the preset out: it is looked for on disk, as the name-clash query finds
    // files, the user's first, and of several in one folder the one the list would show first (as a save under
    // the name finds it), whatever order the walk met them in.
    if (!listComplete)
    {
        PresetScan scan(*library, *table);
        for (const bool isFactory : {false, true})
        {
            const auto folder = PresetFiles::folderOf(isFactory);
            std::optional<PresetEntry> first;
            for (const auto& file : findXmlFilesNamed(folder, name))
                if (file.getFileNameWithoutExtension() == name)
                    if (auto entry = scan.entryOf(file, folder, isFactory))
                        if (!first.has_value() || PresetListOrder::comesBefore(*entry, *first))
                            first = std::move(entry);
            if (first.has_value())
                if (const auto index = addFoundEntry(std::move(*first)); index >= 0)
                    return loadListedPreset(index);
        }
    }

    return false;
}

void PresetManager::loadPreviousPreset()
{
    const auto count = static_cast<int>(presets.size());
    if (count == 0)
        return;

    if (currentIndex >= 0)
        loadPreset((currentIndex + count - 1) % count);
    else if (const auto place = placeOfSoundLoaded())
        loadPreset((*place + count - 1) % count);
    else
        loadPreset(0);
}

void PresetManager::loadNextPreset()
{
    const auto count = static_cast<int>(presets.size());
    if (count == 0)
        return;

    if (currentIndex >= 0)
        loadPreset((currentIndex + 1) % count);
    else if (const auto place = placeOfSoundLoaded())
        loadPreset(*place % count);
    else
        loadPreset(0);
}

// Where the sound loaded would stand in the list, which is always in its order: the number of entries before it.
// Asked only while its file is not listed (it is not current), so no entry is the sound itself.
std::optional<int> PresetManager::placeOfSoundLoaded() const
{
    if (!soundLoaded.has_value())
        return std::nullopt;
    const auto place = std::partition_point(presets.begin(), presets.end(), [this](const PresetEntry& entry)
                                            { return PresetListOrder::comesBefore(entry, *soundLoaded); });
    return static_cast<int>(place - presets.begin());
}

bool PresetManager::savePreset(const juce::String& name)
{
    const auto clean = sanitizePresetName(name);
    if (clean.isEmpty())
        return false;

    auto tree = apvts.copyState();
    fillMissingValues(tree);

    // The user's own protection of a file stands, as it does for the preferences file.
    const auto target = saveTargetFor(clean);
    if (FileProtection::isMarkedReadOnly(target) || !PresetFiles::writeTree(target, tree))
        return false;

    // Entries of the name whose files are gone (their folder renamed or removed since the list was read) stood for
    // the preset now written where the name lives: they go with the save. Only entries of the name are looked at.
    const auto before = presets.size();
    presets.erase(std::remove_if(presets.begin(), presets.end(),
                                 [&](const PresetEntry& listed)
                                 {
                                     return !listed.isFactory && listed.file != target &&
                                            listed.name.equalsIgnoreCase(clean) && !listed.file.existsAsFile();
                                 }),
                  presets.end());
    if (presets.size() != before)
        listChanged();

    // Only the entry of the file just written changes: it is read and put in its place in the list (the list is not
    // read again here, which in a large library would hold up the message thread; what else changed on disk comes
    // with the next reading of the folders). It becomes the current preset, whatever the letter case of the name it
    // was saved under (its values are the ones just written).
    int index = -1;
    if (auto entry = PresetScan(*library, *table).entryOf(target, getUserPresetFolder(), false))
        index = addFoundEntry(std::move(*entry));
    if (index >= 0)
        loadPreset(index);

    modified.clear();
    callHook(onPresetChanged);
    return true;
}

std::optional<float> PresetManager::getPresetValue(const juce::String& paramID) const
{
    // The current entry's, or, where its file left the list, those of the sound loaded as it was read.
    const auto* values = juce::isPositiveAndBelow(currentIndex, static_cast<int>(presets.size()))
                             ? &presets[static_cast<size_t>(currentIndex)].values
                         : soundLoaded.has_value() ? &soundLoaded->values
                                                   : nullptr;
    return values != nullptr && *values != nullptr ? (*values)->valueOf(table->find(paramID)) : std::nullopt;
}

//==============================================================================
// The tree handed to the parameter tree: every parameter of the tree has an element with a finite value. A value
// that is missing or not a finite number becomes the parameter's current value, so the parameter keeps it (the
// parameter tree would otherwise take NaN, or fall back to the default).
juce::ValueTree PresetManager::makeLoadableTree(const PresetEntry& entry) const
{
    return entry.values->makeTree(*table,
                                  [this](int index) -> std::optional<double>
                                  { return apvts.getRawParameterValue(table->id(index))->load(); });
}

void PresetManager::fillMissingValues(juce::ValueTree& tree) const
{
    std::set<juce::String> mentioned;

    for (auto child : tree)
    {
        const auto id = child.getProperty(idProperty).toString();
        mentioned.insert(id);

        if (parseFiniteValue(child.getProperty(valueProperty)).has_value())
            continue;

        if (auto* current = apvts.getRawParameterValue(id))
            child.setProperty(valueProperty, current->load(), nullptr);
        else
            child.removeProperty(valueProperty, nullptr);
    }

    forEachTreeParameter(apvts,
                         [&](const juce::String& id)
                         {
                             if (mentioned.count(id) != 0)
                                 return;

                             juce::ValueTree child(PresetValues::elementType);
                             child.setProperty(idProperty, id, nullptr);
                             child.setProperty(valueProperty, apvts.getRawParameterValue(id)->load(), nullptr);
                             tree.appendChild(child, nullptr);
                         });
}

//==============================================================================
PresetManager::NameClash PresetManager::nameClashOf(const juce::String& name) const
{
    const auto clean = sanitizePresetName(name);
    return PresetFiles::clashOf(clean, saveTargetFor(clean));
}

//==============================================================================
juce::String PresetManager::migrateLegacyDefaultState()
{
    const auto made = LegacyDefaultMigration::run(*table);
    if (made.isNotEmpty())
        refreshPresetList();
    return made;
}

//==============================================================================
// The preset being edited goes back into its own file when it is a user preset of that name and the file is still
// there; every other save goes where PresetFiles::fileFor finds the name now, so a preset whose folder was renamed or
// removed since it was listed is written where it lies now, or made anew.
juce::File PresetManager::saveTargetFor(const juce::String& clean) const
{
    if (clean.isEmpty())
        return {};

    if (juce::isPositiveAndBelow(currentIndex, static_cast<int>(presets.size())))
    {
        const auto& current = presets[static_cast<size_t>(currentIndex)];
        if (!current.isFactory && current.name.equalsIgnoreCase(clean) && current.file.existsAsFile())
            return current.file;
    }
    return PresetFiles::fileFor(clean);
}

void PresetManager::scanPresetFolder(const juce::File& folder, bool isFactory)
{
    const bool whole = PresetScan(*library, *table).addFolder(presets, folder, isFactory);
    listComplete = listComplete && whole;
}

#include "presets/PresetManager.h"

#include "presets/FileProtection.h"
#include "presets/LegacyDefaultMigration.h"
#include "presets/NumberText.h"
#include "presets/PresetScan.h"
#include "presets/XmlFileSearch.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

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

// Loads a waiting start holding the message thread's lock (see loadStartingPreset).
class PresetManager::StartLoader : public juce::Thread
{
public:
    explicit StartLoader(PresetManager& owner) : juce::Thread("WUMP starting preset"), manager(owner) {}
    // Stops a load still waiting for the lock; one under way (which calls nobody back) is waited for.
    ~StartLoader() override { stopThread(-1); }

private:
    void run() override
    {
        const juce::MessageManagerLock lock(this);
        if (lock.lockWasGained())
            manager.loadWaitingStart();
    }

    PresetManager& manager;
};

// Takes a state restored on a host's thread in on the message thread.
class PresetManager::RestoreHandover : private juce::AsyncUpdater
{
public:
    explicit RestoreHandover(PresetManager& owner) : manager(owner) {}
    ~RestoreHandover() override { cancelPendingUpdate(); }
    void post() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override { manager.takeRestoreIn(); }

    PresetManager& manager;
};

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& parameterTree)
    : PresetManager(parameterTree, idsOfTree(parameterTree))
{
}

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& parameterTree, juce::StringArray presetParameterIds)
    : apvts(parameterTree), library(PresetLibrary::getInstance()), table(library.tableFor(parameterTree)),
      modified(apvts.state, loading, isNonUserChange, std::move(presetParameterIds),
               [this] { callHook(onPresetChanged); })
{
    // Nothing is read here: the reading goes on beside, and its list arrives on the message thread. A list of
    // these folders published already (another instance's) is taken at once. Held while the subscription is made:
    // its first list may arrive on the message thread before this instance is built on a host's thread.
    startLoader = std::make_unique<StartLoader>(*this);
    restoreHandover = std::make_unique<RestoreHandover>(*this);
    const std::lock_guard<std::mutex> guard(takingIn);
    subscription = std::make_unique<PresetLibrary::Subscription>(table, getFactoryPresetFolder(),
                                                                 getUserPresetFolder(), [this] { takePublishedList(); });
    if (auto published = subscription->latest())
        adopt(std::move(published));
}

PresetManager::~PresetManager()
{
    // No list arrives once this returns; a reading nobody else wants stops between files, and is not waited for.
    // The list held is freed beside the message thread where this was its last holder. A host may let an instance
    // go on a thread of its own while a list is taken in on the message thread: the deliveries end first (waiting
    // for one under way), while the subscription is still there for it. A start or a restore not yet taken in goes
    // first.
    startLoader.reset();
    restoreHandover.reset();
    subscription->stopPublishing();
    subscription.reset();
}

//==============================================================================
void PresetManager::refreshPresetList()
{
    subscription->readAgainAndWait();
    takePublishedList();
}

void PresetManager::refreshPresetListInBackground()
{
    subscription->readAgain();
}

void PresetManager::takePublishedList()
{
    // A state restored meanwhile on a host's thread comes first: its preset is the one the list makes current.
    takeRestoreIn();
    bool tellTheBar = false, startWaits = false;
    {
        const std::lock_guard<std::mutex> guard(takingIn);
        auto published = subscription->latest();
        if (published == nullptr || published == list)
            return;
        // The file current before (listed, or loaded before any list was there).
        const auto hadCurrent = currentFile != juce::File();
        census.reset();
        adopt(std::move(published));
        if (hadCurrent && currentIndex < 0)
            keepListed();
        if (restoreWaitingForList.has_value())
        {
            const auto restored = *restoreWaitingForList;
            restoreWaitingForList.reset();
            if (!makeRestoredCurrent(restored))
                modified.mark();
            tellTheBar = true;
        }
        else if (isStartWaiting())
        {
            // The start is resolved against the list it waited for: an empty one starts with no preset.
            if (list->size() == 0)
                forgetStartingPreset();
            else
                startWaits = true;
        }
        else
        {
            // A reading that left no preset current (its file moved or gone) changes what the bar shows.
            tellTheBar = hadCurrent && currentIndex < 0;
        }
    }
    if (startWaits)
        scheduleWaitingStart();
    if (tellTheBar)
        callHook(onPresetChanged);
}

void PresetManager::adopt(PresetLibrary::List newList)
{
    // The list replaced is let go of here; where this was its last holder it is freed on the library's thread.
    list = std::move(newList);
    findCurrent();
    shapeMenu();
}

void PresetManager::setMenuRows(const MenuRows& rows)
{
    if (rows == menuRows)
        return;
    menuRows = rows;
    shapeMenu();
}

void PresetManager::shapeMenu()
{
    if (list != nullptr && menuRows.perLevel > 0 && list->size() > menuRows.atTopOf(*list))
        library.shapeMenu(list, menuRows.perLevel, menuRows.atTopOf(*list));
}

void PresetManager::adoptAndPublish(PresetList changed, juce::File changedFile)
{
    adopt(PresetLibrary::share(std::move(changed)));
    subscription->publish(list, changedFile);
}

void PresetManager::keepListed()
{
    // The current preset stays listed where the walk left it out, as long as its file still holds it.
    if (!soundLoaded.has_value() || list->isComplete())
        return;

    if (auto entry = PresetScan(library.files(), *table)
                         .entryOf(soundLoaded->file, PresetFiles::folderOf(soundLoaded->isFactory),
                                  soundLoaded->isFactory))
        addFoundEntry(std::move(*entry));
}

void PresetManager::findCurrent()
{
    // The current preset is its file: where that left the list, nothing is current, and the sound loaded is kept
    // as it was read (for its reset values and its place in the order) until the file is listed again or another
    // preset is loaded. Before any list, the file loaded stays current.
    if (list == nullptr)
        return;
    currentIndex = soundLoaded.has_value() ? indexOfFile(soundLoaded->file) : -1;
    if (currentIndex < 0)
    {
        currentFile = juce::File();
        noteCurrentForState();
        return;
    }
    currentFile = soundLoaded->file;
    soundLoaded = list->entries()[static_cast<size_t>(currentIndex)];
    noteCurrentForState();
}

int PresetManager::addFoundEntry(PresetEntry entry, const std::vector<int>& alsoGoes)
{
    if (list == nullptr)
        return -1;
    // The rest of the list stays in order: the entry goes to its place in it, found through the list's indexes.
    const auto file = entry.file;
    auto changed = list->withEntry(std::move(entry), alsoGoes, PresetLibrary::newGeneration());
    if (!changed.has_value())
        return -1;
    const auto index = changed->second;
    adoptAndPublish(std::move(changed->first), file);
    return index;
}

const PresetList::Entries& PresetManager::getPresets() const
{
    static const PresetList::Entries none;
    return list != nullptr ? list->entries() : none;
}

juce::StringArray PresetManager::getPresetNames() const
{
    juce::StringArray names;
    for (const auto& entry : getPresets())
        names.add(entry.name);
    return names;
}

juce::String PresetManager::getCurrentPresetName() const
{
    if (list == nullptr)
        return currentFile != juce::File() && soundLoaded.has_value() ? soundLoaded->name : juce::String();
    return juce::isPositiveAndBelow(currentIndex, list->size())
               ? list->entries()[static_cast<size_t>(currentIndex)].name
               : juce::String();
}

//==============================================================================
void PresetManager::loadPreset(int index)
{
    loadListedPreset(index);
}

bool PresetManager::loadListedPreset(int index)
{
    if (list == nullptr || !juce::isPositiveAndBelow(index, list->size()) || !readAgainIfChanged(index))
        return false;

    const auto file = list->entries()[static_cast<size_t>(index)].file;
    callHook(onBeforePresetLoad);

    // The hook may have taken another list in: the preset is found again by its file.
    index = indexOfFile(file);
    if (index < 0)
        return false;

    currentIndex = index;
    return loadEntry(list->entries()[static_cast<size_t>(index)]);
}

// The entry's values go into the parameter tree; the hook before the load has run.
bool PresetManager::loadEntry(const PresetEntry& entry)
{
    forgetStartingPreset();
    restoreWaitingForList.reset();
    currentFile = entry.file;
    soundLoaded = entry;
    noteCurrentForState();
    loading = true;

    // replaceState takes the tree's own lock; the parameter writes it causes reach our listener while
    // `loading` is set and are ignored.
    apvts.replaceState(makeLoadableTree(*soundLoaded));

    callHook(onAfterPresetLoad);

    loading = false;
    modified.clear();
    callHook(onPresetChanged);
    return true;
}

bool PresetManager::loadUnlisted(PresetEntry entry)
{
    callHook(onBeforePresetLoad);
    currentIndex = -1;
    return loadEntry(entry);
}

// What the list keeps of a preset was read once, maybe by another instance, maybe long ago: a file changed since
// is read again before it is loaded, and one that is gone or holds no preset now leaves the list, which the
// preset bar is told of; nothing is loaded then. A file that is still there but could not be read leaves it too,
// and the list then says at once that it is not whole, as the next reading of the folders would.
bool PresetManager::readAgainIfChanged(int index)
{
    const auto& entry = list->entries()[static_cast<size_t>(index)];
    const auto now = FileStamp::ofPath(entry.file.getFullPathName().toRawUTF8());
    if (now.has_value() && entry.values != nullptr && *now == entry.values->stamp())
        return true;

    const auto read = library.files().readNow(*table, entry.file);
    if (read.kind == PresetLibraryCache::Kind::preset && read.name.isNotEmpty())
    {
        adoptAndPublish(list->withValues(index, read.values, PresetLibrary::newGeneration()), entry.file);
        return true;
    }

    const auto stillThere = entry.file.exists() || entry.file.isSymbolicLink();
    const auto complete =
        list->isComplete() && !(read.kind == PresetLibraryCache::Kind::unreadable && stillThere);
    const auto file = entry.file;
    adoptAndPublish(list->without(index, complete, PresetLibrary::newGeneration()), file);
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
            if (auto entry = PresetScan(library.files(), *table).entryOf(file, folder, isFactory))
            {
                // Where no list is there yet, the preset loads as it lies; it is listed when the list arrives.
                if (list == nullptr)
                    return loadUnlisted(std::move(*entry));
                index = addFoundEntry(std::move(*entry));
            }
            break;
        }
    }
    return index >= 0 && loadListedPreset(index);
}

bool PresetManager::loadPresetByName(const juce::String& name)
{
    if (name.isEmpty() || list == nullptr)
        return false;

    for (const auto place : list->placesNamed(name))
        if (list->entries()[static_cast<size_t>(place)].name == name)
            return loadListedPreset(place);

    // A walk cut short may have left the preset out: it is looked for among the files of the folders (found by one
    // walk for the list held, not one for every name), the user's first, and of several in one folder the one the list would show first (as a save under
    // the name finds it), whatever order the walk met them in.
    if (!list->isComplete())
    {
        PresetScan scan(library.files(), *table);
        for (const bool isFactory : {false, true})
        {
            const auto folder = PresetFiles::folderOf(isFactory);
            std::optional<PresetEntry> first;
            for (const auto& file : censusOfACutList().filesNamed(name, isFactory))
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

void PresetManager::loadStartingPreset(const juce::String& name, const juce::File& storedFile)
{
    const std::lock_guard<std::mutex> guard(takingIn);
    // The default preset is its file, where one is stored with its name: of presets of one name in several
    // folders, the one made the default. A file of another name was stored for an earlier default (a writer that
    // kept only the name has set it since). Where the file cannot be opened, the name decides. Whether a factory
    // preset is hidden behind a user preset of its name only the list can say: such a file waits for it.
    const auto byFile = name.isNotEmpty() && storedFile.getFileNameWithoutExtension() == name;
    const auto factory = PresetFiles::factoryFolder();
    if (byFile && list == nullptr && factory != juce::File() && storedFile.isAChildOf(factory))
    {
        waitForList(name, storedFile);
        return;
    }
    if (byFile && loadPresetFile(storedFile))
        return;
    if (list != nullptr)
    {
        if (!loadPresetByName(name))
            loadPreset(0);
        return;
    }
    // No list yet. A user preset of exactly that name directly in the user folder is the one the list would give
    // the name (of the user presets of a name, the top folder's comes first); any other waits for the list.
    if (const auto userFolder = getUserPresetFolder(); name.isNotEmpty() && userFolder != juce::File())
        if (const auto file = userFolder.getChildFile(name + ".xml");
            file.getParentDirectory() == userFolder && file.existsAsFile() && loadPresetFile(file))
            return;
    waitForList(name, {});
}

void PresetManager::waitForList(const juce::String& name, const juce::File& storedFile)
{
    {
        const std::lock_guard<std::mutex> guard(startLock);
        startingPresetWaiting = name;
        startingFileWaiting = storedFile;
    }
    // What the user or the host sets before the list arrives stays: the first change drops the start.
    modified.watchEdits([this] { forgetStartingPreset(); });
}

void PresetManager::forgetStartingPreset()
{
    modified.stopWatchingEdits();
    const std::lock_guard<std::mutex> guard(startLock);
    startingPresetWaiting.reset();
    startingFileWaiting = juce::File();
}

bool PresetManager::isStartWaiting() const
{
    const std::lock_guard<std::mutex> guard(startLock);
    return startingPresetWaiting.has_value();
}

void PresetManager::scheduleWaitingStart()
{
    // Without a message manager nothing else can hold its lock: loaded here.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        loadWaitingStart();
    else if (!startLoader->isThreadRunning())
        startLoader->startThread();
}

void PresetManager::loadWaitingStart()
{
    const std::lock_guard<std::mutex> guard(takingIn);
    if (list == nullptr)
        return;
    // A change the parameter tree has not written into its state yet is an edit all the same: written now, it
    // drops the start.
    apvts.copyState();
    std::optional<juce::String> name;
    juce::File file;
    {
        const std::lock_guard<std::mutex> waiting(startLock);
        name = std::exchange(startingPresetWaiting, std::nullopt);
        file = std::exchange(startingFileWaiting, juce::File());
    }
    modified.stopWatchingEdits();
    if (!name.has_value())
        return;
    if (file != juce::File() && loadPresetFile(file))
        return;
    if (!loadPresetByName(*name))
        loadPreset(0);
}

//==============================================================================
std::optional<PresetStateReference> PresetManager::stateReference() const
{
    const std::lock_guard<std::mutex> guard(startLock);
    auto reference = currentForState;
    // A restore not taken in yet carries its own mark; otherwise the flag says.
    if (reference.has_value() && !restoreHandedOver.has_value())
        reference->changed = modified.isSet();
    return reference;
}

std::unique_lock<std::mutex> PresetManager::holdStartForRestore()
{
    std::unique_lock<std::mutex> hold(takingIn);
    forgetStartingPreset();
    return hold;
}

void PresetManager::restoreFromState(const std::optional<PresetStateReference>& reference)
{
    forgetStartingPreset();
    {
        const std::lock_guard<std::mutex> guard(startLock);
        restoreHandedOver.emplace(reference);
        currentForState = reference;
    }
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr ||
        juce::MessageManager::existsAndIsLockedByCurrentThread())
        takeRestoreIn();
    else
        restoreHandover->post();
}

void PresetManager::takeRestoreIn()
{
    std::optional<std::optional<PresetStateReference>> handed;
    {
        const std::lock_guard<std::mutex> guard(startLock);
        handed.swap(restoreHandedOver);
    }
    if (!handed.has_value())
        return;

    // The restored values reach the parameter tree's state here, before the mark is set as the state says: they
    // are no edit.
    loading = true;
    apvts.copyState();
    loading = false;

    // Whatever was current before (the default preset opened at construction, say) is current no more.
    currentIndex = -1;
    currentFile = juce::File();
    soundLoaded.reset();
    restoreWaitingForList.reset();
    const auto& reference = *handed;
    if (!reference.has_value())
        modified.clear();
    else if (list == nullptr)
    {
        restoreWaitingForList = reference;
        if (reference->changed)
            modified.mark();
        else
            modified.clear();
    }
    else if (makeRestoredCurrent(*reference) && !reference->changed)
        modified.clear();
    else
        modified.mark();
    noteCurrentForState();
    callHook(onPresetChanged);
}

bool PresetManager::makeRestoredCurrent(const PresetStateReference& reference)
{
    // Only a file of its folder, reached without leaving it, is looked for; one the list lacks is read where it
    // lies only where the list may lack presets.
    const auto file = reference.file();
    auto index = file != juce::File() ? indexOfFile(file) : -1;
    if (index < 0 && file != juce::File() && !list->isComplete())
        if (auto entry = PresetScan(library.files(), *table)
                             .entryOf(file, PresetFiles::folderOf(reference.isFactory), reference.isFactory))
            index = addFoundEntry(std::move(*entry));

    if (index >= 0 && list->entries()[static_cast<size_t>(index)].name == reference.name)
    {
        currentIndex = index;
        currentFile = file;
        soundLoaded = list->entries()[static_cast<size_t>(index)];
    }
    else
    {
        currentIndex = -1;
        currentFile = juce::File();
        soundLoaded.reset();
    }
    noteCurrentForState();
    return currentIndex >= 0;
}

void PresetManager::noteCurrentForState()
{
    auto reference = restoreWaitingForList;
    if (currentFile != juce::File() && soundLoaded.has_value())
        reference = PresetStateReference::of(currentFile, soundLoaded->isFactory, soundLoaded->name);
    const std::lock_guard<std::mutex> guard(startLock);
    if (!restoreHandedOver.has_value())
        currentForState = std::move(reference);
}

void PresetManager::loadPreviousPreset()
{
    // Whatever list the library has: one published and not taken in yet is taken in first.
    if (list == nullptr)
        takePublishedList();
    const auto count = list != nullptr ? list->size() : 0;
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
    // Whatever list the library has: one published and not taken in yet is taken in first.
    if (list == nullptr)
        takePublishedList();
    const auto count = list != nullptr ? list->size() : 0;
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
    if (!soundLoaded.has_value() || list == nullptr)
        return std::nullopt;
    return list->placeFor(*soundLoaded);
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
    if (census != nullptr)
        census->add(target, false);

    // Only the entry of the file just written changes: it is read and put in its place in the list (the list is not
    // read again here, which in a large library would hold up the message thread; what else changed on disk comes
    // with the next reading of the folders). It becomes the current preset, whatever the letter case of the name it
    // was saved under (its values are the ones just written). Entries of the name whose files are gone (their
    // folder renamed or removed since the list was read) stood for the preset now written where the name lives:
    // they go with it. Only entries of the name are looked at.
    // Before the first list is taken in, the reading under way for it takes the file as it is before it publishes;
    // a list published meanwhile is taken in here, and the entry put in it.
    if (list == nullptr)
        if (auto published = subscription->tellChanged(target))
            adopt(std::move(published));
    if (auto entry = PresetScan(library.files(), *table).entryOf(target, getUserPresetFolder(), false))
    {
        if (list == nullptr)
        {
            loadUnlisted(std::move(*entry));
        }
        else
        {
            std::vector<int> gone;
            for (const auto place : list->placesNamed(clean))
                if (const auto& listed = list->entries()[static_cast<size_t>(place)];
                    !listed.isFactory && listed.file != target && !listed.file.existsAsFile())
                    gone.push_back(place);
            if (const auto index = addFoundEntry(std::move(*entry), gone); index >= 0)
                loadPreset(index);
        }
    }

    modified.clear();
    callHook(onPresetChanged);
    return true;
}

std::optional<float> PresetManager::getPresetValue(const juce::String& paramID) const
{
    // The current entry's, or, where its file left the list, those of the sound loaded as it was read.
    const auto* values = list != nullptr && juce::isPositiveAndBelow(currentIndex, list->size())
                             ? &list->entries()[static_cast<size_t>(currentIndex)].values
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
    if (clean.isEmpty())
        return NameClash::none;
    const auto target = saveTargetFor(clean);

    // From the list's name index, and the one file the save would write (which may be there unlisted: no preset,
    // or written since the reading). No folder is walked for it: before the first list only that file and the
    // name's file directly in the factory folder are asked for, and where the list may lack presets the files of
    // the folders found once for it (censusOfACutList).
    bool user = target.existsAsFile(), factory = false;
    if (list != nullptr)
        for (const auto place : list->placesNamed(clean))
            (list->entries()[static_cast<size_t>(place)].isFactory ? factory : user) = true;
    if (list == nullptr)
    {
        const auto factoryFolder = getFactoryPresetFolder();
        factory = factoryFolder != juce::File() && factoryFolder.getChildFile(clean + ".xml").existsAsFile();
    }
    else if (!list->isComplete())
    {
        const auto& found = censusOfACutList();
        user = user || !found.filesNamed(clean, false).isEmpty();
        factory = factory || !found.filesNamed(clean, true).isEmpty();
    }
    if (user)
        return FileProtection::isMarkedReadOnly(target) ? NameClash::readOnlyPreset : NameClash::userPreset;
    return factory ? NameClash::factoryPreset : NameClash::none;
}

const PresetNameCensus& PresetManager::censusOfACutList() const
{
    if (census == nullptr)
        census = std::make_unique<PresetNameCensus>(getUserPresetFolder(), getFactoryPresetFolder());
    return *census;
}

//==============================================================================
juce::String PresetManager::migrateLegacyDefaultState()
{
    // The preset it made joins the list as a save's does; where no list is there yet, the reading under way takes
    // it before it publishes (and a start by its name finds it directly in the user folder meanwhile).
    const auto made = LegacyDefaultMigration::run(*table);
    if (made.isEmpty())
        return made;
    // Run while the processor is built, maybe on a host's thread, as the first list may arrive.
    const std::lock_guard<std::mutex> guard(takingIn);
    const auto file = getUserPresetFolder().getChildFile(made + ".xml");
    if (list == nullptr)
        if (auto published = subscription->tellChanged(file))
            adopt(std::move(published));
    if (list == nullptr)
        return made;
    if (auto entry = PresetScan(library.files(), *table).entryOf(file, getUserPresetFolder(), false))
        addFoundEntry(std::move(*entry));
    return made;
}

//==============================================================================
// The preset being edited goes back into its own file when it is a user preset of that name and the file is still
// there; every other save goes where the name lives now: the user preset of that name the list shows first (the
// name's own spelling before another case), while its file is there, else a new file directly in the user folder.
// Taken from the list's name index, with no walk of the folders; a list that may lack presets has the files of the
// folders found once for it (censusOfACutList), and before the first list the name's file directly in the user
// folder is taken.
juce::File PresetManager::saveTargetFor(const juce::String& clean) const
{
    if (clean.isEmpty())
        return {};

    if (list != nullptr && juce::isPositiveAndBelow(currentIndex, list->size()))
    {
        const auto& current = list->entries()[static_cast<size_t>(currentIndex)];
        if (!current.isFactory && current.name.equalsIgnoreCase(clean) && current.file.existsAsFile())
            return current.file;
    }
    // Before the first list, the preset loaded (as it was read where it lies) is the current one.
    if (list == nullptr && currentFile != juce::File() && soundLoaded.has_value() && !soundLoaded->isFactory &&
        soundLoaded->name.equalsIgnoreCase(clean) && soundLoaded->file.existsAsFile())
        return soundLoaded->file;

    const auto folder = getUserPresetFolder();
    if (!folder.isDirectory())
        return {};
    const auto newFile = folder.getChildFile(clean + ".xml");
    // Before the first list no folder is walked on the message thread (a large library's walk takes seconds): the
    // name's file directly in the user folder, which the reading under way then lists.
    if (list == nullptr)
        return newFile.getParentDirectory() == folder ? newFile : juce::File();
    if (!list->isComplete())
        return PresetFiles::fileAmong(clean, censusOfACutList().filesNamed(clean, false));

    const PresetEntry* best = nullptr;
    for (const auto place : list->placesNamed(clean))
    {
        const auto& listed = list->entries()[static_cast<size_t>(place)];
        if (listed.isFactory)
            continue;
        // A listed file of the name that is gone (its folder renamed or moved since the reading): where the name
        // lives now only the disk can say.
        if (!listed.file.existsAsFile())
            return PresetFiles::fileFor(clean);
        if (best == nullptr || (listed.name == clean && best->name != clean))
            best = &listed;
    }
    if (best != nullptr)
        return best->file;
    return newFile.getParentDirectory() == folder ? newFile : juce::File();
}

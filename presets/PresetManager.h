#pragma once

#include "presets/PresetEntry.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetListOrder.h"
#include "presets/PresetModifiedFlag.h"
#include "presets/PresetNameCensus.h"
#include "presets/PresetStateReference.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The factory and user presets as one plug-in instance sees them: the list, the current preset and whether the
// parameters changed since it was loaded or saved. Loads replace the "Parameters" tree; saves write the
// current parameters as a user preset. Where the files lie and how a name becomes one: PresetFiles. A user preset
// shadows every factory preset whose name matches ignoring case.
//
// The list is the process's (PresetLibrary): an instance keeps a pointer to the list last published for its
// folders, never a list of its own, and never reads the folders itself. Its construction asks for a reading and
// returns; the list arrives when the reading publishes it, and is taken in on the message thread. Until then
// getPresets() is empty and hasList() false; the default preset is still loaded at once from its file.
//
// Threads: an instance may be built on any thread (hosts build plug-ins on their own threads), and used there while
// its processor is built (the legacy default's migration, loadStartingPreset). After that it is for one thread at
// a time, the message thread, where lists arrive, or a thread holding its lock (a waiting start's load). What the
// host's state calls use (stateReference, holdStartForRestore, restoreFromState) and isLoading may be asked from
// any thread.
//
// A preset is the file it came from: the current preset is the entry of the file last loaded or saved, found again
// by that file in every list taken in, so presets of one name in several folders never stand in for each other.
// Its name is for showing and for the name check. A current preset whose file left the list (its folder renamed,
// the file removed) is current no more (onPresetChanged tells the bar), but the sound loaded still gives the reset
// values, and "next" and "previous" step from where it stood.
class PresetManager
{
public:
    using NameClash = PresetFiles::NameClash;

    // A change of any parameter of the tree can mark the loaded preset as edited (isModified)...
    explicit PresetManager(juce::AudioProcessorValueTreeState& parameterTree);
    // ...or only of those the owner names (exact ids), which leaves out what it does not count as an edit.
    PresetManager(juce::AudioProcessorValueTreeState& parameterTree, juce::StringArray presetParameterIds);
    ~PresetManager();

    // List and current preset.
    // Asks for a reading of the folders as they are now and waits until it has published, then takes its list in.
    // For callers that want the disk as it is and may wait (tests, tools): an instance never needs it.
    void refreshPresetList();
    // Asks for a reading of the folders beside the message thread; the list it makes is taken in on the message
    // thread when it is published, the current preset found again by its file. Readings asked for while one is
    // under way are done once after it. The preset bar asks at every opening of its menu: what changed on disk
    // shows at the next opening.
    void refreshPresetListInBackground();
    // True from a reading asked for until its list has been published.
    bool isRefreshingInBackground() const { return subscription->isReading(); }
    // Takes in the list last published for this instance's folders, where it is newer than the one held. Called
    // on the message thread when one is published.
    void takePublishedList();
    // False until the first list has been taken in.
    bool hasList() const { return list != nullptr; }
    // False when the list may have left presets out: a folder walk reached its bound (see XmlFileSearch.h), or
    // found an entry it could not name or open, or a file could not be read. The preset bar then says so.
    bool isListComplete() const { return list == nullptr || list->isComplete(); }
    // The list as taken in: shared, never changed (a change makes a new one); none before the first.
    const PresetLibrary::List& getList() const { return list; }
    juce::StringArray getPresetNames() const;
    const PresetList::Entries& getPresets() const;

    // The rows a level of the preset menu holds, as the preset bar measures them on its screen at its scale: the
    // top level holds fewer under the line that says a list may lack presets.
    struct MenuRows
    {
        int perLevel = 0, atTop = 0, atTopOfAListCutShort = 0;

        int atTopOf(const PresetList& shown) const { return shown.isComplete() ? atTop : atTopOfAListCutShort; }
        bool operator==(const MenuRows& other) const
        {
            return perLevel == other.perLevel && atTop == other.atTop &&
                   atTopOfAListCutShort == other.atTopOfAListCutShort;
        }
    };
    // The list held now and every list taken in from now on has its menu shaped for these rows beside the message
    // thread (PresetLibrary::shapeMenu), so that an opening finds it made. A list that fits the top level needs none.
    void setMenuRows(const MenuRows& rows);
    const MenuRows& getMenuRows() const { return menuRows; }
    // Counts every change of what the list shows: its presets' names, folders, files and order. A list read
    // again that came out as it was leaves it, so what is shaped from the list can be kept while it stands.
    unsigned long getListGeneration() const { return list != nullptr ? list->generation() : 0; }
    juce::String getCurrentPresetName() const;
    int getCurrentIndex() const { return currentIndex; }
    // The file of the current entry; none when no preset is current.
    const juce::File& getCurrentFile() const { return currentFile; }
    bool isModified() const { return modified.isSet(); }
    void clearModified() { modified.clear(); }
    // Also asked by the processor's parameter listener, which may run on the audio thread.
    bool isLoading() const { return loading.load(std::memory_order_acquire); }

    // Loading and saving. Out-of-range indexes do nothing at all, not even a hook. A preset whose file changed
    // since it was read is read again first; one whose file is gone or holds no preset any more loads nothing and
    // leaves the list, and onPresetChanged tells the bar.
    void loadPreset(int index);
    // The entry of that file, as a menu item that carries it loads it whatever became of the list meanwhile. A file
    // the list no longer holds (read again since, or past a walk's bound) is read where it lies. False, and nothing
    // loaded, when the file is gone, holds no preset now or is hidden behind a user preset of its name.
    bool loadPresetFile(const juce::File& file);
    // The entry of exactly that name; where the list may lack presets (isListComplete), also a file of that name
    // on disk, found as the name-clash query finds files (the user's first), which then joins the list.
    bool loadPresetByName(const juce::String& name);
    // The preset an instance starts with: the stored default's file where it is a preset of the stored name, else
    // the preset of that name, else the first of the list. Where that needs a list not yet published, it is
    // loaded after the list arrives, unless another preset was loaded, the state set or a parameter changed
    // meanwhile (forgetStartingPreset): what the user or the host set stays.
    //
    // A start that waited is loaded off the message thread, holding the message thread's lock: the parameter
    // changes of a load on the message thread go to the host at once, and a host that is itself waiting for that
    // lock (making the view, say) while its handler of the change waits for the host's own message thread would
    // never return. Off the message thread they reach the host with its next processing call instead.
    void loadStartingPreset(const juce::String& name, const juce::File& storedFile);
    // A starting preset still waiting for the list is no longer loaded. Any thread.
    void forgetStartingPreset();
    // Whether a starting preset waits for the list or its turn to load. Any thread.
    bool isStartWaiting() const;

    // The host's state. What a state saved now records of the current preset (none when none is current). Any
    // thread.
    std::optional<PresetStateReference> stateReference() const;
    // Held while a state's parameters are restored: a starting preset that waits is dropped, and one being loaded
    // is done first, so the state's values are the ones that stay. Any thread.
    [[nodiscard]] std::unique_lock<std::mutex> holdStartForRestore();
    // Makes the state's preset current (none: no preset current) once its values are in the parameters, which stay
    // the state's: its name, its changed mark as the state says, its place for next and previous and its values for
    // the resets. Before the first list, the preset is made current as the list brings it; nothing waits. A file
    // that is gone, left its folder or holds no preset leaves none current, marked changed. Any thread: off the
    // message thread it is taken in there.
    void restoreFromState(const std::optional<PresetStateReference>& reference);
    // The entry before or after the current one, wrapping round; where the current preset's file left the list,
    // the one before or after the place it stood in the order; the first when no preset was loaded.
    void loadPreviousPreset();
    void loadNextPreset();
    // The current preset, when it is a user preset of the name (ignoring case) whose file is still there, is
    // replaced in that file; any other name goes where the name lives now on disk (found as the name check finds
    // it), or becomes a new preset in the user folder. Before the first list no folder is walked for it: the name's
    // file directly in the user folder is written, and the first list holds it. A read-only file is never replaced: false. The file written
    // is listed afterwards in its place in the list, wherever it lies, and becomes the current preset; the rest of
    // the list is not read again.
    bool savePreset(const juce::String& name);

    // The value that the current preset's file gave a parameter when it was read (not the live value); where the
    // current preset's file left the list (moved or removed on disk), the value of the sound loaded, as it was read.
    // Empty when no preset was loaded, the preset does not mention the parameter, or its value is not a finite number.
    std::optional<float> getPresetValue(const juce::String& paramID) const;

    // Names.
    static NameClash getNameClash(const juce::String& name) { return PresetFiles::nameClash(name); }
    // The same, for the file this instance's save would write: the current preset's own file where the save goes
    // back there. From the list, with no walk of the folders: before the first list only the name's files directly
    // in the preset folders are asked for, and a list that may lack presets has the folders' files found once for
    // it, not at every name asked.
    NameClash nameClashOf(const juce::String& name) const;
    // Whether a change of the parameter can mark the loaded preset as edited.
    bool isPresetParameter(const juce::String& id) const { return modified.isPresetParameter(id); }
    static juce::String sanitizePresetName(const juce::String& name) { return PresetFiles::sanitizeName(name); }

    // LegacyDefaultMigration for this instance's parameters; the list is read again when it made a preset.
    // Returns the new preset's name, or empty.
    juce::String migrateLegacyDefaultState();

    // Hooks: single slots; installing replaces, an empty function clears.
    void setOnBeforePresetLoad(std::function<void()> hook) { onBeforePresetLoad = std::move(hook); }
    void setOnAfterPresetLoad(std::function<void()> hook) { onAfterPresetLoad = std::move(hook); }
    // What is installed now, so that a later installer can chain to it and put it back when it goes.
    const std::function<void()>& getOnBeforePresetLoad() const { return onBeforePresetLoad; }

    static constexpr int maxPresetNameLength = PresetFiles::maxNameLength;

    // Files and folders (see PresetFiles).
    static juce::File getUserPresetFolder() { return PresetFiles::userFolder(); }
    static juce::File getFactoryPresetFolder() { return PresetFiles::factoryFolder(); }
    static bool presetFileExists(const juce::String& name, const juce::File& folder)
    {
        return PresetFiles::exists(name, folder);
    }
    static bool writePresetFile(const juce::String& name, const juce::ValueTree& state)
    {
        return PresetFiles::writeFile(name, state);
    }
    // The list's order (see PresetListOrder).
    static bool comparePresetEntries(const PresetEntry& first, const PresetEntry& second)
    {
        return PresetListOrder::comesBefore(first, second);
    }

    // Called when the shown preset state may have changed: after every load, once more after a successful
    // save, and when the modified flag goes from false to true. Assigned directly.
    std::function<void()> onPresetChanged;

    // Asked before a change of a parameter's stored value counts as an edit of the loaded preset: true keeps
    // it out (writes that are not the user's, like the editor's preset-change glides). Assigned directly.
    std::function<bool(const juce::String& parameterID, float plainValue)> isNonUserChange;

    // Index of the current entry, -1 when none; read directly by the preset bar. Only the manager writes it.
    int currentIndex = -1;

private:
    bool loadListedPreset(int index);
    bool readAgainIfChanged(int index);
    // Takes a list in (made here or published), the current preset found again by its file.
    void adopt(PresetLibrary::List newList);
    // A list changed here (the entry of `changedFile`): taken in, and published as the process's list of these
    // folders.
    void adoptAndPublish(PresetList changed, juce::File changedFile);
    // Asks the library to shape the menu of the list held for the menu's rows, where it needs a shape.
    void shapeMenu();
    void findCurrent();
    void keepListed();
    int addFoundEntry(PresetEntry entry, const std::vector<int>& alsoGoes = {});
    int indexOfFile(const juce::File& file) const { return list != nullptr ? list->indexOfFile(file) : -1; }
    std::optional<int> placeOfSoundLoaded() const;
    juce::File saveTargetFor(const juce::String& cleanName) const;
    // The files of the folders by name, where the list held may lack presets: made by one walk at the first name
    // asked for, kept until another list is taken in.
    const PresetNameCensus& censusOfACutList() const;
    // A preset loaded where no list is there yet: its entry, read where it lies, is the sound loaded.
    bool loadUnlisted(PresetEntry entry);
    bool loadEntry(const PresetEntry& entry);
    // Loads the starting preset, where one still waits: on the message thread, or holding its lock.
    void loadWaitingStart();
    // Hands a waiting start to a thread that loads it holding the message thread's lock.
    void scheduleWaitingStart();
    // Takes in a restored state handed over from another thread.
    void takeRestoreIn();
    // False, and none current, where its file is not a preset of the list (or of its folder).
    bool makeRestoredCurrent(const PresetStateReference& reference);
    void waitForList(const juce::String& name, const juce::File& storedFile);
    // What the state records of the current preset, noted where a host's thread can read it.
    void noteCurrentForState();
    class StartLoader;
    class RestoreHandover;

    juce::ValueTree makeLoadableTree(const PresetEntry& entry) const;
    void fillMissingValues(juce::ValueTree& tree) const;

    juce::AudioProcessorValueTreeState& apvts;
    PresetLibrary& library;
    std::shared_ptr<const PresetParameterTable> table;
    // The list taken in last; none until the first is published.
    PresetLibrary::List list;
    // The file of the current entry, which currentIndex follows through every change of the list.
    juce::File currentFile;
    // The entry of the preset last loaded or saved, as last listed: kept where its file leaves the list, and
    // current again where the file is listed again.
    std::optional<PresetEntry> soundLoaded;
    // Held by whoever touches the waiting start, the restore handed over and the reference noted for the state, for
    // a moment and never across a call out: an instance is built on a host's thread, and a host may set or take its
    // state on any thread.
    mutable std::mutex startLock;
    // The starting preset's name, where it waits for the list (empty: the first preset).
    std::optional<juce::String> startingPresetWaiting;
    // The stored default file that waits with it (a factory preset, which a user preset may hide).
    juce::File startingFileWaiting;
    // A restored state's preset not yet taken in on the message thread (inside: none current).
    std::optional<std::optional<PresetStateReference>> restoreHandedOver;
    // What a state saved now records (its changed mark aside, which is the flag's).
    std::optional<PresetStateReference> currentForState;
    // Message thread: a restored state's preset that waits for the first list.
    std::optional<PresetStateReference> restoreWaitingForList;
    // Held while a list is taken in, while the starting preset is loaded and while a state's parameters are
    // restored: an instance built on a host's thread may still be loading it when its first list arrives on the
    // message thread, and a host may restore its state on any thread. Never held across a call to the host: the
    // loads under it run where the parameters' changes reach the host later (see loadStartingPreset).
    std::mutex takingIn;
    std::atomic<bool> loading{false};
    std::function<void()> onBeforePresetLoad;
    std::function<void()> onAfterPresetLoad;
    // Listens to the parameter tree from construction to destruction.
    PresetModifiedFlag modified;
    MenuRows menuRows;
    mutable std::unique_ptr<PresetNameCensus> census;
    std::unique_ptr<StartLoader> startLoader;
    std::unique_ptr<RestoreHandover> restoreHandover;
    // The wish for the list of this instance's folders; lists arrive through it until it goes, first thing in the
    // destructor.
    std::unique_ptr<PresetLibrary::Subscription> subscription;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetManager)
};

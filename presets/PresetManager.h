#pragma once

#include "presets/PresetEntry.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLibraryCache.h"
#include "presets/PresetListOrder.h"
#include "presets/PresetListReading.h"
#include "presets/PresetModifiedFlag.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

// The factory and user presets of one plug-in instance: the list, the current preset and whether the
// parameters changed since it was loaded or saved. Loads replace the "Parameters" tree; saves write the
// current parameters as a user preset. Where the files lie and how a name becomes one: PresetFiles. A user preset
// shadows every factory preset whose name matches ignoring case.
//
// Threads: an instance may be built on any thread (hosts build plug-ins on their own threads; the library it reads
// through, PresetLibraryCache, lets instances built at once take turns), and used there while its processor is
// built (the legacy default's migration, the default preset's load). After that it is for one thread at a time,
// the message thread: refreshPresetListInBackground's list comes back there. isLoading may be asked from any
// thread.
//
// A preset is the file it came from: the current preset is the entry of the file last loaded or saved, found again
// by that file after every reading of the folders, so presets of one name in several folders never stand in for
// each other. Its name is for showing and for the name check. A current preset whose file left the list (its folder
// renamed, the file removed) is current no more, but the sound loaded still gives the reset values, and "next" and
// "previous" step from where it stood.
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
    void refreshPresetList();
    // Reads the folders again on a thread of its own, beside the message thread, which keeps the list as it is until
    // the new one is taken in there, the current preset found again by its file. Nothing when a reading is under
    // way already. A list changed on the message thread meanwhile (read again, a save, an entry found on disk)
    // wins: the reading is dropped. The preset bar uses it so that a large library is never read before its menu
    // shows; what changed shows at the next opening. Where no thread can be had, nothing is read until the next
    // call. An instance destroyed meanwhile does not wait for the reading, which stops between files.
    void refreshPresetListInBackground();
    // True from refreshPresetListInBackground until its list has been taken in or dropped.
    bool isRefreshingInBackground() const { return reading != nullptr && !reading->isDone(); }
    // False when the last refresh may have left presets out: a folder walk reached its bound (see
    // XmlFileSearch.h), or found an entry it could not name or open, or a file could not be read. The preset bar
    // then says so.
    bool isListComplete() const { return listComplete; }
    juce::StringArray getPresetNames() const;
    const std::vector<PresetEntry>& getPresets() const { return presets; }
    // Counts every change of what the list shows: its presets' names, folders, files and order. A list read
    // again that came out as it was leaves it, so what is shaped from the list can be kept while it stands.
    unsigned long getListGeneration() const { return listGeneration; }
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
    // The entry before or after the current one, wrapping round; where the current preset's file left the list,
    // the one before or after the place it stood in the order; the first when no preset was loaded.
    void loadPreviousPreset();
    void loadNextPreset();
    // The current preset, when it is a user preset of the name (ignoring case) whose file is still there, is
    // replaced in that file; any other name goes where the name lives now on disk (found as the name check finds
    // it), or becomes a new preset in the user folder. A read-only file is never replaced: false. The file written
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
    // back there.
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
    // Adds the presets below the folder to the list (see PresetScan::addFolder: a file listed already is listed
    // once), unsorted; the list then says whether it may lack presets.
    void scanPresetFolder(const juce::File& folder, bool isFactory);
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
    void sortAndFindCurrent();
    // After a change of the list made here: counted, and the current preset found again by its file.
    void listChanged();
    void findCurrent();
    void takeList(PresetListReading::Result read, unsigned long changesWhenStarted);
    void keepListed(const std::optional<PresetEntry>& remembered);
    int addFoundEntry(PresetEntry entry);
    int indexOfFile(const juce::File& file) const;
    std::optional<int> placeOfSoundLoaded() const;
    juce::File saveTargetFor(const juce::String& cleanName) const;

    juce::ValueTree makeLoadableTree(const PresetEntry& entry) const;
    void fillMissingValues(juce::ValueTree& tree) const;

    juce::AudioProcessorValueTreeState& apvts;
    // What this process has read of the preset folders, shared with its other instances.
    juce::SharedResourcePointer<PresetLibraryCache> library;
    std::shared_ptr<const PresetParameterTable> table;
    std::vector<PresetEntry> presets;
    // The file of the current entry, which currentIndex follows through every change of the list.
    juce::File currentFile;
    // The entry of the preset last loaded or saved, as last listed: kept where its file leaves the list, and
    // current again where the file is listed again.
    std::optional<PresetEntry> soundLoaded;
    bool listComplete = true;
    // Counts every change of the list made here, so that a reading overtaken by one is dropped.
    unsigned long listChanges = 0;
    unsigned long listGeneration = 0;
    std::atomic<bool> loading{false};
    std::function<void()> onBeforePresetLoad;
    std::function<void()> onAfterPresetLoad;
    // The reading of refreshPresetListInBackground under way, or the last one.
    std::unique_ptr<PresetListReading> reading;
    // Listens to the parameter tree from construction to destruction.
    PresetModifiedFlag modified;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetManager)
};

#pragma once

#include "presets/PreferencesFile.h"

#include <memory>

// The per-user preferences file "ui.settings" (in the XML form of a JUCE properties file, read by PreferencesFile and
// written by the process's one PreferencesWriter) in the folders "CopperMoss" and "WUMP" of the per-user
// application-data folder. Reach it through juce::SharedResourcePointer<WumpPrefs>: the first holder opens the file,
// every holder alive at the same time shares it. Take a holder for one operation and let it go at its end.
//
// Each change is handed to the writer the moment it is made, and written by it shortly after, on its own thread:
// letting go of a holder reads, writes and waits for nothing, so the shared pointer's spin lock, where every other
// thread that takes or lets go a holder would spin, is held only for that. The writer outlives every holder; a new
// holder reads the file with the changes still on their way laid over it. Other processes (a second host, or a host
// that runs each plug-in in a process of its own) hold the same file: a write lays this process's changes over what
// the file holds then, under the folder's lock, and leaves every other key as it finds it (see PreferencesWriter.h).
//
// When the per-user folder is unavailable the preferences live in memory only and are never saved. A file that
// could not be read is kept beside the new one at the first write (as "ui.settings.unreadable-<date>-<time>"); a
// file the user made read-only is never replaced, and changes then last while a holder lives.
struct WumpPrefs
{
    // Every key the program uses. "theme" and "defaultState" are legacy keys: read, never written.
    static constexpr const char* themeNameKey = "themeName";
    static constexpr const char* legacyThemeKey = "theme";
    static constexpr const char* vfxEnabledKey = "vfxEnabled";
    static constexpr const char* vfxHzKey = "vfxHz";
    static constexpr const char* tooltipsKey = "tooltips";
    static constexpr const char* editorScaleKey = "editorScale";
    static constexpr const char* advancedOpenKey = "advancedOpen";
    static constexpr const char* defaultPresetKey = "defaultPreset";
    // The file of the default preset, as a whole path, beside its name: presets of one name in several folders are
    // told apart by it. The name stays the fallback, and the default of files written before the file was kept.
    static constexpr const char* defaultPresetFileKey = "defaultPresetFile";
    static constexpr const char* legacyDefaultStateKey = "defaultState";

    WumpPrefs();
    ~WumpPrefs();

    // "ui.settings" in its folder, or juce::File() when the per-user application-data folder is unavailable.
    static juce::File getPreferencesFile();

    // Readers for numeric keys. A stored number that is not finite ("nan", "inf", "1e999") reads as absent,
    // so the caller's default applies. Otherwise they read as juce::PropertySet does: ints and bools from the
    // leading decimal digits of the text (text that is no number reads 0, i.e. false), doubles as decimal text;
    // but the text is read with checked conversions, and an int beyond int's range saturates.
    bool containsNumber(const juce::String& key) const;
    int getInt(const juce::String& key, int defaultValue) const;
    bool getBool(const juce::String& key, bool defaultValue) const;
    double getDouble(const juce::String& key, double defaultValue) const;

    std::unique_ptr<PreferencesFile> properties;
};

// Makes the preset of that name and file the one that new instances open; without a file (juce::File()), the first
// preset of that name.
void storeDefaultPreset(WumpPrefs& prefs, const juce::String& name, const juce::File& file);

// The last default stored in this process (storeDefaultPreset), to be asked later whether it is in the file: a
// dialog that said the default waits for another program's lock learns when it has landed.
struct DefaultPresetStore
{
    juce::File file;
    std::uint64_t ticket = 0; // 0: none stored yet

    // Where the change stands now, without waiting: stored (in the file, or lost to a newer change of the key),
    // waitingForLock or stillWriting while it is on its way, notStored when the file cannot be written.
    PreferencesWriter::Outcome outcome() const;
    bool operator==(const DefaultPresetStore& other) const { return file == other.file && ticket == other.ticket; }
    bool operator!=(const DefaultPresetStore& other) const { return !(*this == other); }
};
DefaultPresetStore lastDefaultPresetStore();

#include "presets/PreferencesFile.h"

#include "presets/PreferencesPendingFiles.h"

namespace
{
// The file as it is now, with the changes processes kept beside it for its next writer laid over it where they are
// newer than its values. Those are read first: a writer that takes them in removes them only after it has replaced
// the file, so a change is in what was read from one or the other. A holder may be made on a host's thread, so it
// reads a bounded number of them; the writer's thread takes the rest into the file.
PreferencesFileFormat::Read readWithKeptChanges(const juce::File& file, PreferencesWriter* writer)
{
    const auto kept = PreferencesPendingFiles::find(file, PreferencesWriter::keptFilesReadByAHolder);
    if (kept.more && writer != nullptr)
        writer->takeInKeptSoon(file);
    auto read = PreferencesFileFormat::read(file);
    if (read.result == PreferencesFileFormat::Read::Result::read)
    {
        auto stamped = read.stamped();
        stamped.takeNewer(kept.changes);
        read.values = stamped.values;
        read.stamps = stamped.stamps;
    }
    return read;
}
} // namespace

PreferencesFile::PreferencesFile(const juce::File& f, bool save)
    : juce::PropertySet(false), file(f), canSave(save)
{
    reload();
}

PreferencesFile::~PreferencesFile()
{
    // The writer takes it from here: the holder may go on any thread, at any moment (once the process's end has
    // begun, nothing is handed).
    const PreferencesWriter::ScopedUse use;
    const juce::ScopedLock sl(getLock());
    if (use && writes())
    {
        handChanges();
        if (auto* writer = PreferencesWriter::find())
            writer->writeSoon(file);
    }
}

bool PreferencesFile::writes() const
{
    return canSave && file != juce::File();
}

bool PreferencesFile::reload()
{
    // Once the process's end has begun, nothing is read: the holder works in memory.
    const PreferencesWriter::ScopedUse use;
    if (!use)
        return false;

    // What this process changed and has not written yet is laid over the file, as kept changes are, where it is
    // newer than the file's values.
    PreferencesFileFormat::Read read;
    auto* writer = writes() ? PreferencesWriter::find() : nullptr;
    const auto readFile = [&] { read = readWithKeptChanges(file, writer); };
    const auto pending = writer != nullptr ? writer->readWithPendingChanges(file, readFile)
                                           : (readFile(), PreferencesWriter::Changes());
    loadedOk = read.result == PreferencesFileFormat::Read::Result::read;
    auto stamped = loadedOk ? read.stamped() : PreferencesFileFormat::Stamped();
    stamped.takeNewer(pending);
    const auto& values = stamped.values;
    if (!loadedOk && values.size() == 0)
        return false;

    // Set directly, not through setValue: reading is no change and must not hand anything over.
    const juce::ScopedLock sl(getLock());
    for (int i = 0; i < values.size(); ++i)
        getAllProperties().set(values.getAllKeys()[i], values.getAllValues()[i]);
    handedValues = values;
    return loadedOk;
}

PreferencesWriter::Changes PreferencesFile::takeChanges()
{
    // Each stamped now: the moment the change is made, or the moment changes made together are handed.
    PreferencesWriter::Changes changes;
    const auto& mine = getAllProperties();
    for (int i = 0; i < mine.size(); ++i)
    {
        const auto& key = mine.getAllKeys()[i];
        const auto& value = mine.getAllValues()[i];
        if (!handedValues.containsKey(key) || handedValues[key] != value)
            changes.emplace_back(key, value, PreferencesFileFormat::ChangeStamp::now());
    }
    for (const auto& key : handedValues.getAllKeys())
        if (!mine.containsKey(key))
            changes.emplace_back(key, std::nullopt, PreferencesFileFormat::ChangeStamp::now());

    handedValues = mine;
    unhanded = false;
    return changes;
}

void PreferencesFile::handChanges()
{
    // After the writer has gone at the process's end, nobody is left to write them.
    const PreferencesWriter::ScopedUse use;
    const auto changes = takeChanges();
    if (auto* writer = use ? PreferencesWriter::find() : nullptr; writer != nullptr && !changes.empty())
        lastTicket = writer->hand(file, changes);
}

void PreferencesFile::bringUpTo(const juce::StringPairArray& now)
{
    // Keys another holder removed go; every other key takes the value it has now.
    auto& mine = getAllProperties();
    for (const auto& key : handedValues.getAllKeys())
        if (!now.containsKey(key))
            mine.remove(juce::StringRef(key));
    for (int i = 0; i < now.size(); ++i)
        mine.set(now.getAllKeys()[i], now.getAllValues()[i]);
    handedValues = mine;
}

PreferencesWriter::Outcome PreferencesFile::waitUntilStored(int maxWaitMilliseconds)
{
    if (!writes())
        return PreferencesWriter::Outcome::notStored;

    const PreferencesWriter::ScopedUse use;
    if (!use)
        return PreferencesWriter::Outcome::notStored;
    std::uint64_t ticket = 0;
    {
        const juce::ScopedLock sl(getLock());
        handChanges();
        ticket = lastTicket;
    }
    return PreferencesWriter::getInstance().waitUntilStored(file, ticket, maxWaitMilliseconds, maxWaitMilliseconds);
}

bool PreferencesFile::updateExclusively(const std::function<void()>& change)
{
    const PreferencesWriter::ScopedUse use;
    const juce::ScopedLock sl(getLock());
    if (!use || !writes())
    {
        change();
        return false;
    }

    // This holder's own changes go first, then the file as it is now, with every pending change, is brought in.
    handChanges();
    const juce::ScopedValueSetter<bool> exclusive(changingExclusively, true);
    return PreferencesWriter::getInstance().updateExclusively(
        file, lockWaitMilliseconds,
        [this, &change](const juce::StringPairArray& now)
        {
            bringUpTo(now);
            change();
            return takeChanges();
        });
}

void PreferencesFile::changeTogether(const std::function<void()>& change)
{
    const juce::ScopedLock sl(getLock());
    {
        const juce::ScopedValueSetter<bool> together(changingTogether, true);
        change();
    }
    if (writes() && unhanded && !changingExclusively)
        handChanges();
}

void PreferencesFile::propertyChanged()
{
    const juce::ScopedLock sl(getLock());
    if (!writes() || changingExclusively || changingTogether)
    {
        unhanded = true;
        return;
    }
    handChanges();
}

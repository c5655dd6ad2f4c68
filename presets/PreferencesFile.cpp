#include "presets/PreferencesFile.h"

#include "presets/PreferencesPendingFiles.h"

namespace
{
// The file as it is now, with the changes processes kept beside it for its next writer laid over it. Those are read
// first: a writer that takes them in removes them only after it has replaced the file, so a change is in what was
// read from one or the other.
PreferencesFileFormat::Read readWithKeptChanges(const juce::File& file)
{
    const auto kept = PreferencesPendingFiles::find(file);
    auto read = PreferencesFileFormat::read(file);
    if (read.result == PreferencesFileFormat::Read::Result::read)
        PreferencesWriter::layOver(read.values, kept.changes);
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
    // The writer takes it from here: the holder may go on any thread, at any moment.
    const juce::ScopedLock sl(getLock());
    if (writes())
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
    // What this process changed and has not written yet is the latest there is.
    PreferencesFileFormat::Read read;
    const auto readFile = [&] { read = readWithKeptChanges(file); };
    auto* writer = writes() ? PreferencesWriter::find() : nullptr;
    const auto pending = writer != nullptr ? writer->readWithPendingChanges(file, readFile)
                                           : (readFile(), PreferencesWriter::Changes());
    loadedOk = read.result == PreferencesFileFormat::Read::Result::read;
    auto values = loadedOk ? read.values : juce::StringPairArray(false);
    PreferencesWriter::layOver(values, pending);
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
    PreferencesWriter::Changes changes;
    const auto& mine = getAllProperties();
    for (int i = 0; i < mine.size(); ++i)
    {
        const auto& key = mine.getAllKeys()[i];
        const auto& value = mine.getAllValues()[i];
        if (!handedValues.containsKey(key) || handedValues[key] != value)
            changes.emplace_back(key, value);
    }
    for (const auto& key : handedValues.getAllKeys())
        if (!mine.containsKey(key))
            changes.emplace_back(key, std::nullopt);

    handedValues = mine;
    unhanded = false;
    return changes;
}

void PreferencesFile::handChanges()
{
    // After the writer has gone at the process's end, nobody is left to write them.
    const auto changes = takeChanges();
    if (auto* writer = PreferencesWriter::find(); writer != nullptr && !changes.empty())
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
    const juce::ScopedLock sl(getLock());
    if (!writes())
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

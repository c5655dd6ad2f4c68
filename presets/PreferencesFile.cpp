#include "presets/PreferencesFile.h"

#include "presets/FolderLock.h"
#include "presets/NativePath.h"
#include "presets/ReplaceFileSafely.h"
#include "presets/SafeXml.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::atomic<int> readFailureForTesting{0};

const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

// JUCE's single-line writer hands a null line end to its stream for an element that follows text and holds
// elements of its own (a crash, not merely odd output). Text beside elements means nothing in a stored value, so
// it is dropped before the value becomes text; the depth is bounded by the parser.
void dropTextBesideElements(juce::XmlElement& element)
{
    bool hasElements = false, hasText = false;
    for (auto* child : element.getChildIterator())
        (child->isTextElement() ? hasText : hasElements) = true;

    if (hasElements && hasText)
        element.deleteAllTextElements();

    for (auto* child : element.getChildIterator())
        dropTextBesideElements(*child);
}

// A file the user marked read-only: no write permission for its owner (what "read-only" sets on every system),
// or none for this process. Root may write to any file, so the mode bits are what counts.
bool isMarkedReadOnly(const juce::File& file)
{
    std::error_code error;
    const auto status = std::filesystem::status(nativePathOf(file), error);
    if (error || !std::filesystem::exists(status))
        return false;

    const auto ownerWrite = std::filesystem::perms::owner_write;
    return (status.permissions() & ownerWrite) == std::filesystem::perms::none || !file.hasWriteAccess();
}

// Renames `from` to `to` unless something is already called `to`.
bool moveWithoutReplacing(const juce::File& from, const juce::File& to)
{
#if JUCE_LINUX
    // In one step where the file system can: no other process can slip a file in between the look and the move.
    if (::renameat2(AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8(),
                    RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(nativePathOf(to), error)) || error)
        return false;
    std::filesystem::rename(nativePathOf(from), nativePathOf(to), error);
    return !error;
}

// Moves a file that could not be read out of the way, into the same folder under a name that says so and that no
// earlier kept file has, so that the user's bytes survive the new file written in its place.
bool keepUnreadableFile(const juce::File& file)
{
    const auto stem = file.getFileName() + ".unreadable-" + juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S");
    for (int attempt = 1; attempt <= 1000; ++attempt)
    {
        const auto kept = file.getSiblingFile(attempt == 1 ? stem : stem + "-" + juce::String(attempt));
        if (moveWithoutReplacing(file, kept))
            return true;

        // Only a name an earlier kept file already has is worth another try.
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(nativePathOf(kept), error)))
            return false;
    }
    return false;
}

// The file's bytes, as far as they could be read: none when there is no file; `refused` for one that is not a
// plain file within the reader's size cap or that this user may not read (lasting states of the file itself);
// `failed` when the system could not read it just now (no descriptor left, an interrupted or failed read), which
// says nothing of the file.
struct FileBytes
{
    enum class Result
    {
        read,
        absent,
        refused,
        failed
    } result = Result::failed;
    std::vector<char> bytes;
};

FileBytes readFileBytes(const juce::File& file)
{
    FileBytes read;
    int fd = -1;
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt)
    {
        if (const auto error = readFailureForTesting.load(); error != 0)
            errno = error;
        else
            // Never waits: a named pipe in the file's place opens at once and is refused below.
            fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0 && errno != EINTR)
            break;
    }
    if (fd < 0)
    {
        read.result = errno == ENOENT ? FileBytes::Result::absent
                      : errno == EACCES || errno == EPERM ? FileBytes::Result::refused
                                                          : FileBytes::Result::failed;
        return read;
    }

    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0)
        read.result = FileBytes::Result::failed;
    else if (!S_ISREG(status.st_mode) || status.st_size > maxXmlFileBytes)
        read.result = FileBytes::Result::refused;
    else
    {
        // Read on past the size found, up to one byte past the cap, to notice a file that grew meanwhile.
        const auto limit = static_cast<size_t>(maxXmlFileBytes) + 1;
        read.bytes.resize(static_cast<size_t>(status.st_size) + 1);
        size_t filled = 0;
        int interruptions = 0;
        read.result = FileBytes::Result::read;
        for (;;)
        {
            if (filled == read.bytes.size())
            {
                if (read.bytes.size() >= limit)
                    break;
                read.bytes.resize(std::min(limit, read.bytes.size() * 2));
            }
            const auto got = ::read(fd, read.bytes.data() + filled, read.bytes.size() - filled);
            if (got < 0 && errno == EINTR && ++interruptions < 3)
                continue;
            if (got < 0)
                read.result = FileBytes::Result::failed;
            if (got <= 0)
                break;
            filled += static_cast<size_t>(got);
        }
        if (read.result == FileBytes::Result::read && filled > static_cast<size_t>(maxXmlFileBytes))
            read.result = FileBytes::Result::refused;
        read.bytes.resize(filled);
    }
    ::close(fd);
    return read;
}

struct StoredValues
{
    enum class Result
    {
        read,
        refused,
        failed
    } result = Result::failed;
    juce::StringPairArray values{false}; // keys are case-sensitive
};

// The keys and values the file holds now: none when there is no file.
StoredValues readStoredValues(const juce::File& file)
{
    StoredValues stored;
    const auto read = readFileBytes(file);
    if (read.result == FileBytes::Result::absent)
    {
        stored.result = StoredValues::Result::read;
        return stored;
    }
    if (read.result != FileBytes::Result::read)
    {
        stored.result = read.result == FileBytes::Result::refused ? StoredValues::Result::refused
                                                                  : StoredValues::Result::failed;
        return stored;
    }

    const auto doc = parseXmlFileBytesSafely(read.bytes.data(), read.bytes.size());
    if (doc == nullptr || !doc->hasTagName(fileTag))
    {
        stored.result = StoredValues::Result::refused;
        return stored;
    }

    for (auto* e : doc->getChildWithTagNameIterator(valueTag))
    {
        const auto name = e->getStringAttribute(nameAttribute);
        if (name.isEmpty())
            continue;

        // A value stored as elements (as juce::PropertiesFile stores text that reads as XML) is taken as its
        // single-line text.
        auto* child = e->getFirstChildElement();
        if (child != nullptr)
            dropTextBesideElements(*child);
        stored.values.set(name, child != nullptr
                                    ? child->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                    : e->getStringAttribute(valueAttribute));
    }
    stored.result = StoredValues::Result::read;
    return stored;
}

// The file a save replaces: the file itself, or the file a link points at (all links followed); nothing when the
// link points nowhere.
std::optional<juce::File> fileBehindLinks(const juce::File& file)
{
    struct stat status
    {
    };
    if (::lstat(file.getFullPathName().toRawUTF8(), &status) != 0 || !S_ISLNK(status.st_mode))
        return file;
    char* resolved = ::realpath(file.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return std::nullopt;
    const juce::File target(juce::String::fromUTF8(resolved));
    std::free(resolved);
    return target;
}

struct StoredValue
{
    juce::String key, value;
};

// The file's text, exactly as juce::PropertiesFile writes it, holding the entries whose flags are set. Every value
// is text: a value that happens to read as XML (a theme's or preset's name, text from another file) is never
// turned into elements, which could nest deeper or hold more names or elements than the reader takes.
juce::String documentText(const std::vector<StoredValue>& entries, const std::vector<bool>& included)
{
    juce::XmlElement doc(fileTag);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (!included[i])
            continue;
        auto* e = doc.createNewChildElement(valueTag);
        e->setAttribute(nameAttribute, entries[i].key);
        e->setAttribute(valueAttribute, entries[i].value);
    }
    return doc.toString();
}

// The reader's own verdict: the same parser and caps as reading the file.
bool readerAccepts(const juce::String& text)
{
    const auto doc = parseUtf8XmlSafely(text.toRawUTF8(), text.getNumBytesAsUTF8());
    return doc != nullptr && doc->hasTagName(fileTag);
}

// Which entries the file can hold so that the reader takes it. Normally all of them. Otherwise a value the reader
// refuses even alone (a character XML cannot carry, say) is left out, and of the rest the smallest are kept while
// the file stays within the caps: one huge value never takes the other keys with it.
std::vector<bool> entriesTheReaderTakes(const std::vector<StoredValue>& entries)
{
    std::vector<bool> included(entries.size(), true);
    if (readerAccepts(documentText(entries, included)))
        return included;

    std::vector<size_t> candidates;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        std::vector<bool> alone(entries.size(), false);
        alone[i] = true;
        if (readerAccepts(documentText(entries, alone)))
            candidates.push_back(i);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&entries](size_t a, size_t b)
                     {
                         return entries[a].key.getNumBytesAsUTF8() + entries[a].value.getNumBytesAsUTF8() <
                                entries[b].key.getNumBytesAsUTF8() + entries[b].value.getNumBytesAsUTF8();
                     });

    // Every cap grows with each entry added, so the entries kept are the longest run of the smallest that fits.
    const auto firstOnes = [&](size_t count)
    {
        std::vector<bool> chosen(entries.size(), false);
        for (size_t i = 0; i < count; ++i)
            chosen[candidates[i]] = true;
        return chosen;
    };
    size_t fits = 0, fails = candidates.size() + 1;
    while (fails - fits > 1)
    {
        const auto middle = fits + (fails - fits) / 2;
        (readerAccepts(documentText(entries, firstOnes(middle))) ? fits : fails) = middle;
    }
    return firstOnes(fits);
}
} // namespace

PreferencesFile::ScopedReadFailureForTesting::ScopedReadFailureForTesting(int error)
    : previous(readFailureForTesting.exchange(error))
{
}

PreferencesFile::ScopedReadFailureForTesting::~ScopedReadFailureForTesting()
{
    readFailureForTesting = previous;
}

PreferencesFile::PreferencesFile(const juce::File& f, bool save, int delay, int lockWait, int lettingGoWait)
    : juce::PropertySet(false), file(f), canSave(save), millisecondsBeforeSaving(delay),
      lockWaitMilliseconds(lockWait), lettingGoWaitMilliseconds(lettingGoWait)
{
    reload();
}

PreferencesFile::~PreferencesFile()
{
    // The last chance: a lock still held by another after the wait costs the lock, not the change.
    attemptSave(lettingGoWaitMilliseconds, WhenLockHeld::writeWithoutIt, true);
    stopTimer();
}

bool PreferencesFile::reload()
{
    loadedOk = loadAsXml();
    return loadedOk;
}

bool PreferencesFile::loadAsXml()
{
    const auto stored = readStoredValues(file);
    if (stored.result != StoredValues::Result::read)
        return false;

    // Set directly, not through setValue: reading is no change and must not arm a save.
    const juce::ScopedLock sl(getLock());
    for (int i = 0; i < stored.values.size(); ++i)
        getAllProperties().set(stored.values.getAllKeys()[i], stored.values.getAllValues()[i]);
    valuesInFile = stored.values;
    return true;
}

bool PreferencesFile::saveIfNeeded()
{
    return attemptSave(lockWaitMilliseconds, WhenLockHeld::keepPending, true);
}

bool PreferencesFile::needsToBeSaved() const
{
    const juce::ScopedLock sl(getLock());
    return needsWriting;
}

void PreferencesFile::setNeedsToBeSaved(bool needs)
{
    const juce::ScopedLock sl(getLock());
    needsWriting = needs;
}

bool PreferencesFile::isWaitingForLock() const
{
    const juce::ScopedLock sl(getLock());
    return waitingForLock;
}

bool PreferencesFile::save()
{
    return attemptSave(lockWaitMilliseconds, WhenLockHeld::keepPending, false);
}

bool PreferencesFile::lockFoundHeldJustNow() const
{
    // Long enough for every save queued behind the one that waited to pass without waiting again.
    return lockFoundHeldAt.has_value() &&
           std::chrono::steady_clock::now() - *lockFoundHeldAt < std::chrono::milliseconds(250);
}

bool PreferencesFile::attemptSave(int lockWait, WhenLockHeld whenHeld, bool onlyIfNeeded)
{
    const juce::ScopedLock sl(getLock());
    if (onlyIfNeeded && !needsWriting)
        return true;
    stopTimer();
    waitingForLock = false;

    if (!canSave || file == juce::File() || file.isDirectory() || !file.getParentDirectory().createDirectory())
        return false;

    // The user's own protection of the file stands: the changes live on in memory only.
    if (isMarkedReadOnly(file))
        return false;

    bool readFailed = false;
    if (holdingFileLock)
        return saveMerged(readFailed);

    // No other holder, in this process or another, reads or writes the file between this one's read and write.
    const FolderLock folderLock(file.getParentDirectory(), lockFoundHeldJustNow() ? 0 : lockWait);
    if (folderLock.getState() == FolderLock::State::heldByAnother)
    {
        lockFoundHeldAt = std::chrono::steady_clock::now();
        if (whenHeld == WhenLockHeld::keepPending)
        {
            waitingForLock = true;
            if (millisecondsBeforeSaving >= 0)
                startTimer(retryMilliseconds);
            return false;
        }
    }

    // With the lock, or where there is none to be had: read, merge and write whole either way.
    const juce::ScopedValueSetter<bool> holding(holdingFileLock, true);
    const bool saved = saveMerged(readFailed);

    // The file could not be read just now: nothing is known of it, and the change waits for a later try.
    if (readFailed && millisecondsBeforeSaving > 0)
        startTimer(millisecondsBeforeSaving);
    return saved;
}

bool PreferencesFile::updateExclusively(const std::function<void()>& change)
{
    const juce::ScopedLock sl(getLock());

    if (!canSave || file == juce::File())
    {
        change();
        return false;
    }

    file.getParentDirectory().createDirectory();
    const FolderLock folderLock(file.getParentDirectory(), lockFoundHeldJustNow() ? 0 : lockWaitMilliseconds);
    if (folderLock.getState() == FolderLock::State::heldByAnother)
    {
        lockFoundHeldAt = std::chrono::steady_clock::now();
        return false;
    }

    // Under the lock, or where the file system grants none, on the file as it is now.
    const juce::ScopedValueSetter<bool> holding(holdingFileLock, true);
    if (mergeWithFile() == ReadResult::failed)
        return false;
    change();
    return saveIfNeeded();
}

PreferencesFile::ReadResult PreferencesFile::mergeWithFile()
{
    const auto onDisk = readStoredValues(file);
    if (onDisk.result != StoredValues::Result::read)
        return onDisk.result == StoredValues::Result::refused ? ReadResult::refused : ReadResult::failed;

    // This holder's changes since it last read or wrote the file: the keys it set to another value, and the keys
    // it removed. Every other key is taken as the file holds it now.
    auto merged = onDisk.values;
    auto& mine = getAllProperties();
    for (int i = 0; i < mine.size(); ++i)
    {
        const auto& key = mine.getAllKeys()[i];
        const auto& value = mine.getAllValues()[i];
        if (!valuesInFile.containsKey(key) || valuesInFile[key] != value)
            merged.set(key, value);
    }
    for (const auto& key : valuesInFile.getAllKeys())
        if (!mine.containsKey(key))
            merged.remove(juce::StringRef(key));

    valuesInFile = onDisk.values;
    mine = merged;
    return ReadResult::read;
}

bool PreferencesFile::saveMerged(bool& readFailed)
{
    const auto read = mergeWithFile();
    readFailed = read == ReadResult::failed;
    if (readFailed)
        return false;

    // A file that could not be read is still the user's: it is kept beside the new one, never written over, and
    // the new one holds what this holder has. Behind a link, that is the file the link points at: the link stays.
    auto destination = file;
    if (read == ReadResult::refused)
    {
        const auto behindLinks = fileBehindLinks(file);
        if (!behindLinks.has_value() || !keepUnreadableFile(*behindLinks))
            return false;
        destination = *behindLinks;
        valuesInFile.clear();
    }

    return saveAsXml(destination);
}

bool PreferencesFile::saveAsXml(const juce::File& destination)
{
    std::vector<StoredValue> entries;
    const auto& props = getAllProperties();
    for (int i = 0; i < props.size(); ++i)
        entries.push_back({props.getAllKeys()[i], props.getAllValues()[i]});

    // Never a file that the next start would refuse as a whole.
    const auto included = entriesTheReaderTakes(entries);
    const auto text = documentText(entries, included);
    if (!readerAccepts(text))
        return false;

    const auto written = replaceFileSafely(destination, [&text](juce::OutputStream& out)
                                                  { return out.write(text.toRawUTF8(), text.getNumBytesAsUTF8()); });
    if (!written)
        return false;
    loadedOk = true; // the file there now is one this class wrote

    valuesInFile.clear();
    for (size_t i = 0; i < entries.size(); ++i)
        if (included[i])
            valuesInFile.set(entries[i].key, entries[i].value);

    // A value left out is a change not saved: the caller hears of it, and the next save tries again.
    const bool allWritten = std::find(included.begin(), included.end(), false) == included.end();
    needsWriting = !allWritten;
    return allWritten;
}

void PreferencesFile::propertyChanged()
{
    sendChangeMessage();
    const juce::ScopedLock sl(getLock());
    needsWriting = true;

    // A change made while an earlier one waits for the lock goes with it, as soon as the lock is free.
    if (millisecondsBeforeSaving > 0)
        startTimer(waitingForLock ? retryMilliseconds : millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void PreferencesFile::timerCallback()
{
    // The message thread never waits for another holder here: a lock still held is tried again shortly.
    attemptSave(0, WhenLockHeld::keepPending, true);
}

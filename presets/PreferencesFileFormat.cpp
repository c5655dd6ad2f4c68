#include "presets/PreferencesFileFormat.h"

#include "presets/NativePath.h"
#include "presets/ReplaceFileSafely.h"
#include "presets/SafeXml.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace
{
std::atomic<int> readFailureForTesting{0};
std::atomic<int> readHoldsForTesting{0};
std::atomic<bool> holdingAReadForTesting{false};

const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";
// A file of changes kept for the next writer: the same entries, and a key removed marked so.
const char* const changesTag = "PENDING";
const char* const removedAttribute = "removed";
// When a key was changed, on its entry; a key removed lately is an entry of its own, which older readers pass over.
const char* const changedAttribute = "changed";
const char* const removedTag = "REMOVED";
// Removed keys remembered in the file: the program removes few keys, and a removal older than the newest of these
// has long been taken in everywhere.
constexpr size_t maxRemovedKept = 64;

using ChangeStamp = PreferencesFileFormat::ChangeStamp;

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

// Under a name that says why and that no earlier kept file has.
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

using StoredValues = PreferencesFileFormat::Read;

// The document in `file` whose root is `rootTag`, or why there is none: no file reads as an empty document.
struct ReadDocument
{
    StoredValues::Result result = StoredValues::Result::failed;
    std::unique_ptr<juce::XmlElement> doc;
    // When the file read was last written: what its unstamped values count as. Taken from the file that was opened,
    // never from the path again, which a writer may have given a newer file meanwhile: its date would make the old
    // bytes newer than the changes on their way.
    ChangeStamp written;
};

ReadDocument readDocument(const juce::File& file, const char* rootTag)
{
    ReadDocument read;
    if (readFailureForTesting != 0)
        return read;
    // A file that is not there reads as no values. One that is no plain file within the cap, or that this user may
    // not read, is a lasting state of the file itself: refused. What failed just now says nothing of the file.
    using Plain = PlainFileRead::Result;
    const auto bytes = readPlainFile(file, maxXmlFileBytes);
    if (readHoldsForTesting > 0)
    {
        holdingAReadForTesting = true;
        while (readHoldsForTesting > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        holdingAReadForTesting = false;
    }
    if (bytes.result == Plain::absent)
    {
        read.result = StoredValues::Result::read;
        return read;
    }
    if (bytes.result != Plain::read)
    {
        read.result = bytes.result == Plain::failed ? StoredValues::Result::failed : StoredValues::Result::refused;
        return read;
    }

    read.written = {bytes.stamp.modifiedNs / 1000, 0};
    read.doc = parseXmlFileBytesSafely(bytes.bytes.data(), bytes.bytes.size());
    read.result = read.doc != nullptr && read.doc->hasTagName(rootTag) ? StoredValues::Result::read
                                                                        : StoredValues::Result::refused;
    if (read.result != StoredValues::Result::read)
        read.doc.reset();
    return read;
}

// The text of one stored value: a value stored as elements (as juce::PropertiesFile stores text that reads as XML)
// is taken as its single-line text.
juce::String valueText(juce::XmlElement& e)
{
    auto* child = e.getFirstChildElement();
    if (child == nullptr)
        return e.getStringAttribute(valueAttribute);
    dropTextBesideElements(*child);
    return child->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// The keys and values the file holds now: none when there is no file.
StoredValues readStoredValues(const juce::File& file)
{
    StoredValues stored;
    const auto read = readDocument(file, fileTag);
    stored.result = read.result;
    if (read.doc == nullptr)
        return stored;
    const auto written = read.written;
    const auto stampOf = [&written](const juce::XmlElement& e)
    {
        const auto stamp = ChangeStamp::fromText(e.getStringAttribute(changedAttribute));
        return stamp.has_value() ? *stamp : written;
    };
    for (auto* e : read.doc->getChildWithTagNameIterator(valueTag))
        if (const auto name = e->getStringAttribute(nameAttribute); name.isNotEmpty())
        {
            stored.values.set(name, valueText(*e));
            stored.stamps[name] = stampOf(*e);
        }
    // A removal counts only where no value of the key is newer.
    for (auto* e : read.doc->getChildWithTagNameIterator(removedTag))
        if (const auto name = e->getStringAttribute(nameAttribute); name.isNotEmpty())
            if (const auto stamp = ChangeStamp::fromText(e->getStringAttribute(changedAttribute));
                stamp.has_value() && !(stored.stamps.count(name) != 0 && !(stored.stamps[name] < *stamp)))
            {
                stored.values.remove(juce::StringRef(name));
                stored.stamps[name] = *stamp;
            }
    return stored;
}

struct StoredValue
{
    juce::String key;
    std::optional<juce::String> value; // none: the key is removed
    ChangeStamp stamp;                 // none: no stamp is written
};

// The file's text, exactly as juce::PropertiesFile writes it, holding the entries whose flags are set. Every value
// is text: a value that happens to read as XML (a theme's or preset's name, text from another file) is never
// turned into elements, which could nest deeper or hold more names or elements than the reader takes. A removed
// key (only in a file of changes) is an entry that says so instead of holding a value.
juce::String documentText(const char* rootTag, const std::vector<StoredValue>& entries,
                          const std::vector<bool>& included)
{
    juce::XmlElement doc(rootTag);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (!included[i])
            continue;
        const bool changes = juce::String(rootTag) == changesTag;
        // In the file itself, a removed key is an entry that older readers pass over.
        auto* e = doc.createNewChildElement(entries[i].value.has_value() || changes ? valueTag : removedTag);
        e->setAttribute(nameAttribute, entries[i].key);
        if (entries[i].value.has_value())
            e->setAttribute(valueAttribute, *entries[i].value);
        else if (changes)
            e->setAttribute(removedAttribute, 1);
        if (entries[i].stamp.isKnown())
            e->setAttribute(changedAttribute, entries[i].stamp.toText());
    }
    return doc.toString();
}

// The reader's own verdict: the same parser and caps as reading the file.
bool readerAccepts(const char* rootTag, const juce::String& text)
{
    const auto doc = parseUtf8XmlSafely(text.toRawUTF8(), text.getNumBytesAsUTF8());
    return doc != nullptr && doc->hasTagName(rootTag);
}

// Which entries the file can hold so that the reader takes it. Normally all of them. Otherwise a value the reader
// refuses even alone (a character XML cannot carry, say) is left out, and of the rest the smallest are kept while
// the file stays within the caps: one huge value never takes the other keys with it.
std::vector<bool> entriesTheReaderTakes(const char* rootTag, const std::vector<StoredValue>& entries)
{
    std::vector<bool> included(entries.size(), true);
    if (readerAccepts(rootTag, documentText(rootTag, entries, included)))
        return included;

    std::vector<size_t> candidates;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        std::vector<bool> alone(entries.size(), false);
        alone[i] = true;
        if (readerAccepts(rootTag, documentText(rootTag, entries, alone)))
            candidates.push_back(i);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&entries](size_t a, size_t b)
                     {
                         const auto size = [](const StoredValue& e)
                         { return e.key.getNumBytesAsUTF8() + (e.value.has_value() ? e.value->getNumBytesAsUTF8() : 0); };
                         return size(entries[a]) < size(entries[b]);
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
        (readerAccepts(rootTag, documentText(rootTag, entries, firstOnes(middle))) ? fits : fails) = middle;
    }
    return firstOnes(fits);
}

// Replaces `destination` whole with a document of `rootTag` holding the entries the reader takes.
PreferencesFileFormat::Written writeDocument(const juce::File& destination, const char* rootTag,
                                             const std::vector<StoredValue>& entries)
{
    // Never a file that the next reader would refuse as a whole.
    PreferencesFileFormat::Written result;
    const auto included = entriesTheReaderTakes(rootTag, entries);
    const auto text = documentText(rootTag, entries, included);
    if (!readerAccepts(rootTag, text))
        return result;

    int error = 0;
    result.written = replaceFileSafely(
        destination, [&text](juce::OutputStream& out) { return out.write(text.toRawUTF8(), text.getNumBytesAsUTF8()); },
        &error);
    // The system will not change the file or its folder, whoever asks (immutable, a read-only mount).
    result.refused = !result.written && (error == EPERM || error == EROFS);
    for (size_t i = 0; i < entries.size(); ++i)
        if (!included[i])
            result.leftOut.add(entries[i].key);
    return result;
}
} // namespace

PreferencesFileFormat::ScopedReadFailureForTesting::ScopedReadFailureForTesting(int error)
    : previous(readFailureForTesting.exchange(error))
{
}

PreferencesFileFormat::ScopedReadFailureForTesting::~ScopedReadFailureForTesting()
{
    readFailureForTesting = previous;
}

PreferencesFileFormat::ScopedReadHoldForTesting::ScopedReadHoldForTesting()
{
    ++readHoldsForTesting;
}

PreferencesFileFormat::ScopedReadHoldForTesting::~ScopedReadHoldForTesting()
{
    --readHoldsForTesting;
}

bool PreferencesFileFormat::ScopedReadHoldForTesting::isHoldingARead()
{
    return holdingAReadForTesting;
}

PreferencesFileFormat::Read PreferencesFileFormat::read(const juce::File& file)
{
    return readStoredValues(file);
}


PreferencesFileFormat::Written PreferencesFileFormat::write(const juce::File& destination,
                                                            const juce::StringPairArray& values)
{
    std::vector<StoredValue> entries;
    for (int i = 0; i < values.size(); ++i)
        entries.push_back({values.getAllKeys()[i], values.getAllValues()[i], {}});
    return writeDocument(destination, fileTag, entries);
}

PreferencesFileFormat::Written PreferencesFileFormat::write(const juce::File& destination, const Stamped& stamped)
{
    std::vector<StoredValue> entries;
    for (int i = 0; i < stamped.values.size(); ++i)
    {
        const auto& key = stamped.values.getAllKeys()[i];
        entries.push_back({key, stamped.values.getAllValues()[i], stamped.stampOf(key)});
    }
    // The latest removals, after the values.
    std::vector<StoredValue> removed;
    for (const auto& [key, stamp] : stamped.stamps)
        if (!stamped.values.containsKey(key) && stamp.isKnown())
            removed.push_back({key, std::nullopt, stamp});
    std::sort(removed.begin(), removed.end(), [](const StoredValue& a, const StoredValue& b) { return b.stamp < a.stamp; });
    if (removed.size() > maxRemovedKept)
        removed.resize(maxRemovedKept);
    entries.insert(entries.end(), removed.begin(), removed.end());
    return writeDocument(destination, fileTag, entries);
}

PreferencesFileFormat::Written PreferencesFileFormat::writeChanges(const juce::File& destination,
                                                                   const Changes& changes)
{
    std::vector<StoredValue> entries;
    for (const auto& change : changes)
        entries.push_back({change.first, change.second, change.stamp});
    return writeDocument(destination, changesTag, entries);
}

std::optional<PreferencesFileFormat::Changes> PreferencesFileFormat::readChanges(const juce::File& file, bool* refused)
{
    const auto read = readDocument(file, changesTag);
    if (refused != nullptr)
        *refused = read.result == StoredValues::Result::refused;
    if (read.doc == nullptr)
        return std::nullopt;
    const auto written = read.written;
    Changes changes;
    for (auto* e : read.doc->getChildWithTagNameIterator(valueTag))
        if (const auto name = e->getStringAttribute(nameAttribute); name.isNotEmpty())
        {
            const auto stamp = ChangeStamp::fromText(e->getStringAttribute(changedAttribute));
            changes.emplace_back(name,
                                 e->hasAttribute(removedAttribute) ? std::nullopt
                                                                   : std::optional<juce::String>(valueText(*e)),
                                 stamp.has_value() ? *stamp : written);
        }
    return changes;
}

//==============================================================================
PreferencesFileFormat::ChangeStamp PreferencesFileFormat::ChangeStamp::now()
{
    // Never the same or earlier than this process's last stamp: changes made one after the other keep their order
    // within the microsecond, and when the clock is set back.
    static std::atomic<std::int64_t> last{0};
    timespec time{};
    ::clock_gettime(CLOCK_REALTIME, &time);
    const std::int64_t clock = (std::int64_t)time.tv_sec * 1000000 + time.tv_nsec / 1000;
    auto previous = last.load();
    std::int64_t stamp = 0;
    do
        stamp = std::max(clock, previous + 1);
    while (!last.compare_exchange_weak(previous, stamp));
    return {stamp, (std::uint32_t)::getpid()};
}

std::optional<PreferencesFileFormat::ChangeStamp> PreferencesFileFormat::ChangeStamp::fromText(const juce::String& text)
{
    // "<microseconds>.<process>", both decimal digits only.
    const auto dot = text.indexOfChar('.');
    if (dot <= 0 || dot > 19 || text.length() - dot - 1 > 10 || text.length() - dot - 1 < 1)
        return std::nullopt;
    const auto digitsOnly = [](const juce::String& part) { return part.containsOnly("0123456789"); };
    const auto micros = text.substring(0, dot), origin = text.substring(dot + 1);
    if (!digitsOnly(micros) || !digitsOnly(origin))
        return std::nullopt;
    const auto originValue = origin.getLargeIntValue();
    if (originValue > 0xffffffffLL || micros.getLargeIntValue() < 0)
        return std::nullopt;
    return ChangeStamp{micros.getLargeIntValue(), (std::uint32_t)originValue};
}

juce::String PreferencesFileFormat::ChangeStamp::toText() const
{
    return juce::String(micros) + "." + juce::String((juce::int64)origin);
}

PreferencesFileFormat::ChangeStamp PreferencesFileFormat::Stamped::stampOf(const juce::String& key) const
{
    const auto found = stamps.find(key);
    return found != stamps.end() ? found->second : ChangeStamp{};
}

bool PreferencesFileFormat::Stamped::takeIfNewer(const Change& change)
{
    // Unstamped on both sides (values from nowhere the program stamps): the change is the later word.
    const auto now = stampOf(change.first);
    if (!(now < change.stamp) && (now.isKnown() || change.stamp.isKnown()))
        return false;
    if (change.second.has_value())
        values.set(change.first, *change.second);
    else
        values.remove(juce::StringRef(change.first));
    stamps[change.first] = change.stamp;
    return true;
}

int PreferencesFileFormat::Stamped::takeNewer(const Changes& changes)
{
    int taken = 0;
    for (const auto& change : changes)
        taken += takeIfNewer(change) ? 1 : 0;
    return taken;
}

std::optional<juce::File> PreferencesFileFormat::setAside(const juce::File& file)
{
    const auto behindLinks = fileReplacedBy(file);
    if (!behindLinks.has_value() || !keepUnreadableFile(*behindLinks))
        return std::nullopt;
    return behindLinks;
}

#include "presets/PreferencesFileFormat.h"

#include "presets/NativePath.h"
#include "presets/ReplaceFileSafely.h"
#include "presets/SafeXml.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <vector>

#include <cerrno>
#include <cstdio>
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

using StoredValues = PreferencesFileFormat::Read;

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

PreferencesFileFormat::ScopedReadFailureForTesting::ScopedReadFailureForTesting(int error)
    : previous(readFailureForTesting.exchange(error))
{
}

PreferencesFileFormat::ScopedReadFailureForTesting::~ScopedReadFailureForTesting()
{
    readFailureForTesting = previous;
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
        entries.push_back({values.getAllKeys()[i], values.getAllValues()[i]});

    // Never a file that the next start would refuse as a whole.
    Written result;
    const auto included = entriesTheReaderTakes(entries);
    const auto text = documentText(entries, included);
    if (!readerAccepts(text))
        return result;

    result.written = replaceFileSafely(destination, [&text](juce::OutputStream& out)
                                       { return out.write(text.toRawUTF8(), text.getNumBytesAsUTF8()); });
    for (size_t i = 0; i < entries.size(); ++i)
        if (!included[i])
            result.leftOut.add(entries[i].key);
    return result;
}

std::optional<juce::File> PreferencesFileFormat::setAside(const juce::File& file)
{
    const auto behindLinks = fileReplacedBy(file);
    if (!behindLinks.has_value() || !keepUnreadableFile(*behindLinks))
        return std::nullopt;
    return behindLinks;
}

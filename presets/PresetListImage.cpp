/*
 * Writes a PresetList to one file that other processes can map, and maps such a file back. `write`
 * lays out a header, one fixed-size record per entry in list order, one file-index slot per entry,
 * then the name and path texts; it checksums every word after the header and moves the finished
 * file over the old one. `open` maps the file read-only, and `check` accepts it only when the
 * header, library key, hash probe, sizes and checksum agree, every record's texts lie within the
 * texts and every slot's place is below the count. `entry` and `slot` then read records by place,
 * and the string views they return point into the mapping, so they last as long as the image.
 */
#include "presets/PresetListImage.h"

#include "presets/PathBelowFolder.h"
#include "presets/PresetList.h"
#include "presets/PresetWalkLease.h"

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// The file's layout, in this machine's byte order: a header, the entries in the list's order, the file index, then
// the texts. Every part starts on 8 bytes, and the file is a whole number of 8-byte words.
constexpr char imageMagic[8] = {'W', 'U', 'M', 'P', 'L', 'I', 'S', 'T'};
// An image of any other layout version fails `check`, so it is ignored rather than misread.
constexpr std::uint32_t imageLayoutVersion = 1;

struct ImageHeader
{
    char imageMagic[8];
    std::uint32_t version;
    std::uint32_t headerSize;
    std::uint64_t libraryKey;
    std::uint64_t imageHashProbe;
    std::uint64_t digest;
    std::uint64_t count;
    std::uint64_t complete;
    std::uint64_t textSize;
    std::uint64_t totalSize;
    std::uint64_t checksum; // of every word after it
};

// `nameAt` and `pathAt` are byte offsets into the texts; the path is relative to the preset folder
// of the entry's origin. The stamp fields hold the values' file stamp only when `imageValuesFlag`
// is set, and are zero otherwise.
struct ImageEntry
{
    std::uint32_t nameAt, nameSize, pathAt, pathSize;
    std::uint32_t folderSize; // the path's first bytes, up to its last "/"
    std::uint32_t flags;
    std::uint64_t device, inode;
    std::int64_t size, modifiedNs, changedNs;
};

// One per entry: the hash of the entry's whole path and its place in the list, kept in the order
// `fileSlots` gives.
struct ImageSlot
{
    std::uint64_t hash, place;
};

// `check` refuses a record with any other bit set.
constexpr std::uint32_t imageFactoryFlag = 1, imageValuesFlag = 2;

// With the header 8-aligned and each part a whole number of words, every part starts on 8 bytes
// and the checksum can run over whole words.
static_assert(sizeof(ImageHeader) % 8 == 0 && sizeof(ImageEntry) % 8 == 0 && sizeof(ImageSlot) % 8 == 0);

// The file index holds the hashes of the paths as this program's build makes them (std::hash): an image written by
// a build that hashes otherwise is not used.
std::uint64_t imageHashProbe()
{
    // Worked out once per process and compared with the header's, so an image whose slot hashes
    // came from a different std::hash is refused.
    static const auto probe =
        static_cast<std::uint64_t>(std::hash<std::string_view>{}(std::string_view("WUMP preset list")));
    return probe;
}

// Four words at a time in four sums, so that the check of an image of 100,000 presets is a pass at memory speed.
std::uint64_t imageChecksumOf(const unsigned char* from, size_t words)
{
    // Four independent sums let the four lanes run side by side.
    std::uint64_t sums[4] = {0x84222325cbf29ce4ull, 0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full,
                             0x165667b19e3779f9ull};
    const auto add = [](std::uint64_t& sum, std::uint64_t word)
    {
        sum = (sum ^ word) * 0x100000001b3ull;
        sum ^= sum >> 31;
    };
    size_t i = 0;
    for (; i + 4 <= words; i += 4)
    {
        std::uint64_t four[4];
        // Copied out rather than read through a cast, so no aligned read of the mapping is needed.
        std::memcpy(four, from + i * 8, sizeof(four));
        for (int lane = 0; lane < 4; ++lane)
            add(sums[lane], four[lane]);
    }
    // The last one to three words all go into the first lane.
    for (; i < words; ++i)
    {
        std::uint64_t word;
        std::memcpy(&word, from + i * 8, 8);
        add(sums[0], word);
    }
    // Starting from the word count and folding the lanes in in order makes both the length and the
    // lane order count.
    std::uint64_t sum = words;
    for (const auto lane : sums)
        add(sum, lane);
    return sum;
}

// A root ending in "/" keeps a sibling folder from passing the prefix test: "/a/User" becomes
// "/a/User/", so "/a/UserOld/x" is not taken as below it. An empty path becomes "/", which `write`
// refuses.
std::string folderWithSlash(const juce::File& folder)
{
    auto path = folder.getFullPathName().toStdString();
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// The unfinished files of writers of this image that have ended (killed mid-write): "<image>.new-<pid>-<n>".
void takeAwayUnfinished(const juce::File& image)
{
    const auto prefix = image.getFileName() + ".new-";
    for (const auto& entry : juce::RangedDirectoryIterator(image.getParentDirectory(), false, prefix + "*",
                                                           juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        // For "<image>.new-1234-99" the text after the prefix is "1234-99", and the part before
        // its first "-" is "1234".
        const auto pid =
            entry.getFile().getFileName().substring(prefix.length()).upToFirstOccurrenceOf("-", false, false);
        if (!pid.containsOnly("0123456789") || pid.isEmpty())
            continue;
        // Signal 0 only tests whether the process exists; the file goes only on ESRCH, so a live
        // writer, or one this process may not signal (EPERM), keeps its file.
        if (::kill(static_cast<pid_t>(pid.getLargeIntValue()), 0) != 0 && errno == ESRCH && !entry.isDirectory())
            ::unlink(entry.getFile().getFullPathName().toRawUTF8());
    }
}

void padToWords(std::string& bytes)
{
    // Pads with zero bytes up to the next word: a size of 13 gets 3 more, a size of 16 none.
    bytes.append((8 - bytes.size() % 8) % 8, '\0');
}
} // namespace

// One image per library key, beside the index file.
juce::File PresetListImage::fileFor(const juce::File& index, std::uint64_t libraryKey)
{
    return index.getSiblingFile("preset-list-" + PresetWalkLease::keyText(libraryKey) + ".image");
}

bool PresetListImage::write(const juce::File& file, std::uint64_t libraryKey, const PresetList& list,
                            std::uint64_t digest, const juce::File& factoryFolder, const juce::File& userFolder)
{
    const auto factoryRoot = folderWithSlash(factoryFolder), userRoot = folderWithSlash(userFolder);
    std::vector<ImageEntry> records;
    records.reserve(static_cast<size_t>(list.size()));
    std::string text;
    text.reserve(static_cast<size_t>(list.size()) * 64);
    const auto put = [&text](std::string_view value)
    {
        const auto at = static_cast<std::uint32_t>(text.size());
        text.append(value);
        return at;
    };
    for (const auto& entry : list.entries())
    {
        const auto& root = entry.isFactory ? factoryRoot : userRoot;
        const auto whole = std::string_view(entry.file.getFullPathName().toRawUTF8());
        // A root of "/" or an entry outside its origin's folder means no image is written at all.
        if (root.size() < 2 || whole.substr(0, root.size()) != root)
            return false;
        const auto path = whole.substr(root.size());
        const auto slash = path.rfind('/');
        const auto folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
        // The folder stored for the entry must be exactly the path up to its last "/", since
        // `entry` rebuilds it from `folderSize` alone.
        if (!isPathBelowFolder(path) || folder != std::string_view(entry.folder.toRawUTF8()))
            return false;
        ImageEntry record{};
        record.nameAt = put(entry.name.toRawUTF8());
        // The byte length of the name's UTF-8, taken from how far the texts grew.
        record.nameSize = static_cast<std::uint32_t>(text.size() - record.nameAt);
        record.pathAt = put(path);
        record.pathSize = static_cast<std::uint32_t>(path.size());
        record.folderSize = static_cast<std::uint32_t>(folder.size());
        // `record{}` starts at zero, so an entry without values leaves a zero stamp.
        record.flags = (entry.isFactory ? imageFactoryFlag : 0) | (entry.values != nullptr ? imageValuesFlag : 0);
        if (entry.values != nullptr)
        {
            const auto& stamp = entry.values->stamp();
            record.device = stamp.device;
            record.inode = stamp.inode;
            record.size = stamp.size;
            record.modifiedNs = stamp.modifiedNs;
            record.changedNs = stamp.changedNs;
        }
        records.push_back(record);
        // Offsets are 32-bit; stopping before the texts reach 2^31 bytes keeps every `nameAt` and
        // `pathAt` within range.
        if (text.size() >= (std::uint64_t{1} << 31))
            return false;
    }

    ImageHeader header{};
    std::memcpy(header.imageMagic, imageMagic, sizeof(imageMagic));
    header.version = imageLayoutVersion;
    header.headerSize = sizeof(ImageHeader);
    header.libraryKey = libraryKey;
    header.imageHashProbe = imageHashProbe();
    header.digest = digest;
    header.count = records.size();
    header.complete = list.isComplete() ? 1 : 0;
    header.textSize = text.size();

    // Zeroed room for the header, filled last, once the size and checksum are known.
    std::string bytes(sizeof(ImageHeader), '\0');
    bytes.reserve(sizeof(ImageHeader) + records.size() * (sizeof(ImageEntry) + sizeof(ImageSlot)) + text.size() + 8);
    bytes.append(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(ImageEntry));
    for (const auto& [hash, place] : list.fileSlots())
    {
        const ImageSlot slot{static_cast<std::uint64_t>(hash), static_cast<std::uint64_t>(place)};
        bytes.append(reinterpret_cast<const char*>(&slot), sizeof(slot));
    }
    bytes.append(text);
    padToWords(bytes);
    // The same bound `open` applies, so an image too large to open is never written.
    if (static_cast<std::int64_t>(bytes.size()) > maxBytes)
        return false;
    header.totalSize = bytes.size();
    // After padding, the size is a whole number of words, so the division is exact. The checksum
    // covers records, slots and texts but no header field.
    header.checksum = imageChecksumOf(reinterpret_cast<const unsigned char*>(bytes.data()) + sizeof(ImageHeader),
                                      (bytes.size() - sizeof(ImageHeader)) / 8);
    std::memcpy(bytes.data(), &header, sizeof(header));

    // Into a file of its own, moved into place once whole: a process that maps the image meanwhile keeps the one it
    // mapped, and one killed mid-write leaves the last image as it was (and its unfinished file, taken away here by
    // the next write once that process is gone).
    takeAwayUnfinished(file);
    const auto target = file.getFullPathName().toStdString();
    // Matches the pattern `takeAwayUnfinished` looks for, and the random part keeps two writes
    // from one process apart.
    const auto temporary = target + ".new-" + std::to_string(::getpid()) + "-" +
                           std::to_string(juce::Random::getSystemRandom().nextInt64() & 0xffffffffff);
    // O_EXCL fails if the name already exists, and O_NOFOLLOW refuses a link placed there.
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    size_t written = 0;
    // Retries on EINTR and continues after a partial write; a zero result or another error stops
    // the loop, and the size test below then fails.
    while (written < bytes.size())
    {
        const auto n = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    const auto closed = ::close(descriptor) == 0;
    struct stat there
    {
    };
    // lstat sees a link itself, so a link or folder standing at the target is not renamed over; a
    // missing target is not in the way.
    const auto inTheWay = ::lstat(target.c_str(), &there) == 0 && !S_ISREG(there.st_mode);
    // On any failure the temporary goes and the previous image stays as it was.
    if (written != bytes.size() || !closed || inTheWay || ::rename(temporary.c_str(), target.c_str()) != 0)
    {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::shared_ptr<const PresetListImage> PresetListImage::open(const juce::File& file, std::uint64_t libraryKey)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return nullptr;
    // Never through a link, and never waiting on something that is no plain file.
    const int descriptor = ::open(path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return nullptr;
    struct stat status
    {
    };
    // The same size limits `check` relies on: at least a header, at most `maxBytes`, and a whole
    // number of words.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size < static_cast<off_t>(sizeof(ImageHeader)) || status.st_size > maxBytes ||
        status.st_size % 8 != 0)
    {
        ::close(descriptor);
        return nullptr;
    }
    const auto size = static_cast<size_t>(status.st_size);
    // The mapping stays valid after the descriptor is closed.
    auto* at = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
    ::close(descriptor);
    if (at == MAP_FAILED)
        return nullptr;
    std::shared_ptr<PresetListImage> image(new PresetListImage());
    image->bytes = static_cast<const unsigned char*>(at);
    image->mapped = size;
    // A refused image is released here, and its destructor unmaps it.
    if (!image->check(libraryKey))
        return nullptr;
    return image;
}

PresetListImage::~PresetListImage()
{
    // `bytes` is null only if the image was never mapped.
    if (bytes != nullptr)
        ::munmap(const_cast<unsigned char*>(bytes), mapped);
}

bool PresetListImage::check(std::uint64_t libraryKey)
{
    ImageHeader header;
    std::memcpy(&header, bytes, sizeof(header));
    // `complete` must be exactly 0 or 1.
    if (std::memcmp(header.imageMagic, imageMagic, sizeof(imageMagic)) != 0 || header.version != imageLayoutVersion ||
        header.headerSize != sizeof(ImageHeader) || header.libraryKey != libraryKey ||
        header.imageHashProbe != imageHashProbe() || header.totalSize != mapped || header.complete > 1)
        return false;
    const auto room = mapped - sizeof(ImageHeader);
    // Each entry needs a record (64 bytes) and a slot (16). Dividing instead of multiplying avoids
    // overflow: with 960 bytes after the header, the count can be at most 12.
    if (header.count > room / (sizeof(ImageEntry) + sizeof(ImageSlot)))
        return false;
    const auto textAt = sizeof(ImageHeader) + header.count * (sizeof(ImageEntry) + sizeof(ImageSlot));
    // The texts must fill the rest up to the last word: with 2 entries the texts start at 80 + 160
    // = 240, and 13 bytes of text give (253 + 7) / 8 * 8 = 256, which must equal the mapped size.
    if (header.textSize > mapped - textAt || (textAt + header.textSize + 7) / 8 * 8 != mapped)
        return false;
    // `room` is a whole number of words, because the mapping and the 80-byte header both are.
    if (imageChecksumOf(bytes + sizeof(ImageHeader), room / 8) != header.checksum)
        return false;

    // Set before the record loop, which reads `text` and `textSize`.
    count = static_cast<size_t>(header.count);
    complete = header.complete != 0;
    listDigest = header.digest;
    entries = bytes + sizeof(ImageHeader);
    slots = entries + count * sizeof(ImageEntry);
    text = reinterpret_cast<const char*>(bytes + textAt);
    textSize = static_cast<size_t>(header.textSize);

    // Every text within the texts, and every path one a walk could list, before any entry is made of them.
    for (size_t place = 0; place < count; ++place)
    {
        ImageEntry record;
        std::memcpy(&record, entries + place * sizeof(ImageEntry), sizeof(record));
        // Added in 64 bits so that a large offset plus a size cannot wrap past the check.
        if (std::uint64_t{record.nameAt} + record.nameSize > textSize ||
            std::uint64_t{record.pathAt} + record.pathSize > textSize ||
            (record.flags & ~(imageFactoryFlag | imageValuesFlag)) != 0)
            return false;
        const auto path = std::string_view(text + record.pathAt, record.pathSize);
        const auto slash = path.rfind('/');
        // A folder size other than the last slash's offset (or 0 when there is none), or a NUL
        // inside a name, refuses the whole image.
        if (!isPathBelowFolder(path) || record.folderSize != (slash == std::string_view::npos ? 0 : slash) ||
            std::string_view(text + record.nameAt, record.nameSize).find('\0') != std::string_view::npos)
            return false;
    }
    for (size_t index = 0; index < count; ++index)
    {
        ImageSlot slot;
        std::memcpy(&slot, slots + index * sizeof(ImageSlot), sizeof(slot));
        // Only the places are checked here; the hashes are taken as written.
        if (slot.place >= count)
            return false;
    }
    return true;
}

// `place` must be below `count`: nothing here checks it.
PresetListImage::Entry PresetListImage::entry(size_t place) const
{
    ImageEntry record;
    std::memcpy(&record, entries + place * sizeof(ImageEntry), sizeof(record));
    Entry entry;
    entry.name = std::string_view(text + record.nameAt, record.nameSize);
    entry.path = std::string_view(text + record.pathAt, record.pathSize);
    entry.folder = entry.path.substr(0, record.folderSize);
    entry.isFactory = (record.flags & imageFactoryFlag) != 0;
    entry.hasValues = (record.flags & imageValuesFlag) != 0;
    // The stamp is read even when `hasValues` is false; then it is the writer's zeros.
    entry.stamp = FileStamp{record.device, record.inode, record.size, record.modifiedNs, record.changedNs};
    return entry;
}

// `index` must be below `count`; it returns the slot's hash and the place it points to.
std::pair<std::uint64_t, size_t> PresetListImage::slot(size_t index) const
{
    ImageSlot slot;
    std::memcpy(&slot, slots + index * sizeof(ImageSlot), sizeof(slot));
    return {slot.hash, static_cast<size_t>(slot.place)};
}

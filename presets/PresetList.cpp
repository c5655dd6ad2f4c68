/*
 * Holds the presets in list order together with a file index, kept sorted by a hash of each file's
 * path and then the path, that finds an entry's place from its file. Derived lists (withEntry,
 * without, withValues) start from the copying constructor, which shares the storage of `from`,
 * then use take and put, which keep the two sequences in step. A list made by fromImage makes its
 * entries chunk by chunk only when they are asked for. Until it is edited, it answers lookups and
 * comparisons from the image's own file index and digest. Menu shapes made for a list are kept
 * under a lock in `kept`, so copies that share `kept` share them.
 */
#include "presets/PresetList.h"

#include "presets/PresetListImage.h"
#include "presets/PresetListOrder.h"
#include "presets/PresetMenuShape.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace
{
// Of the path's bytes as they lie in the string: a large list's index is made without decoding every path a
// character at a time.
size_t hashOfFile(const juce::File& file)
{
    // Only the bytes up to the first zero byte are hashed, so two File objects with the same full
    // path text always get the same hash. indexOfFile compares this value with the image's slot
    // hashes, so those slots must be hashed the same way.
    const auto& path = file.getFullPathName();
    const auto* bytes = path.toRawUTF8();
    return std::hash<std::string_view>{}(std::string_view(bytes, std::strlen(bytes)));
}

// What a list shows and what its entries were read from: each entry's file and origin, and the stamp of the file
// its values were read from, in order, and whether the list is whole (see PresetList::digest).
template <typename Entries> std::uint64_t digestOfEntries(const Entries& entries, bool whole)
{
    // Each value is xored in, multiplied and has its high half folded into the low half, so the
    // result depends on the order of the values and not only on which values there are.
    std::uint64_t hash = 0x9e3779b97f4a7c15ull;
    const auto mix = [&hash](std::uint64_t value)
    {
        hash = (hash ^ value) * 0xff51afd7ed558ccdull;
        hash ^= hash >> 32;
    };
    const auto text = [&mix](const juce::String& value)
    { mix(std::hash<std::string_view>{}(std::string_view(value.toRawUTF8()))); };
    // The count and the completeness go in first, so two lists that differ only in length or in
    // being whole give different digests.
    mix(static_cast<std::uint64_t>(entries.size()));
    mix(whole ? 1 : 0);
    for (const auto& entry : entries)
    {
        text(entry.file.getFullPathName());
        mix(entry.isFactory ? 1 : 0);
        // An entry without values mixes in a single zero where an entry with values mixes in its
        // five stamp fields.
        if (entry.values == nullptr)
        {
            mix(0);
            continue;
        }
        const auto& stamp = entry.values->stamp();
        mix(stamp.device);
        mix(stamp.inode);
        mix(static_cast<std::uint64_t>(stamp.size));
        mix(static_cast<std::uint64_t>(stamp.modifiedNs));
        mix(static_cast<std::uint64_t>(stamp.changedNs));
    }
    return hash;
}

// Compared ignoring case, so "init" and "Init" also rank first.
bool isNamedInit(const juce::String& name)
{
    return name.equalsIgnoreCase("INIT");
}

// How an entry stands against the entries of a name ignoring case of one origin, in the list's order (INIT first,
// factory before user, then the name ignoring case): below zero before them, zero among them.
int orderAgainstName(const PresetEntry& listed, bool nameIsInit, bool isFactory, const juce::String& name)
{
    // For example, with name "Bass" and isFactory false: a listed factory "Lead" gives -1
    // (before), a listed user "bass" gives 0 and a listed user "Pad" gives a positive value
    // (after).
    if (const auto listedIsInit = isNamedInit(listed.name); listedIsInit != nameIsInit)
        return listedIsInit ? -1 : 1;
    if (listed.isFactory != isFactory)
        return listed.isFactory ? -1 : 1;
    return listed.name.compareIgnoreCase(name);
}
} // namespace

// The key copies everything but the values, so the file index does not change when only an entry's
// values change.
PresetList::FileSlot PresetList::slotOf(const PresetEntry& entry)
{
    return {hashOfFile(entry.file), PresetEntry{entry.name, nullptr, entry.isFactory, entry.file, entry.folder}};
}

bool PresetList::slotOrder(const FileSlot& a, const FileSlot& b)
{
    // Ties in hash are broken by the path text, so different files with one hash keep a fixed
    // order, and slotOfFile scans every slot of that hash.
    return a.hash != b.hash ? a.hash < b.hash : a.key.file.getFullPathName() < b.key.file.getFullPathName();
}

namespace
{
// The file index of entries in order, as (hash, place) sorted as slotOrder sorts: as places and hashes first (a
// large list's entries are not moved about).
template <typename Entries> std::vector<std::pair<size_t, size_t>> sortedByFile(const Entries& inOrder)
{
    // Only (hash, place) pairs are sorted, and the path text is read only to break ties, so the
    // entries themselves are neither copied nor moved while sorting.
    std::vector<std::pair<size_t, size_t>> hashes; // hash, place
    hashes.reserve(inOrder.size());
    for (size_t place = 0; place < inOrder.size(); ++place)
        hashes.emplace_back(hashOfFile(inOrder[place].file), place);
    std::sort(hashes.begin(), hashes.end(),
              [&inOrder](const auto& a, const auto& b)
              {
                  return a.first != b.first ? a.first < b.first
                                            : inOrder[a.second].file.getFullPathName() <
                                                  inOrder[b.second].file.getFullPathName();
              });
    return hashes;
}
} // namespace

// The file index is built from inOrder before inOrder is moved into list, because sortedByFile and
// the loop below both read inOrder.
PresetList::PresetList(std::vector<PresetEntry> inOrder, bool complete, unsigned long generation)
    : whole(complete), shownGeneration(generation)
{
    const auto hashes = sortedByFile(inOrder);
    std::vector<FileSlot> slots;
    slots.reserve(inOrder.size());
    for (const auto& [hash, place] : hashes)
    {
        const auto& entry = inOrder[place];
        slots.push_back({hash, PresetEntry{entry.name, nullptr, entry.isFactory, entry.file, entry.folder}});
    }
    list = Entries(std::move(inOrder));
    byFile = SharedChunks<FileSlot>(std::move(slots));
}

size_t PresetList::slotOfFile(const juce::File& file) const
{
    const auto hash = hashOfFile(file);
    // Starts at the first slot whose hash is not below the file's hash and walks the slots of that
    // hash, comparing files. It returns size() when none matches.
    for (auto i = byFile.firstWhere([hash](const FileSlot& slot) { return slot.hash >= hash; });
         i < byFile.size() && byFile[i].hash == hash; ++i)
        if (byFile[i].key.file == file)
            return i;
    return byFile.size();
}

int PresetList::indexOfFile(const juce::File& file) const
{
    // The default File is never listed.
    if (file == juce::File())
        return -1;
    // The copying constructor leaves imageIndex and imageDigest out of its initializer, so a
    // derived list does not take them from `from` and looks entries up through byFile instead.
    if (imageIndex != nullptr)
    {
        // The file index is still the image's: looked up there, and only the entry found is made.
        const auto hash = static_cast<std::uint64_t>(hashOfFile(file));
        size_t low = 0, high = imageIndex->size();
        while (low < high)
        {
            // This is a lower-bound search: it ends at the first image slot whose hash is not
            // below the file's hash.
            const auto middle = low + (high - low) / 2;
            if (imageIndex->slot(middle).first < hash)
                low = middle + 1;
            else
                high = middle;
        }
        // A place is taken only if it lies within the list and its entry is that file. Only the
        // one entry looked at is made.
        for (auto i = low; i < imageIndex->size() && imageIndex->slot(i).first == hash; ++i)
            if (const auto place = imageIndex->slot(i).second; place < list.size() && list[place].file == file)
                return static_cast<int>(place);
        return -1;
    }
    const auto slot = slotOfFile(file);
    if (slot >= byFile.size())
        return -1;
    // The slot's key ranks like the entry, so placeFor lands on the entry's place. The file check
    // below rejects a place that holds another entry that ties with it.
    const auto place = static_cast<size_t>(placeFor(byFile[slot].key));
    return place < list.size() && list[place].file == file ? static_cast<int>(place) : -1;
}

std::pair<size_t, size_t> PresetList::rangeNamed(const juce::String& name, bool isFactory) const
{
    const auto isInit = isNamedInit(name);
    // first is the first entry that does not rank before this name and origin, and last is the
    // first that ranks after it, so [first, last) holds the entries of that name, ignoring case,
    // from that origin.
    const auto first = list.firstWhere([&](const PresetEntry& listed)
                                       { return orderAgainstName(listed, isInit, isFactory, name) >= 0; });
    const auto last = list.firstWhere([&](const PresetEntry& listed)
                                      { return orderAgainstName(listed, isInit, isFactory, name) > 0; });
    // The max keeps the range from being reversed if last comes out before first.
    return {first, std::max(first, last)};
}

std::vector<int> PresetList::placesNamed(const juce::String& name) const
{
    std::vector<int> places;
    // An empty name names nothing.
    if (name.isEmpty())
        return places;
    // The factory range is added first, then the user range.
    for (const bool isFactory : {true, false})
    {
        const auto [first, last] = rangeNamed(name, isFactory);
        for (auto place = first; place < last; ++place)
            places.push_back(static_cast<int>(place));
    }
    return places;
}

int PresetList::placeFor(const PresetEntry& entry) const
{
    // The first place whose entry does not come before `entry`. An entry that ties goes at or
    // after this place.
    return static_cast<int>(
        list.firstWhere([&entry](const PresetEntry& listed) { return !PresetListOrder::comesBefore(listed, entry); }));
}

bool PresetList::showsAsSame(const std::vector<PresetEntry>& other) const
{
    // A list taken from an image is told by its digest, without making its entries: the same digest is the same
    // files, origins and order (names and folders follow from the files).
    if (imageDigest.has_value() && other.size() == list.size() && digestOfEntries(other, whole) == *imageDigest)
        return true;
    return std::equal(list.begin(), list.end(), other.begin(), other.end(),
                      [](const PresetEntry& before, const PresetEntry& now)
                      {
                          return before.isFactory == now.isFactory && before.file == now.file &&
                                 before.name == now.name && before.folder == now.folder;
                      });
}

bool PresetList::sameEntries(const PresetList& other) const
{
    // The same object, or storage that shares every chunk, is equal without reading any entry.
    if (&other == this || (other.list.size() == list.size() && other.list.sharesEveryChunkWith(list)))
        return true;
    return std::equal(list.begin(), list.end(), other.list.begin(), other.list.end(),
                      [](const PresetEntry& a, const PresetEntry& b)
                      {
                          // The values are compared as pointers, so values read again give a
                          // difference even if their contents are the same.
                          return a.values == b.values && a.isFactory == b.isFactory && a.file == b.file &&
                                 a.name == b.name && a.folder == b.folder;
                      });
}

void PresetList::take(size_t place)
{
    // The file is read from list[place] before that entry is erased. Without that order the slot
    // could not be found.
    if (const auto slot = slotOfFile(list[place].file); slot < byFile.size())
        byFile.erase(slot);
    list.erase(place);
}

size_t PresetList::put(PresetEntry entry)
{
    auto slot = slotOf(entry);
    // The slot goes before the first kept slot that it orders before, so byFile stays sorted by
    // slotOrder.
    byFile.insert(byFile.firstWhere([&slot](const FileSlot& kept) { return slotOrder(slot, kept); }), std::move(slot));
    // After every entry it does not come before, as a walk's sort leaves entries that tie.
    const auto place =
        list.firstWhere([&entry](const PresetEntry& listed) { return PresetListOrder::comesBefore(entry, listed); });
    // Returns the place where the entry went, which withEntry hands back to its caller.
    list.insert(place, std::move(entry));
    return place;
}

std::optional<std::pair<PresetList, int>> PresetList::withEntry(PresetEntry entry, const std::vector<int>& alsoGoes,
                                                                unsigned long generation) const
{
    // Only the entries of its file and of its name are looked at.
    std::vector<int> going;
    going.reserve(alsoGoes.size() + 2);
    // Places outside the list are ignored.
    for (const auto place : alsoGoes)
        if (juce::isPositiveAndBelow(place, size()))
            going.push_back(place);
    for (const auto place : placesNamed(entry.name))
    {
        const auto& listed = list[static_cast<size_t>(place)];
        // A factory entry is not added while a user preset of its name holds another file, and the
        // caller gets nothing. A user entry removes the factory entries of its name.
        if (entry.isFactory && !listed.isFactory && listed.file != entry.file)
            return std::nullopt; // hidden behind a user preset of its name
        if (!entry.isFactory && listed.isFactory)
            going.push_back(place);
    }
    // The entry's own file also goes from its old place, so a file whose name changed is moved,
    // not listed twice.
    if (const auto same = indexOfFile(entry.file); same >= 0)
        going.push_back(same);
    // A place named twice, for example in alsoGoes and as the same file, is taken only once.
    std::sort(going.begin(), going.end());
    going.erase(std::unique(going.begin(), going.end()), going.end());

    // Shares the list's storage, then takes the places from the last to the first.
    PresetList result(*this, generation);
    // From the last, so the places of the others stand.
    for (auto place = going.rbegin(); place != going.rend(); ++place)
        result.take(static_cast<size_t>(*place));
    const auto index = static_cast<int>(result.put(std::move(entry)));
    return std::make_pair(std::move(result), index);
}

PresetList PresetList::without(int place, bool complete, unsigned long generation) const
{
    PresetList result(*this, generation);
    result.whole = complete;
    if (juce::isPositiveAndBelow(place, size()))
        result.take(static_cast<size_t>(place));
    return result;
}

// Only the entry's values change. Its slot key holds no values, so byFile is left alone.
PresetList PresetList::withValues(int place, std::shared_ptr<const PresetValues> values,
                                  unsigned long generation) const
{
    // The names and files stay: so does the index.
    PresetList result(*this, generation);
    if (juce::isPositiveAndBelow(place, size()))
    {
        auto entry = list[static_cast<size_t>(place)];
        entry.values = std::move(values);
        result.list.replace(static_cast<size_t>(place), std::move(entry));
    }
    return result;
}

PresetList::PresetList(const PresetList& from, unsigned long generation)
    : list(from.list), whole(from.whole), shownGeneration(generation), byFile(from.byFile)
{
}

std::shared_ptr<const PresetMenuShape> PresetList::menuShape(int rowsPerLevel, int rowsAtTop) const
{
    // Without `kept`, no shapes are kept and none are found.
    if (kept == nullptr)
        return nullptr;
    const std::lock_guard<std::mutex> guard(kept->lock);
    for (const auto& shape : kept->shapes)
        if (shape->isFor(rowsPerLevel, rowsAtTop))
            return shape;
    return nullptr;
}

std::shared_ptr<const PresetMenuShape> PresetList::latestMenuShape() const
{
    if (kept == nullptr)
        return nullptr;
    const std::lock_guard<std::mutex> guard(kept->lock);
    return kept->shapes.empty() ? nullptr : kept->shapes.back();
}

void PresetList::keepMenuShape(std::shared_ptr<const PresetMenuShape> shape) const
{
    // A few scales' worth: a user who tries the scales keeps no shape of each for as long as the list stands.
    constexpr size_t keptAtMost = 3;
    if (kept == nullptr || shape == nullptr)
        return;
    // Declared before the lock guard, so the guard is released first and the oldest shape is
    // released after the lock, outside it.
    std::shared_ptr<const PresetMenuShape> dropped;
    const std::lock_guard<std::mutex> guard(kept->lock);
    auto& shapes = kept->shapes;
    // Any shape for the same rows per level and rows at top is replaced, so each size is kept at
    // most once. The newest goes last, which is the one latestMenuShape gives.
    shapes.erase(std::remove_if(shapes.begin(), shapes.end(),
                                [&](const auto& old) { return old->isFor(shape->getRowsPerLevel(), shape->getRowsAtTop()); }),
                 shapes.end());
    if (shapes.size() >= keptAtMost)
    {
        dropped = std::move(shapes.front());
        shapes.erase(shapes.begin());
    }
    shapes.push_back(std::move(shape));
}

std::uint64_t PresetList::digest() const
{
    // An image's digest stands until the list is edited. A derived list computes its digest from
    // its entries.
    return imageDigest.has_value() ? *imageDigest : digestOfEntries(list, whole);
}

std::vector<std::pair<size_t, size_t>> PresetList::fileSlots() const
{
    // Sorted again from the entries on every call; nothing of it is kept.
    return sortedByFile(list);
}

PresetList PresetList::fromImage(std::shared_ptr<const PresetListImage> image, ImageOrigins origins,
                                 unsigned long generation)
{
    PresetList made;
    made.whole = image->isComplete();
    made.shownGeneration = generation;
    made.imageDigest = image->digest();
    made.imageIndex = image;
    const auto count = image->size();
    // An empty image gives a list with no entries, but still with the image's completeness, digest
    // and index.
    if (count == 0)
        return made;

    const auto shared = std::make_shared<const ImageOrigins>(std::move(origins));
    // Ensures a trailing "/" so that root plus the image's path joins into a full path. An empty
    // folder gives "/".
    const auto rootOf = [](const juce::File& folder)
    {
        auto root = folder.getFullPathName().toStdString();
        if (root.empty() || root.back() != '/')
            root += '/';
        return root;
    };
    // An entry without its values, as the image holds it; the folder text shared with the entry before where it is
    // the same folder.
    struct Maker
    {
        std::shared_ptr<const PresetListImage> image;
        std::shared_ptr<const ImageOrigins> origins;
        std::string factoryRoot, userRoot;
        std::string whole;
        // lastFolder points into the image's text, which stays valid because the Maker holds the
        // image. While consecutive entries name the same folder, one juce::String is handed out
        // for all of them.
        std::string_view lastFolder;
        juce::String folder;
        bool anyFolder = false;

        PresetEntry operator()(const PresetListImage::Entry& entry)
        {
            const auto& root = entry.isFactory ? factoryRoot : userRoot;
            whole.assign(root);
            whole.append(entry.path);
            if (!anyFolder || entry.folder != lastFolder)
            {
                folder = juce::String::fromUTF8(entry.folder.data(), static_cast<int>(entry.folder.size()));
                lastFolder = entry.folder;
                anyFolder = true;
            }
            return {juce::String::fromUTF8(entry.name.data(), static_cast<int>(entry.name.size())), nullptr,
                    entry.isFactory,
                    juce::File::createFileWithoutCheckingPath(
                        juce::String::fromUTF8(whole.data(), static_cast<int>(whole.size()))),
                    folder};
        }
    };
    // The two lambdas capture copies of this maker. Each call copies it again, because operator()
    // changes the folder cache and the captured copy is const.
    const Maker maker{image, shared, rootOf(shared->factoryFolder), rootOf(shared->userFolder), {}, {}, {}, false};

    made.list = Entries(count, std::make_shared<const Entries::Maker>(
                                   [maker](size_t first, size_t size, std::vector<PresetEntry>& into)
                                   {
                                       auto make = maker;
                                       // A first pass counts the entries with values for each
                                       // origin, so each Batch is made once at its full size.
                                       // Index 1 is factory and index 0 is user.
                                       size_t withValues[2] = {0, 0};
                                       for (size_t place = first; place < first + size; ++place)
                                           if (const auto entry = make.image->entry(place); entry.hasValues)
                                               ++withValues[entry.isFactory ? 1 : 0];
                                       // A batch is made only for an origin that has entries with
                                       // values in this chunk.
                                       std::shared_ptr<PresetValues::Batch> batches[2];
                                       const auto& origins = *make.origins;
                                       for (const int factory : {0, 1})
                                           if (withValues[factory] > 0)
                                               batches[factory] = std::make_shared<PresetValues::Batch>(
                                                   factory != 0 ? origins.factoryValues : origins.userValues,
                                                   *origins.table, withValues[factory]);
                                       size_t next[2] = {0, 0};
                                       for (size_t place = first; place < first + size; ++place)
                                       {
                                           const auto entry = make.image->entry(place);
                                           auto made = make(entry);
                                           if (entry.hasValues)
                                           {
                                               const auto factory = entry.isFactory ? 1 : 0;
                                               auto& batch = batches[factory];
                                               // Entries of one origin take successive batch places
                                               // in list order. For example, user entries at places
                                               // 4, 7 and 9 of a chunk take batch places 0, 1 and
                                               // 2.
                                               const auto at = next[factory]++;
                                               batch->set(at, made.file.getFullPathName(), entry.stamp);
                                               made.values = PresetValues::Batch::share(batch, at);
                                           }
                                           into.push_back(std::move(made));
                                       }
                                   }));
    made.byFile = SharedChunks<FileSlot>(
        count, std::make_shared<const SharedChunks<FileSlot>::Maker>(
                   [maker](size_t first, size_t size, std::vector<FileSlot>& into)
                   {
                       auto make = maker;
                       for (size_t index = first; index < first + size; ++index)
                       {
                           // Each image slot names a hash and a place. The slot's key is made from
                           // the entry at that place, so byFile lines up with the image's index.
                           const auto [hash, place] = make.image->slot(index);
                           into.push_back({static_cast<size_t>(hash), make(make.image->entry(place))});
                       }
                   }));
    return made;
}

#pragma once

#include "presets/FileStamp.h"
#include "presets/PresetParameterTable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct XmlOutline;

// What a preset file gives a load and a preset-value query, and nothing else: for each parameter of the
// table, whether the file names it (the first element whose "id" is the parameter's) and the value it gives
// there when that is a finite number; the tags of the root and of those elements (a load hands them on to the
// parameter tree, and a later save writes them); the order in which the file names the parameters where it is
// not the table's; and the stamp of the file as it was read. A preset the program wrote costs some 300 bytes.
//
// Made once per file and process, shared by every instance that lists the file, never changed.
class PresetValues
{
public:
    // What a file's outline gives, read on any thread: the tags as text, for the caller to turn into tree types
    // (juce::Identifier goes through JUCE's one process-wide pool) with asTreeTypes.
    struct Read
    {
        std::shared_ptr<PresetValues> values;
        std::string rootTag;
        // The tag of each element kept, in file order; empty when every one is "PARAM".
        std::vector<std::string> elementTags;
    };
    static Read fromOutline(const XmlOutline& outline, const PresetParameterTable& table, const FileStamp& stamp);

    // The values as bytes for the library's index, and back: what `toBytes` gives, with the stamp the file had and
    // the same table, makes the same values. Bytes that are not what toBytes gives for a table of that size make
    // nothing (the index is a cache from outside: any byte of it may be wrong).
    std::string toBytes() const;
    static std::optional<Read> fromBytes(const void* bytes, size_t size, const PresetParameterTable& table,
                                         const FileStamp& stamp);

    // Sets the tree types from the tags `read` gave, through `typeOf` (text, the program's own type) -> type.
    template <typename TypeOf> static void asTreeTypes(Read& read, TypeOf&& typeOf);

    // Where values made lazily come from (see Batch): given the file's whole path and the stamp it had when it was
    // listed, what it holds, with its tree types set; none where it holds no preset (the values then name nothing).
    // Called at most once per values, on the thread that first uses them, never on the audio thread.
    class Source
    {
    public:
        virtual ~Source() = default;
        virtual std::optional<Read> make(const juce::String& path, const FileStamp& stamp) const = 0;

    private:
        friend class PresetValues;
        mutable std::mutex making; // one values made at a time, for every values of the source
    };

    // The values of many listed files, made lazily: each is made at its first use (valueOf, makeTree, toBytes) by
    // the batch's source, and until then is its stamp and the file's path. A list of tens of thousands of presets
    // taken from the library's index costs a process little memory (which a new process pays for dearly: every
    // page of it is new), while only the few presets a user loads or looks at are ever made. All of a batch lie in
    // one block; each is shared by a pointer that keeps the whole batch (it goes when the last of its values
    // goes). Set up on one thread, then shared by any: making one on first use is safe on any thread at once.
    class Batch;

    // The value the file gives the parameter at `index`: empty when it names none or no finite number.
    std::optional<float> valueOf(int index) const;

    // The tree a load hands the parameter tree: the root, and for each parameter the file names (in its order)
    // an element with its "id" and its value. Where the file gives no finite value, and for every parameter of the
    // table the file does not name, `current(index)` (-> std::optional<double>) gives the value, so that the
    // parameter keeps it; where it gives none, a named parameter's element has no value and another has none.
    template <typename Current> juce::ValueTree makeTree(const PresetParameterTable& table, Current&& current) const;

    // The stamp of the file as it was read (for values made lazily: as it was listed).
    const FileStamp& stamp() const { return fileStamp; }

    static const juce::Identifier rootType, elementType;

    // The attributes of a preset file's elements that are read, as readXmlOutlineSafely takes them.
    static const std::vector<std::string>& attributeNames();

    // A file larger than this is not read, and holds no preset: a preset the program writes is about 3 KB.
    static constexpr juce::int64 maxPresetFileBytes = 64 * 1024;

    PresetValues() = default;
    PresetValues(const PresetValues&) = delete;
    PresetValues& operator=(const PresetValues&) = delete;

private:
    // Values made lazily are made here, once, before anything of them but the stamp is read.
    void makeIfLazy() const
    {
        if (!made.load(std::memory_order_acquire))
            makeNow();
    }
    void makeNow() const;

    static size_t namedWords(size_t count) { return (count + 31) / 32; }
    bool names(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < count &&
               ((words[static_cast<size_t>(index) / 32] >> (index % 32)) & 1u) != 0;
    }
    const juce::Identifier& rootTypeOf() const
    {
        return unusual != nullptr && !unusual->root.isNull() ? unusual->root : rootType;
    }
    // The parameters the file names, in its order.
    std::vector<int> order(int tableSize) const;

    // Checks bytes as toBytes gives them for a table of `tableSize` and makes `kept` of them, its words written at
    // `wordsAt` (room for wordCount(tableSize)), the tags as text; false where they are not such bytes.
    static bool decode(const std::uint8_t* bytes, size_t size, std::uint32_t tableSize, PresetValues& kept,
                       std::uint32_t* wordsAt, std::string& rootTag, std::vector<std::string>& elementTags);
    static size_t wordCount(size_t count) { return namedWords(count) + count; }
    template <typename TypeOf>
    static void setTreeTypes(PresetValues& values, const std::string& rootTag,
                             const std::vector<std::string>& elementTags, TypeOf&& typeOf);

    FileStamp fileStamp;
    // In one block: a bit per parameter of the table, set where the file names it, then the value of each
    // parameter (a float's bits; NaN where no finite value is given). Set once: where made, or at first use.
    mutable const std::uint32_t* words = nullptr;
    mutable std::unique_ptr<std::uint32_t[]> ownedWords;
    mutable std::uint32_t count = 0;
    struct Unusual
    {
        juce::Identifier root;                      // where it is not "Parameters"
        std::vector<std::uint16_t> order;          // where the file's order is not the table's
        std::vector<juce::Identifier> elementTypes; // one per element kept, in file order, where any is not "PARAM"
    };
    mutable std::unique_ptr<Unusual> unusual;
    // False until values made lazily are made; what they are made from until then.
    mutable std::atomic<bool> made{true};
    const Source* source = nullptr;
    juce::String path;
    std::uint32_t tableSize = 0;
};

template <typename TypeOf>
void PresetValues::setTreeTypes(PresetValues& values, const std::string& rootTag,
                                const std::vector<std::string>& elementTags, TypeOf&& typeOf)
{
    // The usual root type is not kept in each values: a copy of one shared name for each of tens of thousands of
    // values, made on several threads at once, would have them all wait on its count of holders.
    if (auto type = typeOf(rootTag, rootType); type != rootType)
    {
        if (values.unusual == nullptr)
            values.unusual = std::make_unique<Unusual>();
        values.unusual->root = std::move(type);
    }
    if (!elementTags.empty())
    {
        if (values.unusual == nullptr)
            values.unusual = std::make_unique<Unusual>();
        for (const auto& tag : elementTags)
            values.unusual->elementTypes.push_back(typeOf(tag, elementType));
    }
}

template <typename TypeOf> void PresetValues::asTreeTypes(Read& read, TypeOf&& typeOf)
{
    setTreeTypes(*read.values, read.rootTag, read.elementTags, typeOf);
}

class PresetValues::Batch
{
public:
    // Room for `count` values, each made by `source` at its first use.
    Batch(std::shared_ptr<const Source> source, const PresetParameterTable& table, size_t count)
        : source(std::move(source)), values(new PresetValues[count]), count(count),
          tableSize(static_cast<std::uint32_t>(table.size()))
    {
    }

    // Sets the values at `index` (below the count): of the file at that whole path, as it was when it had `stamp`.
    void set(size_t index, juce::String path, const FileStamp& stamp)
    {
        jassert(index < count);
        auto& lazy = values[index];
        lazy.fileStamp = stamp;
        lazy.path = std::move(path);
        lazy.source = source.get();
        lazy.tableSize = tableSize;
        lazy.made.store(false, std::memory_order_relaxed);
    }

    // The values at `index`, kept alive by the batch. Once set up: after that the batch is never changed.
    static std::shared_ptr<const PresetValues> share(const std::shared_ptr<const Batch>& batch, size_t index)
    {
        return std::shared_ptr<const PresetValues>(batch, &batch->values[index]);
    }

private:
    std::shared_ptr<const Source> source;
    std::unique_ptr<PresetValues[]> values;
    size_t count;
    std::uint32_t tableSize;
};

template <typename Current>
juce::ValueTree PresetValues::makeTree(const PresetParameterTable& table, Current&& current) const
{
    static const juce::Identifier idProperty("id"), valueProperty("value");

    makeIfLazy();
    juce::ValueTree tree(rootTypeOf());
    const auto appendElement = [&](int index, const juce::Identifier& type, bool named)
    {
        auto value = valueOf(index).has_value() ? std::optional<double>(*valueOf(index)) : current(index);
        if (!named && !value.has_value())
            return;
        juce::ValueTree element(type);
        element.setProperty(idProperty, table.id(index), nullptr);
        if (value.has_value())
            element.setProperty(valueProperty, *value, nullptr);
        tree.appendChild(element, nullptr);
    };

    const auto inFileOrder = order(table.size());
    for (size_t i = 0; i < inFileOrder.size(); ++i)
        appendElement(inFileOrder[i],
                      unusual != nullptr && !unusual->elementTypes.empty() ? unusual->elementTypes[i] : elementType,
                      true);
    for (int index = 0; index < table.size(); ++index)
        if (!names(index))
            appendElement(index, elementType, false);
    return tree;
}

#pragma once

#include "presets/FileStamp.h"
#include "presets/PresetParameterTable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <cstring>
#include <memory>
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

    // The values of many files made at once from the index's bytes (as fromBytes makes them, with the same checks),
    // in a few blocks of memory rather than two of their own each: a list of tens of thousands of presets is made
    // from the index without an allocation per preset. Each is shared by a pointer that keeps the whole batch (it
    // goes when the last of its values goes). Made on one thread; once sealed, never changed, and shared by any.
    class Batch;

    // The value the file gives the parameter at `index`: empty when it names none or no finite number.
    std::optional<float> valueOf(int index) const;

    // The tree a load hands the parameter tree: the root, and for each parameter the file names (in its order)
    // an element with its "id" and its value. Where the file gives no finite value, and for every parameter of the
    // table the file does not name, `current(index)` (-> std::optional<double>) gives the value, so that the
    // parameter keeps it; where it gives none, a named parameter's element has no value and another has none.
    template <typename Current> juce::ValueTree makeTree(const PresetParameterTable& table, Current&& current) const;

    const FileStamp& stamp() const { return fileStamp; }

    static const juce::Identifier rootType, elementType;

    // The attributes of a preset file's elements that are read, as readXmlOutlineSafely takes them.
    static const std::vector<std::string>& attributeNames();

    // A file larger than this is not read, and holds no preset: a preset the program writes is about 3 KB.
    static constexpr juce::int64 maxPresetFileBytes = 64 * 1024;

    PresetValues() = default;

private:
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
    // parameter (a float's bits; NaN where no finite value is given). Owned, or in a batch's block.
    const std::uint32_t* words = nullptr;
    std::unique_ptr<std::uint32_t[]> ownedWords;
    std::uint32_t count = 0;
    struct Unusual
    {
        juce::Identifier root;                      // where it is not "Parameters"
        std::vector<std::uint16_t> order;          // where the file's order is not the table's
        std::vector<juce::Identifier> elementTypes; // one per element kept, in file order, where any is not "PARAM"
    };
    std::unique_ptr<Unusual> unusual;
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
    explicit Batch(const PresetParameterTable& table) : tableSize(static_cast<std::uint32_t>(table.size())) {}

    // Room for that many values, made without moving the others.
    void reserve(size_t count)
    {
        made.reserve(count);
        words.reserve(count * wordCount(tableSize));
    }

    // Makes values of the bytes (see fromBytes); their number in the batch, or -1 (and nothing made) where the
    // bytes are bad.
    int add(const void* bytes, size_t size, const FileStamp& stamp);
    size_t size() const { return made.size(); }

    // Sets the tree types of the values whose tags are not the program's own (see asTreeTypes), in the order they
    // were added, and fixes the values in place: after it nothing is added.
    template <typename TypeOf> void seal(TypeOf&& typeOf);

    // The values made `index`th, kept alive by the batch. Only once sealed.
    static std::shared_ptr<const PresetValues> share(const std::shared_ptr<const Batch>& batch, int index)
    {
        return std::shared_ptr<const PresetValues>(batch, &batch->made[static_cast<size_t>(index)]);
    }

private:
    struct Tags
    {
        size_t index;
        std::string rootTag;
        std::vector<std::string> elementTags;
    };

    std::uint32_t tableSize;
    std::vector<PresetValues> made;
    std::vector<std::uint32_t> words;
    std::vector<Tags> tags;
    bool sealed = false;
};

template <typename TypeOf> void PresetValues::Batch::seal(TypeOf&& typeOf)
{
    // The words' block no longer moves: each values' words are found there.
    const auto perValues = wordCount(tableSize);
    for (size_t i = 0; i < made.size(); ++i)
        made[i].words = words.data() + i * perValues;
    for (const auto& tagged : tags)
        setTreeTypes(made[tagged.index], tagged.rootTag, tagged.elementTags, typeOf);
    tags.clear();
    sealed = true;
}

template <typename Current>
juce::ValueTree PresetValues::makeTree(const PresetParameterTable& table, Current&& current) const
{
    static const juce::Identifier idProperty("id"), valueProperty("value");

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

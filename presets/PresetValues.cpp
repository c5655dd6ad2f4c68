/*
 * Turns a preset file's parameter elements into one compact block and back. fromOutline reads the
 * elements against a PresetParameterTable, toBytes and fromBytes carry the block as bytes, and
 * makeNow builds it on first use from its source. The block is an array of 32-bit words: first one
 * bit per table parameter saying whether the file names it, then one float per parameter, NaN
 * where the file gives no usable value. An order is kept only when the file's elements are out of
 * table order. Element tags are handed back only when one differs from PARAM.
 */
#include "presets/PresetValues.h"

#include "presets/NumberText.h"
#include "presets/SafeXml.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

const juce::Identifier PresetValues::rootType("Parameters");
const juce::Identifier PresetValues::elementType("PARAM");

namespace
{
constexpr size_t idAttributeIndex = 0, valueAttributeIndex = 1;
} // namespace

const std::vector<std::string>& PresetValues::attributeNames()
{
    static const std::vector<std::string> names{"id", "value"};
    return names;
}

PresetValues::Read PresetValues::fromOutline(const XmlOutline& outline, const PresetParameterTable& table,
                                             const FileStamp& stamp)
{
    Read read;
    read.values = std::make_shared<PresetValues>();
    auto& kept = *read.values;
    kept.fileStamp = stamp;
    const auto count = static_cast<size_t>(table.size());
    const auto valuesAt = namedWords(count);
    kept.count = static_cast<std::uint32_t>(count);
    kept.ownedWords.reset(new std::uint32_t[valuesAt + count]);
    kept.words = kept.ownedWords.get();
    auto* const words = kept.ownedWords.get();
    std::fill_n(words, valuesAt, 0u);
    // Floats go in through memcpy, so their bits sit in the uint32 words without either type being
    // read through a pointer to the other.
    const auto setValue = [&](size_t index, float value) { std::memcpy(&words[valuesAt + index], &value, 4); };
    // Every value starts as NaN, which valueOf and decode both read as no value.
    for (size_t index = 0; index < count; ++index)
        setValue(index, std::numeric_limits<float>::quiet_NaN());

    std::vector<std::uint16_t> order;
    std::vector<std::string> tags;
    bool everyTagIsTheProgramsOwn = true;
    for (const auto& element : outline.children)
    {
        const auto& idText = element.attributes[idAttributeIndex];
        if (!idText.has_value())
            continue;
        const auto index = table.find(*idText);
        // An id outside the table is ignored. For an id the file repeats, only its first element
        // counts, because its bit is already set by the time the repeat is reached.
        if (index < 0 || kept.names(index))
            continue;

        // Bit index % 32 of word index / 32 marks the parameter as named: index 37 sets bit 5 of
        // word 1. The bit is set even when the value is missing or not finite, so such a parameter
        // is named but has no value.
        words[static_cast<size_t>(index) / 32] |= std::uint32_t{1} << (index % 32);
        if (const auto& valueText = element.attributes[valueAttributeIndex])
            if (const auto value = parseFiniteFloatText(*valueText))
                setValue(static_cast<size_t>(index), *value);
        order.push_back(static_cast<std::uint16_t>(index));
        tags.push_back(element.tag);
        everyTagIsTheProgramsOwn = everyTagIsTheProgramsOwn && element.tag == "PARAM";
    }

    // Elements already in table order need no stored order, since order() rebuilds it from the
    // bits; only files listed otherwise pay for the extra block.
    if (!std::is_sorted(order.begin(), order.end()))
    {
        kept.unusual = std::make_unique<Unusual>();
        kept.unusual->order = std::move(order);
    }
    read.rootTag = outline.root.tag;
    // Tags come back only when some element is not PARAM, so the usual file carries no tag list.
    if (!everyTagIsTheProgramsOwn)
        read.elementTags = std::move(tags);
    return read;
}

std::optional<float> PresetValues::valueOf(int index) const
{
    makeIfLazy();
    // A parameter the file does not name, or names with no finite value (NaN), has none.
    if (!names(index))
        return std::nullopt;
    float value;
    std::memcpy(&value, &words[namedWords(count) + static_cast<size_t>(index)], 4);
    if (std::isnan(value))
        return std::nullopt;
    return value;
}

std::vector<int> PresetValues::order(int tableSize) const
{
    std::vector<int> result;
    // A stored order is the file's own element order. Without one, the named parameters in
    // ascending index give the same order for a file whose elements were sorted.
    if (unusual != nullptr && !unusual->order.empty())
    {
        result.assign(unusual->order.begin(), unusual->order.end());
        return result;
    }
    for (int index = 0; index < tableSize; ++index)
        if (names(index))
            result.push_back(index);
    return result;
}

// Native byte order: the index is per user and machine. A version byte first, so bytes of another layout are
// refused rather than misread.
namespace
{
constexpr std::uint8_t bytesVersion = 1;

void putU32(std::string& out, std::uint32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), 4);
}

// Length-prefixed: a 32-bit byte count, then the bytes with no terminator.
void putText(std::string& out, const std::string& text)
{
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

struct ByteReader
{
    const std::uint8_t* at;
    size_t left;

    bool u32(std::uint32_t& value)
    {
        // Each read checks what is left first, so a short buffer fails rather than reading past
        // its end.
        if (left < 4)
            return false;
        std::memcpy(&value, at, 4);
        at += 4;
        left -= 4;
        return true;
    }
    bool text(std::string& value, size_t maxSize)
    {
        std::uint32_t size = 0;
        // A size beyond the bytes left, or beyond the cap, is refused before any copy, so a
        // corrupt length cannot build a huge string.
        if (!u32(size) || size > left || size > maxSize)
            return false;
        value.assign(reinterpret_cast<const char*>(at), size);
        at += size;
        left -= size;
        return true;
    }
};

// A tag as a preset file may give it: a few hundred bytes at most, never empty.
constexpr size_t maxTagBytes = 1024;
} // namespace

// Layout: version byte, count, the raw words, the root tag, the order (its size, then its indices;
// size zero when none is stored), then the element types (count, then texts). makeIfLazy runs
// first so a lazy value writes its made block.
std::string PresetValues::toBytes() const
{
    makeIfLazy();
    std::string out;
    out.push_back(static_cast<char>(bytesVersion));
    putU32(out, count);
    out.append(reinterpret_cast<const char*>(words), (namedWords(count) + count) * 4);
    putText(out, rootTypeOf().toString().toStdString());
    const auto orderSize = unusual != nullptr ? unusual->order.size() : 0;
    putU32(out, static_cast<std::uint32_t>(orderSize));
    for (size_t i = 0; i < orderSize; ++i)
        putU32(out, unusual->order[i]);
    const auto typeCount = unusual != nullptr ? unusual->elementTypes.size() : 0;
    putU32(out, static_cast<std::uint32_t>(typeCount));
    for (size_t i = 0; i < typeCount; ++i)
        putText(out, unusual->elementTypes[i].toString().toStdString());
    return out;
}

std::optional<PresetValues::Read> PresetValues::fromBytes(const void* bytes, size_t size,
                                                          const PresetParameterTable& table, const FileStamp& stamp)
{
    Read read;
    read.values = std::make_shared<PresetValues>();
    auto& kept = *read.values;
    kept.fileStamp = stamp;
    const auto count = static_cast<std::uint32_t>(table.size());
    // Room for the full block at the table's size; decode refuses any other count, so its copy
    // fits.
    kept.ownedWords.reset(new std::uint32_t[wordCount(count)]);
    if (!decode(static_cast<const std::uint8_t*>(bytes), size, count, kept, kept.ownedWords.get(), read.rootTag,
                read.elementTags))
        return std::nullopt;
    kept.words = kept.ownedWords.get();
    return read;
}

void PresetValues::makeNow() const
{
    // The source's mutex serialises making, and made is checked again under it, so a value that
    // two threads reach at once is made only once.
    const std::lock_guard<std::mutex> guard(source->making);
    if (made.load(std::memory_order_relaxed))
        return;
    auto read = source->make(path, fileStamp);
    // A result is taken only when its count matches the table's size; anything else falls through
    // to the empty block below.
    if (read.has_value() && read->values != nullptr && read->values->count == tableSize)
    {
        auto& from = *read->values;
        ownedWords = std::move(from.ownedWords);
        count = from.count;
        unusual = std::move(from.unusual);
    }
    else
    {
        // The file holds no preset now: the values name nothing, and a load of them changes no parameter.
        count = tableSize;
        ownedWords.reset(new std::uint32_t[wordCount(count)]);
        std::fill_n(ownedWords.get(), namedWords(count), 0u);
        const auto none = std::numeric_limits<float>::quiet_NaN();
        for (size_t index = 0; index < count; ++index)
            std::memcpy(&ownedWords[namedWords(count) + index], &none, 4);
    }
    // words is set before made is stored with release, so a thread that loads made with acquire
    // and sees it true also sees the finished block.
    words = ownedWords.get();
    made.store(true, std::memory_order_release);
}

bool PresetValues::decode(const std::uint8_t* bytes, size_t size, std::uint32_t tableSize, PresetValues& kept,
                          std::uint32_t* wordsAt, std::string& rootTag, std::vector<std::string>& elementTags)
{
    ByteReader reader{bytes, size};
    // Null or empty input fails before any byte is read.
    if (bytes == nullptr || size < 1 || *reader.at != bytesVersion)
        return false;
    ++reader.at;
    --reader.left;
    std::uint32_t count = 0;
    // The count must equal the table's, so the bits and values line up with this table's indices
    // and fit the block fromBytes allocated.
    if (!reader.u32(count) || count != tableSize)
        return false;
    const auto wordTotal = wordCount(count);
    // Bytes enough for every word must remain before the copy.
    if (reader.left < wordTotal * 4)
        return false;

    kept.count = count;
    kept.words = wordsAt;
    std::memcpy(wordsAt, reader.at, wordTotal * 4);
    reader.at += wordTotal * 4;
    reader.left -= wordTotal * 4;
    // Bits past the table's last parameter are never set by a reading.
    if (count % 32 != 0 && (wordsAt[namedWords(count) - 1] >> (count % 32)) != 0)
        return false;
    // A value is a finite number the file gave a parameter it names, or none (NaN), as a reading leaves it.
    for (std::uint32_t index = 0; index < count; ++index)
    {
        float value;
        std::memcpy(&value, &wordsAt[namedWords(count) + index], 4);
        if (!std::isnan(value) && (!std::isfinite(value) || !kept.names(static_cast<int>(index))))
            return false;
    }

    // The root tag must be present, non-empty and at most maxTagBytes long.
    if (!reader.text(rootTag, maxTagBytes) || rootTag.empty())
        return false;
    std::uint32_t orderSize = 0;
    // orderSize is bounded by count before the loop, so a corrupt size cannot drive a long loop or
    // a large vector.
    if (!reader.u32(orderSize) || orderSize > count)
        return false;
    std::vector<std::uint16_t> order;
    for (std::uint32_t i = 0; i < orderSize; ++i)
    {
        std::uint32_t index = 0;
        // Each index in the order must name a parameter whose bit is set.
        if (!reader.u32(index) || !kept.names(static_cast<int>(index)))
            return false;
        order.push_back(static_cast<std::uint16_t>(index));
    }
    // The order, where given, names each parameter the file names, once.
    size_t named = 0;
    for (std::uint32_t index = 0; index < count; ++index)
        named += kept.names(static_cast<int>(index)) ? 1 : 0;
    // Example: a file naming 3 parameters may store an order of exactly 3 distinct indices, such
    // as 5, 2, 9; an order of 5, 5, 9 repeats one and fails the set check.
    if (orderSize != 0 && (orderSize != named || std::set<std::uint16_t>(order.begin(), order.end()).size() != named))
        return false;
    std::uint32_t typeCount = 0;
    // Tags are all or nothing: none, or one per named parameter, as fromOutline returns them.
    if (!reader.u32(typeCount) || (typeCount != 0 && typeCount != named))
        return false;
    for (std::uint32_t i = 0; i < typeCount; ++i)
    {
        std::string tag;
        if (!reader.text(tag, maxTagBytes) || tag.empty())
            return false;
        elementTags.push_back(std::move(tag));
    }
    // Any byte left over means the layout differs, so the whole block is refused.
    if (reader.left != 0)
        return false;
    // As in fromOutline, an Unusual is made only when an order was stored.
    if (!order.empty())
    {
        kept.unusual = std::make_unique<Unusual>();
        kept.unusual->order = std::move(order);
    }
    return true;
}

#include "presets/PresetValues.h"

#include "presets/NumberText.h"
#include "presets/SafeXml.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
    kept.words.reset(new std::uint32_t[valuesAt + count]);
    std::fill_n(kept.words.get(), valuesAt, 0u);
    const auto setValue = [&](size_t index, float value) { std::memcpy(&kept.words[valuesAt + index], &value, 4); };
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
        if (index < 0 || kept.names(index))
            continue;

        kept.words[static_cast<size_t>(index) / 32] |= std::uint32_t{1} << (index % 32);
        if (const auto& valueText = element.attributes[valueAttributeIndex])
            if (const auto value = parseFiniteFloatText(*valueText))
                setValue(static_cast<size_t>(index), *value);
        order.push_back(static_cast<std::uint16_t>(index));
        tags.push_back(element.tag);
        everyTagIsTheProgramsOwn = everyTagIsTheProgramsOwn && element.tag == "PARAM";
    }

    if (!std::is_sorted(order.begin(), order.end()))
    {
        kept.unusual = std::make_unique<Unusual>();
        kept.unusual->order = std::move(order);
    }
    read.rootTag = outline.root.tag;
    if (!everyTagIsTheProgramsOwn)
        read.elementTags = std::move(tags);
    return read;
}

std::optional<float> PresetValues::valueOf(int index) const
{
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

#include "presets/PresetValues.h"

#include "presets/NumberText.h"
#include "presets/SafeXml.h"

#include <algorithm>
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
    read.values.reset(new PresetValues());
    auto& kept = *read.values;
    kept.fileStamp = stamp;
    const auto count = static_cast<size_t>(table.size());
    kept.values.assign(count, std::numeric_limits<float>::quiet_NaN());
    kept.named.assign((count + 63) / 64, 0);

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

        kept.named[static_cast<size_t>(index) / 64] |= std::uint64_t{1} << (index % 64);
        if (const auto& valueText = element.attributes[valueAttributeIndex])
            if (const auto value = parseFiniteFloatText(*valueText))
                kept.values[static_cast<size_t>(index)] = *value;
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
    if (index < 0 || static_cast<size_t>(index) >= values.size() || !names(index))
        return std::nullopt;
    const auto value = values[static_cast<size_t>(index)];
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

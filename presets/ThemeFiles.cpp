/*
 * Turns user theme files into Scheme values. getThemesFolder builds the folder path, and
 * readThemeFiles lists the XML files directly in a folder. Each file is read as an outline that
 * keeps only the "name" and "value" attributes, and schemeFromOutline builds a scheme from it on
 * top of a copy of `base`. parseScheme does the same for an element that is already parsed. A
 * table of member pointers links each colour name to the Scheme field it sets.
 */
#include "presets/ThemeFiles.h"

#include "presets/AppDataFolders.h"
#include "presets/SafeXml.h"
#include "presets/Utf8Text.h"
#include "presets/XmlFileSearch.h"

#include <string>
#include <vector>

namespace
{
// Links an attribute name to the Scheme member that a matching "color" child overwrites.
struct ColourField
{
    const char* name;
    juce::Colour Scheme::*member;
};

constexpr ColourField colourFields[] = {
    {"bg", &Scheme::bg},
    {"bgAccent", &Scheme::bgAccent},
    {"panel", &Scheme::panel},
    {"panelAccent", &Scheme::panelAccent},
    {"primary", &Scheme::primary},
    {"secondary", &Scheme::secondary},
    {"text", &Scheme::text},
    {"dim", &Scheme::dim},
    {"stripe", &Scheme::stripe},
    {"fxAccent", &Scheme::fxAccent},
    {"knobHiTop", &Scheme::knobHiTop},
    {"knobHiMid", &Scheme::knobHiMid},
    {"knobHiDeep", &Scheme::knobHiDeep},
};

// Matches the name exactly, with case, by a linear scan. Returns nullptr for an unknown name, so
// the caller skips that child.
juce::Colour Scheme::*findColourField(const juce::String& name)
{
    for (const auto& field : colourFields)
        if (name == field.name)
            return field.member;
    return nullptr;
}

} // namespace

juce::File getThemesFolder(const juce::String& productName, const juce::String& makerName)
{
    auto folder = AppDataFolders::getUserAppDataFolder();
    if (!AppDataFolders::isAvailable(folder))
        return {};

    if (makerName.isNotEmpty())
        folder = folder.getChildFile(makerName);

    return folder.getChildFile(productName).getChildFile("Themes");
}

namespace
{
// The attributes of a theme file that are read: "name" of the root and of each colour, "value" of each colour.
const std::vector<std::string> themeAttributes{"name", "value"};
// These are the positions of "name" and "value" in themeAttributes, used to index each element's
// attributes, so they must follow that vector's order.
constexpr size_t themeNameAttribute = 0, themeValueAttribute = 1;

juce::String attributeText(const XmlOutline::Element& element, size_t attribute)
{
    const auto& value = element.attributes[attribute];
    // A missing attribute reads as empty text. That counts as a missing scheme name, an unknown
    // colour name or an unusable colour value.
    return value.has_value() ? stringFromUtf8(*value) : juce::String();
}

std::optional<Scheme> schemeFromOutline(const XmlOutline& outline, const Scheme& base)
{
    if (!stringFromUtf8(outline.root.tag).equalsIgnoreCase("scheme"))
        return std::nullopt;

    const auto name = attributeText(outline.root, themeNameAttribute);
    if (name.isEmpty())
        return std::nullopt;

    // Starting from a copy of base lets any colour the file leaves out keep base's value.
    Scheme scheme = base;
    scheme.name = name;

    for (const auto& child : outline.children)
    {
        if (!stringFromUtf8(child.tag).equalsIgnoreCase("color"))
            continue;

        // Children are applied in order, so a repeated colour name takes the last usable value. An
        // unusable value keeps whatever the member held before.
        if (auto member = findColourField(attributeText(child, themeNameAttribute)))
            scheme.*member = parseSchemeColour(attributeText(child, themeValueAttribute), scheme.*member);
    }

    return scheme;
}
} // namespace

std::optional<Scheme> parseScheme(const juce::XmlElement& element, const Scheme& base)
{
    return schemeFromOutline(makeXmlOutline(element, themeAttributes), base);
}

std::optional<Scheme> parseScheme(const juce::XmlElement& element)
{
    return parseScheme(element, getScheme(0));
}

juce::Colour parseSchemeColour(const juce::String& text, juce::Colour fallback)
{
    auto digits = text.trim();
    if (digits.startsWithChar('#'))
        digits = digits.substring(1);

    // For example, "#1a2b3c" becomes "1a2b3c", and the alpha "FF" is put in front to make it
    // opaque.
    if (digits.length() == 6)
        return juce::Colour::fromString("FF" + digits);
    if (digits.length() == 8)
        return juce::Colour::fromString(digits);
    return fallback;
}

std::vector<Scheme> readThemeFiles(const juce::File& folder, const Scheme& base)
{
    std::vector<Scheme> themes;

    // Read as outlines, not as trees: the names in a folder of theme files would otherwise all go into JUCE's
    // string pool, which grows quadratically slower with their number.
    for (const auto& file : findXmlFiles(folder, false))
        if (const auto outline = readXmlOutlineSafely(file, maxThemeFileBytes, themeAttributes))
            if (auto scheme = schemeFromOutline(*outline, base))
                themes.push_back(std::move(*scheme));

    return themes;
}

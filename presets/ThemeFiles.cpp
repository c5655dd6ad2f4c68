#include "presets/ThemeFiles.h"

#include "presets/AppDataFolders.h"
#include "presets/SafeXml.h"
#include "presets/XmlFileSearch.h"

namespace
{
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

std::optional<Scheme> parseScheme(const juce::XmlElement& element, const Scheme& base)
{
    if (!element.getTagName().equalsIgnoreCase("scheme"))
        return std::nullopt;

    const auto name = element.getStringAttribute("name");
    if (name.isEmpty())
        return std::nullopt;

    Scheme scheme = base;
    scheme.name = name;

    for (const auto* child : element.getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase("color"))
            continue;

        if (auto member = findColourField(child->getStringAttribute("name")))
            scheme.*member = parseSchemeColour(child->getStringAttribute("value"), scheme.*member);
    }

    return scheme;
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

    if (digits.length() == 6)
        return juce::Colour::fromString("FF" + digits);
    if (digits.length() == 8)
        return juce::Colour::fromString(digits);
    return fallback;
}

std::vector<Scheme> readThemeFiles(const juce::File& folder, const Scheme& base)
{
    std::vector<Scheme> themes;

    for (const auto& file : findXmlFiles(folder, false))
        if (auto root = readXmlFileSafely(file, maxThemeFileBytes))
            if (auto scheme = parseScheme(*root, base))
                themes.push_back(std::move(*scheme));

    return themes;
}

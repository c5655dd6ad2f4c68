#pragma once

#include "presets/Scheme.h"

#include <optional>

// User theme files: XML with a "scheme" root (attribute "name") and "color" children (attributes "name", one
// of the 13 colour names of Scheme spelled exactly, and "value"). Tags are matched ignoring case.

// The per-user application-data folder, then makerName (when not empty), productName and "Themes";
// juce::File() when the per-user folder is unavailable.
juce::File getThemesFolder(const juce::String& productName, const juce::String& makerName);

// One theme file's root element as a scheme that starts from `base` (colours the file does not give keep
// base's); empty when the root is not "scheme" or the name is missing.
std::optional<Scheme> parseScheme(const juce::XmlElement& element, const Scheme& base);

// The same, starting from registry entry 0 ("RELAY").
std::optional<Scheme> parseScheme(const juce::XmlElement& element);

// Colour text: trimmed, one leading "#" dropped; 6 hex digits give an opaque colour, 8 give alpha first;
// any other length gives the fallback.
juce::Colour parseSchemeColour(const juce::String& text, juce::Colour fallback);

// A theme file larger than this is skipped as unreadable: one that gives all 13 colours is under 1 KB.
constexpr juce::int64 maxThemeFileBytes = 64 * 1024;

// Every valid theme file directly in `folder` (not in subfolders), in directory order, each read with the
// size cap and parsed from its text. Files that are not valid themes are skipped silently.
std::vector<Scheme> readThemeFiles(const juce::File& folder, const Scheme& base);

#include "presets/LegacyDefaultMigration.h"

#include "presets/PresetFiles.h"
#include "presets/PresetValues.h"
#include "presets/SafeXml.h"
#include "presets/Utf8Text.h"
#include "presets/WumpPrefs.h"

juce::String LegacyDefaultMigration::run(const PresetParameterTable& table)
{
    static const juce::String presetName("My Default");

    juce::SharedResourcePointer<WumpPrefs> prefs;
    auto& properties = *prefs->properties;

    // The program never sets this key, only removes it: a holder that does not find it has nothing to do.
    if (properties.getValue(WumpPrefs::legacyDefaultStateKey).isEmpty())
        return {};

    // Once, whatever the number of instances starting together in this process or others: under the file's lock,
    // on the file as it is now, and saved before the next instance looks, which then finds the key gone.
    juce::String made;
    properties.updateExclusively(
        [&]
        {
            const auto text = properties.getValue(WumpPrefs::legacyDefaultStateKey);
            if (text.isEmpty())
                return;

            // Text that holds no parameter tree can never become a preset: drop it. What becomes the preset is
            // what the list would keep of it.
            juce::ValueTree tree;
            if (auto root = parseXmlTextSafely(text))
            {
                auto read = PresetValues::fromOutline(makeXmlOutline(*root, PresetValues::attributeNames()), table, {});
                PresetValues::asTreeTypes(read, [](const std::string& tag, const juce::Identifier&)
                                          { return juce::Identifier(stringFromUtf8(tag)); });
                tree = read.values->makeTree(table, [](int) { return std::optional<double>(); });
            }

            if (!tree.isValid())
            {
                properties.removeValue(WumpPrefs::legacyDefaultStateKey);
                return;
            }

            // Never write over a preset the user already has under that name: asked of the files themselves, the
            // way a save finds the file it would write.
            const auto folder = PresetFiles::userFolder();
            auto name = presetName;
            for (int suffix = 2; PresetFiles::exists(name, folder); ++suffix)
                name = presetName + " " + juce::String(suffix);

            // The key goes only once its preset is safely on disk; a failed write is retried at the next start.
            const auto file = PresetFiles::fileFor(name);
            if (!PresetFiles::writeTree(file, tree))
                return;

            properties.removeValue(WumpPrefs::legacyDefaultStateKey);
            storeDefaultPreset(*prefs, name, file);
            made = name;
        });

    return made;
}

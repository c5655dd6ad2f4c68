/*
 * Builds the settings popup from a State snapshot of the processor's atomics and the shared
 * preferences, and turns a chosen item ID back into changes to both. Themes, animation rates and
 * oversampling orders each take a block of IDs from their own base, so an item's index is its ID
 * minus that base; the single items have their own IDs. handleResult leaves UI work to the
 * optional callbacks in Actions.
 */
#include "editor/SettingsMenu.h"

#include "plugin/GainAudioProcessor.h"
#include "presets/PresetManager.h"
#include "presets/Scheme.h"
#include "presets/WumpPrefs.h"

juce::String SettingsMenu::rateItemText(size_t row)
{
    const auto& rate = rates[row];
    // A stored rate of 0 means automatic, shown in place of a Hz figure.
    if (rate.hz == 0)
        return "Auto (match this machine)";
    return juce::String(rate.hz) + " Hz" + rate.suffix;
}

int SettingsMenu::storedRate(int hz) noexcept
{
    // Anything below 1 is stored as 0 (automatic); other rates are held to 5..60, so 120 becomes
    // 60 and 3 becomes 5.
    if (hz < 1)
        return 0;
    return juce::jlimit(5, 60, hz);
}

SettingsMenu::State SettingsMenu::readState(const GainAudioProcessor& processor)
{
    State s;
    // Names go in scheme order, so a theme item's index is its scheme index.
    for (int i = 0; i < getNumSchemes(); ++i)
        s.schemeNames.add(getScheme(i).name);
    s.schemeIndex = processor.colourSchemeIndex.load();
    s.vfxEnabled = processor.vfxEnabled.load();
    s.vfxFrameHz = processor.vfxFrameHz.load();
    s.oversamplingOrder = processor.oversamplingOrder.load();
    juce::SharedResourcePointer<WumpPrefs> prefs;
    s.tooltips = prefs->getBool(WumpPrefs::tooltipsKey, true);
    return s;
}

juce::PopupMenu SettingsMenu::build(const State& state, juce::LookAndFeel* lookAndFeel)
{
    juce::PopupMenu menu, themes, rate, oversampling;
    for (auto* m : {&menu, &themes, &rate, &oversampling})
        m->setLookAndFeel(lookAndFeel);

    for (int i = 0; i < state.schemeNames.size(); ++i)
        themes.addItem(themeBaseId + i, state.schemeNames[i], true, i == state.schemeIndex);
    // A rate is ticked only when its Hz equals the stored one exactly; a stored value that matches
    // no row leaves none ticked.
    for (size_t row = 0; row < rates.size(); ++row)
        rate.addItem(rateBaseId + (int)row, rateItemText(row), true, rates[row].hz == state.vfxFrameHz);
    for (size_t order = 0; order < oversamplingTexts.size(); ++order)
        oversampling.addItem(oversamplingBaseId + (int)order, oversamplingTexts[order], true,
                             (int)order == state.oversamplingOrder);

    menu.addSectionHeader("v1.6.0");
    menu.addSubMenu("Themes", themes, true);
    menu.addItem(enableVfxId, "Enable VFX", true, state.vfxEnabled);
    menu.addItem(showTooltipsId, "Show tooltips", true, state.tooltips);
    menu.addSubMenu("Animation Rate", rate, state.vfxEnabled);
    menu.addSubMenu("Oversampling", oversampling, true);
    menu.addItem(openPresetsFolderId, "Open presets folder");
    return menu;
}

void SettingsMenu::handleResult(int id, GainAudioProcessor& processor, const Actions& actions)
{
    juce::SharedResourcePointer<WumpPrefs> prefs;
    const auto store = [&prefs](const char* key, const juce::var& value)
    {
        if (prefs->properties != nullptr)
            prefs->properties->setValue(key, value);
    };

    if (id == enableVfxId)
    {
        // Toggles from the processor's current value rather than the menu's tick, and only a
        // switch-off calls effectsTurnedOff.
        const bool on = !processor.vfxEnabled.load();
        processor.vfxEnabled = on;
        if (!on && actions.effectsTurnedOff)
            actions.effectsTurnedOff();
        store(WumpPrefs::vfxEnabledKey, on);
        if (actions.repaint)
            actions.repaint();
    }
    else if (id == showTooltipsId)
    {
        store(WumpPrefs::tooltipsKey, !prefs->getBool(WumpPrefs::tooltipsKey, true));
        if (actions.tooltipsChanged)
            actions.tooltipsChanged();
    }
    else if (id == openPresetsFolderId)
    {
        const auto folder = PresetManager::getUserPresetFolder();
        // A caller-supplied openFolder takes the place of the platform opener.
        if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
            (actions.openFolder ? actions.openFolder : openInFileBrowser)(folder);
    }
    else if (id >= themeBaseId)
    {
        // This branch is tested before the oversampling and rate ranges, so those reach their own
        // branches only when their IDs lie below themeBaseId; an index past the last scheme is
        // ignored.
        const int index = id - themeBaseId;
        if (index >= getNumSchemes())
            return;
        if (actions.applyScheme)
            actions.applyScheme(index);
        // The name is read back from the processor after applyScheme, so the preference follows
        // whatever scheme the processor actually holds.
        const int stored = processor.colourSchemeIndex.load();
        if (stored >= 0 && stored < getNumSchemes())
            store(WumpPrefs::themeNameKey, getScheme(stored).name);
    }
    else if (id >= oversamplingBaseId && id < oversamplingBaseId + (int)oversamplingTexts.size())
    {
        // The processor's own path: suspends processing, re-prepares and reports the new latency.
        processor.setOversamplingOrder(id - oversamplingBaseId);
    }
    else if (id >= rateBaseId && id < rateBaseId + (int)rates.size())
    {
        // Passed through storedRate, so the processor and the preference get the same value.
        const int hz = storedRate(rates[(size_t)(id - rateBaseId)].hz);
        processor.vfxFrameHz = hz;
        store(WumpPrefs::vfxHzKey, hz);
    }
}

juce::StringArray SettingsMenu::openerArguments(const juce::File& folder)
{
    // The path goes as its own argument rather than through a shell command line.
    return {"xdg-open", folder.getFullPathName()};
}

bool SettingsMenu::openInFileBrowser(const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
        return false;
#if JUCE_LINUX || JUCE_BSD
    // The opener outlives the call; the process object is kept until the next one replaces it.
    static std::unique_ptr<juce::ChildProcess> opener;
    // Assigning replaces, and so destroys, the previous opener's process object.
    opener = std::make_unique<juce::ChildProcess>();
    return opener->start(openerArguments(folder), 0);
#else
    // Elsewhere the system's document opener takes the path directly, with no command line.
    return folder.startAsProcess();
#endif
}

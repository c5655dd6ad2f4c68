/*
 * Checks the settings popup from both ends. SettingsMenu::build turns a State into a
 * juce::PopupMenu, and itemsOf flattens that menu into Item records so texts, ids, ticks and
 * enabled flags can be compared. SettingsMenu::handleResult takes a chosen id and writes the
 * processor, the shared WumpPrefs and the Actions callbacks. Each test owns a TemporaryAppData, so
 * preferences start from a fresh file. storedRate, openerArguments and openInFileBrowser are also
 * called directly.
 */
#include "editor/SettingsMenu.h"

#include "plugin/GainAudioProcessor.h"
#include "presets/PresetManager.h"
#include "presets/Scheme.h"
#include "presets/WumpPrefs.h"
#include "support/TemporaryAppData.h"

#include <gtest/gtest.h>

namespace
{
// One flattened menu entry. subMenu points into the menu it was read from and owns nothing, so it
// is only valid while that menu is alive.
struct Item
{
    juce::String text;
    int id;
    bool ticked, enabled, header;
    const juce::PopupMenu* subMenu;
};

// MenuItemIterator is built without recursion, so this lists only one level; a submenu is read by
// calling itemsOf again on its subMenu pointer.
std::vector<Item> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& i = it.getItem();
        items.push_back({i.text, i.itemID, i.isTicked, i.isEnabled, i.isSectionHeader, i.subMenu.get()});
    }
    return items;
}

class SettingsMenuTest : public ::testing::Test
{
protected:
    TemporaryAppData folders;

    // Fetches the shared WumpPrefs instance that handleResult writes through, so a stored choice
    // can be read back without going through SettingsMenu.
    bool preference(const char* key, bool fallback)
    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        return prefs->getBool(key, fallback);
    }
    // Reads the raw stored text rather than a typed value, so the exact theme name written by
    // handleResult can be compared.
    juce::String preferenceText(const char* key)
    {
        juce::SharedResourcePointer<WumpPrefs> prefs;
        return prefs->properties->getValue(key);
    }
};
} // namespace

TEST_F(SettingsMenuTest, TopLevelItemsInOrderWithTheirTicks)
{
    SettingsMenu::State state;
    state.schemeNames = {"DARK", "LIGHT"};
    state.vfxEnabled = true;
    state.tooltips = false;
    // Passing nullptr builds the menu without an owner; only State decides texts and ticks.
    const auto items = itemsOf(SettingsMenu::build(state, nullptr));
    // Asserting the count first stops the indexed checks below from reading past the end.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_TRUE(items[0].header);
    EXPECT_EQ(items[0].text, "v1.6.0");
    const char* texts[] = {"v1.6.0",         "Themes",       "Enable VFX",         "Show tooltips",
                           "Animation Rate", "Oversampling", "Open presets folder"};
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].text, texts[i]);
    EXPECT_EQ(items[2].id, SettingsMenu::enableVfxId);
    EXPECT_TRUE(items[2].ticked);
    EXPECT_EQ(items[3].id, SettingsMenu::showTooltipsId);
    EXPECT_FALSE(items[3].ticked);
    EXPECT_EQ(items[6].id, SettingsMenu::openPresetsFolderId);
    EXPECT_FALSE(items[6].ticked);
    EXPECT_TRUE(items[4].enabled);

    state.vfxEnabled = false; // the rate only matters while effects run
    const auto off = itemsOf(SettingsMenu::build(state, nullptr));
    EXPECT_FALSE(off[2].ticked);
    EXPECT_FALSE(off[4].enabled);
}

// Each submenu ticks the entry matching State. Rate 30 Hz is index 2. Oversampling order 2 ticks
// "4x", since the order is a power-of-two exponent: 0 is Off, 1 is 2x, 2 is 4x, 4 is 16x. The rate
// and order ids are checked as literals 400+i and 200+i because the handleResult tests use those
// numbers.
TEST_F(SettingsMenuTest, SubmenusListSchemesRatesAndOrdersWithTheCurrentTicked)
{
    SettingsMenu::State state;
    state.schemeNames = {"A", "B", "C"};
    state.schemeIndex = 1;
    state.vfxFrameHz = 30;
    state.oversamplingOrder = 2;
    // Kept in a named variable because the Item subMenu pointers below point into it.
    const auto menu = SettingsMenu::build(state, nullptr);
    const auto items = itemsOf(menu);

    const auto themes = itemsOf(*items[1].subMenu);
    ASSERT_EQ(themes.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(themes[(size_t)i].id, SettingsMenu::themeBaseId + i);
        EXPECT_EQ(themes[(size_t)i].text, state.schemeNames[i]);
        EXPECT_EQ(themes[(size_t)i].ticked, i == 1);
    }

    const auto rates = itemsOf(*items[4].subMenu);
    const char* rateTexts[] = {
        "Auto (match this machine)", "60 Hz (smooth)", "30 Hz", "24 Hz", "15 Hz", "12 Hz", "10 Hz (choppy)",
        "5 Hz (very choppy)"};
    ASSERT_EQ(rates.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(rates[i].text, rateTexts[i]);
        EXPECT_EQ(rates[i].id, 400 + (int)i);
        EXPECT_EQ(rates[i].ticked, i == 2);
    }

    const auto orders = itemsOf(*items[5].subMenu);
    const char* orderTexts[] = {"Off", "2x", "4x", "8x", "16x"};
    ASSERT_EQ(orders.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(orders[i].text, orderTexts[i]);
        EXPECT_EQ(orders[i].id, 200 + (int)i);
        EXPECT_EQ(orders[i].ticked, i == 2);
    }
}

// Collects every leaf id across all submenus and skips headers. The expected total is 500 themes,
// plus 3 plain top-level items (VFX, tooltips, presets folder), plus 8 rates and 5 orders: 516
// distinct ids.
TEST_F(SettingsMenuTest, IdsNeverCollideHoweverManySchemesExist)
{
    SettingsMenu::State state;
    for (int i = 0; i < 500; ++i)
        state.schemeNames.add("S" + juce::String(i));
    std::set<int> ids;
    // A std::function lets the lambda call itself for nested submenus.
    std::function<void(const juce::PopupMenu&)> collect = [&](const juce::PopupMenu& m)
    {
        for (const auto& item : itemsOf(m))
        {
            if (item.subMenu != nullptr)
                collect(*item.subMenu);
            else if (!item.header)
                EXPECT_TRUE(ids.insert(item.id).second) << item.text << " reuses " << item.id;
        }
    };
    // The temporary menu lives until the end of this full expression, so the subMenu pointers stay
    // valid for the whole walk.
    collect(SettingsMenu::build(state, nullptr));
    EXPECT_EQ(ids.size(), 500u + 3u + 8u + 5u);
}

// Each pick toggles or sets a processor field, persists it in WumpPrefs and fires the matching
// action. effectsTurnedOff fires only when effects go from on to off, while repaint fires on both
// toggles.
TEST_F(SettingsMenuTest, ChoicesWriteTheProcessorAndThePreferences)
{
    GainAudioProcessor processor;
    int effectsOff = 0, tooltipCalls = 0, repaints = 0;
    std::vector<int> schemes;
    SettingsMenu::Actions actions;
    actions.applyScheme = [&](int i)
    {
        schemes.push_back(i);
        processor.colourSchemeIndex = i;
    };
    actions.effectsTurnedOff = [&] { ++effectsOff; };
    actions.tooltipsChanged = [&] { ++tooltipCalls; };
    actions.repaint = [&] { ++repaints; };

    processor.vfxEnabled = true;
    SettingsMenu::handleResult(SettingsMenu::enableVfxId, processor, actions);
    EXPECT_FALSE(processor.vfxEnabled.load());
    EXPECT_EQ(effectsOff, 1);
    EXPECT_FALSE(preference(WumpPrefs::vfxEnabledKey, true));
    SettingsMenu::handleResult(SettingsMenu::enableVfxId, processor, actions);
    EXPECT_TRUE(processor.vfxEnabled.load());
    EXPECT_EQ(effectsOff, 1);
    EXPECT_EQ(repaints, 2);

    // A fresh preferences file reads as tooltips on; picking the item stores off.
    SettingsMenu::handleResult(SettingsMenu::showTooltipsId, processor, actions);
    EXPECT_FALSE(preference(WumpPrefs::tooltipsKey, true));
    EXPECT_EQ(tooltipCalls, 1);

    // themeBaseId + count is one past the last scheme, so it must be ignored.
    const int count = getNumSchemes();
    SettingsMenu::handleResult(SettingsMenu::themeBaseId + 1, processor, actions);
    EXPECT_EQ(schemes, std::vector<int>{1});
    EXPECT_EQ(preferenceText(WumpPrefs::themeNameKey), getScheme(1).name);
    SettingsMenu::handleResult(SettingsMenu::themeBaseId + count, processor, actions); // beyond: ignored
    EXPECT_EQ(schemes.size(), 1u);

    struct Rate
    {
        int id, stored;
    };
    // Rate ids map to stored hertz: 400 is Auto (0), 401 is 60, 402 is 30, 406 is 10 and 407 is 5.
    // The -1 default separates a missing key from Auto's 0.
    for (const auto& r : {Rate{400, 0}, Rate{401, 60}, Rate{402, 30}, Rate{406, 10}, Rate{407, 5}})
    {
        SettingsMenu::handleResult(r.id, processor, actions);
        EXPECT_EQ(processor.vfxFrameHz.load(), r.stored);
        juce::SharedResourcePointer<WumpPrefs> prefs;
        EXPECT_EQ((int)prefs->properties->getIntValue(WumpPrefs::vfxHzKey, -1), r.stored);
    }

    // Dismissed, or an id of no item: nothing.
    for (const int id : {0, 7, 199, 205, 399, 408, 999})
        SettingsMenu::handleResult(id, processor, actions);
    // Still 5 from the last rate pick. The ids 199, 205, 399 and 408 sit just outside the 200–204
    // and 400–407 blocks.
    EXPECT_EQ(processor.vfxFrameHz.load(), 5);
    EXPECT_EQ(schemes.size(), 1u);
}

// Values are clamped, not snapped to a menu entry. Anything below 1 becomes 0 (Auto), 1 to 4 rise
// to 5, 61 falls to 60, and 45 is kept although no item offers it.
TEST_F(SettingsMenuTest, StoredRatesAreClampedToTheOfferedRange)
{
    struct Case
    {
        int hz, stored;
    };
    for (const auto& c : {Case{-3, 0}, Case{0, 0}, Case{1, 5}, Case{4, 5}, Case{5, 5}, Case{45, 45}, Case{61, 60}})
        EXPECT_EQ(SettingsMenu::storedRate(c.hz), c.stored) << c.hz;
}

// oversamplingBaseId + 4 selects order 4 (16x). The latency must change and be reported to
// listeners exactly once, and choosing the same order again must report nothing.
TEST_F(SettingsMenuTest, OversamplingGoesThroughTheProcessorAndTellsTheHostTheLatency)
{
    GainAudioProcessor processor;
    processor.setPlayConfigDetails(2, 2, 48000.0, 256);
    // Preparing first gives a real latency to compare against.
    processor.prepareToPlay(48000.0, 256);
    const int before = processor.getLatencySamples();

    struct HostListener : juce::AudioProcessorListener
    {
        int latencyChanges = 0;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& d) override
        {
            latencyChanges += d.latencyChanged ? 1 : 0;
        }
    } host;
    // Added after prepareToPlay, so only latency changes caused by handleResult are counted.
    processor.addListener(&host);

    SettingsMenu::Actions none;
    SettingsMenu::handleResult(SettingsMenu::oversamplingBaseId + 4, processor, none);
    EXPECT_EQ(processor.oversamplingOrder.load(), 4);
    EXPECT_NE(processor.getLatencySamples(), before);
    EXPECT_EQ(host.latencyChanges, 1);

    SettingsMenu::handleResult(SettingsMenu::oversamplingBaseId + 4, processor, none); // unchanged: nothing
    EXPECT_EQ(host.latencyChanges, 1);
    // host is destroyed before processor, so it must be removed before the processor outlives it.
    processor.removeListener(&host);
    processor.releaseResources();
}

// The action receives the user preset folder, which exists afterwards. openerArguments gives an
// argument list whose second element is the full path unaltered. openInFileBrowser returns false
// for a path that is not a directory and for a default File.
TEST_F(SettingsMenuTest, PresetsFolderOpensWithThePathAsOneArgument)
{
    GainAudioProcessor processor;
    std::vector<juce::File> opened;
    SettingsMenu::Actions actions;
    actions.openFolder = [&](const juce::File& f)
    {
        opened.push_back(f);
        return true;
    };
    SettingsMenu::handleResult(SettingsMenu::openPresetsFolderId, processor, actions);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], PresetManager::getUserPresetFolder());
    EXPECT_TRUE(opened[0].isDirectory()); // made when missing

    // A path that a shell would read as commands stays one plain argument.
    const auto odd = folders.root.getChildFile("a \"b\" $(touch pwned) `x`; y");
    const auto args = SettingsMenu::openerArguments(odd);
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0], "xdg-open");
    EXPECT_EQ(args[1], odd.getFullPathName());
    EXPECT_FALSE(SettingsMenu::openInFileBrowser(odd)); // not a folder: nothing started
    EXPECT_FALSE(SettingsMenu::openInFileBrowser(juce::File()));
}

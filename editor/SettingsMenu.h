#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class GainAudioProcessor;

// The cog's menu of global settings: colour scheme, visual effects, tooltips, the effects' animation rate,
// the processor's oversampling and a command that opens the user preset folder. Builds the menu from the
// current settings and carries out a chosen item; the editor shows it and routes the result here.
// Message thread only.
class SettingsMenu
{
public:
    // Result ids. Themes take the top range, so no number of schemes reaches into another range.
    static constexpr int enableVfxId = 1;
    static constexpr int showTooltipsId = 6;
    static constexpr int openPresetsFolderId = 8;
    static constexpr int oversamplingBaseId = 200; // + order 0..4
    static constexpr int rateBaseId = 400;         // + row of the rate table
    static constexpr int themeBaseId = 1000;       // + scheme index

    struct Rate
    {
        int hz;
        const char* suffix;
    };
    static constexpr std::array<Rate, 8> rates{
        {{0, ""}, {60, " (smooth)"}, {30, ""}, {24, ""}, {15, ""}, {12, ""}, {10, " (choppy)"}, {5, " (very choppy)"}}};
    static juce::String rateItemText(size_t row);
    static constexpr std::array<const char*, 5> oversamplingTexts{{"Off", "2x", "4x", "8x", "16x"}};

    // The rates the processor keeps: 0 (automatic) or 5..60 Hz.
    static int storedRate(int hz) noexcept;

    // What the menu shows ticked and enabled.
    struct State
    {
        juce::StringArray schemeNames;
        int schemeIndex = 0;
        bool vfxEnabled = true;
        bool tooltips = true;
        int vfxFrameHz = 0;
        int oversamplingOrder = 0;
    };
    static State readState(const GainAudioProcessor& processor);
    static juce::PopupMenu build(const State& state, juce::LookAndFeel* lookAndFeel);

    // What a choice asks of the editor.
    struct Actions
    {
        std::function<void(int)> applyScheme;
        std::function<void()> effectsTurnedOff;
        std::function<void()> tooltipsChanged;
        std::function<void()> repaint;
        // Opens a folder in the desktop's file browser; by default openInFileBrowser.
        std::function<bool(const juce::File&)> openFolder;
    };
    // Carries out the item with this id (0: dismissed, nothing to do).
    static void handleResult(int id, GainAudioProcessor& processor, const Actions& actions);

    // Starts the desktop's opener with the folder's path as one argument, with no shell in between, so no
    // character of the path is ever read as a command. False when the path is empty or not a folder.
    static bool openInFileBrowser(const juce::File& folder);
    // The opener's argument list for a folder.
    static juce::StringArray openerArguments(const juce::File& folder);
};

// State save and restore of GainAudioProcessor ("WumpState") and the SHIFT stash that keeps one
// "shift" value per sync mode.
#include "plugin/GainAudioProcessor.h"

#include "dsp/parameters/ParameterWrite.h"
#include "plugin/StateParameterIds.h"
#include "presets/NumberText.h"
#include "presets/PresetManager.h"
#include "presets/PresetStateReference.h"
#include "presets/SafeXml.h"
#include "presets/Scheme.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier stateType{"WumpState"};

// AUTO GAIN is saved beside the list of state parameters, not in it, because that list also drives the
// preset's modification tracking, which leaves AUTO GAIN out. Presets store it like every other parameter and
// loading one sets it; a project must come back sounding as it was saved.
const char* const autoGainId = "auto_gain";

// Chunk values are the attribute texts of outside XML: they are read with checked conversions, never with
// JUCE's own (whose number reader overflows an int on long exponents).
juce::String textOf(const juce::ValueTree& tree, const juce::Identifier& name)
{
    return tree.getProperty(name).toString();
}

// A stored number that is not finite counts as missing; one beyond float's range is held at its end, as the
// parameter's own clamp would treat it (converting it to float as it is would be undefined).
std::optional<double> readFiniteNumber(const juce::ValueTree& tree, const juce::Identifier& name)
{
    if (!tree.hasProperty(name))
        return std::nullopt;
    const double value = parseDoubleText(textOf(tree, name));
    if (!std::isfinite(value))
        return std::nullopt;
    const double largest = std::numeric_limits<float>::max();
    return juce::jlimit(-largest, largest, value);
}

int readInt(const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
{
    return tree.hasProperty(name) ? parseIntText(textOf(tree, name)) : fallback;
}

bool readBool(const juce::ValueTree& tree, const juce::Identifier& name)
{
    return parseBoolText(textOf(tree, name));
}

// JUCE's binary XML wrapper: "VC2!", a 32-bit little-endian length, UTF-8 text. Anything else is no state.
// The text goes to the checked parser, never to juce::XmlDocument (see SafeXml.h).
std::unique_ptr<juce::XmlElement> unwrapBinaryXml(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    if (juce::ByteOrder::littleEndianInt(data) != juce::ByteOrder::littleEndianInt("VC2!"))
        return {};
    const auto stored = (int)juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (stored <= 0)
        return {};
    const auto length = (size_t)juce::jmin(sizeInBytes - 8, stored);
    return parseUtf8XmlSafely(static_cast<const char*>(data) + 8, length);
}
} // namespace

void GainAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::ValueTree state(stateType);
    for (const auto& id : getStateParameterIds())
        if (auto* value = apvts.getRawParameterValue(id))
            state.setProperty(id, (double)value->load(), nullptr);
    if (auto* value = apvts.getRawParameterValue(autoGainId))
        state.setProperty(autoGainId, (double)value->load(), nullptr);

    const int scheme = colourSchemeIndex;
    state.setProperty("activeSchemeName", scheme < getNumSchemes() ? getScheme(scheme).name : juce::String(), nullptr);
    state.setProperty("vfxEnabled", vfxEnabled.load(), nullptr);
    state.setProperty("vfxFrameHz", vfxFrameHz.load(), nullptr);
    state.setProperty("osOrder", oversamplingOrder.load(), nullptr);
    state.setProperty("shiftStashFree", (double)shiftStashFree, nullptr);
    state.setProperty("shiftStashSync", (double)shiftStashSync, nullptr);
    state.setProperty("shiftStashFreeSeen", shiftStashFreeSeen.load(), nullptr);
    state.setProperty("shiftStashSyncSeen", shiftStashSyncSeen.load(), nullptr);
    // The preset current, which a reopened project shows again (after everything else: older builds read the rest).
    if (presetManager != nullptr)
        PresetStateReference::write(state, presetManager->stateReference());

    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void GainAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Cleared on every way out, so a failed restore never leaves "shift_sync" changes ignored.
    struct LoadingScope
    {
        std::atomic<bool>& flag;
        explicit LoadingScope(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~LoadingScope() { flag = false; }
    } loading(isLoadingState);

    auto xml = unwrapBinaryXml(data, sizeInBytes);
    if (xml != nullptr && xml->getTagName().equalsIgnoreCase(stateType.toString()))
    {
        const auto state = juce::ValueTree::fromXml(*xml);
        // The host's state wins over a starting preset still waiting for the preset list, and over one being loaded
        // as it comes: that load ends first.
        std::unique_lock<std::mutex> startHeld;
        if (presetManager != nullptr)
            startHeld = presetManager->holdStartForRestore();

        for (const auto& id : getStateParameterIds())
        {
            auto* parameter = apvts.getParameter(id);
            if (parameter == nullptr)
                continue;
            const auto stored = readFiniteNumber(state, id);
            const float value = stored ? (float)*stored : parameter->convertFrom0to1(parameter->getDefaultValue());
            setParameterValue(parameter, value);
        }

        // A chunk saved before AUTO GAIN was stored brings it back off, its default, like any saved parameter
        // that a chunk lacks.
        if (auto* parameter = apvts.getParameter(autoGainId))
        {
            const auto stored = readFiniteNumber(state, autoGainId);
            setParameterValue(parameter,
                              stored ? (float)*stored : parameter->convertFrom0to1(parameter->getDefaultValue()));
        }

        // Chunks from before the shelf parameters existed get the shelf that the old filters had.
        if (!state.hasProperty("in_hp_shelf"))
            for (auto* id : {"in_hp_shelf", "in_lp_shelf", "out_hp_shelf", "out_lp_shelf"})
                setParameterValue(apvts, id, -6.0f);

        if (state.hasProperty("activeSchemeName") || state.hasProperty("activeScheme"))
            colourSchemeIndex = resolveSchemeIndex(state.getProperty("activeSchemeName", juce::String()).toString(),
                                                   readInt(state, "activeScheme", 0));
        if (state.hasProperty("vfxEnabled"))
            vfxEnabled = readBool(state, "vfxEnabled");
        if (state.hasProperty("vfxFrameHz"))
            vfxFrameHz = clampVfxFrameHz(readInt(state, "vfxFrameHz", 0));
        if (state.hasProperty("osOrder"))
            setOversamplingOrder(readInt(state, "osOrder", 0));
        if (auto v = readFiniteNumber(state, "shiftStashFree"))
            shiftStashFree = (float)*v;
        if (auto v = readFiniteNumber(state, "shiftStashSync"))
            shiftStashSync = (float)*v;
        if (state.hasProperty("shiftStashFreeSeen"))
            shiftStashFreeSeen = readBool(state, "shiftStashFreeSeen");
        if (state.hasProperty("shiftStashSyncSeen"))
            shiftStashSyncSeen = readBool(state, "shiftStashSyncSeen");

        // The state's preset is made current over the values just set, which stay; a state that names none, or
        // names one outside the preset folders, leaves none current.
        if (presetManager != nullptr)
        {
            startHeld.unlock();
            presetManager->restoreFromState(PresetStateReference::read(state));
        }
    }

    refreshShiftSyncState();
    applyChainDefaults();
}

void GainAudioProcessor::refreshShiftSyncState()
{
    shiftSyncActive = params.shiftSync != nullptr && params.shiftSync->load() > 0.5f;
    shiftSyncChangePending.store(false, std::memory_order_release);
}

void GainAudioProcessor::parameterChanged(const juce::String& parameterID, float)
{
    if (parameterID != "shift_sync" || isLoadingState)
        return;
    // A preset load never runs the stash, whoever replaced the before-load hook.
    if (presetManager != nullptr && presetManager->isLoading())
        return;

    // Automation may arrive on the audio thread: there only a flag is set (posting a message would take a lock
    // and make a system call); the timer picks it up on the message thread. The thread is told apart by the
    // message thread's ID noted at construction: asking the message manager takes a lock.
    if (messageThreadId != nullptr && juce::Thread::getCurrentThreadId() == messageThreadId)
        handleShiftSyncChange();
    else
        shiftSyncChangePending.store(true, std::memory_order_release);
}

void GainAudioProcessor::timerCallback()
{
    handlePendingShiftSyncChange();
}

void GainAudioProcessor::handlePendingShiftSyncChange()
{
    if (shiftSyncChangePending.exchange(false, std::memory_order_acq_rel))
        handleShiftSyncChange();
}

void GainAudioProcessor::handleShiftSyncChange()
{
    const bool now = params.shiftSync != nullptr && params.shiftSync->load() > 0.5f;
    const bool was = shiftSyncActive;
    if (now == was)
        return;

    if (auto* shift = apvts.getParameter("shift"))
    {
        const float current = params.shift != nullptr ? params.shift->load() : 64.0f;
        if (was)
        {
            shiftStashSync = current;
            shiftStashSyncSeen = true;
        }
        else
        {
            shiftStashFree = current;
            shiftStashFreeSeen = true;
        }

        const bool enteringSeen = now ? shiftStashSyncSeen : shiftStashFreeSeen;
        if (enteringSeen)
            setParameterValue(shift, now ? shiftStashSync : shiftStashFree);
    }
    shiftSyncActive = now;
}

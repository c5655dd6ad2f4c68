#pragma once

#include "chains/DcBlocker.h"
#include "chains/DynamicTubeSlot.h"
#include "chains/EQEightSlot.h"
#include "chains/ErosionSlot.h"
#include "chains/FuzzToneSettings.h"
#include "chains/NoiseVocoder.h"
#include "chains/NoiseVocoderSlot.h"
#include "chains/ReduxSlot.h"
#include "chains/SaturatorSlot.h"
#include "chains/UtilitySlot.h"
#include "dsp/modules/DynamicTube/DynamicTube.h"
#include "dsp/modules/EQEight/EQEight.h"
#include "dsp/primitives/EnvelopeFollower.h"
#include "dsp/modules/Erosion/Erosion.h"
#include "dsp/modules/Redux/Redux.h"
#include "dsp/modules/Saturator/Saturator.h"
#include "dsp/filters/StateVariableFilter.h"
#include "dsp/modules/Utility/Utility.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The module chain behind the FUZZ macro ("buzz"). Three parallel branches on copies of the signal: c0 an
// equalised, polarity-inverted copy (its noise vocoder stays bypassed), c2 bit-reduced, eroded and hard-saturated,
// c3 a tube stage plus an eroded copy of itself whose depth follows the branch's own level sample by sample.
// Their sum is muted by a gate once the input has been silent for 0.15 s, shaped by the fuzz tone band filter,
// added to the dry signal and faded in by a 20 ms wet ramp whose target is the square of the macro position.
// While that ramp rests at 0 the chain does nothing at all, and it wakes from freshly reset modules.
class FuzzChain
{
public:
    FuzzChain();

    // The twelve slots' layouts in slot order, then the eight chain switches and levels.
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout);

    // Caches the eight chain parameters, binds every slot module and caches the parameter objects the writers and
    // the mapping use. Allocates; call it once, after the tree exists.
    void bindParameters(juce::AudioProcessorValueTreeState& tree);

    // Writes the fixed sound design of the twelve slots in slot order, then forgets the last sent macro so the
    // next applyMacro sends the erosion amount again. Writes through the objects cached by bindParameters.
    void applyDefaultSettings(juce::AudioProcessorValueTreeState& tree);

    // Once per chunk on the audio thread: wet target = b^2 with b = buzz / 127 in 0..1; when "buzz" moved by 0.5
    // or more since the last send, "bz_c2_eros_amount" = 36.436646 + 63.563354 b^2. A value that is not a number
    // is ignored. Writes at most one parameter, composes no string.
    void applyMacro(juce::AudioProcessorValueTreeState& tree, float buzz);

    // Sizes every buffer (the only call that allocates), prepares the modules with the ProcessSpec as given and ends
    // with reset. The chain itself works on at most two channels.
    void prepare(const juce::dsp::ProcessSpec& spec);

    // Clears the modules, filters, followers, DC blockers and work buffers; ramps, gate count and shelf gain stay.
    void reset();

    // In place. Channels beyond the prepared ones pass unchanged (but for the input trim); chunks longer than
    // the prepared block run in prepared-size pieces. Allocates nothing.
    void process(juce::AudioBuffer<float>& buffer);

    // Sets the c2 Saturator's oversampling order (clamped to 0..4); it takes effect at the next prepare.
    void setSaturatorOversamplingOrder(int order) noexcept;

    float getWetTarget() const noexcept { return wetRamp.getTargetValue(); }
    float getWetLevel() const noexcept { return wetRamp.getCurrentValue(); }
    float getGateLevel() const noexcept { return gateRamp.getCurrentValue(); }
    std::int32_t getSilentSamples() const noexcept { return silentSamples; }
    // True while a reset is pending: a chunk found the chain at rest (nothing ran), or its output was not finite.
    // The next chunk that runs resets every module first.
    bool isResting() const noexcept { return resetPending; }

    // Written by the processor before every process call; `active` is the chain's own.
    FuzzToneSettings tone;

    // The fuzz tone band filter, left and right.
    std::array<cmz::dsp::StateVariableFilter, 2> toneFilters;

    // The slots, in slot order.
    NoiseVocoder c0Voc;
    cmz::dsp::EQEight c0Eq;
    cmz::dsp::Utility c0Util;
    cmz::dsp::Redux c2Redux;
    std::array<DcBlocker, 2> c2DcBlockers;
    cmz::dsp::Erosion c2Eros;
    cmz::dsp::Saturator c2Sat;
    cmz::dsp::Utility c2Util;
    cmz::dsp::EQEight c2Eq;
    cmz::dsp::DynamicTube c3Tube;
    cmz::dsp::EQEight c3Eq0;
    cmz::dsp::Erosion c3InnerEros;
    cmz::dsp::EQEight c3Eq1;

    static constexpr float macroThreshold = 0.5f;
    static constexpr float silenceLevel = 0.001f;  // chunk peaks below this count as silence
    static constexpr double silenceSeconds = 0.15; // the gate closes after more than this much silence
    static constexpr float innerErosionScale = 1.2683f;

private:
    static constexpr float unarmed = -1.0e9f;

    enum ChainParameter
    {
        bypassVoc,
        bypassRedux,
        bypassEros,
        bypassSat,
        bypassTube,
        bypassInnerEros,
        inputTrim,
        presatSub,
        numChainParameters
    };

    bool switchOn(ChainParameter p) const noexcept;
    void processPiece(juce::AudioBuffer<float>& piece);
    void runBranchC2(juce::AudioBuffer<float>& c2, int channels, int n);
    void runBranchC3(juce::AudioBuffer<float>& c3, int channels, int n);
    void applyTone(juce::AudioBuffer<float>& out, int channels, int n) noexcept;

    std::array<cmz::dsp::EnvelopeFollower, 2> c3Followers;
    std::array<DcBlocker, 2> c3DcBlockers;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wetRamp{0.0f};
    bool resetPending = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gateRamp{1.0f};
    std::int32_t silentSamples = 0;
    std::int32_t silenceLimit = 6615;
    std::atomic<float> lastMacro{unarmed};
    juce::AudioBuffer<float> dryBuffer, c0Buffer, c2Buffer, c3Buffer, innerBuffer;
    std::vector<float> erosionAmounts;
    std::vector<float> rampValues;
    double sampleRate = 44100.0;
    int blockSize = 1024;
    int preparedChannels = 0; // 0 until the first prepare: the chain then leaves audio alone
    juce::AudioProcessorValueTreeState* params = nullptr;
    std::array<std::atomic<float>*, numChainParameters> chainValues{};
    std::array<cmz::dsp::StateVariableFilter, 2> presatShelves;
    float lastPresatDb = unarmed;

    // The writers' view of the slots.
    NoiseVocoderSlot c0VocSlot;
    EQEightSlot c0EqSlot, c2EqSlot, c3Eq0Slot, c3Eq1Slot;
    UtilitySlot c0UtilSlot, c2UtilSlot;
    ReduxSlot c2ReduxSlot;
    ErosionSlot c2ErosSlot, c3InnerErosSlot;
    SaturatorSlot c2SatSlot;
    DynamicTubeSlot c3TubeSlot;
};

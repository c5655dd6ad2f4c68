#pragma once

#include "chains/ChorusEnsembleSlot.h"
#include "chains/DelaySlot.h"
#include "chains/EQEightSlot.h"
#include "chains/PhaserFlangerSlot.h"
#include "chains/ShifterSlot.h"
#include "chains/UtilitySlot.h"
#include "dsp/modules/ChorusEnsemble/ChorusEnsemble.h"
#include "dsp/modules/Delay/Delay.h"
#include "dsp/modules/EQEight/EQEight.h"
#include "dsp/modules/PhaserFlanger/PhaserFlanger.h"
#include "dsp/modules/Shifter/Shifter.h"
#include "dsp/filters/SideShelfEq.h"
#include "dsp/modules/Utility/Utility.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

// The module chain behind the WIDE macro ("wd_wide"). Four parallel effect branches (pitch-shifted copies, an
// ensemble chorus, a short stereo delay, a pair of flangers) are summed at a macro-driven level with an equalised
// copy of the input, then pass two output Utilities and a side-only shelving EQ; a 20 ms wet ramp fades between
// that and the untouched input. While the ramp rests at 0 the chain does nothing at all, and it wakes from freshly
// reset modules.
class WideChain
{
public:
    WideChain();

    // The 21 slots' layouts in slot order.
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout);

    // Binds every slot module and caches the parameter objects the writers and the mapping use. Allocates; call
    // it once, after the tree exists.
    void bindParameters(juce::AudioProcessorValueTreeState& tree);

    // Writes the fixed sound design of the 21 slots in slot order, through the objects cached by bindParameters.
    void applyDefaultSettings(juce::AudioProcessorValueTreeState& tree);

    // Every chunk on the audio thread, before process, without change detection: from the macro (0 to 127) the
    // shaped amount c and the top section e set the wet target, the gain and width of "wd_tr_util0_", the branch
    // level and the side shelf. A value that is not a number is ignored. Composes no string.
    void applyMacro(juce::AudioProcessorValueTreeState& tree, float macroValue);

    // Prepares the modules with the ProcessSpec as given, sizes the work buffers (the only call that allocates) and
    // ends with reset. The chain itself works on at most two channels.
    void prepare(const juce::dsp::ProcessSpec& spec);

    // Resets every module and the side shelf and clears the work buffers.
    void reset();

    // In place; adds no latency. Channels beyond the prepared ones pass unchanged; chunks longer than the
    // prepared block run in prepared-size pieces. Allocates nothing.
    void process(juce::AudioBuffer<float>& buffer);

    // Sets the ensemble chorus's 2x oversampling; it takes effect at the next prepare.
    void setEnsembleOversampling(bool enabled) noexcept { ensCho.oversample2x = enabled; }

    float getWetTarget() const noexcept { return wetRamp.getTargetValue(); }
    float getWetLevel() const noexcept { return wetRamp.getCurrentValue(); }
    // True while a reset is pending: a chunk found the chain idle (nothing ran), or its output was not finite.
    // The next chunk that runs resets every module first.
    bool isIdle() const noexcept { return needsReset; }

    // The slots, in slot order.
    cmz::dsp::EQEight dryEq;
    cmz::dsp::Shifter sh0, sh1, sh2, sh3;
    cmz::dsp::EQEight shEq;
    cmz::dsp::Utility shUtil;
    cmz::dsp::ChorusEnsemble ensCho;
    cmz::dsp::EQEight ensEq;
    cmz::dsp::Utility ensUtil;
    cmz::dsp::Utility delUtil0;
    cmz::dsp::Delay delDly;
    cmz::dsp::EQEight delEq;
    cmz::dsp::Utility delUtil1, delUtil2;
    cmz::dsp::PhaserFlanger pf0, pf1;
    cmz::dsp::EQEight pfEq;
    cmz::dsp::Utility pfUtil;
    cmz::dsp::Utility trUtil0, trUtil1;

    cmz::dsp::SideShelfEq sideShelf;

    // Set by the mapping every chunk, read by process.
    float shelfHz = 1000.0f;
    float shelfDb = 0.0f;
    float shelfLowDb = 0.0f;
    float shelfHighDb = 0.0f;
    float branchGain = 0.0f;

private:
    enum WorkBuffer
    {
        inputCopy,
        branchD,
        branchS,
        branchE,
        branchL,
        branchP,
        flangerScratch,
        numWorkBuffers
    };

    void processPiece(juce::AudioBuffer<float>& piece);

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wetRamp{0.0f};
    bool needsReset = false;
    std::array<juce::AudioBuffer<float>, numWorkBuffers> work;
    std::vector<float> rampValues;
    double sampleRate = 44100.0;
    int blockSize = 1024;
    int preparedChannels = 0; // 0 until the first prepare: the chain then leaves audio alone

    // The writers' view of the slots.
    EQEightSlot dryEqSlot, shEqSlot, ensEqSlot, delEqSlot, pfEqSlot;
    std::array<ShifterSlot, 4> shSlots;
    UtilitySlot shUtilSlot, ensUtilSlot, delUtil0Slot, delUtil1Slot, delUtil2Slot, pfUtilSlot, trUtil0Slot, trUtil1Slot;
    ChorusEnsembleSlot ensChoSlot;
    DelaySlot delDlySlot;
    PhaserFlangerSlot pf0Slot, pf1Slot;
};

#pragma once

#include "chains/ChorusEnsembleSlot.h"
#include "chains/DrumBussSlot.h"
#include "chains/EQEightSlot.h"
#include "chains/MultibandDynamicsSlot.h"
#include "chains/OverdriveSlot.h"
#include "chains/SaturatorSlot.h"
#include "chains/UtilitySlot.h"
#include "dsp/modules/ChorusEnsemble/ChorusEnsemble.h"
#include "dsp/primitives/CircularBuffer.h"
#include "dsp/modules/DrumBuss/DrumBuss.h"
#include "dsp/modules/EQEight/EQEight.h"
#include "dsp/modules/MultibandDynamics/MultibandDynamics.h"
#include "dsp/modules/Overdrive/Overdrive.h"
#include "dsp/modules/Saturator/Saturator.h"
#include "dsp/modules/Utility/Utility.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <utility>
#include <vector>

// The module chain behind the WUMP macro: fifteen modules in series, blended with a copy of the input
// that is delayed by exactly the chain's latency, through a 20 ms wet ramp that opens as soon as the
// macro leaves 0. Its fixed sound design and macro mapping write the modules' settings into the hidden
// parameter tree through parameter objects cached when the chain binds.
class WumpChain
{
public:
    WumpChain();
    ~WumpChain();

    // Registers the fifteen slots' parameters, in processing order.
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout);

    // Binds every module to its slot and caches the parameter objects the writers and the mapping use
    // and the crossover values of the three multiband dynamics. Allocates; call it once, after the
    // tree exists.
    void bindParameters(juce::AudioProcessorValueTreeState& tree);

    // Writes the fixed sound design of every slot, then re-arms the mapping so that its next pass writes
    // every macro-controlled value again. Writes through the objects cached by bindParameters (nothing
    // before binding); any thread.
    void applyDefaultSettings(juce::AudioProcessorValueTreeState& tree);

    // Once per chunk, before process, on the audio thread: sets the wet ramp's target and, when the macro
    // (0 to 127) moved by 0.5 or more since the last write, writes the macro-controlled values. A value
    // that is not a number is ignored. Neither allocates nor searches the tree.
    void applyMacro(juce::AudioProcessorValueTreeState& tree, float macroValue);

    // Prepares the modules with the oversampling members as set, sizes the buffers and the dry delay
    // lines for the chain latency, and computes that latency once.
    void prepare(const juce::dsp::ProcessSpec& spec);

    // Clears what the last audio left in the modules, the dry delay and the wet ramp (which stands at its
    // target), as prepare leaves them; allocates nothing.
    void reset();

    // In place; the output is delayed by the chain latency at every wet amount. Longer chunks than
    // prepared run in prepared-size pieces; channels beyond the prepared count (at most two) are
    // silenced. Before the first prepare the buffer passes unchanged.
    void process(juce::AudioBuffer<float>& buffer);

    // The chain latency in base-rate samples as computed by the last prepare; it is also the dry delay.
    int updateLatency() noexcept;
    int getLatencySamples() const noexcept { return latencySamples; }

    // The summed oversampler latency of the four Saturators, fractional, as of the last prepare.
    float getSaturatorOversamplingLatency() const noexcept { return saturatorOversamplingLatency; }

    // Low and high crossover (Hz) of "r1_mbd1_", "r1_mbd2_", "r2_mbd0_"; 250 and 2500 before binding.
    std::array<std::pair<float, float>, 3> getMultibandCrossovers() const noexcept;

    // The oversampling hand-over; the modules act on it in prepare.
    void setSaturatorOversamplingOrder(int order) noexcept;
    void setMultibandOversampling(bool enabled) noexcept;
    void setDrumBussOversampling(bool enabled) noexcept;
    void setChorusOversampling(bool enabled) noexcept;
    void setOverdriveOversampling(bool enabled) noexcept;

    // The current target of the wet ramp (0 or 1).
    float getWetTarget() const noexcept { return wetRamp.getTargetValue(); }

    // The slots, in processing order.
    cmz::dsp::Utility util;
    cmz::dsp::EQEight r1Eq0;
    cmz::dsp::MultibandDynamics r1Mbd1;
    cmz::dsp::Saturator r1Sat0;
    cmz::dsp::Overdrive r1Od0;
    cmz::dsp::DrumBuss r1Drum0;
    cmz::dsp::MultibandDynamics r1Mbd2;
    cmz::dsp::Saturator r1Sat1;
    cmz::dsp::DrumBuss r1Drum1;
    cmz::dsp::EQEight r2Eq0;
    cmz::dsp::ChorusEnsemble r2Chr0;
    cmz::dsp::Saturator r2Sat0;
    cmz::dsp::DrumBuss r2Drum0;
    cmz::dsp::MultibandDynamics r2Mbd0;
    cmz::dsp::Saturator r2Sat1;

    static constexpr float macroChangeThreshold = 0.5f;

private:
    static constexpr int numSlots = 15;
    static constexpr float unarmed = -1.0e9f;

    std::array<cmz::Processor*, numSlots> slotModules() noexcept;
    void computeLatency();
    void processPiece(juce::AudioBuffer<float>& piece);

    // The writers' view of the slots.
    UtilitySlot utilSlot;
    EQEightSlot r1Eq0Slot, r2Eq0Slot;
    MultibandDynamicsSlot r1Mbd1Slot, r1Mbd2Slot, r2Mbd0Slot;
    SaturatorSlot r1Sat0Slot, r1Sat1Slot, r2Sat0Slot, r2Sat1Slot;
    OverdriveSlot r1Od0Slot;
    DrumBussSlot r1Drum0Slot, r1Drum1Slot, r2Drum0Slot;
    ChorusEnsembleSlot r2Chr0Slot;

    // The macro-controlled parameters, in the order the mapping writes them.
    std::array<ParameterWriteTarget, 12> macroTargets{};

    // Crossover values of the three multiband dynamics, low and high each.
    std::array<const std::atomic<float>*, 6> crossoverValues{};

    // Macro value of the last write; unarmed forces the next pass to write. The mapping writes it on the
    // audio thread and the defaults re-arm it from another, so it is sequentially consistent with the
    // parameter writes around it: a pass that starts after a re-arm always writes.
    std::atomic<float> lastMacro{unarmed};

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wetRamp{0.0f};
    juce::AudioBuffer<float> dryBuffer;
    std::vector<cmz::dsp::CircularBuffer> dryDelayLines;
    std::vector<float> wetAmounts;

    float saturatorOversamplingLatency = 0.0f;
    int latencySamples = 0;
    int dryDelaySamples = 0;
    int preparedBlockSize = 0;
    int preparedChannels = 0;
};

#pragma once

#include "chains/FuzzChain.h"
#include "chains/SplitDisperser.h"
#include "chains/WideChain.h"
#include "chains/WumpChain.h"
#include "dsp/modules/EQEight/EQEight.h"
#include "dsp/modules/FreqShift/FreqShift.h"
#include "dsp/modules/MultibandDynamics/MultibandDynamics.h"
#include "dsp/modules/TransientShaper/TransientShaper.h"
#include "plugin/AnalysisFifo.h"
#include "plugin/BellPair.h"
#include "plugin/BypassCrossfader.h"
#include "plugin/ChainParamHost.h"
#include "plugin/DryPhaseMatcher.h"
#include "plugin/FilterSection.h"
#include "plugin/HpLpFilterBank.h"
#include "dsp/parameters/ParameterWrite.h"
#include "plugin/SilenceGate.h"
#include "plugin/TightGate.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class PresetManager;

// The audio processor of one WUMP instance: buses, the host parameters, the interface settings the
// editor shows, and (as they land) the members of the signal flow.
//
// Threads: the editor (message thread), the host's state calls (any thread) and the audio thread share only
// atomics: parameter values, the interface settings, the meters' peaks, the solo mode, the analysis ring and the
// SHIFT sync state below. The audio thread takes no lock, allocates nothing and posts nothing; work it asks of the
// message thread waits in an atomic flag for the processor's own timer.
class GainAudioProcessor : public juce::AudioProcessor,
                           public juce::AudioProcessorValueTreeState::Listener,
                           private juce::Timer
{
public:
    GainAudioProcessor();
    ~GainAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static juce::AudioProcessorValueTreeState::ParameterLayout createChainParameterLayout();

    const juce::String getName() const override { return "WUMP"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    // The host stops playback (VST3: setProcessing(false)), perhaps on the audio thread: clears what the last
    // audio left behind, as a prepare does, without allocating or locking.
    void reset() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.5; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    // The one program needs a name: hosts and validators list programs by name.
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // "shift_sync" moved: on the message thread the SHIFT stash runs at once; on any other thread (automation on
    // the audio thread) only a flag is set, and the processor's timer runs the stash on the message thread.
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    bool isShiftSyncChangePending() const noexcept { return shiftSyncChangePending.load(std::memory_order_acquire); }
    // Message thread: runs a change that arrived on another thread, if one is waiting (the timer calls it).
    void handlePendingShiftSyncChange();

    // Clamps to 0..4; re-prepares at once (processing suspended) when the host has prepared us.
    void setOversamplingOrder(int order);

    int preparedBlockSize = 0;
    juce::AudioProcessorValueTreeState apvts;
    std::unique_ptr<PresetManager> presetManager;

    // Interface settings: set from the preferences, by the editor and by a state restore (on whatever thread the
    // host restores from), read by the editor and by state saves. Each stands alone, so plain atomic reads do.
    std::atomic<int> colourSchemeIndex{0};
    std::atomic<bool> vfxEnabled{true};
    std::atomic<int> vfxFrameHz{0};
    std::atomic<int> oversamplingOrder{0}; // changed only through setOversamplingOrder

    // The SHIFT stash and the sync state it last acted on: written by a state restore (host thread) and by the
    // stash itself (message thread), read by state saves.
    std::atomic<float> shiftStashFree{64.0f};
    std::atomic<float> shiftStashSync{64.0f};
    std::atomic<bool> shiftStashFreeSeen{false};
    std::atomic<bool> shiftStashSyncSeen{false};
    std::atomic<bool> shiftSyncActive{false};
    // Read by parameterChanged on whatever thread the host changes "shift_sync" from.
    std::atomic<bool> isLoadingState{false};

    // The meters' peaks: the audio thread raises each to the largest chunk magnitude since the editor last took
    // it; the editor takes it with an exchange, so no chunk's peak is lost between two editor ticks.
    std::atomic<float> inputPeak{0.0f};
    std::atomic<float> outputPeak{0.0f};
    float takeInputPeak() noexcept { return inputPeak.exchange(0.0f, std::memory_order_relaxed); }
    float takeOutputPeak() noexcept { return outputPeak.exchange(0.0f, std::memory_order_relaxed); }

    std::atomic<int> soloMode{0}; // 0 off, 1 dry solo, 2 wet solo; written by the editor, read by the mix

    // Guards a mapping so it runs only when its value has moved by the threshold or more. The audio thread
    // compares and stores; preparation and preset loads re-arm it from other threads, hence the atomic.
    struct ChangeTracker
    {
        float threshold = 0.5f;
        std::atomic<float> lastValue{-1.0e9f};

        bool changed(float value) noexcept
        {
            if (std::abs(value - lastValue.load(std::memory_order_relaxed)) < threshold)
                return false;
            lastValue.store(value, std::memory_order_relaxed);
            return true;
        }
        void rearm() noexcept { lastValue.store(-1.0e9f, std::memory_order_relaxed); }
    };

    // The hidden tree of every module setting; declared before the modules so it outlives everything
    // bound to it.
    ChainParamHost chainParamHost;
    juce::AudioProcessorValueTreeState chainParams;

    // The signal flow.
    bool oversampleDrumBuss2x = false;
    bool oversampleChorus2x = false;
    bool oversampleOverdrive2x = false;
    float dryLevelGain = 1.0f;
    float mixCompensationGain = 1.0f;
    float autoGainDb = 0.0f;
    juce::AudioBuffer<float> bypassRing;
    int bypassRingWritePosition = 0;
    int bypassDelaySamples = 0;
    SilenceGate silenceGate;
    cmz::dsp::TransientShaper transientShaper;
    cmz::dsp::MultibandDynamics outerMbd;
    WideChain wideChain;
    FuzzChain fuzzChain;
    cmz::dsp::EQEight buzzEq;
    SplitDisperser splitDisperser;
    cmz::dsp::FreqShift freqShift;
    WumpChain wumpChain;
    cmz::dsp::EQEight outerEq;
    TightGate tightGate;
    HpLpFilterBank inFilters, outFilters;
    BellPair inBells, outBells;
    FilterSection drySection;
    BypassCrossfader outerMbdFader, outerEqFader, dispFader, buzzEqFader, shiftFader, transientFader, inSectionFader,
        outSectionFader;
    int totalLatencySamples = 0;
    int outerMbdLatencySamples = 0;
    AnalysisFifo analysisFifo;
    ChangeTracker wumpTracker;
    juce::AudioBuffer<float> tightDryCopy;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> dryDelayRing;
    int dryDelayWritePosition = 0;
    DryPhaseMatcher dryPhaseMatcher;
    int chunkOffsetSamples = 0; // where the chunk being processed starts inside the host block

    // Runs the whole signal flow in place on at most preparedBlockSize samples.
    void processChunk(juce::AudioBuffer<float>& chunk);

    // Writes every fixed sound-design setting of "ChainParams" again (after preset loads and state restores).
    void applyChainDefaults();
    // shiftSyncActive from "shift_sync"; drops a stash update still waiting for the message thread.
    void refreshShiftSyncState();
    // The SHIFT stash: each sync mode remembers its own "shift" value.
    void handleShiftSyncChange();

    // Maps a stored "vfxHz" preference onto the rates the editor offers: 0 (automatic) or 5..60.
    static int clampVfxFrameHz(int hz);

private:
    void timerCallback() override;

    struct CachedParameters
    {
        // Macros and the main frame.
        std::atomic<float>* wide = nullptr;
        std::atomic<float>* buzz = nullptr;
        std::atomic<float>* disp = nullptr;
        std::atomic<float>* dispFreq = nullptr;
        std::atomic<float>* shift = nullptr;
        std::atomic<float>* shiftFreq = nullptr;
        std::atomic<float>* wump = nullptr;
        std::atomic<float>* softClip = nullptr;
        std::atomic<float>* inGain = nullptr;
        std::atomic<float>* outGain = nullptr;
        std::atomic<float>* autoGain = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* dryGain = nullptr;
        // Switches and TIGHT.
        std::atomic<float>* tight = nullptr;
        std::atomic<float>* tightOn = nullptr;
        std::atomic<float>* shiftSync = nullptr;
        std::atomic<float>* dispOn = nullptr;
        std::atomic<float>* shiftOn = nullptr;
        std::atomic<float>* tsOn = nullptr;
        std::atomic<float>* fuzzToneOn = nullptr;
        std::atomic<float>* fuzzToneFreq = nullptr;
        std::atomic<float>* fuzzToneWidth = nullptr;
    };

    void readPreferences();
    void cacheParameterPointers();
    void bindSignalFlow();
    void runEffectStages(juce::AudioBuffer<float>& chunk);
    void runDryMix(juce::AudioBuffer<float>& chunk, int numSamples, float k);
    void updateDryPhaseMatching(int numChannels, int numSamples);
    void prepareShift();
    void installPresetHooks();
    void openDefaultPreset();

    juce::AudioParameterBool* bypassParameter = nullptr;
    // A "shift_sync" change that arrived off the message thread and waits for the timer.
    std::atomic<bool> shiftSyncChangePending{false};
    // The message thread, noted once at construction; null when there was no message manager.
    juce::Thread::ThreadID messageThreadId = nullptr;
    CachedParameters params;
    FilterSectionParameters inSection, outSection;
    std::atomic<float>* outerCrossLow = nullptr;
    std::atomic<float>* outerCrossHigh = nullptr;
    ParameterWriteTarget outerEqGainParams[8]{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GainAudioProcessor)
};

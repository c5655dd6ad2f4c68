/*
 * Builds and wires the processor. The constructor reads preferences, caches value pointers from
 * the host tree and binds each signal-flow module to the hidden "ChainParams" tree, writing its
 * fixed defaults. It then installs the preset hooks, loads the starting preset and starts the
 * timer that polls for "shift_sync" changes made on other threads. After every preset load the
 * chain defaults are written again. The file also decides which bus layouts are accepted and
 * re-prepares the processor when the oversampling order changes.
 */
#include "plugin/GainAudioProcessor.h"

#include "editor/GainAudioProcessorEditor.h"

#include "plugin/HostParameters.h"
#include "plugin/OuterModuleDefaults.h"
#include "dsp/parameters/ParameterWrite.h"
#include "plugin/StateParameterIds.h"
#include "presets/PresetFiles.h"
#include "presets/PresetManager.h"
#include "presets/Scheme.h"
#include "presets/WumpPrefs.h"

namespace
{
// How often the message thread looks for a "shift_sync" change that arrived on another thread.
constexpr int shiftSyncPollMs = 20;
} // namespace

// The order matters: installPresetHooks creates presetManager before openDefaultPreset
// dereferences it, and the chains are bound before a load's hook can call applyChainDefaults.
GainAudioProcessor::GainAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "Parameters", createParameterLayout()),
      chainParams(chainParamHost, nullptr, "ChainParams", createChainParameterLayout())
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        messageThreadId = mm->getCurrentMessageThread();
    readPreferences();
    cacheParameterPointers();
    bindSignalFlow();
    installPresetHooks();
    openDefaultPreset();
    startTimer(shiftSyncPollMs);
}

GainAudioProcessor::~GainAudioProcessor()
{
    // Teardown reverses setup: the listener goes first so no parameterChanged arrives
    // mid-destruction, and the timer stops before the pending flag is cleared.
    apvts.removeParameterListener("shift_sync", this);
    stopTimer();
    shiftSyncChangePending = false;
    presetManager.reset(); // stops listening to the tree before the tree goes
}

juce::AudioProcessorValueTreeState::ParameterLayout GainAudioProcessor::createParameterLayout()
{
    return HostParameters::createLayout();
}

// Below 1 means automatic (0); anything else is pulled into 5..60, e.g. 3 becomes 5, 144 becomes
// 60, 30 stays 30.
int GainAudioProcessor::clampVfxFrameHz(int hz)
{
    if (hz < 1)
        return 0;
    return juce::jlimit(5, 60, hz);
}

void GainAudioProcessor::readPreferences()
{
    registerBuiltInSchemes();

    juce::SharedResourcePointer<WumpPrefs> prefs;
    auto* props = prefs->properties.get();
    // Without a properties file the atomics keep their initial values: scheme 0, effects on, rate
    // 0.
    if (props == nullptr)
        return;

    // A stored theme name or the older numeric key is resolved. With neither, "MOSS" is used, and
    // jmax turns a negative find result into index 0.
    if (props->containsKey(WumpPrefs::themeNameKey) || prefs->containsNumber(WumpPrefs::legacyThemeKey))
        colourSchemeIndex =
            resolveSchemeIndex(props->getValue(WumpPrefs::themeNameKey), prefs->getInt(WumpPrefs::legacyThemeKey, 0));
    else
        colourSchemeIndex = juce::jmax(0, findSchemeIndex("MOSS"));

    vfxEnabled = prefs->getBool(WumpPrefs::vfxEnabledKey, true);
    // An absent "vfxHz" reads as 0, the automatic rate.
    vfxFrameHz = clampVfxFrameHz(prefs->getInt(WumpPrefs::vfxHzKey, 0));
}

void GainAudioProcessor::cacheParameterPointers()
{
    auto raw = [this](const juce::String& id) { return apvts.getRawParameterValue(id); };

    params.wide = raw("wd_wide");
    params.buzz = raw("buzz");
    params.disp = raw("disp");
    params.dispFreq = raw("disp_freq");
    params.shift = raw("shift");
    params.shiftFreq = raw("shift_freq");
    params.wump = raw("wump");
    params.softClip = raw("softClip");
    params.inGain = raw("in_gain");
    params.outGain = raw("out_gain");
    params.autoGain = raw("auto_gain");
    params.mix = raw("mix");
    params.dryGain = raw("dry_gain");

    params.tight = raw("tight");
    params.tightOn = raw("tight_on");
    params.shiftSync = raw("shift_sync");
    // The sync state is seeded before the listener goes on; a missing parameter counts as off, and
    // only values above 0.5 count as on.
    shiftSyncActive = params.shiftSync != nullptr && params.shiftSync->load() > 0.5f;
    apvts.addParameterListener("shift_sync", this);
    params.dispOn = raw("disp_on");
    params.shiftOn = raw("shift_on");
    params.tsOn = raw("ts_on");

    // The cast gives null when "bypass" is absent or not boolean; the host then sees no bypass
    // parameter and processChunk never takes its bypass path.
    bypassParameter = dynamic_cast<juce::AudioParameterBool*>(apvts.getParameter("bypass"));

    inSection.bind(apvts, "in");
    outSection.bind(apvts, "out");
    params.fuzzToneOn = raw("fuzz_tone_on");
    params.fuzzToneFreq = raw("fuzz_tone_freq");
    params.fuzzToneWidth = raw("fuzz_tone_width");
}

void GainAudioProcessor::installPresetHooks()
{
    // The parameters a state chunk saves: all but AUTO GAIN, whose switching is no edit of the preset.
    presetManager = std::make_unique<PresetManager>(apvts, getStateParameterIds());
    // The flag stays raised for the whole load, so parameterChanged can see that a load is under
    // way.
    presetManager->setOnBeforePresetLoad([this] { isLoadingState = true; });
    // After a load the sync state is re-read, the fixed chain settings are written again and the
    // wump tracker is re-armed.
    presetManager->setOnAfterPresetLoad(
        [this]
        {
            isLoadingState = false;
            refreshShiftSyncState();
            applyChainDefaults();
        });
}

void GainAudioProcessor::openDefaultPreset()
{
    juce::SharedResourcePointer<WumpPrefs> prefs;
    presetManager->migrateLegacyDefaultState();
    const auto stored = [&](const char* key)
    { return prefs->properties != nullptr ? prefs->properties->getValue(key) : juce::String(); };
    // The default preset is its file where one is stored with its name (see loadStartingPreset).
    presetManager->loadStartingPreset(stored(WumpPrefs::defaultPresetKey),
                                      PresetFiles::fileAtStoredPath(stored(WumpPrefs::defaultPresetFileKey)));
}

void GainAudioProcessor::bindSignalFlow()
{
    bindFilterSectionParameters(drySection, apvts, "dry");

    // Each chain binds its pointers and then writes its fixed defaults; applyChainDefaults repeats
    // only the writes.
    wumpChain.bindParameters(chainParams);
    wumpChain.applyDefaultSettings(chainParams);
    fuzzChain.bindParameters(chainParams);
    fuzzChain.applyDefaultSettings(chainParams);
    wideChain.bindParameters(chainParams);
    wideChain.applyDefaultSettings(chainParams);

    splitDisperser.bindParameters(chainParams);

    outerMbd.bindParameters(chainParams, "outer_mbd.");
    // These crossover pointers feed updateDryPhaseMatching, which uses 98.34 Hz and 1661.19 Hz
    // when either is null.
    outerCrossLow = chainParams.getRawParameterValue("outer_mbd.crossLow");
    outerCrossHigh = chainParams.getRawParameterValue("outer_mbd.crossHigh");
    OuterModuleDefaults::applyOuterMbd(chainParams);

    // The shaper follows the host's "ts_amount" and "ts_speed". Its settings are copied, given a
    // 30 dB positive depth and written back, and updateFromSettings applies them.
    transientShaper.bindParameters(apvts, "ts_amount", "ts_speed");
    auto settings = transientShaper.settings;
    settings.positiveDepthDb = 30.0f;
    transientShaper.settings = settings;
    transientShaper.updateFromSettings();

    outerEq.bindParameters(chainParams, "outer_eq.");
    OuterModuleDefaults::applyOuterEq(chainParams);
    buzzEq.bindParameters(chainParams, "buzz_eq.");
    OuterModuleDefaults::applyBuzzEq(chainParams);

    // The outer EQ mapping writes its band gains on the audio thread: look them up once here.
    for (int band = 0; band < 8; ++band)
        outerEqGainParams[band] =
            ParameterWriteTarget::find(chainParams, "outer_eq.band" + juce::String(band + 1) + "_gain");
}

juce::AudioProcessorValueTreeState::ParameterLayout GainAudioProcessor::createChainParameterLayout()
{
    // For example, "disp_q" spans 0.3 to 40 in 0.01 steps with default 16, and its 0.5 skew gives
    // the low end more of the travel.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto addFloat =
        [&layout](const char* id, const char* name, float start, float end, float step, float skew, float def)
    {
        layout.add(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{id, 1}, name, juce::NormalisableRange<float>(start, end, step, skew), def));
    };
    addFloat("disp_q", "DISP Q", 0.3f, 40.0f, 0.01f, 0.5f, 16.0f);
    addFloat("disp_env", "DISP ENV", 0.0f, 8.0f, 0.01f, 1.0f, 3.5f);
    addFloat("disp_atk", "DISP ATTACK", 0.5f, 50.0f, 0.1f, 0.5f, 6.0f);
    addFloat("disp_rel", "DISP RELEASE", 10.0f, 500.0f, 0.1f, 0.4f, 200.0f);
    addFloat("disp_zap", "DISP ZAP", 0.0f, 40.0f, 1.0f, 1.0f, 20.0f);

    // The "outer_mbd.", "outer_eq." and "buzz_eq." prefixes must match those bound in
    // bindSignalFlow, or getRawParameterValue finds nothing.
    WumpChain::addParameters(layout);
    FuzzChain::addParameters(layout);
    WideChain::addParameters(layout);
    cmz::dsp::Disperser::addParameters(layout, "dispz_");
    cmz::dsp::MultibandDynamics::addParameters(layout, "outer_mbd.");
    cmz::dsp::EQEight::addParameters(layout, "outer_eq.");
    cmz::dsp::EQEight::addParameters(layout, "buzz_eq.");
    return layout;
}

void GainAudioProcessor::applyChainDefaults()
{
    wumpChain.applyDefaultSettings(chainParams);
    fuzzChain.applyDefaultSettings(chainParams);
    wideChain.applyDefaultSettings(chainParams);
    OuterModuleDefaults::applyOuterMbd(chainParams);
    OuterModuleDefaults::applyOuterEq(chainParams);
    OuterModuleDefaults::applyBuzzEq(chainParams);
    wumpTracker.rearm();
}

// Mono or stereo is accepted on each side, except stereo in to mono out. Mono to stereo works
// because processBlock copies the single input channel to the second output.
bool GainAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    if ((in != mono && in != stereo) || (out != mono && out != stereo))
        return false;
    return in != stereo || out != mono;
}

// Example: 7 becomes 4. If the stored order already equals the clamped one, exchange returns it
// and nothing re-prepares.
void GainAudioProcessor::setOversamplingOrder(int order)
{
    order = juce::jlimit(0, 4, order);
    if (oversamplingOrder.exchange(order) == order)
        return;

    // Not prepared yet: the next prepareToPlay applies the order.
    const double rate = getSampleRate();
    const int blockSize = getBlockSize();
    // Both are zero until the host prepares. Suspending processing around the re-prepare keeps
    // blocks from running while buffers and latency change.
    if (rate > 0.0 && blockSize > 0)
    {
        suspendProcessing(true);
        prepareToPlay(rate, blockSize);
        suspendProcessing(false);
    }
}

juce::AudioProcessorEditor* GainAudioProcessor::createEditor()
{
    return new GainAudioProcessorEditor(*this);
}

// JUCE's plugin wrappers call this to create each instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GainAudioProcessor();
}

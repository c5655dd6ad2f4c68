#include "plugin/GainAudioProcessor.h"

#include "plugin/HostParameters.h"
#include "plugin/ParameterWrite.h"
#include "plugin/StateParameterIds.h"
#include "presets/PresetManager.h"
#include "presets/Scheme.h"
#include "presets/WumpPrefs.h"

GainAudioProcessor::GainAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "Parameters", createParameterLayout())
{
    readPreferences();
    cacheParameterPointers();
    installPresetHooks();
    openDefaultPreset();
}

GainAudioProcessor::~GainAudioProcessor()
{
    apvts.removeParameterListener("shift_sync", this);
    cancelPendingUpdate();
    presetManager.reset(); // stops listening to the tree before the tree goes
}

juce::AudioProcessorValueTreeState::ParameterLayout GainAudioProcessor::createParameterLayout()
{
    return HostParameters::createLayout();
}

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
    if (props == nullptr)
        return;

    if (props->containsKey(WumpPrefs::themeNameKey) || prefs->containsNumber(WumpPrefs::legacyThemeKey))
        colourSchemeIndex = resolveSchemeIndex(props->getValue(WumpPrefs::themeNameKey),
                                               prefs->getInt(WumpPrefs::legacyThemeKey, 0));
    else
        colourSchemeIndex = juce::jmax(0, findSchemeIndex("MOSS"));

    vfxEnabled = prefs->getBool(WumpPrefs::vfxEnabledKey, true);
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
    shiftSyncActive = params.shiftSync != nullptr && params.shiftSync->load() > 0.5f;
    apvts.addParameterListener("shift_sync", this);
    params.dispOn = raw("disp_on");
    params.shiftOn = raw("shift_on");
    params.tsOn = raw("ts_on");

    bypassParameter = dynamic_cast<juce::AudioParameterBool*>(apvts.getParameter("bypass"));

    for (auto* section : { &inSection, &outSection })
    {
        const juce::String p = section == &inSection ? "in" : "out";
        section->hp = raw(p + "_hp");
        section->lp = raw(p + "_lp");
        section->hpSlope = raw(p + "_hp_slope");
        section->lpSlope = raw(p + "_lp_slope");
        section->hpRes = raw(p + "_hp_res");
        section->lpRes = raw(p + "_lp_res");
        section->hpShelf = raw(p + "_hp_shelf");
        section->lpShelf = raw(p + "_lp_shelf");
        section->eq1Freq = raw(p + "_eq1_freq");
        section->eq1Gain = raw(p + "_eq1_gain");
        section->eq1Q = raw(p + "_eq1_q");
        section->eq2Freq = raw(p + "_eq2_freq");
        section->eq2Gain = raw(p + "_eq2_gain");
        section->eq2Q = raw(p + "_eq2_q");
    }
    inEqOn = raw("in_eq_on");
    outEqOn = raw("out_eq_on");
    fuzzToneOn = raw("fuzz_tone_on");
    fuzzToneFreq = raw("fuzz_tone_freq");
    fuzzToneWidth = raw("fuzz_tone_width");
}

void GainAudioProcessor::installPresetHooks()
{
    presetManager = std::make_unique<PresetManager>(apvts);
    presetManager->setOnBeforePresetLoad([this] { isLoadingState = true; });
    presetManager->setOnAfterPresetLoad([this] {
        isLoadingState = false;
        refreshShiftSyncState();
        applyChainDefaults();
    });
}

void GainAudioProcessor::openDefaultPreset()
{
    juce::SharedResourcePointer<WumpPrefs> prefs;
    presetManager->migrateLegacyDefaultState();
    const auto name = prefs->properties != nullptr ? prefs->properties->getValue(WumpPrefs::defaultPresetKey)
                                                   : juce::String();
    if (!presetManager->loadPresetByName(name))
        presetManager->loadPreset(0);
}

void GainAudioProcessor::applyChainDefaults()
{
}

void GainAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    juce::ignoreUnused(sampleRate);
    preparedBlockSize = maximumExpectedSamplesPerBlock;
}

void GainAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused(midi);
    juce::ScopedNoDenormals noDenormals;

    // A mono input feeding a stereo output reaches both sides.
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();
    if (numInputs == 1 && numOutputs >= 2 && buffer.getNumChannels() >= 2)
        buffer.copyFrom(1, 0, buffer, 0, 0, buffer.getNumSamples());
    for (int ch = juce::jmax(numInputs, numInputs == 1 ? 2 : 0); ch < buffer.getNumChannels(); ++ch)
        buffer.clear(ch, 0, buffer.getNumSamples());
}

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

void GainAudioProcessor::setOversamplingOrder(int order)
{
    order = juce::jlimit(0, 4, order);
    if (order == oversamplingOrder)
        return;
    oversamplingOrder = order;

    // Not prepared yet: the next prepareToPlay applies the order.
    const double rate = getSampleRate();
    const int blockSize = getBlockSize();
    if (rate > 0.0 && blockSize > 0)
    {
        suspendProcessing(true);
        prepareToPlay(rate, blockSize);
        suspendProcessing(false);
    }
}

juce::AudioProcessorEditor* GainAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GainAudioProcessor();
}

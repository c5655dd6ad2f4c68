/*
 * Filters a stereo or mono block through eight bands, reading each band's parameters and
 * reconfiguring its stages every block. Stereo uses two identically set banks, one for left or mid
 * and one for right or side; mono uses the first bank only. Stage pairs that share a mode and are
 * not ramping are queued and filtered in one fused pass. Any other pair flushes the queue before
 * running alone, so the stages keep band and stage order. A smoothed output gain is applied last.
 */
#include "dsp/EQEight.h"

#include "dsp/FilterFrequency.h"
#include "dsp/JuceCompat.h"
#include "dsp/ParameterMakers.h"
#include "dsp/SvfLanes.h"

#include <cmath>

namespace cmz::dsp
{
// Used only as the parameter defaults in addParameters. Every band starts switched off at 0 dB,
// with Q 0.7071 for cuts and shelves and 1.0 for peaks.
const std::array<EQEight::BandDefaults, EQEight::numBands> EQEight::bandDefaults{{
    {lowCut12, 80.0f, 0.0f, 0.7071f, false},
    {lowShelf, 160.0f, 0.0f, 0.7071f, false},
    {peak, 300.0f, 0.0f, 1.0f, false},
    {peak, 600.0f, 0.0f, 1.0f, false},
    {peak, 1500.0f, 0.0f, 1.0f, false},
    {peak, 3500.0f, 0.0f, 1.0f, false},
    {highShelf, 8000.0f, 0.0f, 0.7071f, false},
    {highCut12, 16000.0f, 0.0f, 0.7071f, false},
}};

namespace
{
// bandName(3, "freq") gives "band3_freq". addParameters and bindParameters both build their IDs
// through here, which keeps them equal.
juce::String bandName(int band, const char* name)
{
    return "band" + juce::String(band) + "_" + name;
}

// The text passed in carries its own leading space: bandLabel(3, " Freq") gives "Band 3 Freq".
juce::String bandLabel(int band, const char* what)
{
    return "Band " + juce::String(band) + what;
}

// The four sections of an eighth-order Butterworth filter.
constexpr std::array<float, EQEight::stagesPerBand> butterworth8Q{0.5097956f, 0.6013449f, 0.8999762f, 2.5629156f};

// A NaN reading returns the fallback, because the comparisons inside jlimit would pass NaN
// through; any other value is held to [lo, hi].
float readClamped(const std::atomic<float>* p, float fallback, float lo, float hi) noexcept
{
    const float v = readOr(p, fallback);
    return std::isnan(v) ? fallback : juce::jlimit(lo, hi, v);
}

// Only the 48 dB cuts use all four stages. Every other type filters through stage 0 alone, and the
// idle stages keep whatever state they last had.
int stagesUsedBy(int type) noexcept
{
    return (type == EQEight::lowCut48 || type == EQEight::highCut48) ? EQEight::stagesPerBand : 1;
}

// Both channels through a pair of stages with fixed coefficients: the arithmetic of the filter's own
// fixed-coefficient block path, each stage with its own coefficients and states, in one loop.
template <int Mode>
void runPairFixed(StateVariableFilter& fa, StateVariableFilter& fb, float* left, float* right, int numSamples) noexcept
{
    // Coefficients and integrator states are copied to locals so the loop works on registers; the
    // states are written back once, after the block.
    const float a1l = fa.a1, a2l = fa.a2, a3l = fa.a3, kl = fa.kNow;
    const float a1r = fb.a1, a2r = fb.a2, a3r = fb.a3, kr = fb.kNow;
    const svf::MixWeights wl = fa.mix, wr = fb.mix;
    float s1l = fa.ic1eq, s2l = fa.ic2eq, s1r = fb.ic1eq, s2r = fb.ic2eq;

    for (int i = 0; i < numSamples; ++i)
    {
        const float xl = left[i];
        const float xr = right[i];
        left[i] = svf::output<Mode>(xl, svf::tick(xl, s1l, s2l, a1l, a2l, a3l), kl, wl);
        right[i] = svf::output<Mode>(xr, svf::tick(xr, s1r, s2r, a1r, a2r, a3r), kr, wr);
    }

    fa.ic1eq = s1l;
    fa.ic2eq = s2l;
    fb.ic1eq = s1r;
    fb.ic2eq = s2r;
}

// A run of stage pairs at rest, all in one pass over the block: the channels in the lanes of one register and
// every stage of the run stepped for each sample, so the stages' recursions overlap. The numbers of running
// each stage over the block in turn.
struct StagePair
{
    StateVariableFilter* a;
    StateVariableFilter* b;
};

// count must not exceed most, the 32 stages that eight bands of four can supply. Each sample
// passes through the stages in the order they were queued, which gives the same cascade as running
// each stage over the block in turn.
void runFused(const StagePair* pairs, int count, float* left, float* right, int numSamples) noexcept
{
    constexpr int most = EQEight::numBands * EQEight::stagesPerBand;
    SvfLanes lanes[most];
    int modes[most];
    for (int s = 0; s < count; ++s)
    {
        // The mode comes from the left stage alone, because canFuse has already required the right
        // stage to have the same one.
        lanes[s].load(*pairs[s].a, *pairs[s].b);
        modes[s] = pairs[s].a->mode;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        Float4 x = Float4::lanes(left[i], right[i]);
        for (int s = 0; s < count; ++s)
            x = lanes[s].process(modes[s], x);
        left[i] = x.lane0();
        right[i] = x.lane1();
    }
    // Writing the lane states back lets the next block, fused or not, continue from where this one
    // stopped.
    for (int s = 0; s < count; ++s)
        lanes[s].store(*pairs[s].a, *pairs[s].b);
}

bool canFuse(const StateVariableFilter& fa, const StateVariableFilter& fb) noexcept
{
    // The fused pass loads each stage's coefficients once per block, so a stage whose coefficients
    // are still ramping cannot join it.
    return fa.mode == fb.mode && !fa.isRamping() && !fb.isRamping();
}

void runPair(StateVariableFilter& fa, StateVariableFilter& fb, float* left, float* right, int numSamples) noexcept
{
    if (fa.mode != fb.mode || fa.isRamping() || fb.isRamping())
    {
        fa.processBlock(left, numSamples);
        fb.processBlock(right, numSamples);
        return;
    }
    svf::dispatchMode(fa.mode, [&](auto m) { runPairFixed<decltype(m)::value>(fa, fb, left, right, numSamples); });
}
} // namespace

// Registers three global parameters and five per band, 43 in all, with each band's defaults taken
// from bandDefaults.
void EQEight::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    layout.add(makeChoice(makeParameterId(prefix, "mode"), "Mode", juce::StringArray{"Stereo", "M/S"}, 0));
    layout.add(makeFloat(makeParameterId(prefix, "outGain"), "Output Gain", {-24.0f, 24.0f, 0.01f, 1.0f}, 0.0f));
    layout.add(makeBool(makeParameterId(prefix, "adaptiveQ"), "Adaptive Q", true));

    // The index of each name is the BandType value it selects.
    const juce::StringArray typeNames{"LC 12", "LC 48", "Low Shelf", "Peak", "Notch", "High Shelf", "HC 12", "HC 48"};

    for (int b = 0; b < numBands; ++b)
    {
        const int n = b + 1;
        const auto& d = bandDefaults[static_cast<size_t>(b)];
        layout.add(makeBool(makeParameterId(prefix, bandName(n, "on")), bandLabel(n, " On"), d.on));
        layout.add(makeChoice(makeParameterId(prefix, bandName(n, "type")), bandLabel(n, " Type"), typeNames, d.type));
        layout.add(makeFloat(makeParameterId(prefix, bandName(n, "freq")), bandLabel(n, " Freq"),
                             {20.0f, 20000.0f, 0.01f, 0.3f}, d.frequency));
        layout.add(makeFloat(makeParameterId(prefix, bandName(n, "gain")), bandLabel(n, " Gain"),
                             {-15.0f, 15.0f, 0.01f, 1.0f}, d.gainDb));
        layout.add(
            makeFloat(makeParameterId(prefix, bandName(n, "q")), bandLabel(n, " Q"), {0.1f, 18.0f, 0.001f, 0.4f}, d.q));
    }
}

void EQEight::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    modeParam = bindRaw(tree, prefix, "mode");
    outGainParam = bindRaw(tree, prefix, "outGain");
    adaptiveQParam = bindRaw(tree, prefix, "adaptiveQ");

    for (int b = 0; b < numBands; ++b)
    {
        const int n = b + 1;
        auto& p = bandParams[static_cast<size_t>(b)];
        p.on = bindRaw(tree, prefix, bandName(n, "on"));
        p.type = bindRaw(tree, prefix, bandName(n, "type"));
        p.freq = bindRaw(tree, prefix, bandName(n, "freq"));
        p.gain = bindRaw(tree, prefix, bandName(n, "gain"));
        p.q = bindRaw(tree, prefix, bandName(n, "q"));
    }
}

// Both banks are prepared whatever the channel count, and the output gain glides over 0.02 s.
// reset clears the stage states only after every stage has the rate.
void EQEight::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = usableSampleRate(spec.sampleRate);
    for (auto* bank : {&bankA, &bankB})
        for (auto& band : *bank)
            for (auto& stage : band)
                stage.prepare(sampleRate);
    outputGain.reset(sampleRate, 0.02);
    reset();
}

void EQEight::reset()
{
    for (auto* bank : {&bankA, &bankB})
        for (auto& band : *bank)
            for (auto& stage : band)
                stage.reset();
}

// Returns false for a switched-off band and leaves settings unchanged; otherwise each value is
// clamped to its parameter range. With adaptive Q, a shelf or peak at ±15 dB gets its Q multiplied
// by sqrt(2), about 1.41, and at 0 dB its Q is unchanged.
bool EQEight::readBand(int band, bool adaptiveQ, BandSettings& settings) const noexcept
{
    const auto& p = bandParams[static_cast<size_t>(band)];
    if (!readSwitchOr(p.on, false))
        return false;

    settings.type = static_cast<int>(readClamped(p.type, static_cast<float>(peak), 0.0f, 7.0f));
    settings.frequency = readClamped(p.freq, 1000.0f, 20.0f, 20000.0f);
    settings.gainDb = readClamped(p.gain, 0.0f, -15.0f, 15.0f);
    settings.q = readClamped(p.q, 0.7071f, 0.1f, 18.0f);

    // Boosts and cuts widen with their size so that large moves stay musical.
    if (adaptiveQ && (settings.type == lowShelf || settings.type == peak || settings.type == highShelf))
        settings.q *= std::sqrt(1.0f + std::abs(settings.gainDb) / 15.0f);
    return true;
}

// Frequencies are held between 10 Hz and 0.49 of the sample rate: at 32000 Hz, a 20000 Hz setting
// becomes 15680 Hz.
void EQEight::configureBand(Band& stages, const BandSettings& s) const noexcept
{
    const float top = 0.49f * static_cast<float>(sampleRate);
    const float f = s.frequency < 10.0f ? 10.0f : std::min(s.frequency, top);

    // Cuts and the notch take no gain. The caller chooses the Q, which lets the 48 dB cuts pass in
    // the Butterworth values.
    auto setShape = [f](StateVariableFilter& stage, int mode, float q)
    {
        if (stage.mode != mode)
            stage.setMode(mode);
        stage.setCutoffAndQ(f, q);
    };
    auto setShaped = [f, &s](StateVariableFilter& stage, int mode)
    {
        stage.setGainDecibels(s.gainDb);
        if (stage.mode != mode)
            stage.setMode(mode);
        stage.setCutoffAndQ(f, s.q);
    };

    switch (s.type)
    {
    case lowCut12:
        setShape(stages[0], StateVariableFilter::highpass, s.q);
        break;
    case highCut12:
        setShape(stages[0], StateVariableFilter::lowpass, s.q);
        break;
    case lowCut48:
    case highCut48:
    {
        const int mode = s.type == lowCut48 ? StateVariableFilter::highpass : StateVariableFilter::lowpass;
        // The band's own Q is ignored here: stage i gets the i-th Butterworth section Q.
        for (size_t i = 0; i < stages.size(); ++i)
            setShape(stages[i], mode, butterworth8Q[i]);
        break;
    }
    case lowShelf:
        setShaped(stages[0], StateVariableFilter::lowShelf);
        break;
    case highShelf:
        setShaped(stages[0], StateVariableFilter::highShelf);
        break;
    case notch:
        setShape(stages[0], StateVariableFilter::notch, s.q);
        break;
    case peak:
    default:
        setShaped(stages[0], StateVariableFilter::bell);
        break;
    }
}

void EQEight::process(juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels < 1 || numSamples < 1)
        return;

    const float outDb = readClamped(outGainParam, 0.0f, -24.0f, 24.0f);
    // Converts decibels to linear gain as 10^(dB/20), so -6 dB targets about 0.501.
    cmz::compat::setTargetValue(outputGain, std::pow(10.0f, outDb * 0.05f));

    const bool midSide = static_cast<int>(readClamped(modeParam, 0.0f, 0.0f, 1.0f)) == 1;
    const bool adaptiveQ = readSwitchOr(adaptiveQParam, false);

    float* left = buffer.getWritePointer(0);
    float* right = numChannels > 1 ? buffer.getWritePointer(1) : nullptr;

    if (right != nullptr)
    {
        // Encodes mid = (l + r)/2 and side = (l - r)/2 in place. The decode below adds and
        // subtracts them, so l = 1, r = 0.5 goes to 0.75 and 0.25 and comes back as 1 and 0.5.
        if (midSide)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const float l = left[i], r = right[i];
                left[i] = (l + r) * 0.5f;
                right[i] = (l - r) * 0.5f;
            }
        }

        // Stages at rest gather into runs that share one pass; a gliding stage runs on its own between them.
        StagePair run[numBands * stagesPerBand];
        int runLength = 0;
        // Runs the queued stages before anything that must follow them, which keeps the cascade
        // order; a run left queued would be applied after later stages.
        const auto flush = [&]
        {
            if (runLength > 0)
                runFused(run, runLength, left, right, numSamples);
            runLength = 0;
        };

        BandSettings settings;
        for (int b = 0; b < numBands; ++b)
        {
            // A switched-off band is neither configured nor run, so its stages hold their state
            // until it is switched back on.
            if (!readBand(b, adaptiveQ, settings))
                continue;
            auto& bandA = bankA[static_cast<size_t>(b)];
            auto& bandB = bankB[static_cast<size_t>(b)];
            // Both banks get the same settings, so in M/S mode mid and side receive the same
            // curve.
            configureBand(bandA, settings);
            configureBand(bandB, settings);
            const int used = stagesUsedBy(settings.type);
            for (int st = 0; st < used; ++st)
            {
                auto& fa = bandA[static_cast<size_t>(st)];
                auto& fb = bandB[static_cast<size_t>(st)];
                if (canFuse(fa, fb))
                {
                    run[runLength++] = {&fa, &fb};
                    continue;
                }
                flush();
                runPair(fa, fb, left, right, numSamples);
            }
        }
        flush();

        if (midSide)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const float m = left[i], sd = right[i];
                left[i] = m + sd;
                right[i] = m - sd;
            }
        }
    }
    else
    {
        // Mono: only bank A is used, and each stage runs over the block in turn; the M/S setting
        // has no effect here.
        BandSettings settings;
        for (int b = 0; b < numBands; ++b)
        {
            if (!readBand(b, adaptiveQ, settings))
                continue;
            auto& band = bankA[static_cast<size_t>(b)];
            configureBand(band, settings);
            const int used = stagesUsedBy(settings.type);
            for (int st = 0; st < used; ++st)
                band[static_cast<size_t>(st)].processBlock(left, numSamples);
        }
    }

    // Once the gain has settled, one vector multiply is enough, and none is needed at unity. While
    // the gain glides, each sample takes the next smoothed value, the same for both channels.
    if (!outputGain.isSmoothing())
    {
        const float g = outputGain.getTargetValue();
        if (g != 1.0f)
        {
            juce::FloatVectorOperations::multiply(left, g, numSamples);
            if (right != nullptr)
                juce::FloatVectorOperations::multiply(right, g, numSamples);
        }
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float g = outputGain.getNextValue();
        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;
    }
}
} // namespace cmz::dsp

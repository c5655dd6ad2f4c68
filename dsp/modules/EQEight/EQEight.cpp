/*
 * Eight-band equaliser built from state-variable filter stages in two banks: bankA filters the
 * left or mid channel and bankB the right or side, with one stage per band or all of them for the
 * 48 dB cuts. process re-reads the parameters only when the watch reports a change, and a band is
 * reconfigured only when its settings differ from the last ones applied. Stages at rest run
 * together in fused multi-lane passes, and a gliding stage runs alone between those runs. When a
 * whole block ran in one pass, the plan is kept in steady so later blocks skip planning; the
 * states may then stay in an eight-lane cascade until returnCascadeStates hands them back.
 */
#include "dsp/modules/EQEight/EQEight.h"
#include "dsp/lanes/WideLanes.h"

#include "dsp/modules/EQEight/EqStageCascade.h"
#include "dsp/filters/FilterFrequency.h"
#include "dsp/JuceCompat.h"
#include "dsp/lanes/PairPipeline.h"
#include "dsp/parameters/ParameterMakers.h"
#include "dsp/lanes/SvfLanes.h"
#include "dsp/filters/SvfWeights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cmz::dsp
{
// Per band: type, frequency in Hz, gain in dB, Q and whether it starts on; every band starts off
// and at 0 dB.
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
// Id suffix for a band counted from 1: band 3 and "freq" give "band3_freq".
juce::String bandName(int band, const char* name)
{
    return "band" + juce::String(band) + "_" + name;
}

// The caller's text follows the number directly, so it brings its own leading space.
juce::String bandLabel(int band, const char* what)
{
    return "Band " + juce::String(band) + what;
}

// The four sections of an eighth-order Butterworth filter.
constexpr std::array<float, EQEight::stagesPerBand> butterworth8Q{0.5097956f, 0.6013449f, 0.8999762f, 2.5629156f};

// NaN gives the fallback; any other value, infinities included, is clamped into [lo, hi].
float clampedOr(float v, float fallback, float lo, float hi) noexcept
{
    return std::isnan(v) ? fallback : juce::jlimit(lo, hi, v);
}

// Only the 48 dB cuts use every stage of the band, one per Butterworth section; every other type
// uses stage 0 alone.
int stagesUsedBy(int type) noexcept
{
    return (type == EQEight::lowCut48 || type == EQEight::highCut48) ? EQEight::stagesPerBand : 1;
}

// Both channels through a pair of stages with fixed coefficients: the arithmetic of the filter's own
// fixed-coefficient block path, each stage with its own coefficients and states, in one loop.
template <int Mode>
void runPairFixed(StateVariableFilter& fa, StateVariableFilter& fb, float* left, float* right, int numSamples) noexcept
{
    // Coefficients and states are copied into locals for the loop, and the states are written back
    // after it; without that write-back the next block would start again from the old states.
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
    // A stage of the left or mid bank with its twin at the same band and stage in the other bank.
    StateVariableFilter* a;
    StateVariableFilter* b;
};

// A stage at rest in lanes with its output as one weighted sum (w0 x + w1 bp) + w2 lp (see svf::weightsOf):
// every mode the equaliser uses is such a sum.
struct WeightedStage
{
    // Per stage: coefficients, the two states and the three output weights, with the left
    // channel's value and the right channel's value side by side as Float4::lanes places them.
    Float4 a1, a2, a3, s1, s2, w0, w1, w2;

    // False for a mode whose output is not such a sum in the same order.
    bool load(const StateVariableFilter& l, const StateVariableFilter& r) noexcept
    {
        float wl[3], wr[3];
        // Returns before writing anything when either channel fails, so a stage is never left half
        // loaded.
        if (!svf::weightsOf(l, wl) || !svf::weightsOf(r, wr))
            return false;
        a1 = Float4::lanes(l.a1, r.a1);
        a2 = Float4::lanes(l.a2, r.a2);
        a3 = Float4::lanes(l.a3, r.a3);
        s1 = Float4::lanes(l.ic1eq, r.ic1eq);
        s2 = Float4::lanes(l.ic2eq, r.ic2eq);
        w0 = Float4::lanes(wl[0], wr[0]);
        w1 = Float4::lanes(wl[1], wr[1]);
        w2 = Float4::lanes(wl[2], wr[2]);
        return true;
    }

    Float4 process(Float4 x) noexcept
    {
        // tick advances s1 and s2 in place, so the stage keeps its state from one call to the
        // next.
        const svf::TapsOf<Float4> t = svf::tick(x, s1, s2, a1, a2, a3);
        return w0 * x + w1 * t.bp + w2 * t.lp;
    }
};

// Two weighted stages in the lanes of one register for PairPipeline.
struct StagePairLanes
{
    Float4 a1, a2, a3, s1, s2, w0, w1, w2;

    void set(const WeightedStage& lower, const WeightedStage& upper) noexcept
    {
        a1 = PairPipeline::join(lower.a1, upper.a1);
        a2 = PairPipeline::join(lower.a2, upper.a2);
        a3 = PairPipeline::join(lower.a3, upper.a3);
        s1 = PairPipeline::join(lower.s1, upper.s1);
        s2 = PairPipeline::join(lower.s2, upper.s2);
        w0 = PairPipeline::join(lower.w0, upper.w0);
        w1 = PairPipeline::join(lower.w1, upper.w1);
        w2 = PairPipeline::join(lower.w2, upper.w2);
    }

    template <bool Masked> Float4 step(int, Float4 x, Float4 active) noexcept
    {
        // The new states go to copies first; commit then decides, with active when Masked, which
        // lanes take them.
        Float4 n1 = s1, n2 = s2;
        const svf::TapsOf<Float4> t = svf::tick(x, n1, n2, a1, a2, a3);
        PairPipeline::commit<Masked>(s1, s2, n1, n2, active);
        return w0 * x + w1 * t.bp + w2 * t.lp;
    }
};

// Runs of weighted stages at rest, up to four pairs of stages per pass.
void runWeighted(const StagePair* pairs, int count, float* left, float* right, int numSamples) noexcept
{
    // Stages are taken eight at a time, two per register. For example, 11 stages give a first pass
    // of 8 stages in 4 pairs and a second of 3 stages in 2 pairs, with the last upper half padded.
    constexpr int pairsPerGroup = 4;
    StagePairLanes lanes[pairsPerGroup];
    for (int first = 0; first < count; first += 2 * pairsPerGroup)
    {
        const int stagesHere = std::min(2 * pairsPerGroup, count - first);
        const int numPairs = (stagesHere + 1) / 2;
        for (int g = 0; g < numPairs; ++g)
        {
            const int lower = first + 2 * g;
            // An odd count gets a stage that passes its input on: weights (1, 0, 0), zero coefficients.
            WeightedStage below, above;
            // The result of load is not checked here: runFused calls this path only after finding
            // that every stage is a weighted sum.
            below.load(*pairs[lower].a, *pairs[lower].b);
            if (lower + 1 < count)
                above.load(*pairs[lower + 1].a, *pairs[lower + 1].b);
            else
                above.w0 = Float4(1.0f);
            lanes[g].set(below, above);
        }
        PairPipeline::runUpToFour(lanes, numPairs, left, right, numSamples,
                                  [left, right](int i, Float4 y)
                                  {
                                      // The finished sample leaves through the upper stage's
                                      // lanes, 2 for left and 3 for right.
                                      left[i] = y.lane(2);
                                      right[i] = y.lane(3);
                                  });
        for (int g = 0; g < numPairs; ++g)
            for (int half = 0; half < 2; ++half)
            {
                const int s = first + 2 * g + half;
                if (s >= count)
                    break;
                // States go back stage by stage: lanes 0 and 1 to the lower stage of a pair, lanes
                // 2 and 3 to the upper one. The break skips the padding stage of an odd count.
                pairs[s].a->ic1eq = lanes[g].s1.lane(2 * half);
                pairs[s].b->ic1eq = lanes[g].s1.lane(2 * half + 1);
                pairs[s].a->ic2eq = lanes[g].s2.lane(2 * half);
                pairs[s].b->ic2eq = lanes[g].s2.lane(2 * half + 1);
            }
    }
}

// Settled when the library loads, so the audio thread only reads it: the widest lanes the processor has.
int detectLanes() noexcept
{
    // The eight-lane path needs wider registers; without them the four-lane paths are used.
    return wideLanesAvailable() ? 8 : 4;
}
const int lanesAvailable = detectLanes();

// The stages as plain numbers for the eight-lane pass. False when a stage's output is not a weighted sum.
bool loadCascade(const StagePair* pairs, int count, EqStageCascade& cascade) noexcept
{
    // Stage s fills slot 2s for the left channel and slot 2s+1 for the right. The loop stops at
    // the first stage that is not a weighted sum, after earlier slots may already be filled; the
    // callers then leave the cascade unused.
    for (int s = 0; s < count; ++s)
    {
        const StateVariableFilter* channel[2] = {pairs[s].a, pairs[s].b};
        for (int ch = 0; ch < 2; ++ch)
        {
            const StateVariableFilter& f = *channel[ch];
            float w[3];
            if (!svf::weightsOf(f, w))
                return false;
            const int i = 2 * s + ch;
            cascade.a1[i] = f.a1;
            cascade.a2[i] = f.a2;
            cascade.a3[i] = f.a3;
            cascade.s1[i] = f.ic1eq;
            cascade.s2[i] = f.ic2eq;
            cascade.w0[i] = w[0];
            cascade.w1[i] = w[1];
            cascade.w2[i] = w[2];
        }
    }
    return true;
}

void storeCascadeStates(const EqStageCascade& cascade, const StagePair* pairs, int count) noexcept
{
    for (int s = 0; s < count; ++s)
    {
        pairs[s].a->ic1eq = cascade.s1[2 * s];
        pairs[s].b->ic1eq = cascade.s1[2 * s + 1];
        pairs[s].a->ic2eq = cascade.s2[2 * s];
        pairs[s].b->ic2eq = cascade.s2[2 * s + 1];
    }
}

// The stages handed to the eight-lane pass as plain numbers, and their new states taken back. False,
// with nothing run, when a stage's output is not a weighted sum.
bool runWeightedWide(const StagePair* pairs, int count, float* left, float* right, int numSamples) noexcept
{
    EqStageCascade cascade;
    if (!loadCascade(pairs, count, cascade))
        return false;
    cascade.runEight(count, left, right, numSamples);
    // The cascade worked on copies, so the stages get their new states back here.
    storeCascadeStates(cascade, pairs, count);
    return true;
}

void runFused(const StagePair* pairs, int count, float* left, float* right, int numSamples, int width) noexcept
{
    // Order of preference: the eight-lane cascade, then the four-lane pipeline when every stage is
    // a weighted sum, then the general loop for any mode.
    if (width >= 8 && runWeightedWide(pairs, count, left, right, numSamples))
        return;

    // The most stages a block can have, every band running all its stages, which sizes the arrays
    // below.
    constexpr int most = EQEight::numBands * EQEight::stagesPerBand;
    bool allWeighted = true;
    for (int s = 0; s < count && allWeighted; ++s)
    {
        float w[3];
        allWeighted = svf::weightsOf(*pairs[s].a, w) && svf::weightsOf(*pairs[s].b, w);
    }
    if (allWeighted)
    {
        runWeighted(pairs, count, left, right, numSamples);
        return;
    }

    // General path: each stage in its own register, with every stage stepped in signal order for
    // each sample.
    SvfLanes lanes[most];
    int modes[most];
    for (int s = 0; s < count; ++s)
    {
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
    for (int s = 0; s < count; ++s)
        lanes[s].store(*pairs[s].a, *pairs[s].b);
}

// A stage at rest whose output is its input as it stands (a shelf or a bell at exactly 0 dB: weights 1, 0, 0) is
// left out: it would change nothing but the sign of a zero. Its states are cleared instead of stepped, so when its
// gain moves away from 0 dB it starts from rest, as a band switched on does. True for such a stage.
bool passesUnchanged(StateVariableFilter& f) noexcept
{
    float w[3];
    if (!(svf::weightsOf(f, w) && w[0] == 1.0f && w[1] == 0.0f && w[2] == 0.0f))
        return false;
    f.reset();
    return true;
}

bool canFuse(const StateVariableFilter& fa, const StateVariableFilter& fb) noexcept
{
    // Same mode and neither stage ramping: only then can both channels share one fused pass.
    return fa.mode == fb.mode && !fa.isRamping() && !fb.isRamping();
}

void runPair(StateVariableFilter& fa, StateVariableFilter& fb, float* left, float* right, int numSamples) noexcept
{
    // Differing modes or a ramp take each filter's own block path; otherwise dispatchMode turns
    // the mode into a template argument for runPairFixed.
    if (fa.mode != fb.mode || fa.isRamping() || fb.isRamping())
    {
        fa.processBlock(left, numSamples);
        fb.processBlock(right, numSamples);
        return;
    }
    svf::dispatchMode(fa.mode, [&](auto m) { runPairFixed<decltype(m)::value>(fa, fb, left, right, numSamples); });
}
} // namespace

void EQEight::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix)
{
    // Ids carry the prefix; readBand takes the type choice's index directly as the band type, so
    // the order of typeNames and the type numbers belong together.
    layout.add(makeChoice(makeParameterId(prefix, "mode"), "Mode", juce::StringArray{"Stereo", "M/S"}, 0));
    layout.add(makeFloat(makeParameterId(prefix, "outGain"), "Output Gain", {-24.0f, 24.0f, 0.01f, 1.0f}, 0.0f));
    layout.add(makeBool(makeParameterId(prefix, "adaptiveQ"), "Adaptive Q", true));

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
    // Binding through the watch means a move of any of these parameters is reported by
    // watch.changed().
    const auto bindRaw = [this](auto&&... args) { return watch.bindRaw(args...); };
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

void EQEight::prepare(const juce::dsp::ProcessSpec& spec)
{
    // The steady plan and the applied settings are forgotten, so every band is configured again
    // for the new rate on the next block.
    steady.valid = false;
    appliedA = Applied{};
    appliedB = Applied{};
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
    // Makes the watch report a change, so the next block reads the parameters again.
    watch.touch();
    // The states are cleared just below, so any copy held in the cascade is dropped rather than
    // handed back.
    steady.cascadeHoldsStates = false;
    for (auto* bank : {&bankA, &bankB})
        for (auto& band : *bank)
            for (auto& stage : band)
                stage.reset();
}

void EQEight::read(Reading& reading) const noexcept
{
    // An unbound parameter reads as the given fallback.
    reading.mode = readOr(modeParam, 0.0f);
    reading.outGain = readOr(outGainParam, 0.0f);
    reading.adaptiveQ = readOr(adaptiveQParam, 0.0f);
    for (size_t b = 0; b < static_cast<size_t>(numBands); ++b)
    {
        const auto& p = bandParams[b];
        reading.bands[b] = {readOr(p.on, 0.0f), readOr(p.type, static_cast<float>(peak)), readOr(p.freq, 1000.0f),
                            readOr(p.gain, 0.0f), readOr(p.q, 0.7071f)};
    }
}

bool EQEight::readBand(const Reading& reading, int band, bool adaptiveQ, BandSettings& settings) const noexcept
{
    const auto& r = reading.bands[static_cast<size_t>(band)];
    // Written as !(x > 0.5) so that NaN also counts as off.
    if (!(r[0] > 0.5f))
        return false;

    // Truncation picks the type: a reading of 2.7 becomes type 2.
    settings.type = static_cast<int>(clampedOr(r[1], static_cast<float>(peak), 0.0f, 7.0f));
    settings.frequency = clampedOr(r[2], 1000.0f, 20.0f, 20000.0f);
    settings.gainDb = clampedOr(r[3], 0.0f, -15.0f, 15.0f);
    // Q is clamped before the adaptive widening, so it can end above 18: a Q of 18 at ±15 dB is
    // multiplied by sqrt(2) and becomes about 25.5. At 0 dB Q stays as it is.
    settings.q = clampedOr(r[4], 0.7071f, 0.1f, 18.0f);

    // Boosts and cuts widen with their size so that large moves stay musical.
    if (adaptiveQ && (settings.type == lowShelf || settings.type == peak || settings.type == highShelf))
        settings.q *= widening[static_cast<size_t>(band)].get(settings.gainDb, [](float db)
                                                              { return std::sqrt(1.0f + std::abs(db) / 15.0f); });
    return true;
}

void EQEight::configureIfChanged(Band& stages, Applied& applied, int band, const BandSettings& s) const noexcept
{
    const auto b = static_cast<size_t>(band);
    const BandSettings& last = applied.settings[b];
    // Exact comparison: any change at all, however small, configures the band again.
    if (applied.valid[b] && last.type == s.type && last.frequency == s.frequency && last.gainDb == s.gainDb &&
        last.q == s.q)
        return;
    configureBand(stages, s);
    applied.settings[b] = s;
    applied.valid[b] = true;
}

void EQEight::configureBand(Band& stages, const BandSettings& s) const noexcept
{
    // The frequency is kept between 10 Hz and 0.49 of the sample rate; 20 kHz at a 32 kHz rate
    // becomes 15680 Hz.
    const float top = 0.49f * static_cast<float>(sampleRate);
    const float f = s.frequency < 10.0f ? 10.0f : std::min(s.frequency, top);

    auto setShape = [f](StateVariableFilter& stage, int mode, float q)
    {
        // setMode is called only when the mode really differs.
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
    // Any other type number falls back to a bell.
    default:
        setShaped(stages[0], StateVariableFilter::bell);
        break;
    }
}

template <typename Visit> void EQEight::forEachSteadyStage(Visit&& visit) noexcept
{
    for (int s = 0; s < steady.count; ++s)
    {
        // Each entry in steady.stages holds band * stagesPerBand + stage.
        const auto b = static_cast<size_t>(steady.stages[static_cast<size_t>(s)] / stagesPerBand);
        const auto st = static_cast<size_t>(steady.stages[static_cast<size_t>(s)] % stagesPerBand);
        visit(s, bankA[b][st], bankB[b][st]);
    }
}

void EQEight::runSteady(int lanes, float* left, float* right, int numSamples) noexcept
{
    if (steady.count == 0)
        return;

    // The cascade already holds the states left by the last steady block, so it runs without
    // loading.
    if (steady.cascadeHoldsStates)
    {
        steady.cascade.runEight(steady.count, left, right, numSamples);
        return;
    }

    StagePair run[numBands * stagesPerBand];
    forEachSteadyStage([&run](int s, StateVariableFilter& a, StateVariableFilter& b) { run[s] = {&a, &b}; });

    // Loaded once; from here on the cascade holds the current states until returnCascadeStates.
    if (lanes >= 8 && loadCascade(run, steady.count, steady.cascade))
    {
        steady.cascadeHoldsStates = true;
        steady.cascade.runEight(steady.count, left, right, numSamples);
        return;
    }
    runFused(run, steady.count, left, right, numSamples, lanes);
}

// Must run before anything else reads or steps the filters, or they would go on from states older
// than the cascade's.
void EQEight::returnCascadeStates() noexcept
{
    if (!steady.cascadeHoldsStates)
        return;

    StagePair run[numBands * stagesPerBand];
    forEachSteadyStage([&run](int s, StateVariableFilter& a, StateVariableFilter& b) { run[s] = {&a, &b}; });
    storeCascadeStates(steady.cascade, run, steady.count);
    steady.cascadeHoldsStates = false;
}

void EQEight::planStereo(const Reading& reading, bool adaptiveQ, int lanes, float* left, float* right,
                         int numSamples) noexcept
{
    StagePair run[numBands * stagesPerBand];
    int runLength = 0;
    bool allInOnePass = true;
    // Runs the stages gathered so far, which keeps every stage in signal order.
    const auto flush = [&]
    {
        if (runLength > 0)
            runFused(run, runLength, left, right, numSamples, lanes);
        runLength = 0;
    };

    // The steady list is rebuilt along with this plan.
    steady.count = 0;
    BandSettings settings;
    for (int b = 0; b < numBands; ++b)
    {
        if (!readBand(reading, b, adaptiveQ, settings))
            continue;
        auto& bandA = bankA[static_cast<size_t>(b)];
        auto& bandB = bankB[static_cast<size_t>(b)];
        configureIfChanged(bandA, appliedA, b, settings);
        configureIfChanged(bandB, appliedB, b, settings);
        const int used = stagesUsedBy(settings.type);
        for (int st = 0; st < used; ++st)
        {
            auto& fa = bandA[static_cast<size_t>(st)];
            auto& fb = bandB[static_cast<size_t>(st)];
            if (canFuse(fa, fb))
            {
                if (passesUnchanged(fa) && passesUnchanged(fb))
                    continue;
                run[runLength++] = {&fa, &fb};
                // Recorded so that runSteady can build the same run again without planning.
                steady.stages[static_cast<size_t>(steady.count++)] = static_cast<unsigned char>(b * stagesPerBand + st);
                continue;
            }
            allInOnePass = false;
            // The gathered run goes first, so the gliding stage sees their output and the order
            // along the signal holds.
            flush();
            runPair(fa, fb, left, right, numSamples);
        }
    }
    flush();

    // A gliding stage ran on its own: the next block works its plan out again.
    steady.valid = allInOnePass;
    // The plan is kept only for this lane width and for this exact reading.
    steady.lanes = lanes;
    steady.reading = reading;
}

void EQEight::process(juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels < 1 || numSamples < 1)
        return;

    // A reading is taken only when some parameter moved; otherwise the last one is used again.
    const bool moved = watch.changed();
    if (moved)
        read(lastReading);
    const Reading& reading = lastReading;
    const float outDb = clampedOr(reading.outGain, 0.0f, -24.0f, 24.0f);
    // outGainCache holds the last dB value it was given, so the gain is computed again only when
    // that value changes.
    cmz::compat::setTargetValue(outputGain,
                                outGainCache.get(outDb, [](float db) { return std::pow(10.0f, db * 0.05f); }));

    // The mode is truncated after clamping, so only a value of exactly 1 selects M/S.
    const bool midSide = static_cast<int>(clampedOr(reading.mode, 0.0f, 0.0f, 1.0f)) == 1;
    const bool adaptiveQ = reading.adaptiveQ > 0.5f;

    float* left = buffer.getWritePointer(0);
    float* right = numChannels > 1 ? buffer.getWritePointer(1) : nullptr;

    if (right != nullptr)
    {
        if (midSide)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const float l = left[i], r = right[i];
                // Mid and side are halved so that the decode, m + s and m - s, restores the input:
                // l = 1 and r = 0 give m = s = 0.5, then 1 and 0.
                left[i] = (l + r) * 0.5f;
                right[i] = (l - r) * 0.5f;
            }
        }

        // Limited both by the processor and by the module's own maxLanes.
        const int lanes = std::min(maxLanes, lanesAvailable);
        // The plan holds the reading it was made from, so only a new reading needs comparing.
        if (steady.valid && steady.lanes == lanes &&
            (!moved || std::memcmp(&steady.reading, &reading, sizeof reading) == 0))
        {
            // The same settings as the last block, which all ran in one pass: nothing to configure, nothing glides.
            runSteady(lanes, left, right, numSamples);
        }
        else
        {
            // Stages at rest gather into runs that share one pass; a gliding stage runs on its own between them.
            returnCascadeStates();
            // Plans and also filters this block, so the audio passes through the stages as the
            // plan is made.
            planStereo(reading, adaptiveQ, lanes, left, right, numSamples);
        }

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
        // Mono uses bankA alone, so a kept plan or cascade states would not match; the states are
        // handed back and the plan dropped.
        returnCascadeStates();
        steady.valid = false;
        BandSettings settings;
        for (int b = 0; b < numBands; ++b)
        {
            if (!readBand(reading, b, adaptiveQ, settings))
                continue;
            auto& band = bankA[static_cast<size_t>(b)];
            configureIfChanged(band, appliedA, b, settings);
            const int used = stagesUsedBy(settings.type);
            for (int st = 0; st < used; ++st)
            {
                auto& stage = band[static_cast<size_t>(st)];
                // passesUnchanged runs only for a stage that is not ramping; a stage at unity is
                // then reset and skipped.
                if (stage.isRamping() || !passesUnchanged(stage))
                    stage.processBlock(left, numSamples);
            }
        }
    }

    // At rest the constant target is applied in one vector multiply, which is skipped entirely at
    // unity gain.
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

    // While gliding, both channels take the same gain per sample, so the ramp moves once per
    // sample and not once per channel.
    for (int i = 0; i < numSamples; ++i)
    {
        const float g = outputGain.getNextValue();
        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;
    }
}
} // namespace cmz::dsp

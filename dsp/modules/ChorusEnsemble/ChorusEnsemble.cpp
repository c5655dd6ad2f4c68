/*
 * Runs audio through short, modulated delay lines to give chorus, ensemble or vibrato, with
 * feedback, stereo width, a high-pass filter on the wet signal, tanh warmth, dry/wet mix and
 * output gain. process first runs updateParameters whenever the watch reports a change; that call
 * turns the table rows into settings and sets the oscillators' shapes, rates and phases and the
 * filter cutoffs. It then passes each working chunk, oversampled when an oversampler exists, to
 * processBlock. processBlock either hands two-channel chorus and ensemble to processVoicesPaired
 * or runs its own per-sample loop. Both paths share the rings, oscillators, filters and the
 * previous output pair kept for feedback. prepare must run before any audio is produced, because
 * the prepared flag gates processing.
 */
#include "dsp/modules/ChorusEnsemble/ChorusEnsemble.h"

#include "dsp/primitives/FastMath.h"
#include "dsp/lanes/SvfLanes.h"
#include "dsp/filters/FilterFrequency.h"
#include "dsp/primitives/OversampledChunks.h"
#include "dsp/parameters/ParameterTableRow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace cmz::dsp
{
namespace
{
using Row = ParameterTableRow;
using Kind = ParameterTableRow::Kind;

// One row per Param, in enum order: bindParameters and updateParameters index this array by Param,
// so a row added or moved must match the enum. Choice rows carry their labels separated by '|'.
// The mode labels follow the Mode enum, and tapCount's choices 0 and 1 become one or two taps in
// updateParameters.
const Row chorusRows[ChorusEnsemble::numParams] = {
    {"mode", "Mode", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.0f, "Chorus|Ensemble|Vibrato"},
    {"rate", "Rate", Kind::floating, 0.01f, 20.0f, 0.001f, 0.3f, 0.9f, 1.5f, nullptr},
    {"amount", "Amount", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 50.0f, nullptr},
    {"hpEnable", "HP On", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, nullptr},
    {"hpFreq", "HP Freq", Kind::floating, 20.0f, 2000.0f, 0.1f, 0.3f, 50.0f, 200.0f, nullptr},
    {"output", "Output", Kind::floating, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr},
    {"warmth", "Warmth", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr},
    {"dryWet", "Dry/Wet", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 50.0f, nullptr},
    {"width", "Width", Kind::floating, 0.0f, 200.0f, 0.1f, 1.0f, 100.0f, 100.0f, nullptr},
    {"feedback", "Feedback", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr},
    {"fbInvert", "FB Invert", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, nullptr},
    {"delayAuto", "Delay Auto", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, nullptr},
    {"delayMs", "Delay Time", Kind::floating, 1.0f, 20.0f, 0.01f, 0.5f, 20.0f, 6.0f, nullptr},
    {"tapCount", "Tap Count", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, "1 Tap|2 Taps"},
    {"offsetDeg", "Offset", Kind::floating, 0.0f, 180.0f, 0.1f, 1.0f, 180.0f, 180.0f, nullptr},
    {"shape", "Shape", Kind::floating, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, 0.0f, nullptr},
};

// reset gives all six oscillators phase 0 with this seed; setPhases then spreads their phases at
// the next parameter update.
constexpr std::uint32_t chorusLfoSeed = 0xcafebabe; // every voice starts from the same seed

// Four-point Catmull-Rom read `delay` samples behind the sample just written. Delays below one
// sample would reach past the newest sample into the oldest, so they are held at one.
float readCubic(const CircularBuffer& ring, float delay) noexcept
{
    // The upper bound keeps the four-point window inside the ring. At exactly one sample, t is 0,
    // so the fourth point (the slot written next) gets no weight.
    const float d = std::min(ring.maxDelay, std::max(1.0f, delay));
    const float position = (float)(ring.writeIndex - 1) - d;
    const float whole = std::floor(position);
    // Example: writeIndex 10, delay 2.25 gives position 6.75, whole 6 and t 0.75, which reads
    // slots 5 to 8. Near the start of the ring the position is negative; floor still keeps t in
    // [0, 1), and the '& mask' wraps negative indices round to the end.
    const int i = (int)whole;
    const float t = position - whole;
    const float* s = ring.storage.data();
    const int mask = ring.mask;
    const float a = s[(i - 1) & mask];
    const float b = s[i & mask];
    const float c = s[(i + 1) & mask];
    const float e = s[(i + 2) & mask];
    // Catmull-Rom in Horner form: t = 0 gives b exactly and t = 1 gives c exactly.
    return b + t * (0.5f * (c - a) + t * (a - 2.5f * b + 2.0f * c - 0.5f * e + t * (1.5f * (b - c) + 0.5f * (e - a))));
}

// The next `n` outputs of an oscillator, as n calls of next() would give them. Sine and wander keep their phase
// (and the glide) in registers and hand the rare step that wraps the phase, or leaves an exact 0, to the
// oscillator itself; any other shape steps through it.
void fillLfo(Lfo& lfo, float* out, int n) noexcept
{
    const double increment = lfo.increment;
    double phase = lfo.phase;
    // A step is plain only when the phase is not exactly 0 and the sum stays within [0, 1). Any
    // other step goes to lfo.next().
    const auto plainStep = [&](double& sum)
    { return (sum = phase + increment, phase != 0.0 && sum >= 0.0 && sum < 1.0); };

    if (lfo.shape == Lfo::sine)
    {
        // A sine oscillator fills the whole block through its own nextBlock.
        lfo.nextBlock(out, n);
        return;
    }

    if (lfo.shape == Lfo::wander)
    {
        const float c = lfo.wanderCoefficient;
        float value = lfo.wanderValue;
        float target = lfo.wanderTarget;
        for (int i = 0; i < n; ++i)
        {
            double sum;
            if (plainStep(sum))
            {
                // One-pole glide toward the target. Example: c 0.9, value 0, target 1 gives 0.1,
                // then 0.19.
                value = (1.0f - c) * target + c * value;
                out[i] = value;
                phase = sum;
            }
            else
            {
                // The register copies go back into the oscillator before next(), so it steps from
                // the same state. Phase, value and target are reloaded afterwards because that
                // step can change all three.
                lfo.phase = phase;
                lfo.wanderValue = value;
                out[i] = lfo.next();
                phase = lfo.phase;
                value = lfo.wanderValue;
                target = lfo.wanderTarget;
            }
        }
        // The target needs no write-back, since only lfo.next() changes it and that call already
        // stored it.
        lfo.phase = phase;
        lfo.wanderValue = value;
        return;
    }

    // Every other shape takes one next() call per sample.
    for (int i = 0; i < n; ++i)
        out[i] = lfo.next();
}

// A wander oscillator's glide and phase held in registers; step() gives what lfo.next() gives, and hands the rare
// step that wraps the phase, or leaves an exact 0, to the oscillator itself.
struct WanderSteps
{
    // lfo must stay the first member: the members below are initialised from it in declaration
    // order.
    Lfo& lfo;
    double phase = lfo.phase;
    const double increment = lfo.increment;
    const float c = lfo.wanderCoefficient;
    float value = lfo.wanderValue;
    float target = lfo.wanderTarget;

    float step() noexcept
    {
        const double sum = phase + increment;
        if (phase != 0.0 && sum >= 0.0 && sum < 1.0)
        {
            value = (1.0f - c) * target + c * value;
            phase = sum;
            return value;
        }
        lfo.phase = phase;
        lfo.wanderValue = value;
        const float r = lfo.next();
        phase = lfo.phase;
        value = lfo.wanderValue;
        target = lfo.wanderTarget;
        return r;
    }

    // Must run after the last step(), otherwise the oscillator's phase and glide lag behind the
    // samples already handed out.
    void finish() noexcept
    {
        lfo.phase = phase;
        lfo.wanderValue = value;
    }
};

// Two wander oscillators side by side, so that their glides overlap.
void fillWanderPair(Lfo& a, float* outA, Lfo& b, float* outB, int n) noexcept
{
    // Each WanderSteps touches only its own oscillator, so interleaving the two gives the same
    // values as filling each one alone.
    WanderSteps first{a}, second{b};
    for (int i = 0; i < n; ++i)
    {
        outA[i] = first.step();
        outB[i] = second.step();
    }
    first.finish();
    second.finish();
}

// readCubic for a delay already held within 1 .. maxDelay, read when the ring's write index is `writeIndex`.
inline float readCubicAt(const float* s, int mask, int writeIndex, float d) noexcept
{
    // Same arithmetic as readCubic without the clamp. `writeIndex` is the index after the write,
    // so writeIndex - 1 is the newest sample.
    const float position = (float)(writeIndex - 1) - d;
    const float whole = std::floor(position);
    const int i = (int)whole;
    const float t = position - whole;
    const float a = s[(i - 1) & mask];
    const float b = s[i & mask];
    const float c = s[(i + 1) & mask];
    const float e = s[(i + 2) & mask];
    return b + t * (0.5f * (c - a) + t * (a - 2.5f * b + 2.0f * c - 0.5f * e + t * (1.5f * (b - c) + 0.5f * (e - a))));
}

// Four readCubicAt at once, for the four write indices that follow `writeIndex` (which moves on by four); the
// four points of a read come in one load where they do not wrap round the ring.
inline void readCubicFour(const float* s, int mask, int& writeIndex, const float* d, float* out) noexcept
{
#if CMZ_FLOAT4_SSE2
    // The four write indices, the positions and the whole samples in integer lanes (all exact below 2^24).
    const __m128i written =
        _mm_and_si128(_mm_add_epi32(_mm_set1_epi32(writeIndex), _mm_setr_epi32(1, 2, 3, 4)), _mm_set1_epi32(mask));
    // The caller's write index moves on by four, as four writes would move it; the rings
    // themselves are not written here.
    writeIndex = (writeIndex + 4) & mask;
    // For each lane, the slot of the newest sample after that lane's write. When `written` wraps
    // to 0 this is -1; floor and the mask below handle that.
    const Float4 base(_mm_cvtepi32_ps(_mm_sub_epi32(written, _mm_set1_epi32(1))));
    const Float4 position = base - Float4::load(d);
    const Float4 whole = Float4::floor(position);
    const Float4 t = position - whole;
    const __m128i firsts =
        _mm_and_si128(_mm_sub_epi32(_mm_cvttps_epi32(whole.v), _mm_set1_epi32(1)), _mm_set1_epi32(mask));
    alignas(16) int first[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(first), firsts);
    Float4 r[4];
    for (int j = 0; j < 4; ++j)
    {
        const int f = first[j];
        // A plain load when the four points sit before the ring's end; otherwise they are gathered
        // with wrap. Example: mask 1023 and f 1021 reads slots 1021, 1022, 1023 and 0.
        r[j] = f + 3 <= mask ? Float4::load(s + f)
                             : Float4::lanes(s[f], s[(f + 1) & mask], s[(f + 2) & mask], s[(f + 3) & mask]);
    }
#else
    // Scalar fallback for the same indices: each lane's index after its own write.
    alignas(16) float base[4];
    for (int j = 0; j < 4; ++j)
    {
        writeIndex = (writeIndex + 1) & mask;
        base[j] = (float)(writeIndex - 1);
    }
    const Float4 position = Float4::load(base) - Float4::load(d);
    const Float4 whole = Float4::floor(position);
    const Float4 t = position - whole;
    alignas(16) float wholes[4];
    whole.store(wholes);
    Float4 r[4];
    for (int j = 0; j < 4; ++j)
    {
        const int i = (int)wholes[j];
        const int first = (i - 1) & mask;
        r[j] = first + 3 <= mask ? Float4::load(s + first)
                                 : Float4::lanes(s[first], s[i & mask], s[(i + 1) & mask], s[(i + 2) & mask]);
    }
#endif
    // Before the transpose, r[j] holds lane j's four points; afterwards r[0] holds every lane's
    // 'a', and so on, so the polynomial runs across lanes.
    Float4::transpose(r[0], r[1], r[2], r[3]);
    const Float4 a = r[0], b = r[1], c = r[2], e = r[3];
    const Float4 y = b + t * (Float4(0.5f) * (c - a) + t * (a - Float4(2.5f) * b + Float4(2.0f) * c - Float4(0.5f) * e +
                                                            t * (Float4(1.5f) * (b - c) + Float4(0.5f) * (e - a))));
    y.store(out);
}

// The voices' two sums of the chorus and ensemble modes, then mid/side width: the numbers of the per-sample loop.
inline void mixVoices(int voices, float mono, const float* taps, float widthFactor, float& outL, float& outR) noexcept
{
    // The dry mono sum goes into both sums. With one voice a equals b, so side is 0 and the output
    // is mono at any width.
    const float m = 0.541f * mono;
    float a = 0.0f, b = 0.0f;
    if (voices == 1)
        a = b = 0.629f * taps[0] + m;
    else if (voices == 2)
    {
        b = 0.629f * taps[0] + m;
        a = 0.629f * taps[1] + m;
    }
    else
    {
        // With three voices, voice 0 feeds both sums and voices 1 and 2 split left and right, each
        // at half the single-voice weight (0.3145 = 0.629 / 2).
        b = 0.3145f * (taps[0] + taps[1]) + m;
        a = 0.3145f * (taps[0] + taps[2]) + m;
    }
    const float mid = (a + b) / 2.0f;
    // Width 1 gives outL = b and outR = a; width 0 gives mid on both; width 2 gives outL = (3b -
    // a) / 2.
    const float side = (b - a) / 2.0f * widthFactor;
    outL = mid + side;
    outR = mid - side;
}

// mixVoices for four samples, lane by lane: taps[v] holds voice v's four reads.
inline void mixVoicesFour(int voices, Float4 mono, const Float4* taps, float widthFactor, float* outL,
                          float* outR) noexcept
{
    const Float4 m = Float4(0.541f) * mono;
    Float4 a, b;
    if (voices == 1)
        a = b = Float4(0.629f) * taps[0] + m;
    else if (voices == 2)
    {
        b = Float4(0.629f) * taps[0] + m;
        a = Float4(0.629f) * taps[1] + m;
    }
    else
    {
        b = Float4(0.3145f) * (taps[0] + taps[1]) + m;
        a = Float4(0.3145f) * (taps[0] + taps[2]) + m;
    }
    const Float4 mid = (a + b) / Float4(2.0f);
    const Float4 side = (b - a) / Float4(2.0f) * widthFactor;
    (mid + side).store(outL);
    (mid - side).store(outR);
}

// The sample the voices' rings take: the mono input plus the limited feedback of the previous output.
inline float feedInput(float mono, float previousL, float previousR, float feedbackGain) noexcept
{
    // The fed-back average is clamped to ±2. Example: a previous pair of 1.0 and 1.0 at gain 0.8
    // adds 0.8.
    return mono + juce::jlimit(-2.0f, 2.0f, (previousL + previousR) / 2.0f * feedbackGain);
}

// feedInput for four samples; jlimit's comparisons lane by lane.
inline Float4 feedInputFour(Float4 mono, Float4 previousL, Float4 previousR, float feedbackGain) noexcept
{
    const Float4 x = (previousL + previousR) / Float4(2.0f) * feedbackGain;
    // The clamp compares in the same order as the scalar jlimit, so the paired and per-sample
    // paths agree.
    return mono + Float4::select(x < Float4(-2.0f), Float4(-2.0f), Float4::select(Float4(2.0f) < x, Float4(2.0f), x));
}

} // namespace

void ChorusEnsemble::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                   const juce::String& prefix)
{
    // Parameters are added in table order, one per row.
    for (const auto& row : chorusRows)
        addParameterRow(layout, prefix, row);
}

void ChorusEnsemble::bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    // params[i] follows the Param enum through the row order.
    for (int i = 0; i < numParams; ++i)
        params[(size_t)i] = watch.bindRaw(tree, prefix, chorusRows[i].suffix);
}

void ChorusEnsemble::updateParameters()
{
    const auto value = [this](Param p) { return readRow(params[(size_t)p], chorusRows[p]); };

    auto& s = settings;
    const int modeIndex = (int)value(mode);
    // Any index outside ensemble or vibrato, including a stray value, falls back to chorus.
    s.mode = modeIndex == ensemble || modeIndex == vibrato ? modeIndex : chorus;
    s.rateHz = std::max(0.0f, value(rate));
    // Percent to 0..1, e.g. 50 gives 0.5.
    s.amount = juce::jlimit(0.0f, 1.0f, value(amount) * 0.01f);
    s.hpEnable = value(hpEnable) > 0.5f;
    s.hpFreq = value(hpFreq);
    const float outputDb = value(output);
    // NaN never equals itself, so such a value is always set again.
    if (!(seenValid && outputDb == seenOutputDb))
        s.outputGain = std::pow(10.0f, outputDb / 20.0f);
    s.warmth = juce::jlimit(0.0f, 1.0f, value(warmth) * 0.01f);
    s.dryWet = juce::jlimit(0.0f, 1.0f, value(dryWet) * 0.01f);
    s.width = value(width);
    // Capped at 0.95; processBlock then scales it by 0.85, so the loop gain never exceeds about
    // 0.81.
    s.feedback = juce::jlimit(0.0f, 0.95f, value(feedback) * 0.01f);
    s.fbInvert = value(fbInvert) > 0.5f;
    // Written as a negated '< 0.5' so that a NaN reads as on, whereas hpEnable reads a NaN as off.
    s.delayAuto = !(value(delayAuto) < 0.5f);
    s.delayMs = value(delayMs);
    // Choice 0 or 1 becomes 1 or 2 taps.
    s.tapCount = juce::jlimit(1, 2, (int)value(tapCount) + 1);
    s.offsetDeg = value(offsetDeg);
    s.shape = juce::jlimit(0.0f, 1.0f, value(shape) * 0.01f);

    if (s.mode == vibrato)
    {
        // Vibrato sets only voices 0 and 3, one per channel; shape at or above 50% switches both
        // to triangle.
        const int vibratoShape = s.shape >= 0.5f ? Lfo::triangle : Lfo::sine;
        lfos[0].shape = vibratoShape;
        lfos[3].shape = vibratoShape;
    }
    else
    {
        lfos[0].shape = Lfo::sine;
        // Chorus and ensemble use a sine on voice 0 and wander on voices 1 and 2.
        lfos[1].shape = Lfo::wander;
        lfos[2].shape = Lfo::wander;
    }

    // All six oscillators take the rate, but only when it moved or after prepare cleared
    // seenValid.
    if (!(seenValid && s.rateHz == seenRate))
        for (auto& lfo : lfos)
            lfo.setRate(s.rateHz);

    // reset sets lastMode to -1, so the first update after it always realigns the phases.
    if (s.mode != lastMode || s.tapCount != lastTapCount || (s.mode == vibrato && s.offsetDeg != lastOffsetDeg))
        setPhases();

    const bool hpSeen = seenValid && s.hpFreq == seenHpFreq;
    if (s.hpEnable && !hpSeen)
        for (auto& f : highPass)
            f.setCutoffAndQ(clampFilterFrequency(s.hpFreq, workingRate()), 0.7071f);

    // The filters are only set while enabled, so a frequency seen while disabled does not count.
    seenHpFreq = s.hpEnable ? s.hpFreq : (hpSeen ? seenHpFreq : std::numeric_limits<float>::quiet_NaN());
    seenRate = s.rateHz;
    seenOutputDb = outputDb;
    seenValid = true;
}

void ChorusEnsemble::setPhases()
{
    const auto& s = settings;
    switch (s.mode)
    {
    case vibrato:
        lfos[0].setPhase(0.0f);
        // Degrees to a phase fraction: 180 degrees gives 0.5, so the channels move in opposition.
        lfos[3].setPhase(s.offsetDeg / 360.0f);
        break;
    case ensemble:
        lfos[0].setPhase(0.0f);
        // The three ensemble voices start a third of a cycle apart.
        lfos[1].setPhase(1.0f / 3.0f);
        lfos[2].setPhase(2.0f / 3.0f);
        break;
    default:
        lfos[0].setPhase(0.0f);
        // With two chorus taps the second runs half a cycle behind; a single tap leaves voice 1
        // alone.
        if (s.tapCount == 2)
            lfos[1].setPhase(0.5f);
        break;
    }
    lastMode = s.mode;
    lastTapCount = s.tapCount;
    lastOffsetDeg = s.offsetDeg;
}

void ChorusEnsemble::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = usableSampleRate(spec.sampleRate);
    maxBlockSize = preparedBlockSize(spec.maximumBlockSize);
    oversamplerChannels = rebuildOversampler(oversampler, oversample2x ? 1 : 0, spec.numChannels, maxBlockSize);

    const double fs = workingRate();
    for (auto& ring : rings)
        ring.prepareCubic(fs, (float)(0.038 * fs));
    for (auto& lfo : lfos)
        lfo.prepare(fs);
    for (auto& f : highPass)
    {
        f.mode = StateVariableFilter::highpass;
        f.cutoffHz = clampFilterFrequency(200.0f, fs);
        f.q = 0.7071f;
        f.prepare(fs);
    }

    // Forces the next update to set the rate, the filters and the gain even if the values match
    // the old ones.
    seenValid = false;
    prepared = true;
    reset();
}

void ChorusEnsemble::reset()
{
    // Marks the parameters as changed, so the next process runs updateParameters and, because
    // lastMode is -1, setPhases.
    watch.touch();
    for (auto& ring : rings)
        ring.clear();
    for (auto& lfo : lfos)
        lfo.reset(0.0, chorusLfoSeed);
    for (auto& f : highPass)
        f.reset();
    // Clears the previous output pair, so the first sample has no feedback.
    feedbackLeft = 0.0f;
    feedbackRight = 0.0f;
    if (oversampler != nullptr)
        oversampler->reset();
    lastMode = -1;
    lastOffsetDeg = -1.0f;
}

void ChorusEnsemble::process(juce::AudioBuffer<float>& buffer)
{
    if (watch.changed())
        updateParameters();
    if (!prepared || buffer.getNumChannels() <= 0 || buffer.getNumSamples() <= 0)
        return;

    // Chunks are at most maxBlockSize long and, with an oversampler, at twice the rate, so
    // processBlock always works at workingRate().
    const int channels = workingChannelCount(buffer, oversamplerChannels, oversampler != nullptr);
    forEachWorkingChunk(buffer, channels, maxBlockSize, oversampler.get(),
                        [this](juce::dsp::AudioBlock<float>& block, int, int) { processBlock(block); });
}

void ChorusEnsemble::processBlock(juce::dsp::AudioBlock<float>& block)
{
    const auto& s = settings;
    const double fs = workingRate();
    const int n = (int)block.getNumSamples();
    float* left = block.getChannelPointer(0);
    float* right = block.getNumChannels() > 1 ? block.getChannelPointer(1) : nullptr;

    const bool isVibrato = s.mode == vibrato;
    const int voices = isVibrato ? 1 : (s.mode == ensemble ? 3 : s.tapCount);
    // A manual delay applies only in chorus with auto off; ensemble and auto chorus centre on 7
    // ms, vibrato on 5 ms.
    const float centreMs = isVibrato ? 5.0f : (s.mode == chorus && !s.delayAuto ? s.delayMs : 7.0f);
    const float depthMs = s.amount * (isVibrato ? 4.0f : 3.0f);
    // Example: 7 ms at a 96 kHz working rate is 672 samples; amount 0.5 gives 1.5 ms of depth,
    // which is 144 samples.
    const float centre = (float)(centreMs * 0.001 * fs);
    const float depth = (float)(depthMs * 0.001 * fs);
    // Vibrato has no feedback; invert flips its sign.
    const float feedbackGain = isVibrato ? 0.0f : (s.fbInvert ? -1.0f : 1.0f) * s.feedback * 0.85f;
    const float widthFactor = juce::jlimit(0.0f, 2.0f, s.width / 100.0f);
    const float wet = isVibrato ? 1.0f : s.dryWet;
    // Drive runs from 1 to 5; tanh(drive x) / drive stays close to x for small x.
    const float warmthDrive = 1.0f + 4.0f * s.warmth;

    // With two channels the output stage (high-pass at rest, warmth, mix) runs in the lanes of one register.
    const bool pairedOutput =
        right != nullptr && (!s.hpEnable || (!highPass[0].isRamping() && !highPass[1].isRamping() &&
                                             highPass[0].mode == StateVariableFilter::highpass &&
                                             highPass[1].mode == StateVariableFilter::highpass));
    // Vibrato with a paired output still uses the loop below, with the output stage in lanes.
    if (pairedOutput && !isVibrato)
    {
        processVoicesPaired(left, right, n, {voices, centre, depth, feedbackGain, widthFactor, wet, warmthDrive});
        return;
    }

    SvfLanes hp;
    // The lane state is loaded from both filters here and must be stored back after the loop, or
    // that state is lost.
    if (pairedOutput && s.hpEnable)
        hp.load(highPass[0], highPass[1]);

    for (int i = 0; i < n; ++i)
    {
        const float xL = left[i];
        // With one channel, left also feeds the right-hand path; only left is written.
        const float xR = right != nullptr ? right[i] : xL;
        float outL = 0.0f, outR = 0.0f;

        if (isVibrato)
        {
            // Each channel writes before it reads, so a one-sample delay reads the sample just
            // taken.
            rings[0].write(xL);
            rings[3].write(xR);
            const float mL = lfos[0].next();
            const float mR = lfos[3].next();
            outL = readCubic(rings[0], mL * depth + centre);
            outR = readCubic(rings[3], mR * depth + centre);
        }
        else
        {
            const float mono = (xL + xR) / 2.0f;
            // Feedback comes from the previous mixed voice output, taken before high-pass and
            // warmth.
            const float fb = juce::jlimit(-2.0f, 2.0f, (feedbackLeft + feedbackRight) / 2.0f * feedbackGain);
            float taps[3] = {0.0f, 0.0f, 0.0f};
            // All voices take the same sample, and every write happens before any read.
            for (int v = 0; v < voices; ++v)
                rings[(size_t)v].write(mono + fb);
            for (int v = 0; v < voices; ++v)
                taps[v] = readCubic(rings[(size_t)v], lfos[(size_t)v].next() * depth + centre);

            mixVoices(voices, mono, taps, widthFactor, outL, outR);
        }

        feedbackLeft = outL;
        feedbackRight = outR;

        if (pairedOutput)
        {
            Float4 o = Float4::lanes(outL, outR);
            if (s.hpEnable)
                o = hp.process<StateVariableFilter::highpass>(o);
            if (s.warmth > 0.0f)
                o = FastMath::tanh(Float4(warmthDrive) * o) / warmthDrive;
            const Float4 x = Float4::lanes(xL, xR);
            const Float4 y = (Float4(wet) * o + Float4(1.0f - wet) * x) * s.outputGain;
            left[i] = y.lane0();
            right[i] = y.lane1();
            // Skips the scalar output stage below.
            continue;
        }

        if (s.hpEnable)
        {
            outL = highPass[0].processSample(outL);
            outR = highPass[1].processSample(outR);
        }
        if (s.warmth > 0.0f)
        {
            outL = FastMath::tanh(warmthDrive * outL) / warmthDrive;
            outR = FastMath::tanh(warmthDrive * outR) / warmthDrive;
        }

        left[i] = (wet * outL + (1.0f - wet) * xL) * s.outputGain;
        if (right != nullptr)
            right[i] = (wet * outR + (1.0f - wet) * xR) * s.outputGain;
    }

    // Gives the filters the lane state they advanced.
    if (pairedOutput && s.hpEnable)
        hp.store(highPass[0], highPass[1]);
}

// The per-sample loop of processBlock for these modes, reordered. A voice reads at least `shortest` samples back,
// so over a stretch of fewer than shortest - 3 samples no read reaches a sample written within it: the reads of
// the stretch can all go first, then the outputs, then the writes (which need the previous output for the
// feedback). Each runs as a loop of its own without a chain through memory; the numbers are the same.
void ChorusEnsemble::processVoicesPaired(float* left, float* right, int n, const VoiceRun& run) noexcept
{
    // Piece length sizes the stack arrays below.
    constexpr int piece = 128;
    const auto& s = settings;
    const int voices = run.voices;

    alignas(16) float delays[3][piece];
    alignas(16) float taps[3][piece];
    alignas(16) float mono[piece], feed[piece];
    // The outputs keep the previous sample's pair just before the first, for the feedback.
    alignas(16) float outLeft[piece + 4], outRight[piece + 4];
    float* const outL = outLeft + 4;
    float* const outR = outRight + 4;

    // Ring fields are held locally for the whole call and written back at the end.
    float* storage[3] = {};
    int masks[3] = {}, writes[3] = {};
    for (int v = 0; v < voices; ++v)
    {
        storage[v] = rings[(size_t)v].storage.data();
        masks[v] = rings[(size_t)v].mask;
        writes[v] = rings[(size_t)v].writeIndex;
    }

    SvfLanes hp;
    if (s.hpEnable)
        hp.load(highPass[0], highPass[1]);
    float fbL = feedbackLeft, fbR = feedbackRight;

    for (int start = 0; start < n; start += piece)
    {
        const int m = std::min(piece, n - start);
        float* l = left + start;
        float* r = right + start;

        // Ensemble's two wander voices are filled together; voice 0 is still filled by fillLfo.
        const bool wanderPair = voices == 3 && lfos[1].shape == Lfo::wander && lfos[2].shape == Lfo::wander;
        if (wanderPair)
            fillWanderPair(lfos[1], delays[1], lfos[2], delays[2], m);
        // Every delay is held within 1 .. maxDelay, so the shortest does not hang on the order of the minima.
        Float4 shortestFour(std::numeric_limits<float>::infinity());
        float shortest = std::numeric_limits<float>::infinity();
        for (int v = 0; v < voices; ++v)
        {
            float* d = delays[v];
            if (!wanderPair || v == 0)
                fillLfo(lfos[(size_t)v], d, m);
            const float longest = rings[(size_t)v].maxDelay;
            int k = 0;
            for (; k + 4 <= m; k += 4)
            {
                // Raw oscillator values become delays in samples, clamped as in readCubic, so
                // readCubicAt's precondition holds.
                const Float4 x = Float4::min(longest, Float4::max(1.0f, Float4::load(d + k) * run.depth + run.centre));
                x.store(d + k);
                shortestFour = Float4::min(shortestFour, x);
            }
            for (; k < m; ++k)
            {
                d[k] = std::min(longest, std::max(1.0f, d[k] * run.depth + run.centre));
                shortest = std::min(shortest, d[k]);
            }
        }
        alignas(16) float lowest[4];
        shortestFour.store(lowest);
        for (float x : lowest)
            shortest = std::min(shortest, x);
        {
            int k = 0;
            for (; k + 4 <= m; k += 4)
                ((Float4::load(l + k) + Float4::load(r + k)) / Float4(2.0f)).store(mono + k);
            for (; k < m; ++k)
                mono[k] = (l[k] + r[k]) / 2.0f;
        }
        outL[-1] = fbL;
        outR[-1] = fbR;

        // Example: a shortest delay of 10.3 samples gives stretches of 6. Below 5 samples the
        // step-by-step branch runs.
        const int stretch = (int)std::floor(shortest) - 4;
        if (stretch >= 1)
        {
            for (int a = 0; a < m; a += stretch)
            {
                const int b = std::min(m, a + stretch);
                for (int v = 0; v < voices; ++v)
                {
                    const float* st = storage[v];
                    const int mask = masks[v];
                    // A local write index advances as if the stretch's writes had happened;
                    // writes[v] stays put until the write pass.
                    int w = writes[v];
                    int k = a;
                    for (; k + 4 <= b; k += 4)
                        readCubicFour(st, mask, w, delays[v] + k, taps[v] + k);
                    for (; k < b; ++k)
                    {
                        // Advances first, because readCubicAt takes the index after the write.
                        w = (w + 1) & mask;
                        taps[v][k] = readCubicAt(st, mask, w, delays[v][k]);
                    }
                }
                int k = a;
                for (; k + 4 <= b; k += 4)
                {
                    Float4 four[3];
                    for (int v = 0; v < voices; ++v)
                        four[v] = Float4::load(taps[v] + k);
                    mixVoicesFour(voices, Float4::load(mono + k), four, run.widthFactor, outL + k, outR + k);
                }
                for (; k < b; ++k)
                {
                    float three[3] = {};
                    for (int v = 0; v < voices; ++v)
                        three[v] = taps[v][k];
                    mixVoices(voices, mono[k], three, run.widthFactor, outL[k], outR[k]);
                }
                // A pass of its own: its loads straddle the stores of the mix, which would stall in one loop.
                for (k = a; k + 4 <= b; k += 4)
                    feedInputFour(Float4::load(mono + k), Float4::load(outL + k - 1), Float4::load(outR + k - 1),
                                  run.feedbackGain)
                        .store(feed + k);
                // feed[a] uses out[a - 1], which comes from the previous stretch or the value
                // seeded before out[0].
                for (; k < b; ++k)
                    feed[k] = feedInput(mono[k], outL[k - 1], outR[k - 1], run.feedbackGain);
                // Every voice's ring takes the same samples, in runs up to its end.
                for (int v = 0; v < voices; ++v)
                {
                    float* st = storage[v];
                    const int mask = masks[v];
                    int w = writes[v];
                    for (int j = a; j < b;)
                    {
                        // Example: mask 1023, w 1020 and six samples copy four to slots
                        // 1020..1023, then two to 0..1.
                        const int count = std::min(b - j, mask + 1 - w);
                        std::copy(feed + j, feed + j + count, st + w);
                        j += count;
                        w = (w + count) & mask;
                    }
                    writes[v] = w;
                }
            }
        }
        else
        {
            // Reads so short that they reach the sample just written: step by step.
            for (int k = 0; k < m; ++k)
            {
                // Each output is mixed before the next sample's feed needs it.
                const float x = feedInput(mono[k], outL[k - 1], outR[k - 1], run.feedbackGain);
                float three[3] = {};
                for (int v = 0; v < voices; ++v)
                {
                    storage[v][writes[v]] = x;
                    writes[v] = (writes[v] + 1) & masks[v];
                    three[v] = readCubicAt(storage[v], masks[v], writes[v], delays[v][k]);
                }
                mixVoices(voices, mono[k], three, run.widthFactor, outL[k], outR[k]);
            }
        }
        // The last output pair seeds the next piece's feedback.
        fbL = outL[m - 1];
        fbR = outR[m - 1];

        if (s.hpEnable)
            for (int k = 0; k < m; ++k)
            {
                // The filter is recursive, so it steps one sample at a time, with the two channels
                // in lanes.
                const Float4 o = hp.process<StateVariableFilter::highpass>(Float4::lanes(outL[k], outR[k]));
                outL[k] = o.lane0();
                outR[k] = o.lane1();
            }

        // Warmth, mix and output gain, four samples of one channel at a time.
        const bool warm = s.warmth > 0.0f;
        const float wet = run.wet, dry = 1.0f - run.wet, drive = run.warmthDrive, gain = s.outputGain;
        // Left, then right: each channel's output buffer is mixed into its own input buffer.
        for (auto [x, o] : {std::pair<float*, const float*>{l, outL}, {r, outR}})
        {
            int k = 0;
            for (; k + 4 <= m; k += 4)
            {
                Float4 y = Float4::load(o + k);
                if (warm)
                    y = FastMath::tanh(Float4(drive) * y) / drive;
                ((Float4(wet) * y + Float4(dry) * Float4::load(x + k)) * gain).store(x + k);
            }
            for (; k < m; ++k)
            {
                float y = o[k];
                if (warm)
                    y = FastMath::tanh(drive * y) / drive;
                x[k] = (wet * y + dry * x[k]) * gain;
            }
        }
    }

    // Stores back every local copy: write indices, filter lanes and the feedback pair.
    for (int v = 0; v < voices; ++v)
        rings[(size_t)v].writeIndex = writes[v];
    if (s.hpEnable)
        hp.store(highPass[0], highPass[1]);
    feedbackLeft = fbL;
    feedbackRight = fbR;
}
} // namespace cmz::dsp

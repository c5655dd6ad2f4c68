// Preparation and the per-block frame of GainAudioProcessor: bypass with latency alignment, gains,
// silence gate, section filters, analysis taps, dry/wet mix, TIGHT, AUTO GAIN, soft clip and meters.
#include "plugin/GainAudioProcessor.h"

#include "chains/MultibandLatency.h"
#include "dsp/primitives/FastMath.h"
#include "dsp/parameters/ParameterMakers.h"
#include "plugin/EstimateMacroGain.h"
#include "plugin/MixCompensation.h"
#include "plugin/RingSpans.h"

#include <cmath>

namespace
{
constexpr float inputSafetyLimit = 64.0f;

// Grows a buffer without shrinking the memory it already holds.
void ensureSize(juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    if (buffer.getNumChannels() < channels || buffer.getNumSamples() < samples)
        buffer.setSize(channels, samples, false, false, true);
}

// Raises a meter's peak to at least this magnitude. The editor may take (and zero) the peak at any moment, so
// the raise is a compare-and-swap that never lowers what it finds.
void raisePeak(std::atomic<float>& peak, float magnitude) noexcept
{
    float current = peak.load(std::memory_order_relaxed);
    while (magnitude > current && !peak.compare_exchange_weak(current, magnitude, std::memory_order_relaxed))
    {
    }
}

void applyGain(juce::AudioBuffer<float>& buffer, float gain) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply(buffer.getWritePointer(ch), gain, buffer.getNumSamples());
}
} // namespace

void GainAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A block size below 1 is taken as 1024, so the rings are never smaller than a block.
    const int blockSize = maximumExpectedSamplesPerBlock >= 1 ? maximumExpectedSamplesPerBlock : 1024;
    const int channels = juce::jmax(1, getTotalNumOutputChannels());
    const juce::dsp::ProcessSpec spec{sampleRate, (juce::uint32)blockSize, (juce::uint32)channels};
    preparedBlockSize = blockSize;

    const int order = juce::jlimit(0, 4, oversamplingOrder.load());
    wumpChain.setSaturatorOversamplingOrder(order);
    wumpChain.setMultibandOversampling(order > 0);
    wumpChain.setDrumBussOversampling(oversampleDrumBuss2x);
    wumpChain.setChorusOversampling(oversampleChorus2x);
    wumpChain.setOverdriveOversampling(oversampleOverdrive2x);
    fuzzChain.setSaturatorOversamplingOrder(order);
    wideChain.setEnsembleOversampling(oversampleChorus2x);
    outerMbd.oversample2x = order > 0;

    transientShaper.prepare(spec);
    outerMbd.prepare(spec);
    tightGate.prepare(sampleRate > 0.0 ? sampleRate : 44100.0);

    wumpChain.prepare(spec);
    fuzzChain.prepare(spec);
    wideChain.prepare(spec);
    splitDisperser.prepare(spec);
    freqShift.prepare(spec);
    outerEq.prepare(spec);
    buzzEq.prepare(spec);

    inFilters.prepare(sampleRate);
    outFilters.prepare(sampleRate);
    inBells.prepare(sampleRate);
    outBells.prepare(sampleRate);

    outerMbdLatencySamples = multibandLatencySamples(outerMbd);
    const int faderChannels = juce::jmax(getTotalNumInputChannels(), getTotalNumOutputChannels(), 1);
    outerMbdFader.prepare(sampleRate, blockSize, faderChannels, outerMbdLatencySamples, 120.0f);
    dispFader.prepare(sampleRate, blockSize, faderChannels, 0, 60.0f);
    for (auto* fader : {&outerEqFader, &buzzEqFader, &shiftFader, &inSectionFader, &outSectionFader, &transientFader})
        fader->prepare(sampleRate, blockSize, faderChannels, 0, 10.0f);

    drySection.filters.prepare(sampleRate);
    drySection.bells.prepare(sampleRate);
    drySection.fader.prepare(sampleRate, blockSize, faderChannels, 0, 10.0f);

    wumpTracker.rearm();
    silenceGate.prepare(getSampleRate() > 0.0 ? getSampleRate() : 48000.0);
    ensureSize(dryBuffer, channels, blockSize);

    // The chain computes its latency while it prepares; the reported latency, the bypass ring,
    // the dry delay and the chain's own dry copy all come from that one number.
    totalLatencySamples = outerMbdLatencySamples + wumpChain.getLatencySamples();
    if (totalLatencySamples != getLatencySamples())
        setLatencySamples(totalLatencySamples);

    bypassDelaySamples = juce::jmax(0, totalLatencySamples);
    bypassRing.setSize(channels, bypassDelaySamples + blockSize + 1, false, false, true);
    bypassRing.clear();
    dryDelayRing.setSize(channels, bypassDelaySamples + blockSize + 1, false, false, true);
    dryDelayRing.clear();
    dryDelayWritePosition = 0;
    dryPhaseMatcher.prepare(sampleRate > 0.0 ? sampleRate : 44100.0, channels);
    bypassRingWritePosition = 0;

    // The detector copy is sized here so the audio thread never allocates for it.
    ensureSize(tightDryCopy, channels, blockSize);
}

void GainAudioProcessor::reset()
{
    // Every delay line, filter, envelope, gate and crossfade goes back to where prepare leaves it, so a second
    // playback of a passage starts from the same state as the first. What a prepare keeps stays too: the
    // smoothed mix and auto-gain values, and the noise sequences that run on from construction.
    transientShaper.reset();
    outerMbd.reset();
    tightGate.reset();
    wumpChain.reset();
    fuzzChain.reset();
    wideChain.reset();
    splitDisperser.resetAsPrepared();
    freqShift.reset();
    outerEq.reset();
    buzzEq.reset();
    for (auto* filters : {&inFilters, &outFilters, &drySection.filters})
        filters->reset();
    for (auto* bells : {&inBells, &outBells, &drySection.bells})
        bells->reset();
    for (auto* fader : {&outerMbdFader, &outerEqFader, &dispFader, &buzzEqFader, &shiftFader, &transientFader,
                        &inSectionFader, &outSectionFader, &drySection.fader})
        fader->reset();
    silenceGate.reset();
    dryPhaseMatcher.reset();
    wumpTracker.rearm();

    bypassRing.clear();
    bypassRingWritePosition = 0;
    dryDelayRing.clear();
    dryDelayWritePosition = 0;
    dryBuffer.clear();
    tightDryCopy.clear();
}

void GainAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused(midi);

    // A mono input feeding a stereo output reaches both sides before anything else.
    auto* inBus = getBus(true, 0);
    auto* outBus = getBus(false, 0);
    if (inBus != nullptr && outBus != nullptr && inBus->getNumberOfChannels() == 1 &&
        outBus->getNumberOfChannels() >= 2 && buffer.getNumChannels() >= 2)
        buffer.copyFrom(1, 0, buffer, 0, 0, buffer.getNumSamples());

    const int length = buffer.getNumSamples();
    if (preparedBlockSize > 0 && length > preparedBlockSize)
    {
        for (int start = 0; start < length; start += preparedBlockSize)
        {
            const int len = juce::jmin(preparedBlockSize, length - start);
            juce::AudioBuffer<float> chunk(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, len);
            chunkOffsetSamples = start;
            processChunk(chunk);
        }
    }
    else
    {
        chunkOffsetSamples = 0;
        processChunk(buffer);
    }
}

void GainAudioProcessor::processChunk(juce::AudioBuffer<float>& chunk)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = chunk.getNumChannels();
    const int n = chunk.getNumSamples();
    if (numChannels == 0 || n == 0)
        return;

    // Bypass history, written for every chunk so switching bypass keeps the timing.
    const int ringLength = bypassRing.getNumSamples();
    const int ringChannels = juce::jmin(bypassRing.getNumChannels(), numChannels);
    const bool historyWritten = ringLength > 0 && ringChannels > 0;
    if (historyWritten)
    {
        const int written = juce::jmin(n, ringLength); // a longer chunk leaves only its last ringLength samples
        const int from = (bypassRingWritePosition + n - written) % ringLength;
        for (int ch = 0; ch < ringChannels; ++ch)
            ringSpans::write(bypassRing.getWritePointer(ch), ringLength, from, chunk.getReadPointer(ch) + n - written,
                             written);
        bypassRingWritePosition = (from + written) % ringLength;
    }

    if (historyWritten && bypassParameter != nullptr &&
        static_cast<juce::AudioProcessorParameter*>(bypassParameter)->getValue() >= 0.5f)
    {
        const int read = ((bypassRingWritePosition - bypassDelaySamples - n) % ringLength + ringLength) % ringLength;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* ring = bypassRing.getReadPointer(juce::jmin(ch, ringChannels - 1));
            float* dst = chunk.getWritePointer(ch);
            int pos = read;
            for (int i = 0; i < n; ++i)
            {
                dst[i] = ring[pos];
                if (++pos == ringLength)
                    pos = 0;
            }
        }
        const float peak = chunk.getMagnitude(0, n);
        raisePeak(inputPeak, peak);
        raisePeak(outputPeak, peak);
        return;
    }

    // A host can hand us NaN, infinity or absurd levels; recursive filters would keep them forever.
    // Non-finite samples become silence and the rest is held far above any real signal (+36 dBFS).
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* x = chunk.getWritePointer(ch);
        for (int i = 0; i < n; ++i)
            x[i] = std::isfinite(x[i]) ? juce::jlimit(-inputSafetyLimit, inputSafetyLimit, x[i]) : 0.0f;
    }

    const float inGainDb = cmz::readOr(params.inGain, 0.0f);
    if (inGainDb != 0.0f)
        applyGain(chunk, juce::Decibels::decibelsToGain(inGainDb));

    // TIGHT is decided once per chunk; that one decision drives the detector copy and the gate.
    const bool tightActive = cmz::readOr(params.tight, 0.0f) > 0.5f && cmz::readSwitchOr(params.tightOn, true);
    const float tightAmount = juce::jlimit(0.0f, 1.0f, 0.01f * cmz::readOr(params.tight, 0.0f));
    const bool tightRuns = tightActive || tightGate.isRampingAmount();
    if (tightRuns)
    {
        if (tightDryCopy.getNumChannels() < numChannels || tightDryCopy.getNumSamples() < n)
            tightDryCopy.setSize(numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            tightDryCopy.copyFrom(ch, 0, chunk, ch, 0, n);
    }

    silenceGate.process(chunk);

    // The dry signal: input after gain and silence gate, delayed by the reported latency.
    if (dryBuffer.getNumChannels() < numChannels || dryBuffer.getNumSamples() < n)
        dryBuffer.setSize(numChannels, n, false, false, true);
    const int dryLength = dryDelayRing.getNumSamples();
    if (dryLength >= bypassDelaySamples + n && dryDelayRing.getNumChannels() >= numChannels)
    {
        const int read = ((dryDelayWritePosition - bypassDelaySamples) % dryLength + dryLength) % dryLength;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* ring = dryDelayRing.getWritePointer(ch);
            ringSpans::write(ring, dryLength, dryDelayWritePosition, chunk.getReadPointer(ch), n);
            ringSpans::read(ring, dryLength, read, dryBuffer.getWritePointer(ch), n);
        }
        dryDelayWritePosition = (dryDelayWritePosition + n) % dryLength;
    }
    else
    {
        for (int ch = 0; ch < numChannels; ++ch)
            dryBuffer.copyFrom(ch, 0, chunk, ch, 0, n);
    }

    updateDryPhaseMatching(numChannels, n);

    processFilterSection(inFilters, inBells, inSectionFader, inSection.read(), chunk);
    analysisFifo.push(chunk, n, AnalysisFifo::input);
    raisePeak(inputPeak, chunk.getMagnitude(0, n));

    runEffectStages(chunk);

    processFilterSection(outFilters, outBells, outSectionFader, outSection.read(), chunk);
    analysisFifo.push(chunk, n, AnalysisFifo::output);

    const float k =
        juce::jlimit(0.0f, 1.0f, 1.0f - std::exp(-1.0f / (0.03f * (float)getSampleRate() / (float)juce::jmax(n, 1))));

    const float mix = cmz::readOr(params.mix, 100.0f);
    if (mix < 100.0f)
        runDryMix(chunk, n, k);

    if (tightRuns)
        tightGate.process(chunk, tightDryCopy, tightActive ? tightAmount : 0.0f);
    else
        tightGate.reset();

    const float wump = cmz::readOr(params.wump, 0.0f), buzz = cmz::readOr(params.buzz, 0.0f);
    const float wide = cmz::readOr(params.wide, 0.0f), disp = cmz::readOr(params.disp, 0.0f);
    const bool autoGainOn = cmz::readOr(params.autoGain, 0.0f) >= 0.5f;
    const float autoTarget = autoGainOn ? -estimateMacroGain(wump, buzz, wide, disp) : 0.0f;
    autoGainDb += (autoTarget - autoGainDb) * k;
    if (std::abs(autoGainDb - autoTarget) <= 0.001f)
        autoGainDb = autoTarget;
    if (autoGainDb != 0.0f)
        applyGain(chunk, juce::Decibels::decibelsToGain(autoGainDb));

    if (cmz::readOr(params.softClip, 1.0f) >= 0.5f)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* x = chunk.getWritePointer(ch);
            int i = 0;
            for (; i + 4 <= n; i += 4)
                cmz::dsp::FastMath::tanh(cmz::dsp::Float4::load(x + i)).store(x + i);
            for (; i < n; ++i)
                x[i] = cmz::dsp::FastMath::tanh(x[i]);
        }

    const float outGainDb = cmz::readOr(params.outGain, 0.0f);
    if (outGainDb != 0.0f)
        applyGain(chunk, juce::Decibels::decibelsToGain(outGainDb));

    raisePeak(outputPeak, chunk.getMagnitude(0, n));
}

void GainAudioProcessor::updateDryPhaseMatching(int numChannels, int n)
{
    const bool wumpOn = cmz::readOr(params.wump, 127.0f) > 0.5f;
    dryPhaseMatcher.setSlot(0, wumpOn, cmz::readOr(outerCrossLow, 98.34f), cmz::readOr(outerCrossHigh, 1661.19f));
    const auto crossovers = wumpChain.getMultibandCrossovers();
    for (int slot = 0; slot < 3; ++slot)
        dryPhaseMatcher.setSlot(slot + 1, wumpOn, crossovers[(size_t)slot].first, crossovers[(size_t)slot].second);

    juce::AudioBuffer<float> view(dryBuffer.getArrayOfWritePointers(),
                                  juce::jmin(dryBuffer.getNumChannels(), numChannels), n);
    dryPhaseMatcher.process(view, wumpOn);
}

void GainAudioProcessor::runDryMix(juce::AudioBuffer<float>& chunk, int n, float k)
{
    const int m = juce::jmin(dryBuffer.getNumChannels(), chunk.getNumChannels());
    juce::AudioBuffer<float> dry(dryBuffer.getArrayOfWritePointers(), m, n);
    processDrySection(drySection, dry);
    analysisFifo.push(dry, n, AnalysisFifo::dry);

    const float mix = cmz::readOr(params.mix, 100.0f);
    const float w = juce::jlimit(0.0f, 1.0f, mix / 100.0f);
    const float macroDb = estimateMacroGain(cmz::readOr(params.wump, 0.0f), cmz::readOr(params.buzz, 0.0f),
                                            cmz::readOr(params.wide, 0.0f), cmz::readOr(params.disp, 0.0f));
    float target = juce::Decibels::decibelsToGain(cmz::readOr(params.dryGain, 0.0f) + macroDb);

    // The dry share alone never exceeds full scale after AUTO GAIN.
    const float peak = dry.getMagnitude(0, n);
    const float autoGain = juce::Decibels::decibelsToGain(autoGainDb);
    if (peak > 1.0e-6f && 1.0f - w > 1.0e-6f)
        target = std::min(target, 1.0f / ((1.0f - w) * peak * autoGain));
    dryLevelGain += (target - dryLevelGain) * k;

    double ed = 0.0, ew = 0.0, ec = 0.0;
    for (int ch = 0; ch < m; ++ch)
    {
        const float* d = dry.getReadPointer(ch);
        const float* x = chunk.getReadPointer(ch);
        for (int i = 0; i < n; ++i)
        {
            const double ds = (double)(dryLevelGain * d[i]);
            const double xs = (double)x[i];
            ed += ds * ds;
            ew += xs * xs;
            ec += ds * xs;
        }
    }
    const float r = mixCompensationTarget(ed, ew, ec, (double)w);
    mixCompensationGain += (r - mixCompensationGain) * k;

    float wetFactor = w * mixCompensationGain;
    float dryFactor = (1.0f - w) * dryLevelGain * mixCompensationGain;
    if (mix > 0.0f)
    {
        const int solo = soloMode.load(std::memory_order_relaxed);
        if (solo == 1)
            wetFactor = 0.0f;
        else if (solo == 2)
            dryFactor = 0.0f;
    }
    for (int ch = 0; ch < m; ++ch)
    {
        float* x = chunk.getWritePointer(ch);
        juce::FloatVectorOperations::multiply(x, wetFactor, n);
        juce::FloatVectorOperations::addWithMultiply(x, dry.getReadPointer(ch), dryFactor, n);
    }
}

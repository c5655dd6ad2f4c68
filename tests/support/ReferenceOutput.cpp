/*
 * Builds a fixed stereo test signal, runs it in place through a caller's process in blocks, and
 * reduces the result to an RMS level and a few picked samples, which differenceDb compares with a
 * recorded list; the recordings hold only while programme and run give the same numbers.
 */
#include "support/ReferenceOutput.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cmz::test
{
juce::AudioBuffer<float> ReferenceOutput::programme(float level)
{
    juce::AudioBuffer<float> buffer(2, length);
    juce::Random random(20240611);
    for (int i = 0; i < length; ++i)
    {
        // The first 300 of every 1000 samples carry the tone at full strength, the other 700 at a
        // tenth of it.
        const float burst = (i % 1000) < 300 ? 1.0f : 0.1f;
        const float tone = burst * std::sin(2.0f * juce::MathConstants<float>::pi * 110.0f * (float)i / 48000.0f);
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample(ch, i,
                             level * (tone * (ch == 0 ? 1.0f : 0.7f) + 0.1f * (2.0f * random.nextFloat() - 1.0f)));
    }
    return buffer;
}

std::vector<float> ReferenceOutput::run(float level, const std::function<void(juce::AudioBuffer<float>&)>& process,
                                        float* rmsOut)
{
    auto buffer = programme(level);
    for (int start = 0; start < length; start += blockSize)
    {
        // length is 16 whole blocks of 256, so each view lies inside buffer and process writes
        // straight into it.
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, start, blockSize);
        process(block);
    }

    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = length / 2; i < length; ++i)
            sum += (double)buffer.getSample(ch, i) * buffer.getSample(ch, i);
    if (rmsOut != nullptr)
        *rmsOut = (float)std::sqrt(sum / length);

    std::vector<float> picked;
    for (int k = 0; k < numPicks; ++k)
        picked.push_back(buffer.getSample(k % 2, length / 2 + k * 83));
    return picked;
}

double ReferenceOutput::differenceDb(const std::vector<float>& picked, const std::vector<float>& recorded, float rms)
{
    if (std::getenv("WUMP_PRINT_REFERENCE") != nullptr)
    {
        for (const float v : picked)
            std::printf("%.9gf, ", (double)v);
        std::printf("\n");
    }
    // Mismatched lengths, or an rms that is zero, negative or NaN, give 0 dB, which fails any
    // negative bound.
    if (picked.size() != recorded.size() || !(rms > 0.0f))
        return 0.0;
    double worst = 0.0;
    for (size_t i = 0; i < picked.size(); ++i)
        worst = std::max(worst, std::abs((double)picked[i] - recorded[i]));
    // A worst difference of 1e-6 at rms 0.1 gives -100 dB.
    const double db = worst > 0.0 ? 20.0 * std::log10(worst / rms) : -300.0;
    if (std::getenv("WUMP_PRINT_REFERENCE") != nullptr)
        std::printf("difference %.1f dB\n", db);
    return db;
}
} // namespace cmz::test

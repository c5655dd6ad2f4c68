/*
 * Declares an eight-band equaliser in which each band holds up to four filter stages. It also
 * declares the band types, the per-band defaults and the pointers to each band's five parameters,
 * which bindParameters fills.
 */
#pragma once

#include "dsp/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace cmz::dsp
{
// Eight-band parametric equaliser, stereo or mid/side, with adaptive Q and a smoothed output gain.
class EQEight : public cmz::Processor
{
public:
    static constexpr int numBands = 8;
    // Four second-order stages make the eighth-order 48 dB cuts; the other types use only the
    // first stage.
    static constexpr int stagesPerBand = 4;

    // The numeric values are the choice indices of the band type parameter, so their order must
    // match the type names in addParameters and the 0..7 clamp in readBand.
    enum BandType
    {
        lowCut12 = 0,
        lowCut48,
        lowShelf,
        peak,
        notch,
        highShelf,
        highCut12,
        highCut48
    };

    struct BandDefaults
    {
        int type;
        float frequency;
        float gainDb;
        float q;
        bool on;
    };

    static const std::array<BandDefaults, numBands> bandDefaults;

    EQEight() = default;
    ~EQEight() override = default;

    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);
    void bindParameters(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;

private:
    struct BandPointers
    {
        std::atomic<float>* on = nullptr;
        std::atomic<float>* type = nullptr;
        std::atomic<float>* freq = nullptr;
        std::atomic<float>* gain = nullptr;
        std::atomic<float>* q = nullptr;
    };

    std::array<BandPointers, numBands> bandParams{};
    std::atomic<float>* modeParam = nullptr;
    std::atomic<float>* outGainParam = nullptr;
    std::atomic<float>* adaptiveQParam = nullptr;

    double sampleRate = 44100.0;
};
} // namespace cmz::dsp
